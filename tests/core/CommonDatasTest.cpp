#include "core/CommonDatas.h"
#include "core/ControllerLinks.h"
#include "link/ComPort.h"
#include "link/EthernetConnection.h"
#include "link/USBConnection.h"
#include "support/FakeTransport.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr const char* IdlePassword = "0000000000000001";

struct TLogRecord {
    std::string Sender;
    std::string Message;
    std::uint8_t Status;
};

class TLinksRecorder final : public IControllerLinks {
public:
    void CloseEthernet(const std::shared_ptr<TEthernetConnection>& link) override {
        ClosedEthernet.push_back(link.get());
        // The slot is already empty when the link is told to close.
        SlotEmptyWhenClosed = !ArrayEthernet.Get(0).value_or(nullptr);
    }
    void CloseUSB(const std::shared_ptr<TUSBConnection>& link) override {
        ClosedUSB.push_back(link.get());
    }
    void CloseComPort(const std::shared_ptr<TComPort>& port) override {
        ClosedComPort.push_back(port.get());
    }
    void AddLogText2(const std::string& sender, const std::string& message,
                     std::uint8_t status) override {
        if (ThrowOnLog)
            throw std::runtime_error("log is gone");
        Log.push_back({sender, message, status});
    }

    std::vector<const TEthernetConnection*> ClosedEthernet;
    std::vector<const TUSBConnection*> ClosedUSB;
    std::vector<const TComPort*> ClosedComPort;
    std::vector<TLogRecord> Log;
    bool ThrowOnLog = false;
    bool SlotEmptyWhenClosed = false;
};

class CommonDatasTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRegistries();
        SetControllerLinks(&links);
        datas.OnControllerListsChanged = [this] { ++renewed; };
    }
    void TearDown() override {
        for (const auto& link : made) {
            link->Terminate();
            EXPECT_TRUE(link->WaitFinished(3s));
        }
        SetControllerLinks(nullptr);
        ResetRegistries();
    }
    static void ResetRegistries() {
        ArrayControllers.Clear();
        ArrayUSB.Clear();
        ArrayEthernet.Clear();
        ArrayComPort.Clear();
    }

    // Links over a transport that is never connected: the registries only keep
    // and hand over the pointer, and the links' threads idle until the end.
    std::shared_ptr<TEthernetConnection> EthernetLink() {
        auto link =
            TEthernetConnection::Create(0, {}, IdlePassword, std::make_shared<TFakeTransport>());
        made.push_back(link);
        return link;
    }
    std::shared_ptr<TUSBConnection> USBLink() {
        auto link = TUSBConnection::Create(0, 5, IdlePassword, std::make_shared<TFakeTransport>());
        made.push_back(link);
        return link;
    }

    std::vector<std::shared_ptr<TControllerLink>> made;
    TLinksRecorder links;
    TCommonDatas datas;
    // How often the lists were to be rebuilt.
    int renewed = 0;
};

TEST_F(CommonDatasTest, FreshSettingsHoldTheDefaults) {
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
    EXPECT_EQ(fresh.Default_Password, "9E4B1D7A0C3F6285");

    TConnections expected;
    expected.ConType = 0;
    expected.Password = "9E4B1D7A0C3F6285";
    expected.IP = "192.168.1.2";
    expected.Port = "5000";
    expected.Mac = "0x00 0xF8 0xDC 0x3F 0x00 0x00";
    expected.Mask = "255.255.0.0";
    expected.MainGate = "192.168.1.1";
    expected.Motor = {1, 0, 1, 1, 0, "Default", 1};
    EXPECT_EQ(fresh.ConnectionProp, expected);
    EXPECT_EQ(fresh.MotorProp, (TMotor{1, 0, 1, 1, 0, "", 1}));
}

TEST(CompanyNameTest, FollowsTheCountry) {
    EXPECT_EQ(CompanyNameForCountry("EU"), "VORTANE");
    EXPECT_EQ(CompanyNameForCountry("RU"), "TARNOVEK");
    EXPECT_EQ(CompanyNameForCountry("US"), "");
}

TEST(BitValueTest, Examples) {
    EXPECT_EQ(SetBitValue(0x00, 3, 1), 0x08);
    EXPECT_EQ(SetBitValue(0xFF, 0, 0), 0xFE);
    EXPECT_EQ(SetBitValue(0x08, 3, 1), 0x08);
    EXPECT_TRUE(GetBitValue(0x80, 7));
    EXPECT_FALSE(GetBitValue(0x7F, 7));
}

