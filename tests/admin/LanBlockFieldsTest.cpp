/*
 * Checks the conversion between the texts of the LAN fields and the 25-byte block, in both
 * directions, and the check that refuses unusable settings. BuildLanArray also rewrites the texts
 * it is given into their normal form, so the tests look at the fields as well as the block. The
 * texts stand in the order IP, port, MAC, mask, gateway, which differs from the order of the
 * bytes.
 */
#include "admin/LanBlockFields.h"
#include "base/TextNumbers.h"

#include <gtest/gtest.h>

namespace {

TEST(LanBlockFieldsTest, TheBlockCarriesTheFieldsWithDnsZeroAndDhcpOn) {
    // Leading zeros do not mean octal: "010" must become 10, not 8, and "00080" must become port
    // 80.
    TLanFieldTexts fields{"192.168.001.010", "00080", "0x00 0xF8 0xDC 0x3F 0x00 0x01",
                          "255.255.0.0", "192.168.1.1"};
    const TLanArray block = BuildLanArray(fields, 5000);
    // Bytes 0 to 5 are the MAC, 6 to 9 the IP, 10 to 13 the mask, 14 to 17 the gateway and 18 to
    // 21 the DNS address. The port follows in 22 and 23, low byte first, and the last byte is the
    // DHCP switch.
    const TLanArray expected{0x00, 0xF8, 0xDC, 0x3F, 0x00, 0x01, 192, 168, 1, 10, 255, 255, 0,
                             0,    192,  168,  1,    1,    0,    0,   0,   0, 80, 0,   1};
    EXPECT_EQ(block, expected);
    EXPECT_EQ(fields.IP, "192.168.1.10");
}

TEST(LanBlockFieldsTest, AnEmptyOrTooLargePortTakesTheGlobalPort) {
    // 70000 does not fit in 16 bits, whose largest value is 65535. Both cases fall back to the
    // port passed in, 0x1234, which is 4660 in the field and 0x34, 0x12 in the block.
    for (const char* port : {"", "70000"}) {
        TLanFieldTexts fields{"1.2.3.4", port, "0x00 0x00 0x00 0x00 0x00 0x00", "0.0.0.0",
                              "0.0.0.0"};
        const TLanArray block = BuildLanArray(fields, 0x1234);
        EXPECT_EQ(block[22], 0x34) << port;
        EXPECT_EQ(block[23], 0x12) << port;
        EXPECT_EQ(fields.Port, "4660");
    }
}

// Fields that would cut the controller off the network are refused, naming
// the field; the ones that can work pass.
TEST(LanBlockFieldsTest, AddressesThatCannotWorkAreRefusedByField) {
    const TLanFieldTexts good{"192.168.1.10", "5000", "0x00 0xF8 0xDC 0x3F 0x00 0x01",
                              "255.255.255.0", "192.168.1.1"};
    struct Case {
        const char* name;
        TLanFieldTexts fields;
        std::optional<int> problem;
    };
    // Changes a copy of the good settings, so that each refused case differs from them in one
    // field and its answer can only come from that field.
    const auto with = [&good](auto change) {
        TLanFieldTexts f = good;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"usable", good, std::nullopt},
        {"a /30 network", with([](auto& f) {
             f.Mask = "255.255.255.252", f.IP = "10.0.0.1", f.MainGate = "10.0.0.2";
         }),
         std::nullopt},
        {"IP emptied", with([](auto& f) { f.IP = ""; }), TextIpMissing},
        {"IP blanks", with([](auto& f) { f.IP = "  "; }), TextIpMissing},
        {"IP 0.0.0.0", with([](auto& f) { f.IP = "0.0.0.0"; }), TextUnusableIp},
        {"IP the broadcast", with([](auto& f) { f.IP = "192.168.1.255"; }), TextUnusableIp},
        {"IP the network", with([](auto& f) { f.IP = "192.168.1.0"; }), TextUnusableIp},
        {"IP all ones", with([](auto& f) { f.IP = "255.255.255.255"; }), TextUnusableIp},
        {"IP multicast", with([](auto& f) { f.IP = "224.0.0.1"; }), TextUnusableIp},
        {"IP loopback", with([](auto& f) { f.IP = "127.0.0.1"; }), TextUnusableIp},
        {"mask 0.0.0.0", with([](auto& f) { f.Mask = "0.0.0.0"; }), TextUnusableMask},
        {"mask all ones", with([](auto& f) { f.Mask = "255.255.255.255"; }), TextUnusableMask},
        {"mask with a hole", with([](auto& f) { f.Mask = "255.0.255.0"; }), TextUnusableMask},
        {"gateway 0.0.0.0", with([](auto& f) { f.MainGate = "0.0.0.0"; }), TextUnusableGateway},
        {"gateway outside", with([](auto& f) { f.MainGate = "192.168.2.1"; }), TextUnusableGateway},
        {"gateway the broadcast", with([](auto& f) { f.MainGate = "192.168.1.255"; }),
         TextUnusableGateway},
        {"gateway the IP", with([](auto& f) { f.MainGate = "192.168.1.10"; }), TextUnusableGateway},
        {"MAC all zeros", with([](auto& f) { f.MAC = "0x00 0x00 0x00 0x00 0x00 0x00"; }),
         TextUnusableMac},
        {"MAC mistyped", with([](auto& f) { f.MAC = "0xzz 0xzz 0xzz 0xzz 0xzz 0xzz"; }),
         TextUnusableMac},
        {"MAC multicast", with([](auto& f) { f.MAC = "0x01 0x00 0x5E 0x00 0x00 0x01"; }),
         TextUnusableMac},
        {"MAC broadcast", with([](auto& f) { f.MAC = "0xFF 0xFF 0xFF 0xFF 0xFF 0xFF"; }),
         TextUnusableMac},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanFieldsProblem(c.fields), c.problem) << c.name;
}

TEST(LanBlockFieldsTest, AReadBlockShowsInTheFields) {
    TLan_Parameters lan = DefaultLanParameters();
    // 0x1389 is 5001, so the field must show 5002.
    lan.port = 0x1389 + 1;
    // The fields have no place for DNS, so these values must not turn up in any text.
    lan.dns = {9, 9, 9, 9};
    EXPECT_EQ(LanArrayTexts(ToLanArray(lan)),
              (TLanFieldTexts{"192.168.1.2", "5002", "0x00 0xF8 0xDC 0x3F 0x00 0x00", "255.255.0.0",
                              "192.168.1.1"}));
}

} // namespace
