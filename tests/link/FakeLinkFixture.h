#pragma once

#include "link/EthernetConnection.h"
#include "link/LinkManager.h"
#include "link/Log.h"
#include "link/USBConnection.h"
#include "protocol/Frame.h"
#include "protocol/Requests.h"
#include "protocol/SerialEnvelope.h"
#include "support/FakeTransport.h"
#include "support/LinkTestBase.h"
#include "support/Wait.h"

#include <chrono>
#include <memory>
#include <string>

inline constexpr const char* FakePassword = "9E4B1D7A0C3F6285";

using TBytes = std::vector<std::uint8_t>;

// A result reply to a request, as a controller that accepts everything sends
// it: access to the authorisation request, the code for any other.
inline TBytes ResultReplyTo(const TBytes& request, std::uint8_t code, std::uint32_t value = 0) {
    TLanCommand reply;
    reply.Ver = CSVersion;
    reply.CMD_Type = request[2] == CODE_CMD_REQUEST ? std::uint8_t{CODE_CMD_RESPONSE} : request[2];
    reply.CMD_Identification = request[3];
    reply.Data = {0x00,
                  0x00,
                  request[2] == CODE_CMD_REQUEST ? std::uint8_t{OK_ACCESS} : code,
                  static_cast<std::uint8_t>(value),
                  static_cast<std::uint8_t>(value >> 8),
                  static_cast<std::uint8_t>(value >> 16),
                  static_cast<std::uint8_t>(value >> 24)};
    reply.Length_Data = static_cast<std::uint16_t>(reply.Data.size());
    return XorAndPackToBuffer(reply);
}

// Links over a scripted transport, with no controller behind them.
class FakeLinkFixture : public TLinkTestBase {
protected:
    // Connects and authorises an Ethernet link whose peer grants access and
    // then answers as `peer` says (by default: OK at once).
    std::shared_ptr<TEthernetConnection> ConnectEthernet(TFakeTransport::TPeer peer = {}) {
        TLan_Parameters address;
        address.ip = {127, 0, 0, 1};
        address.port = 5000;
        auto link = TEthernetConnection::Create(address, FakePassword, fake);
        LinkManager().Adopt(link);
        made.push_back(link);
        AnswerAuthorisationThen(std::move(peer), false);
        link->SocketConnect();
        EXPECT_TRUE(WaitUntil([&] { return link->SocketConnected(); }));
        link->SocketAuthorize();
        EXPECT_TRUE(WaitUntil([&] { return link->SocketAuthorized() == 1; }));
        return link;
    }

    // The same for a USB link; its frames travel in the serial envelope.
    std::shared_ptr<TUSBConnection> ConnectUSB(TFakeTransport::TPeer peer = {}) {
        auto link = TUSBConnection::Create(5, FakePassword, fake);
        LinkManager().Adopt(link);
        made.push_back(link);
        AnswerAuthorisationThen(std::move(peer), true);
        link->SocketConnect();
        EXPECT_TRUE(WaitUntil([&] { return link->SocketConnected(); }));
        link->SocketAuthorize();
        EXPECT_TRUE(WaitUntil([&] { return link->SocketAuthorized() == 1; }));
        return link;
    }

    // The frame inside what a USB link wrote.
    static TBytes Unwrap(const TBytes& written) {
        TEnvelopeDecoder decoder;
        TBytes frame;
        decoder.Feed(written, frame);
        return frame;
    }

    // Command codes of the command frames (type 2) the link wrote.
    std::vector<int> WrittenCommandCodes(bool wrapped) const {
        std::vector<int> codes;
        for (const TBytes& written : fake->Written()) {
            const TBytes frame = wrapped ? Unwrap(written) : written;
            if (frame.size() == HeadLength + 4 && frame[2] == CODE_CMD_POWERSTEP01)
                codes.push_back(static_cast<int>(
                    (ReadWord(std::span<const std::uint8_t, 4>(frame.data() + HeadLength, 4)) >>
                     4) &
                    63));
        }
        return codes;
    }

    std::shared_ptr<TFakeTransport> fake = std::make_shared<TFakeTransport>();

private:
    void AnswerAuthorisationThen(TFakeTransport::TPeer peer, bool wrapped) {
        fake->SetPeer(
            [peer = std::move(peer), wrapped](const TBytes& written, TFakeTransport& transport) {
                const TBytes request = wrapped ? Unwrap(written) : written;
                if (request[2] != CODE_CMD_REQUEST && peer)
                    return peer(written, transport);
                const TBytes reply = ResultReplyTo(request, OK);
                transport.Feed(wrapped ? WrapInEnvelope(reply) : reply);
            });
    }
};
