/*
 * Exercises the table reader and TLang on small tables built in memory, independent of the
 * program's real texts. TableFile turns lines into resource bytes, FakeResources stores them by
 * name, and its finder is handed to TLang or ReadLangsList in place of the embedded resources. A
 * language code selects two tables, code + "_LANG_F1" for the main window and code + "_LANG_ADDF"
 * for general texts. Loading merges into what is already there, so several tests load one language
 * after another and check what remains.
 */
#include "base/Lang.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using Bytes = std::vector<unsigned char>;

// A table file as the program carries it: UTF-16 LE with mark, CR LF after every line.
Bytes TableFile(const std::vector<std::u16string>& lines) {
    // The mark comes first, then every unit with its low byte first: U+00F1 is stored as F1 00.
    Bytes bytes{0xFF, 0xFE};
    for (const std::u16string& line : lines) {
        for (const char16_t unit : line + u"\r\n") {
            bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
            bytes.push_back(static_cast<unsigned char>(unit >> 8));
        }
    }
    return bytes;
}

// The finder captures this object and returns spans into its map. The object must therefore
// outlive every use of the finder, and adding a name again invalidates spans given out for it.
class FakeResources {
public:
    void Add(const std::string& name, Bytes bytes) { FFiles[name] = std::move(bytes); }
    TLangResourceFinder Finder() {
        return [this](std::string_view name) -> std::optional<std::span<const unsigned char>> {
            // The map is keyed by std::string with the default comparison, so the view has to be
            // converted for the lookup.
            const auto it = FFiles.find(std::string(name));
            if (it == FFiles.end())
                return std::nullopt;
            return std::span<const unsigned char>(it->second);
        };
    }

private:
    std::map<std::string, Bytes> FFiles;
};

