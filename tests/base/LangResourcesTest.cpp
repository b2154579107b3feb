/*
 * Checks the language tables embedded in the program, both as texts served by TLang and as raw
 * bytes and lines. The fixture loads English and Spanish into two separate objects, which the
 * tests compare index by index. The format tests go around TLang and fetch the resources directly,
 * decoding them through ResourceLines where they need lines. The entry counts and highest indices
 * are written out here, so adding or removing a table line means updating them and keeping both
 * languages in step.
 */
#include "base/Lang.h"
#include "base/Resources.h"
#include "base/TextEncoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

using ::testing::ElementsAre;

namespace {

const char* const TableNames[] = {"EN_LANG_F1", "EN_LANG_ADDF", "ESP_LANG_F1", "ESP_LANG_ADDF"};

// A missing resource gives no lines instead of an error, so the callers notice it by a wrong count
// or a line that is not found.
std::vector<std::string> ResourceLines(const char* name) {
    const auto bytes = FindEmbeddedResource(name);
    if (!bytes)
        return {};
    return DecodeTextLines(*bytes);
}

// Counts blanks only, not tabs. A text of nothing but blanks counts in full, here and in
// CountTrailing.
int CountLeading(const std::string& text) {
    return static_cast<int>(text.find_first_not_of(' ') == std::string::npos
                                ? text.size()
                                : text.find_first_not_of(' '));
}

// For "ab  " the size is 4 and the last other character is at 1, which gives 4 - 1 - 1 = 2.
int CountTrailing(const std::string& text) {
    const auto last = text.find_last_not_of(' ');
    return static_cast<int>(last == std::string::npos ? text.size() : text.size() - 1 - last);
}

// Each language has its own object because a load replaces texts index by index and does not clear
// the table first. A shared object could hide a missing entry behind the other language's text.
// The fatal assertions in SetUp keep a test body from running on tables that failed to load.
class LangResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FEnglish.LoadLangFromRes("EN"));
        ASSERT_TRUE(FSpanish.LoadLangFromRes("ESP"));
    }
    TLang FEnglish;
    TLang FSpanish;
};

