/*
 * Checks the texts an operator sees while a controller connects and in the lists of controllers.
 * The functions under test build strings from plain values, rows of type Tcontroller and the
 * language loaded into the shared Lang object, so no controller is needed. The expected strings
 * are English unless a test loads another language itself.
 */
#include "base/Lang.h"
#include "devices/ConnectFlow.h"
#include "devices/ControllerListTexts.h"

#include <gtest/gtest.h>

namespace {

class ConnectFlowTexts : public ::testing::Test {
protected:
    // Loaded before each test because a test that stops at a failed assertion after loading ESP
    // would leave Spanish behind for the next one.
    void SetUp() override { ASSERT_TRUE(Lang.LoadLangFromRes("EN")); }
};

// The index gives each row its own parameters and scale, so index 2 yields "p2" and 3, and a list
// that mixes up rows or columns fails the comparison.
Tcontroller Row(std::uint8_t type, int index, std::string alias) {
    Tcontroller row;
    row.ConType = type;
    row.alias = std::move(alias);
    row.parameters = "p" + std::to_string(index);
    row.scale = index + 1;
    return row;
}

} // namespace

TEST_F(ConnectFlowTexts, ProgressLineGrowsSixDotsThenStartsAgain) {
    const std::string T = "Controller connecting";
    // The line already there is not the progress text, so the first tick adds a line and the later
    // ticks rewrite that one. Nine ticks therefore leave two lines.
    std::vector<std::string> lines{"earlier"};
    std::vector<std::string> seen;
    // Seven ticks show zero to six dots; the last two show the start of the next round.
    for (int tick = 0; tick < 9; ++tick) {
        ProgressLine(lines, T);
        seen.push_back(lines.back());
    }
    EXPECT_EQ(lines.size(), 2u);
    const std::vector<std::string> expected{
        T, T + ".", T + "..", T + "...", T + "....", T + ".....", T + "......", T, T + "."};
    EXPECT_EQ(seen, expected);
}

TEST_F(ConnectFlowTexts, ProgressLineStartsANewLineForAnotherText) {
    std::vector<std::string> lines;
    ProgressLine(lines, "Controller connecting");
    ProgressLine(lines, "Controller authorization");
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Controller connecting", "Controller authorization"}));
}

TEST_F(ConnectFlowTexts, PortSettingsText) {
    struct Case {
        int com;
        TComFieldValues fields;
        std::string text;
    };
    // This case sets only the stop bits, so the 8, None and 115200 in its expected text have to
    // come from defaults.
    TComFieldValues com5;
    com5.StopBitsText = "1";
    TComFieldValues com3;
    com3.ByteSizeText = "7";
    com3.ParityText = "Even";
    com3.BaudText = "9600";
    const Case cases[] = {
        {5, com5, "COM5; 8bits;1 stop bits; parity: None; 115200baud "},
        {3, com3, "COM3; 7bits;1 stop bits; parity: Even; 9600baud "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComPortSettingsText(c.com, c.fields), c.text);
}

TEST_F(ConnectFlowTexts, StopBitsFollowTheDataBits) {
    // The first argument is the stop bits item, the second the data bits. Item 1 means one and a
    // half stop bits with data bits value 0, but two with value 3.
    EXPECT_EQ(StopBitsSetting(0, 0), sb1BITS);
    EXPECT_EQ(StopBitsSetting(1, 0), sb1HALFBITS);
    EXPECT_EQ(StopBitsSetting(1, 3), sb2BITS);
    EXPECT_EQ(StopBitsSetting(2, 0), sb2BITS);
}

TEST_F(ConnectFlowTexts, ListsShowDisconnectedRowsMarked) {
    // The disconnected row stands between connected ones, so a mark that spills over to a
    // neighbour is noticed.
    const std::vector<Tcontroller> rows{
        Row(ConTypeUSB, 0, "COM5 RS-232"), Row(ConTypeDisconnected, 1, "Ethernet: x"),
        Row(ConTypeEthernet, 2, "axis"), Row(ConTypeComPort, 3, "bus")};
    EXPECT_EQ(ConnectWindowControllerItems(rows),
              (std::vector<std::string>{"COM5 RS-232", "disconnected Ethernet: x", "axis", "bus"}));
    // This window starts the mark with a capital letter, the connect window does not.
    EXPECT_EQ(ParametersWindowControllerItems(rows),
              (std::vector<std::string>{"COM5 RS-232", "Disconnected Ethernet: x", "axis", "bus"}));
    ASSERT_TRUE(Lang.LoadLangFromRes("ESP"));
    EXPECT_EQ(ParametersWindowControllerItems(rows)[1], "Desconectado Ethernet: x");
    ASSERT_TRUE(Lang.LoadLangFromRes("EN"));
    // The list puts the disconnected state in the type column and leaves the alias bare, whereas
    // the window items put the word before the alias.
    const std::vector<TControllerListRow> expected{
        {"COM5 RS-232", "RS-232", "p0", "1"},
        {"Ethernet: x", "disconnected", "p1", "2"},
        {"axis", "Ethernet", "p2", "3"},
        {"bus", "RS-485", "p3", "4"},
    };
    EXPECT_EQ(ControllerListRows(rows), expected);
    EXPECT_EQ(ConnectionTypeLabel(ConTypeEthernet), "Connection: Ethernet");
    // A disconnected row has no type to name, so the label ends at the colon.
    EXPECT_EQ(ConnectionTypeLabel(ConTypeDisconnected), "Connection:");
    EXPECT_EQ(ConnectionParametersLabel(rows[2]), "Connection parameters: p2");
}
