#include "admin/LanBlockFields.h"

#include <gtest/gtest.h>

namespace {

TEST(LanBlockFieldsTest, TheBlockCarriesTheFieldsWithDnsZeroAndDhcpOn) {
    TLanFieldTexts fields{"192.168.001.010", "00080", "0x00 0xF8 0xDC 0x3F 0x00 0x01",
                          "255.255.0.0", "192.168.1.1"};
    const TLanArray block = BuildLanArray(fields, 5000);
    const TLanArray expected{0x00, 0xF8, 0xDC, 0x3F, 0x00, 0x01, 192, 168, 1, 10, 255, 255, 0,
                             0,    192,  168,  1,    1,    0,    0,   0,   0, 80, 0,   1};
    EXPECT_EQ(block, expected);
    EXPECT_EQ(fields.IP, "192.168.1.10");
}

TEST(LanBlockFieldsTest, AnEmptyOrTooLargePortTakesTheGlobalPort) {
    for (const char* port : {"", "70000"}) {
        TLanFieldTexts fields{"1.2.3.4", port, "0x00 0x00 0x00 0x00 0x00 0x00", "0.0.0.0",
                              "0.0.0.0"};
        const TLanArray block = BuildLanArray(fields, 0x1234);
        EXPECT_EQ(block[22], 0x34) << port;
        EXPECT_EQ(block[23], 0x12) << port;
        EXPECT_EQ(fields.Port, "4660");
    }
}

TEST(LanBlockFieldsTest, AReadBlockShowsInTheFields) {
    TLan_Parameters lan = DefaultLanParameters();
    lan.port = 0x1389 + 1;
    lan.dns = {9, 9, 9, 9};
    EXPECT_EQ(LanArrayTexts(ToLanArray(lan)),
              (TLanFieldTexts{"192.168.1.2", "5002", "0x00 0xF8 0xDC 0x3F 0x00 0x00", "255.255.0.0",
                              "192.168.1.1"}));
}

} // namespace