TEST(BitValueTest, AgreeWithMaskArithmeticForEveryByteAndBit) {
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
    const std::pair<const char*, bool> cases[] = {
        {"150", true}, {"0", true},    {"007", true}, {"", false},    {"-5", false},
        {"+5", false}, {"1 5", false}, {" 1", false}, {"1.5", false}, {"\xD9\xA3", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StringContainInteger(text), expected) << "\"" << text << "\"";
}

TEST_F(CommonDatasTest, DisconnectingRowMinusOneOrOutOfRangeChangesNothing) {
    ArrayControllers.Append({0, ConTypeEthernet, 0, "", "", "left", 1, 0, {}});
    auto link = EthernetLink();
    ArrayEthernet.Append(link);

    datas.DisconnectController2(-1, ": connection error");
    datas.DisconnectController2(1, ": connection error");

    EXPECT_EQ(ArrayControllers.Get(0)->ConType, ConTypeEthernet);
    EXPECT_EQ(ArrayEthernet.Get(0).value(), link);
    EXPECT_TRUE(links.Log.empty());
    EXPECT_TRUE(links.ClosedEthernet.empty());
    EXPECT_EQ(renewed, 0);
}

TEST_F(CommonDatasTest, DisconnectingClosesTheLinkOfItsKindLogsAndRenewsTheLists) {
    auto ethernet = EthernetLink();
    auto usb = USBLink();
    auto port = std::make_shared<TComPort>(0);
    ArrayEthernet.Append(ethernet);
    ArrayUSB.Append(nullptr);
    ArrayUSB.Append(usb);
    ArrayComPort.Append(port);
    ArrayControllers.Append(
        {0, ConTypeEthernet, 0, "192.168.1.2 port: 5000", "", "lathe", 7, 0, {}});
    ArrayControllers.Append({0, ConTypeUSB, 1, "5", "", "mill", 1, 0, {}});
    ArrayControllers.Append({0, ConTypeComPort, 0, "6", "", "bare", 1, 0, {}});

    // A link that lost its controller: a failure, red and among the errors.
    datas.LinkLost(0, ": connection error");

    const Tcontroller row = ArrayControllers.Get(0).value();
    EXPECT_EQ(row.ConType, ConTypeDisconnected);
    EXPECT_EQ(row.alias, "lathe");
    EXPECT_EQ(row.scale, 7);
    EXPECT_EQ(row.parameters, "192.168.1.2 port: 5000");
    EXPECT_EQ(ArrayEthernet.Get(0).value(), nullptr);
    ASSERT_EQ(links.ClosedEthernet.size(), 1U);
    EXPECT_EQ(links.ClosedEthernet[0], ethernet.get());
    EXPECT_TRUE(links.SlotEmptyWhenClosed);
    ASSERT_EQ(links.Log.size(), 1U);
    EXPECT_EQ(links.Log[0].Sender, "lathe");
    EXPECT_EQ(links.Log[0].Message, "disconnected : connection error");
    EXPECT_EQ(links.Log[0].Status, LogStatusError);
    EXPECT_EQ(renewed, 1);

    // The operator's own disconnection is no failure.
    datas.DisconnectController2(1, "by user");
    EXPECT_EQ(ArrayUSB.Get(1).value(), nullptr);
    ASSERT_EQ(links.ClosedUSB.size(), 1U);
    EXPECT_EQ(links.ClosedUSB[0], usb.get());
    EXPECT_EQ(links.Log.back().Message, "disconnected by user");
    EXPECT_EQ(links.Log.back().Status, LogStatusNormal);

    datas.DisconnectController2(2, "by user");
    EXPECT_EQ(ArrayComPort.Get(0).value(), nullptr);
    ASSERT_EQ(links.ClosedComPort.size(), 1U);
    EXPECT_EQ(links.ClosedComPort[0], port.get());
    EXPECT_EQ(links.ClosedEthernet.size(), 1U);
}

TEST_F(CommonDatasTest, DisconnectingADisconnectedRowClosesNothingButLogsAndRenews) {
    auto link = EthernetLink();
    ArrayEthernet.Append(link); // slot 0 now belongs to another controller
    ArrayControllers.Append({0, ConTypeDisconnected, 0, "", "", "old", 1, 0, {}});

    datas.DisconnectController2(0, "by user");

    EXPECT_EQ(ArrayEthernet.Get(0).value(), link);
    EXPECT_TRUE(links.ClosedEthernet.empty());
    ASSERT_EQ(links.Log.size(), 1U);
    EXPECT_EQ(renewed, 1);
}

TEST_F(CommonDatasTest, AFailingLogDoesNotStopTheDisconnection) {
    ArrayControllers.Append({0, ConTypeUSB, 0, "", "", "x", 1, 0, {}});
    ArrayUSB.Append(USBLink());
    links.ThrowOnLog = true;

    EXPECT_NO_THROW(datas.DisconnectController2(0, "by user"));
    EXPECT_EQ(ArrayControllers.Get(0)->ConType, ConTypeDisconnected);
    EXPECT_EQ(renewed, 1);
}

TEST_F(CommonDatasTest, RenewingTellsWhoeverListsControllersOnce) {
    datas.RenewAllControllerLists();
    EXPECT_EQ(renewed, 1);
    datas.OnControllerListsChanged = nullptr;
    EXPECT_NO_THROW(datas.RenewAllControllerLists());
    EXPECT_EQ(renewed, 1);
}

TEST_F(CommonDatasTest, TheNextControllerReusesTheLastDisconnectedRow) {
    ArrayControllers.Append({0, ConTypeDisconnected, 0, "", "", "a", 1, 0, {}});
    ArrayControllers.Append({0, ConTypeUSB, 0, "", "", "b", 1, 0, {}});
    ArrayControllers.Append({0, ConTypeDisconnected, 0, "", "", "c", 1, 0, {}});
    ArrayControllers.Append({0, ConTypeEthernet, 0, "", "", "d", 1, 0, {}});

    EXPECT_EQ(ArrayControllers.AddController({0, ConTypeUSB, 3, "", "", "new", 1, 0, {}}), 2U);
    EXPECT_EQ(ArrayControllers.AddController({0, ConTypeUSB, 4, "", "", "new2", 1, 0, {}}), 0U);
    EXPECT_EQ(ArrayControllers.AddController({0, ConTypeUSB, 5, "", "", "new3", 1, 0, {}}), 4U);
    EXPECT_EQ(ArrayControllers.Get(2)->alias, "new");
}

TEST_F(CommonDatasTest, LinkSlotsFillTheHighestEmptySlotBeforeGrowing) {
    EXPECT_EQ(ArrayUSB.FreeSlot(), 0U);
    EXPECT_EQ(ArrayUSB.size(), 1U);
    ArrayUSB.Set(0, USBLink());
    EXPECT_EQ(ArrayUSB.FreeSlot(), 1U);
    ArrayUSB.Set(1, USBLink());
    ArrayUSB.Append(nullptr);
    ArrayUSB.Append(USBLink());
    ArrayUSB.Set(0, nullptr);
    EXPECT_EQ(ArrayUSB.FreeSlot(), 2U);
}

TEST_F(CommonDatasTest, ALateLinkDoesNotClearItsSuccessorsSlot) {
    auto old = EthernetLink();
    auto successor = EthernetLink();
    ArrayEthernet.Append(successor);
    EXPECT_FALSE(ArrayEthernet.ClearSlotIf(0, old.get()));
    EXPECT_EQ(ArrayEthernet.Get(0).value(), successor);
    EXPECT_TRUE(ArrayEthernet.ClearSlotIf(0, successor.get()));
    EXPECT_EQ(ArrayEthernet.Get(0).value(), nullptr);
}

TEST_F(CommonDatasTest, FreeingDropsTheLinksButKeepsTheControllerRows) {
    ArrayControllers.Append({0, ConTypeUSB, 0, "", "", "x", 1, 0, {}});
    ArrayUSB.Append(USBLink());
    ArrayEthernet.Append(EthernetLink());
    datas.CommonDatasFree();
    EXPECT_TRUE(ArrayUSB.empty());
    EXPECT_TRUE(ArrayEthernet.empty());
    EXPECT_EQ(ArrayControllers.size(), 1U);
}

} // namespace
