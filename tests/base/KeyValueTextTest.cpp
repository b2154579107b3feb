#include "base/KeyValueText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(KeyValueTextTest, WritingStartsAnEmptyListWithTheHeader) {
    Lines memo;
    SaveParamToMemo("<LANG>", "ESP", memo);
    EXPECT_EQ(memo, (Lines{"Program Settings:", "<LANG>=ESP"}));
}

TEST(KeyValueTextTest, WritingReplacesTheFirstLineOfTheKeyInPlace) {
    struct Case {
        const char* name;
        Lines before;
        const char* key;
        const char* value;
        Lines after;
    };
    // In the <DC_Move> row, "<DC_Move" is a prefix of "<DC_Move_Inc_Abs>", so a match that left
    // out the closing bracket would overwrite the wrong line.
    const Case cases[] = {
        {"appends a new key", {"head", "# note"}, "<A>", "1", {"head", "# note", "<A>=1"}},
        {"keeps the place and the other lines",
         {"head", "<A>=0", "junk", "<B>=2"},
         "<A>",
         "5",
         {"head", "<A>=5", "junk", "<B>=2"}},
        {"updates only the earlier of two lines",
         {"head", "<A>=1", "<A>=2"},
         "<A>",
         "9",
         {"head", "<A>=9", "<A>=2"}},
        {"the closing bracket keeps similar keys apart",
         {"head", "<DC_Move_Inc_Abs>=1"},
         "<DC_Move>",
         "12",
         {"head", "<DC_Move_Inc_Abs>=1", "<DC_Move>=12"}},
        {"even the header line is rewritten when it holds the key",
         {"<LANG>=ESP", "other"},
         "<LANG>",
         "EN",
         {"<LANG>=EN", "other"}},
        {"an empty value", {"head"}, "<X>", "", {"head", "<X>="}},
        {"a value with a line break is refused",
         {"head", "<A>=x"},
         "<A>",
         "one\ntwo",
         {"head", "<A>=x"}},
        {"a carriage return too", {"head"}, "<A>", "one\rtwo", {"head"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines memo = c.before;
        // The expected result is worked out from the value: true unless it holds a carriage return
        // or line feed. For "one\ntwo" the call must return false and leave the list as it was.
        EXPECT_EQ(SaveParamToMemo(c.key, c.value, memo),
                  std::string_view(c.value).find_first_of("\r\n") == std::string_view::npos);
        EXPECT_EQ(memo, c.after);
    }
}

TEST(KeyValueTextTest, ReadingSkipsTheHeaderAndTakesTheLastLine) {
    struct Case {
        const char* name;
        Lines memo;
        const char* key;
        // Asks for a value made of digits. The test applies to the last matching line, so "<K>=1"
        // followed by "<K>=x" fails instead of falling back to 1.
        bool digit;
        bool found;
        const char* value;
    };
    const Case cases[] = {
        {"empty list", {}, "LANG", false, false, ""},
        {"line 1 is never read", {"<LANG>=ESP"}, "LANG", false, false, ""},
        {"plain value", {"h", "<LANG>=ESP"}, "LANG", false, true, "ESP"},
        {"the rest of the line unchanged", {"h", "<K>= a = b "}, "K", false, true, " a = b "},
        {"empty value is present", {"h", "<K>="}, "K", false, true, ""},
        {"empty value is no number", {"h", "<K>="}, "K", true, false, ""},
        {"keys are case-sensitive", {"h", "<lang>=x"}, "LANG", false, false, ""},
        {"the last line wins", {"h", "<K>=1", "<K>=2"}, "K", true, true, "2"},
        {"a later non-number hides an earlier number",
         {"h", "<K>=1", "<K>=x"},
         "K",
         true,
         false,
         "x"},
        {"a key must be followed by >=", {"h", "<K> =1", "<KEY>=2"}, "K", false, false, ""},
        {"a minus sign is no number", {"h", "<K>=-5"}, "K", true, false, "-5"},
        {"leading zeros are a number", {"h", "<K>=007"}, "K", true, true, "007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string value;
        EXPECT_EQ(ReadParameterFromMemo(c.key, c.memo, value, c.digit), c.found);
        // A failed read may still deliver text: the rejected numbers "x" and "-5" are expected in
        // the output. Rows that fail with an empty expectation leave the output unchecked.
        if (c.found || std::string(c.value) != "") {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(KeyValueTextTest, DecimalValuesKeepTheirLowBitsAndKnowWhenTheyOverflowed) {
    EXPECT_FALSE(DecimalValue("").has_value());
    EXPECT_FALSE(DecimalValue("1a").has_value());
    EXPECT_EQ(DecimalValue("007")->Low, 7U);
    // Both bounds belong to the range: 999 passes for 11 to 999, while 1000 and 10 do not.
    EXPECT_EQ(DecimalValue("999")->InRange(11, 999), 999);
    EXPECT_FALSE(DecimalValue("1000")->InRange(11, 999).has_value());
    EXPECT_FALSE(DecimalValue("10")->InRange(11, 999).has_value());
    // 2^64 + 150 wraps to 150 in the low bits but is no value in range.
    const auto huge = DecimalValue("18446744073709551766");
    // The range check has to look at the overflow flag as well, because the low bits alone, 150,
    // would lie between 11 and 999.
    EXPECT_TRUE(huge->Overflow);
    EXPECT_EQ(huge->Low, 150U);
    EXPECT_FALSE(huge->InRange(11, 999).has_value());
    // 258 is 0x102, so masking with 0xFF leaves 2.
    EXPECT_EQ(DecimalValue("258")->Low & 0xFF, 2U);
}

} // namespace