TEST(LangTableTest, ReadingRules) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> lines;
        std::vector<std::string> after;
    };
    // Skipping and stopping are different outcomes. " {1}x" does not begin with a brace and is
    // passed over, but "{}b" does and has no digits, so reading ends and "{1}c" is lost. Between
    // the braces only digits count: "{0x3}t" leaves 03 and fills index 3. An entry without a
    // closing brace, "{2abc", blanks the old text at index 2.
    const Case cases[] = {
        {"gaps stay empty", {}, {"{2}b", "{0}a"}, {"a", "", "b"}},
        {"comments are skipped",
         {},
         {"Window LAN Settings", "//{1}x", "", "*****", " {1}x", "{0}a"},
         {"a"}},
        {"text is everything after the first }", {}, {"{1} a}b "}, {"", " a}b "}},
        {"other characters before } are skipped", {}, {"{0x3}t", "{ 1 }u"}, {"", "u", "", "t"}},
        {"no } gives empty text at the index", {"x", "y", "z"}, {"{2abc"}, {"x", "y", ""}},
        {"a later line for the same index wins", {}, {"{1}a", "{1}b"}, {"", "b"}},
        {"the highest index is allowed", {}, {"{4}e"}, {"", "", "", "", "e"}},
        {"an index beyond the table stops it", {}, {"{0}a", "{5}b", "{1}c"}, {"a"}},
        {"a { line without digits stops it", {}, {"{0}a", "{}b", "{1}c"}, {"a"}},
        {"letters only stop it too", {}, {"{0}a", "{x}b", "{1}c"}, {"a"}},
        {"a huge number stops it", {}, {"{0}a", "{99999999999999999999999}b", "{1}c"}, {"a"}},
        {"the table never shrinks",
         {"o0", "o1", "o2", "o3", "o4"},
         {"{1}n"},
         {"o0", "n", "o2", "o3", "o4"}},
        {"entries read before a stop replace old texts",
         {"o0", "o1", "o2"},
         {"{2}n", "{9}x", "{0}m"},
         {"o0", "o1", "n"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> table = c.before;
        // The 4 is the highest index allowed, not a size: "{4}e" is stored and "{5}b" stops the
        // reading. The table is changed in place, hence the copy of before.
        ReadLangTable(c.lines, 4, table);
        EXPECT_THAT(table, ElementsAreArray(c.after)) << c.name;
    }
}

class LangLoadTest : public ::testing::Test {
protected:
    // AA is complete, with a gap at general index 1. BB covers only some indices and has an entry
    // beyond the limit. CC has no general table, which makes its load fail halfway.
    LangLoadTest() {
        FResources.Add("AA_LANG_F1", TableFile({u"Main", u"{0} one", u"{1} two"}));
        FResources.Add("AA_LANG_ADDF", TableFile({u"//general", u"{0}alpha", u"{2}gamma "}));
        FResources.Add("BB_LANG_F1", TableFile({u"{1} dos"}));
        FResources.Add("BB_LANG_ADDF", TableFile({u"{0}alfa", u"{9999}beyond", u"{2}never"}));
        FResources.Add("CC_LANG_F1", TableFile({u"{0} uno \u00f1"}));
    }
    FakeResources FResources;
};

TEST_F(LangLoadTest, LoadsBothTables) {
    TLang lang(FResources.Finder());
    ASSERT_TRUE(lang.LoadLangFromRes("AA"));
    EXPECT_EQ(lang.GetLangMainForm(0), " one");
    EXPECT_EQ(lang.GetLangMainForm(1), " two");
    EXPECT_EQ(lang.GetLangAddF(0), "alpha");
    EXPECT_EQ(lang.GetLangAddF(1), "");
    EXPECT_EQ(lang.GetLangAddF(2), "gamma ");
    // The count is the highest index plus one, so the gap at 1 is included although the table has
    // two entries.
    EXPECT_EQ(lang.LangAddFCount(), 3u);
}

TEST_F(LangLoadTest, ReloadReplacesIndexByIndexAndKeepsTheRest) {
    TLang lang(FResources.Finder());
    ASSERT_TRUE(lang.LoadLangFromRes("AA"));
    ASSERT_TRUE(lang.LoadLangFromRes("BB"));
    // BB has no {0} in its main table, so AA's text stays.
    EXPECT_EQ(lang.GetLangMainForm(0), " one");
    EXPECT_EQ(lang.GetLangMainForm(1), " dos");
    EXPECT_EQ(lang.GetLangAddF(0), "alfa");
    // {9999} ended the table: {2} keeps the earlier language's text.
    EXPECT_EQ(lang.GetLangAddF(2), "gamma ");
    EXPECT_EQ(lang.LangAddFCount(), 3u);
}

TEST_F(LangLoadTest, UnknownLanguageChangesNothing) {
    TLang lang(FResources.Finder());
    ASSERT_TRUE(lang.LoadLangFromRes("AA"));
    EXPECT_FALSE(lang.LoadLangFromRes("ZZ"));
    EXPECT_FALSE(lang.LoadLangFromRes("aa")); // names are case-sensitive
    EXPECT_FALSE(lang.LoadLangFromRes(""));
    EXPECT_EQ(lang.GetLangMainForm(0), " one");
    EXPECT_EQ(lang.GetLangAddF(2), "gamma ");
}

TEST_F(LangLoadTest, MissingGeneralTableKeepsTheNewMainWindowTexts) {
    TLang lang(FResources.Finder());
    ASSERT_TRUE(lang.LoadLangFromRes("AA"));
    // A false result does not mean that nothing changed: CC's main window texts are already in
    // place while the general texts are still AA's.
    EXPECT_FALSE(lang.LoadLangFromRes("CC"));
    EXPECT_EQ(lang.GetLangMainForm(0), " uno \xC3\xB1");
    EXPECT_EQ(lang.GetLangAddF(0), "alpha");
}

TEST_F(LangLoadTest, NothingLoadedGivesEmptyTexts) {
    TLang lang(FResources.Finder());
    EXPECT_FALSE(lang.LoadLangFromRes("ZZ"));
    EXPECT_EQ(lang.GetLangMainForm(0), "");
    EXPECT_EQ(lang.GetLangAddF(0), "");
}

TEST_F(LangLoadTest, IndicesOutsideTheTablesGiveEmptyText) {
    TLang lang(FResources.Finder());
    ASSERT_TRUE(lang.LoadLangFromRes("AA"));
    // AA's main table has 2 texts and its general table 3.
    for (const int index : {-1, -1000, 3, 1000})
        EXPECT_EQ(lang.GetLangAddF(index), "") << index;
    // Each table has its own limit: index 2 is valid for AA's general texts but already outside
    // its main window texts.
    for (const int index : {-1, -1000, 2, 1000})
        EXPECT_EQ(lang.GetLangMainForm(index), "") << index;
}

TEST(LangsListTest, ListsTheLinesOfTheLanguageList) {
    FakeResources resources;
    // The last line has no line break and must still be listed. The text is stored as plain bytes,
    // without TableFile, because the list is not UTF-16.
    const std::string text = "EN\r\nESP\r\nXY";
    resources.Add("LANGS", Bytes(text.begin(), text.end()));
    EXPECT_THAT(ReadLangsList(resources.Finder()), ElementsAre("EN", "ESP", "XY"));
    // The temporary lives until the end of the full expression, so the finder's pointer to it is
    // still valid during the call.
    EXPECT_TRUE(ReadLangsList(FakeResources().Finder()).empty());
}

} // namespace