TEST_F(LangResourcesTest, EnglishGeneralTexts) {
    struct Case {
        int index;
        const char* text;
    };
    // Texts are compared with their outer blanks, as in "ms " or " port: ". Index 189 stands twice
    // in the English table, and "new controller" is the text of the later line.
    const Case cases[] = {
        {0, "Please, select language from the list:"},
        {64, "Label \"V\":"},
        {66, "Go to \"V\""},
        {68, "Search \"V\""},
        {83, "ms "},
        {84, "(speed"},
        {139, "Current scale: 1 unit = "},
        {152, "Phases control"},
        {153, "disconnected"},
        {160, " port: "},
        {184, "Data value is not in an acceptable range "},
        {188, "connection error"},
        {189, "new controller"},
        {200, "Disconnected "},
        {253, "Stop USB "},
        {279, "Received data length error"},
        {287, "SET_MODE"},
        {288, "Add command"},
        {289, "The program editor is not part of this version yet."},
        {290, "The controller asks for the new password from its next connection on. This "
              "connection stays open, but saved connection profiles still hold the old "
              "password: type the new one in the connect window when you connect again."},
        {300, "Save"},
        {304, "The log could not be saved:"},
        {307, "Text files (*.txt)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FEnglish.GetLangAddF(c.index), c.text) << c.index;
    EXPECT_EQ(FEnglish.GetLangAddF(330), "Files are kept in:");
    // Every entry of the table is read: none lies beyond the limit.
    EXPECT_EQ(FEnglish.GetLangAddF(363),
              "The chosen controller is no longer listed; choose a controller");
    EXPECT_EQ(FEnglish.GetLangAddF(380), "stopped");
    // The constant is the highest index, not a size, and indices start at 0, hence the + 1.
    EXPECT_LE(FEnglish.LangAddFCount(), static_cast<std::size_t>(LangAddFArrayMaxSize + 1));
}

TEST_F(LangResourcesTest, EnglishMainWindowTextsBeginWithASpace) {
    const char* const texts[] = {
        " Motor control - Program load mode", " Motor control - Direct control mode",
        " Motor control - Connect new device", " List of connected devices", " Change password"};
    // The loop runs up to and including the constant and indexes texts with it, so raising the
    // constant requires more entries in that array.
    for (int index = 0; index <= LangMainFormArrayMaxSize; ++index)
        EXPECT_EQ(FEnglish.GetLangMainForm(index), texts[index]) << index;
    EXPECT_EQ(FEnglish.LangMainFormCount(), 5u);
}

TEST_F(LangResourcesTest, IndicesBeyondTheTablesAreEmpty) {
    for (const TLang* lang : {&FEnglish, &FSpanish}) {
        // One past the highest index and -1 are the nearest misses on either side; both must give
        // an empty text.
        EXPECT_EQ(lang->GetLangAddF(LangAddFArrayMaxSize + 1), "");
        EXPECT_EQ(lang->GetLangAddF(-1), "");
        EXPECT_EQ(lang->GetLangMainForm(LangMainFormArrayMaxSize + 1), "");
        EXPECT_EQ(lang->GetLangMainForm(-1), "");
    }
}

TEST_F(LangResourcesTest, SpanishIsCompleteAndKeepsTheBlanksOfTheEnglish) {
    // The counts are fatal checks because the loops below only make sense when both tables cover
    // the same indices.
    ASSERT_EQ(FSpanish.LangAddFCount(), FEnglish.LangAddFCount());
    ASSERT_EQ(FSpanish.LangMainFormCount(), 5u);
    for (int index = 0; index <= LangAddFArrayMaxSize; ++index) {
        const std::string spanish = FSpanish.GetLangAddF(index);
        const std::string english = FEnglish.GetLangAddF(index);
        // Numbers handed out to work in progress elsewhere may be unused here.
        if (english.empty()) {
            // An index without English text must have no Spanish text either, so a translation
            // left behind after its English entry was removed is found here.
            EXPECT_EQ(spanish, "") << index;
            continue;
        }
        // A translation of blanks alone could still match the blank counts, so some other
        // character is required first.
        EXPECT_NE(spanish.find_first_not_of(' '), std::string::npos) << index;
        // Outer blanks are part of the text. " port: " has one on each side, so its translation
        // must have one on each side too.
        EXPECT_EQ(CountLeading(spanish), CountLeading(english)) << index;
        EXPECT_EQ(CountTrailing(spanish), CountTrailing(english)) << index;
        EXPECT_TRUE(IsValidUtf8(spanish)) << index;
    }
    for (int index = 0; index <= LangMainFormArrayMaxSize; ++index) {
        EXPECT_EQ(FSpanish.GetLangMainForm(index).substr(0, 1), " ") << index;
        EXPECT_NE(FSpanish.GetLangMainForm(index), FEnglish.GetLangMainForm(index)) << index;
    }
    // The literal is split because a hex escape takes in every hex digit that follows: "\xB1a"
    // would be read as one escape. C3 B1 is the UTF-8 form of U+00F1.
    EXPECT_EQ(FSpanish.GetLangMainForm(4), " Cambiar contrase\xC3\xB1"
                                           "a");
    EXPECT_EQ(FSpanish.GetLangAddF(189), "nuevo controlador");
}

TEST_F(LangResourcesTest, SpanishThenEnglishGivesExactlyTheEnglishTexts) {
    // As a load keeps old texts at indices the new table lacks, a Spanish entry without an English
    // counterpart would survive the second load and show up in the comparison.
    TLang lang;
    ASSERT_TRUE(lang.LoadLangFromRes("ESP"));
    ASSERT_TRUE(lang.LoadLangFromRes("EN"));
    ASSERT_EQ(lang.LangAddFCount(), FEnglish.LangAddFCount());
    ASSERT_EQ(lang.LangMainFormCount(), FEnglish.LangMainFormCount());
    for (int index = 0; index <= LangAddFArrayMaxSize; ++index)
        EXPECT_EQ(lang.GetLangAddF(index), FEnglish.GetLangAddF(index)) << index;
    for (int index = 0; index <= LangMainFormArrayMaxSize; ++index)
        EXPECT_EQ(lang.GetLangMainForm(index), FEnglish.GetLangMainForm(index)) << index;
}

TEST(LangGlobalTest, TheApplicationObjectReadsTheCarriedTables) {
    // This works on the global object, so its English texts stay loaded for whatever runs later in
    // the same process.
    ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
    EXPECT_EQ(Lang.GetLangAddF(1), "Select language");
    // The failed load must leave the English texts in place, which the repeated lookup confirms.
    EXPECT_FALSE(Lang.LoadLangFromRes("DE"));
    EXPECT_EQ(Lang.GetLangAddF(1), "Select language");
}

TEST(LangFileFormatTest, TablesAreUtf16LeWithMarkAndCrLf) {
    for (const char* name : TableNames) {
        SCOPED_TRACE(name);
        const auto bytes = FindEmbeddedResource(name);
        ASSERT_TRUE(bytes.has_value());
        ASSERT_GE(bytes->size(), 4u);
        // FF FE is the byte order mark of little-endian UTF-16.
        EXPECT_EQ((*bytes)[0], 0xFF);
        EXPECT_EQ((*bytes)[1], 0xFE);
        // An even size keeps the i + 1 access in the loop below inside the data.
        ASSERT_EQ(bytes->size() % 2, 0u);
        std::u16string units;
        // Starts behind the mark and puts the low byte first: 7B 00 becomes 0x007B, the opening
        // brace.
        for (std::size_t i = 2; i < bytes->size(); i += 2)
            units += static_cast<char16_t>((*bytes)[i] | (*bytes)[i + 1] << 8);
        EXPECT_EQ(units.substr(units.size() - 2), u"\r\n");
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (units[i] == u'\r') {
                // Together with the check below this rejects a lone carriage return as well as a
                // lone line feed.
                EXPECT_TRUE(i + 1 < units.size() && units[i + 1] == u'\n') << "at unit " << i;
            }
            if (units[i] == u'\n') {
                EXPECT_TRUE(i > 0 && units[i - 1] == u'\r') << "at unit " << i;
            }
        }
    }
}

TEST(LangFileFormatTest, EveryLineIsAnEntryOrAComment) {
    // Stricter than the reader, which tolerates other characters between the braces. Group 1 is
    // the index.
    const std::regex entry(R"(\{(\d+)\}.*)");
    // The leading empty alternative admits blank lines. A mistyped entry such as " {1}x" fits
    // neither pattern and is reported here, whereas the reader would skip it silently.
    const std::regex comment(R"(|//.*|\*+|[A-Za-z][A-Za-z ]*)");
    struct Case {
        const char* name;
        int maxIndex;
        // Counts lines, while distinct counts indices. EN_LANG_ADDF has 412 lines for 411 indices
        // because 189 occurs twice. Its highest index 487 allows 488 indices, so 77 are unused.
        std::size_t entries;
        std::size_t distinct; // below maxIndex + 1 while numbers handed out elsewhere are unused
    };
    const Case cases[] = {{"EN_LANG_F1", 4, 5, 5},
                          {"EN_LANG_ADDF", 487, 412, 411},
                          {"ESP_LANG_F1", 4, 5, 5},
                          {"ESP_LANG_ADDF", 487, 411, 411}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> indices;
        for (const std::string& line : ResourceLines(c.name)) {
            std::smatch match;
            if (std::regex_match(line, match, entry))
                indices.push_back(std::stoi(match[1]));
            else
                EXPECT_TRUE(std::regex_match(line, comment)) << line;
        }
        EXPECT_EQ(indices.size(), c.entries);
        // Sorting comes first because std::unique drops only neighbouring duplicates; it also puts
        // the lowest and highest index at the two ends.
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        EXPECT_EQ(indices.size(), c.distinct);
        EXPECT_EQ(indices.back(), c.maxIndex);
        EXPECT_EQ(indices.front(), 0);
    }
}

TEST(LangFileFormatTest, EnglishGeneralTableLayout) {
    const std::vector<std::string> lines = ResourceLines("EN_LANG_ADDF");
    // Gives the position of an exact line, or lines.size() when there is none, so a result needs a
    // check before it is used as an index.
    const auto at = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    // Index 189 twice, the later line winning.
    const auto first189 = at("{189}Received data length error");
    ASSERT_LT(first189, static_cast<long>(lines.size()));
    EXPECT_EQ(lines[first189 + 1], "{189}new controller");
    // Captions and labels, then the block, then messages and additional strings.
    const auto last152 = at("{152}Phases control");
    const auto first153 = at("{153}disconnected");
    // The order must hold before the copy below, or its range would run backwards.
    ASSERT_LT(last152, first153);
    std::vector<std::string> between(lines.begin() + last152 + 1, lines.begin() + first153);
    // Blank lines are dropped, so the spacing around the block is free to change.
    between.erase(std::remove(between.begin(), between.end(), std::string()), between.end());
    ASSERT_EQ(between.size(), 4u);
    EXPECT_THAT(between[0], ::testing::MatchesRegex(R"(\*+)"));
    EXPECT_EQ(between[1], "Messages  during program execution and additional strings");
    EXPECT_THAT(between[2], ::testing::MatchesRegex(R"(\*+)"));
    EXPECT_EQ(between[3], "Connect new device");
}

TEST(LangFileFormatTest, LanguageListIsEightBitText) {
    const auto bytes = FindEmbeddedResource("LANGS");
    ASSERT_TRUE(bytes.has_value());
    // Unlike the tables, the list has no byte order mark and one byte per character.
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "EN\r\nESP\r\n");
    EXPECT_THAT(ReadLangsList(), ElementsAre("EN", "ESP"));
}

} // namespace
