/*
 * Checks what a new TCommonDatas starts with, the company name given for a country, the bit
 * helpers and the digits-only text check. Constructing the object also resets settings held
 * outside it, such as SocketReadDelay and GlobalLan_Parameters, so the first test changes those
 * two beforehand. The other tests call free functions and share no state.
 */
#include "core/CommonDatas.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(CommonDatasTest, FreshSettingsHoldTheDefaults) {
    // 40 differs from the 150 expected below, so the test fails if construction leaves this value
    // alone.
    SocketReadDelay = 40;
    GlobalLan_Parameters = {};
    TCommonDatas fresh;
    EXPECT_EQ(Country, "EU");
    EXPECT_EQ(fresh.Language, "EN");
    EXPECT_EQ(fresh.ProgVer, "6.0.3");
    EXPECT_EQ(fresh.CompanyName, "VORTANE");
    EXPECT_FALSE(fresh.SaveProgramSettings);
    EXPECT_FALSE(fresh.SaveControlParameters);
    EXPECT_FALSE(fresh.SaveMotorParameters);
    EXPECT_FALSE(fresh.ApplyMotorParametersAsConnected);
    EXPECT_TRUE(fresh.ShowCommandData);
    EXPECT_TRUE(fresh.AskMotorStatus);
    EXPECT_FALSE(fresh.ShowAllData) << "every polled byte in the log is asked for, not shipped";
    EXPECT_EQ(fresh.ConnectionFile, "data/default.cnt");
    EXPECT_EQ(fresh.MotorFile, "data/default.mtr");
    EXPECT_EQ(SocketReadDelay, 150);
    EXPECT_EQ(SocketResponseTime, 150);
    EXPECT_EQ(LanCommandHandlingTime, 150);
    EXPECT_EQ(GlobalLan_Parameters, DefaultLanParameters());
    EXPECT_EQ(fresh.Default_Password, "9E253ABED4F4CDE5");

    TConnections expected;
    expected.ConType = 0;
    expected.Password = "9E253ABED4F4CDE5";
    expected.IP = "192.168.1.2";
    expected.Port = "5000";
    expected.Mac = "0x00 0xF8 0xDC 0x3F 0x00 0x00";
    expected.Mask = "255.255.0.0";
    expected.MainGate = "192.168.1.1";
    expected.Motor = {1, 0, 1, 1, 0, "Default", 1};
    EXPECT_EQ(fresh.ConnectionProp, expected);
    // Same numbers as the motor inside ConnectionProp, but with an empty name where that one says
    // "Default".
    EXPECT_EQ(fresh.MotorProp, (TMotor{1, 0, 1, 1, 0, "", 1}));
}

TEST(CompanyNameTest, FollowsTheCountry) {
    EXPECT_EQ(CompanyNameForCountry("EU"), "VORTANE");
    EXPECT_EQ(CompanyNameForCountry("RU"), "TARNOVEK");
    // A country without a name of its own gives an empty text, not the EU name.
    EXPECT_EQ(CompanyNameForCountry("US"), "");
}

TEST(BitValueTest, Examples) {
    EXPECT_EQ(SetBitValue(0x00, 3, 1), 0x08);
    EXPECT_EQ(SetBitValue(0xFF, 0, 0), 0xFE);
    // Setting a bit that is already set leaves the byte as it was.
    EXPECT_EQ(SetBitValue(0x08, 3, 1), 0x08);
    EXPECT_TRUE(GetBitValue(0x80, 7));
    EXPECT_FALSE(GetBitValue(0x7F, 7));
}

TEST(BitValueTest, AgreeWithMaskArithmeticForEveryByteAndBit) {
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would never
    // end.
    for (int in = 0; in < 256; ++in) {
        for (std::uint8_t bit = 0; bit < 8; ++bit) {
            const auto byte = static_cast<std::uint8_t>(in);
            EXPECT_EQ(GetBitValue(byte, bit), ((in >> bit) & 1) == 1);
            EXPECT_EQ(SetBitValue(byte, bit, 1), static_cast<std::uint8_t>(in | (1 << bit)));
            EXPECT_EQ(SetBitValue(byte, bit, 0), static_cast<std::uint8_t>(in & ~(1 << bit)));
        }
    }
}

TEST(StringContainIntegerTest, OnlyPlainDigits) {
    // Leading zeros pass; an empty text, a sign, a space, a point and bytes outside ASCII do not.
    const std::pair<const char*, bool> cases[] = {
        {"150", true}, {"0", true},    {"007", true}, {"", false},    {"-5", false},
        {"+5", false}, {"1 5", false}, {" 1", false}, {"1.5", false}, {"\xD9\xA3", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StringContainInteger(text), expected) << "\"" << text << "\"";
}

} // namespace
