/*
 * Checks the translation between program rows, made of a command name and its data, and the 32-bit
 * words a controller stores. AddCmdToArray appends one word or returns a message,
 * ProgramRowsToWords does this for a whole table, and DecodeReadCommand turns four bytes back into
 * a row. The tests fix the bit layout with literal numbers and then send words through both
 * directions, so a change on one side alone shows up.
 */
#include "model/ProgramWords.h"

#include "base/Lang.h"
#include "protocol/CommandCatalogue.h"

#include <gtest/gtest.h>

namespace {

class ProgramWordsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
        FillCommandsArray(Lang);
    }
    std::vector<std::uint32_t> words;
};

TEST_F(ProgramWordsTest, RowsBecomeCommandWords) {
    // No value means success; otherwise the optional holds the message.
    EXPECT_FALSE(AddCmdToArray("MOVE_F", "2400", 0, 0, 0, words, Lang).has_value());
    EXPECT_FALSE(AddCmdToArray("END", "0", 0, 0, 1, words, Lang).has_value());
    EXPECT_FALSE(AddCmdToArray("SET_MIN_SPEED", "15625", 1, 5, 2, words, Lang).has_value());
    EXPECT_FALSE(AddCmdToArray("GO_TO", "-5", 0, 0, 3, words, Lang).has_value());
    // The data starts at bit 10 and the command code at bit 4, so MOVE_F with code 16 gives 2400 *
    // 1024 + 16 * 16 = 2457856. The third row shows the two numeric arguments after the data: the
    // first, 1, lands in bit 3 and the second, 5, in the three bits below it. The -5 is stored as
    // 4194304 - 5.
    const std::vector<std::uint32_t> expected{
        2457856, 0, 5U | (1U << 3) | (5U << 4) | (15625U << 10), (28U << 4) | (4194299U << 10)};
    EXPECT_EQ(words, expected);
}

TEST_F(ProgramWordsTest, RejectedRowsAddNothingAndNameTheirFault) {
    struct Case {
        const char* code;
        const char* data;
        int number;
        const char* message;
    };
    // The number passed in only becomes the prefix of the message. Names are matched with their
    // case, so move_f is unknown although MOVE_F is a command.
    const Case cases[] = {
        {"MOVE_F", "4194304", 3,
         "3: Wrong command data: MOVE_F data: 4194304: is out of range; allowed: 0 .. 4194303"},
        {"MOVE_F", "-1", 4,
         "4: Wrong command data: MOVE_F data: -1: may not be negative; allowed: 0 .. 4194303"},
        {"MOVE_F", "12.5", 5,
         "5: Wrong command data: MOVE_F data: 12.5: is not a whole decimal number; allowed: 0 .. "
         "4194303"},
        {"MOVE_F", "", 6,
         "6: Wrong command data: MOVE_F data: : is not a whole decimal number; allowed: 0 .. "
         "4194303"},
        {"SET_MAX_SPEED", "99999", 7,
         "7: Wrong command data: SET_MAX_SPEED data: 99999: is out of range; allowed: 0 .. 15625"},
        {"GO_TO", "4194299", 8,
         "8: Wrong command data: GO_TO data: 4194299: is out of range; allowed: -2097152 .. "
         "2097151"},
        {"JUMP", "1", 8, "8: Wrong command: JUMP"},
        {"W_MEM0", "0", 8, "8: Wrong command: W_MEM0"},
        {"W_MEM3", "1", 9, "9: Wrong command: W_MEM3"},
        {"move_f", "1", 10, "10: Wrong command: move_f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddCmdToArray(c.code, c.data, 0, 0, c.number, words, Lang), c.message);
        EXPECT_TRUE(words.empty()) << c.message;
    }
}

TEST_F(ProgramWordsTest, ReadWordsDecodeIntoRows) {
    // The lowest byte comes first: 0x50 + 0xA0 * 256 + 0x0F * 65536 = 1024080, which is 1000 *
    // 1024 + 5 * 16, so the data is 1000 and the code 5.
    const TReadCommandRow row = DecodeReadCommand({0x50, 0xA0, 0x0F, 0x00}); // 1024080
    EXPECT_EQ(row.Command, CMD_PowerSTEP01_SET_MIN_SPEED);
    EXPECT_EQ(row.Param, "1000");
    EXPECT_EQ(row.TextCode, "SET_MIN_SPEED");
    EXPECT_EQ(row.Text, GetCommandText(CMD_PowerSTEP01_SET_MIN_SPEED));

    // Reserved and action bits do not matter; the data is the top 22 bits.
    const TReadCommandRow top = DecodeReadCommand({0x0F, 0xFF, 0xFF, 0xFF});
    // The low four bits of the first byte are ignored. Its upper half is zero, so the code gets
    // only the two lowest bits of the second byte, worth 16 and 32.
    EXPECT_EQ(top.Command, 16 + 32);
    EXPECT_EQ(top.Data, 4194303U);

    // A position reads back with its sign.
    const std::uint32_t goTo = (28U << 4) | (4194299U << 10);
    // 4194299 has the top bit of its 22 set, so it is read as 4194299 - 4194304 = -5.
    EXPECT_EQ(DecodeReadCommand(
                  {static_cast<std::uint8_t>(goTo), static_cast<std::uint8_t>(goTo >> 8),
                   static_cast<std::uint8_t>(goTo >> 16), static_cast<std::uint8_t>(goTo >> 24)})
                  .Param,
              "-5");

    // The way back passes 0 for both numeric arguments, which fits because these words have their
    // low four bits clear.
    for (std::uint32_t word : {2457856U, 0U, goTo}) {
        const TReadCommandRow back = DecodeReadCommand(
            {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
             static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)});
        std::vector<std::uint32_t> again;
        ASSERT_FALSE(AddCmdToArray(back.TextCode, back.Param, 0, 0, 0, again, Lang));
        EXPECT_EQ(again, std::vector<std::uint32_t>{word});
    }
}

TEST_F(ProgramWordsTest, AProgramIsWrittenWholeOrNotAtAll) {
    const TProgramWords good = ProgramRowsToWords({{0, "MOVE_F", "2400"}, {1, "END", "0"}}, Lang);
    EXPECT_TRUE(good.Messages.empty());
    EXPECT_EQ(good.Words, std::vector<std::uint32_t>({2457856, 0}));

    // Every failing row is named, in order; none of the good rows survives.
    const TProgramWords bad = ProgramRowsToWords({{0, "MOVE_F", "2400"},
                                                  {1, "MOVE_F", "4194304"},
                                                  {2, "GO_TO", "7"},
                                                  {3, "JUMP", "1"},
                                                  {4, "END", "0"}},
                                                 Lang);
    // Rows 0, 2 and 4 are valid by themselves, yet no word of theirs is handed out, so a partial
    // program cannot be written.
    EXPECT_TRUE(bad.Words.empty());
    EXPECT_EQ(bad.Messages,
              std::vector<std::string>({"1: Wrong command data: MOVE_F data: 4194304: is out of "
                                        "range; allowed: 0 .. 4194303",
                                        "3: Wrong command: JUMP"}));

    // A table without rows gives no words either, so empty Words alone is no sign of a rejected
    // program.
    EXPECT_TRUE(ProgramRowsToWords({}, Lang).Words.empty());
}

} // namespace
