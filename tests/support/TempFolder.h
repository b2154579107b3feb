#pragma once

#include <filesystem>
#include <string>

// A fresh folder of its own under the system's temporary folder, removed with
// everything in it when the object goes.
class TTempFolder {
public:
    explicit TTempFolder(const std::string& prefix = "xqj");
    ~TTempFolder();

    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    std::filesystem::path Path;
};
