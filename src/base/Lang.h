#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The texts of the user interface in the current language, looked up by index.

// The highest indices (not the counts) of the main-window table and of the general table. The
// general table's limit is the highest number handed out; the tables need not use them all.
inline constexpr int LangMainFormArrayMaxSize = 4;
inline constexpr int LangAddFArrayMaxSize = 499;

// Where the tables come from: a resource name ("EN_LANG_F1") to its bytes, or nothing when
// there is no such resource. The program's own embedded resources unless told otherwise.
using TLangResourceFinder =
    std::function<std::optional<std::span<const unsigned char>>(std::string_view)>;

// Reads the lines of one table into `table`: entry lines "{N}text" store text at N, other
// lines are comments. An index above maxIndex, or a "{" line without digits, ends the table.
// The array only ever grows.
void ReadLangTable(const std::vector<std::string>& lines, int maxIndex,
                   std::vector<std::string>& table);

// The language names the program carries, in their order ("EN", "ESP").
std::vector<std::string> ReadLangsList();
std::vector<std::string> ReadLangsList(const TLangResourceFinder& finder);

// Readers on any thread may look texts up while the UI thread reloads another language.
class TLang {
public:
    TLang(); // empty tables, reading the program's own resources
    explicit TLang(TLangResourceFinder finder);

    TLang(const TLang&) = delete;
    TLang& operator=(const TLang&) = delete;

    // (Re)loads both tables of `language`; true when both were found. A missing table leaves
    // the texts as they were (after a missing general table the new main-window texts stay).
    bool LoadLangFromRes(std::string_view language);

    // The text at index, empty when the index is negative or beyond the loaded table.
    std::string GetLangMainForm(int index) const;
    std::string GetLangAddF(int index) const;

    std::size_t LangMainFormCount() const;
    std::size_t LangAddFCount() const;

private:
    TLangResourceFinder FFinder;
    mutable std::shared_mutex FLock;
    std::vector<std::string> FLangMainForm;
    std::vector<std::string> FLangAddF;
};

// The application's language texts; loaded at start-up once the settings name the language.
extern TLang Lang;
