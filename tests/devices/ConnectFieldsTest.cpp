/*
 * Checks the functions that repair what an operator types, or a profile has stored, for a
 * connection: addresses, ports, the MAC text, passwords and list indices. Most tests are tables of
 * input and expected text, so a further rule usually needs only a further row. The later tests
 * pass a whole set of texts through GetLanParameters, which rewrites the texts and fills the
 * parameter block in one call, and through SavedConnectFieldTexts, which repairs saved values by
 * the same rules.
 */
#include "devices/ConnectFields.h"

#include <gtest/gtest.h>

namespace {

TEST(ConnectFieldsTest, AddressesAreRepairedIntoFourOctets) {
    // An overlong octet loses its leading digits before the cap at 255 applies: 1234 gives 234,
    // 300 gives 255, and 99999 first becomes 999 and then 255. Missing or empty octets become 0,
    // octets after the fourth are dropped, and so are characters other than digits and dots.
    const std::pair<const char*, const char*> cases[] = {
        {"", "0.0.0.0"},
        {"192.168.001.020", "192.168.1.20"},
        {"192.168.001.010", "192.168.1.10"},
        {"300.1.2.3", "255.1.2.3"},
        {"300.1.1.1", "255.1.1.1"},
        {"1..5", "1.0.5.0"},
        {"1.2.3", "1.2.3.0"},
        {"1234.5.6.7", "234.5.6.7"},
        {"1.2.3.4.5", "1.2.3.4"},
        {"1.2.3.4.5.6", "1.2.3.4"},
        {"256.255.0.000", "255.255.0.0"},
        {"a1b.2 .3x.4", "1.2.3.4"},
        {"99999", "255.0.0.0"},
        {"10.0.0.1", "10.0.0.1"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(TestIPString(input), expected) << "\"" << input << "\"";
    // The IP field alone keeps an emptied text empty: the window then says it is missing.
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(LeftIPFieldText(input), *input ? expected : "") << "\"" << input << "\"";
    // Blanks hold no digit, so this text counts as emptied although the input itself is not empty.
    EXPECT_EQ(LeftIPFieldText("  "), "");
}

TEST(ConnectFieldsTest, PortsKeepTheirDigitsOrFallBackToTheGlobalPort) {
    struct Case {
        const char* text;
        std::uint16_t global;
        const char* expected;
    };
    // Non-digits are dropped first; what remains is kept as typed, leading zeros included, if it
    // is at most 65535. With no digits left, or a larger number, the global port is shown. The row
    // with eleven nines covers a number that does not fit in 32 bits either.
    const Case cases[] = {
        {"70000", 5000, "5000"}, {"", 5000, "5000"},      {"0", 5000, "0"},
        {"65535", 1, "65535"},   {"65536", 1, "1"},       {"5a0b0", 5000, "500"},
        {"00080", 1, "00080"},   {"99999999999", 7, "7"}, {"abc", 6000, "6000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalisePortText(c.text, c.global), c.expected) << c.text;
}

TEST(ConnectFieldsTest, TheMacTextIsForcedIntoItsPatternWithTheCaretKept) {
    struct Case {
        const char* text;
        // Caret offset before the repair. An offset past the end, such as 33, comes back as 29,
        // the length of the pattern.
        std::size_t caret;
        const char* expected;
        std::size_t expectedCaret;
    };
    // The repair works by position: the places of "0x" and the blanks are overwritten, and the
    // digit places keep a hexadecimal digit with its case or become 0. That is why "1yAB-1yCD"
    // turns into "0xAB 0xCD" without shifting.
    const Case cases[] = {
        {"0x00 0xf8 0xdc 0x3f 0x00 0x00", 3, "0x00 0xf8 0xdc 0x3f 0x00 0x00", 3},
        // A character inserted: the text is cut back to 29 and forced into the pattern.
        {"0x0G0 0xf8 0xdc 0x3f 0x00 0x00", 4, "0x00 0x0f 0x0d 0x03 0x00 0x00", 4},
        {"0xG0 0xf8 0xdc 0x3f 0x00 0x00", 3, "0x00 0xf8 0xdc 0x3f 0x00 0x00", 3},
        // One character deleted: still 29 characters, the last digit padded with 0.
        {"0x00 0xf8 0xdc 0x3f 0x00 0x0", 28, "0x00 0xf8 0xdc 0x3f 0x00 0x00", 28},
        {"", 0, "0x00 0x00 0x00 0x00 0x00 0x00", 0},
        {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", 33, "0x00 0x00 0x00 0x00 0x00 0x00", 29},
        {"1yAB-1yCD-1yEF-1y12-1y34-1y56", 10, "0xAB 0xCD 0xEF 0x12 0x34 0x56", 10},
    };
    for (const Case& c : cases) {
        const TMacEdit edit = NormaliseMacText(c.text, c.caret);
        EXPECT_EQ(edit.Text, c.expected) << c.text;
        EXPECT_EQ(edit.Text.size(), MacTextLength);
        EXPECT_EQ(edit.Caret, c.expectedCaret) << c.text;
    }
    // Typing G into a digit position shows 0 there.
    EXPECT_EQ(NormaliseMacText("0xG0 0xf8 0xdc 0x3f 0x00 0x00", 3).Text.substr(2, 2), "00");
}

TEST(ConnectFieldsTest, PasswordsBecomeSixteenHexadecimalCharacters) {
    // Only hexadecimal digits survive. More than 16 are cut at the end, fewer are filled with
    // zeros on the left: "12.34.56" leaves six digits, so ten zeros go before them.
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "0000000000000abc"},
        {"ABCDEF0123456789ABCD", "ABCDEF0123456789"},
        {"12.34.56", "0000000000123456"},
        {"", "0000000000000000"},
        {"xyz-9E4B1D7A0C3F6285", "9E4B1D7A0C3F6285"},
        {"g1h2", "0000000000000012"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(NormalisePasswordText(input), expected) << input;
}

TEST(ConnectFieldsTest, KeyFilters) {
    // The backspace character has to pass as well, or the operator could not delete by keyboard.
    for (const char key : std::string("\b.0123456789"))
        EXPECT_TRUE(IsAddressKey(key)) << key;
    for (const char key : std::string("a-, x"))
        EXPECT_FALSE(IsAddressKey(key)) << key;
    // The dot passes this filter too, although NormalisePasswordText drops it later.
    for (const char key : std::string("\b.09afAF"))
        EXPECT_TRUE(IsPasswordKey(key)) << key;
    for (const char key : std::string("gG -x"))
        EXPECT_FALSE(IsPasswordKey(key)) << key;
}

TEST(ConnectFieldsTest, LanFieldsAreNormalisedAndParsedIntoTheGlobalBlock) {
    TLanFieldTexts fields{"192.168.001.020", "70000", "0xab 0xCD 0x01 0x23 0x45 0x67",
                          "255.255.255.0", "10.0.0.1.5"};
    TLan_Parameters lan = DefaultLanParameters();
    // These two have no text field, so they get known values here to show that the call leaves
    // them as they are.
    lan.dns = {8, 8, 4, 4};
    lan.dhcp = 0;
    // Changes both arguments: the texts become their repaired form, and the block receives the
    // numbers parsed from them. Port 70000 is too large, so 5000, the port of the default block,
    // goes into both.
    GetLanParameters(fields, lan);

    EXPECT_EQ(fields, (TLanFieldTexts{"192.168.1.20", "5000", "0xab 0xCD 0x01 0x23 0x45 0x67",
                                      "255.255.255.0", "10.0.0.1"}));
    EXPECT_EQ(lan.ip, (std::array<std::uint8_t, 4>{192, 168, 1, 20}));
    EXPECT_EQ(lan.sn, (std::array<std::uint8_t, 4>{255, 255, 255, 0}));
    EXPECT_EQ(lan.gw, (std::array<std::uint8_t, 4>{10, 0, 0, 1}));
    EXPECT_EQ(lan.mac, (std::array<std::uint8_t, 6>{0xAB, 0xCD, 0x01, 0x23, 0x45, 0x67}));
    EXPECT_EQ(lan.port, 5000);
    EXPECT_EQ(lan.dns, (std::array<std::uint8_t, 4>{8, 8, 4, 4})) << "DNS is left alone";
    EXPECT_EQ(lan.dhcp, 0) << "DHCP is left alone";
}

TEST(ConnectFieldsTest, TheDefaultBlockShowsAsTheShippedTexts) {
    // The block yields capital hexadecimal digits, unlike a typed MAC text, which keeps its case.
    EXPECT_EQ(LanFieldTexts(DefaultLanParameters()),
              (TLanFieldTexts{"192.168.1.2", "5000", "0x00 0xF8 0xDC 0x3F 0x00 0x00", "255.255.0.0",
                              "192.168.1.1"}));
}

} // namespace

namespace {

TEST(ConnectFieldsTest, SavedPropertiesFillTheFieldsRepaired) {
    TConnections saved;
    saved.Password = "abc";
    saved.Port = "70000";
    // The single digit lands in the first digit place and the rest is filled with zeros, so "0x1"
    // becomes 0x10 and not 0x01.
    saved.Mac = "0x1";
    saved.IP = "10.0.0.300";
    // Only the IP field may stay empty; an empty mask turns into 0.0.0.0.
    saved.Mask = "";
    saved.MainGate = "1.2.3.4.5";
    EXPECT_EQ(SavedConnectFieldTexts(saved, 5000),
              (TConnectFieldTexts{
                  {"10.0.0.255", "5000", "0x10 0x00 0x00 0x00 0x00 0x00", "0.0.0.0", "1.2.3.4"},
                  "0000000000000abc"}));
}

TEST(ConnectFieldsTest, AStoredIndexIsSelectedOnlyWhenTheListHasIt) {
    // The arguments are the stored index, the number of items and the fallback. With 13 items, 12
    // is the last valid index, so 13 and -1 give 3. In an empty list even 0 is out of range.
    EXPECT_EQ(StoredItemIndex(12, 13, 3), 12);
    EXPECT_EQ(StoredItemIndex(13, 13, 3), 3);
    EXPECT_EQ(StoredItemIndex(-1, 13, 3), 3);
    EXPECT_EQ(StoredItemIndex(0, 0, -1), -1);
}

} // namespace
