#pragma once

#include "app/windows/MainWindow.h"
#include "core/ControllerId.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A station in a temporary folder: its settings are read from and written to
// data/ there, and the password key lives there too.
class TStationFixture : public ::testing::Test {
protected:
    TStationFixture();
    ~TStationFixture() override;

    // Writes data/<name> with CR LF lines.
    void WriteFile(const std::string& name, const std::vector<std::string>& lines) const;
    std::string ReadFile(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // An identity for a controller row made by hand, as a registered
    // controller's row has one: the windows hold controllers by it.
    static TControllerId RowIdentity(const std::string& alias);

    // Starts the station (the main window with everything it builds), shown.
    TForm2* Start();
    // Destroys the main window: the shut-down.
    void Stop();

    TTempFolder FTemporary{"xqj-gui"};
    const std::filesystem::path FFolder = FTemporary.Path;
    TForm2* FForm = nullptr;
};
