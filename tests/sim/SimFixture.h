/*
 * Starts a simulator before each test and destroys it afterwards, so no controller state passes
 * between tests. A test connects through Tcp() or opens ptyPath, authorises, and then exchanges
 * commands whose replies all pass through Decode. The static helpers need no running fixture, so
 * tests with their own server can call them too.
 */
#pragma once

#include "SimServer.h"
#include "SimTestClient.h"

#include "protocol/PasswordBlock.h"
#include "protocol/Reply.h"
#include "protocol/Requests.h"

#include <gtest/gtest.h>

inline constexpr const char* TestPassword = "0123456789ABCDEF";

// One simulator on a free loopback port and a pseudo-terminal.
class SimFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TSimServerConfig config;
        // Port 0 lets the system pick a free port, so the real number is known only after Start
        // and is read from Endpoints() below.
        config.TcpAddress = {"127.0.0.1", 0};
        config.Pty = true;
        config.Controller.Password = PasswordBlock(TestPassword);
        config.Controller.ProtocolVersion = 3;
        // Runs after the defaults are set and before the server is built, so an override can
        // change any of them. An override that turns TCP off would fail the port check at the end.
        Configure(config);
        server = std::make_unique<TSimServer>(config);
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
        for (const TSimEndpoint& e : server->Endpoints()) {
            if (e.Controller == 0 && e.Kind == TEndpointKind::Tcp)
                port = e.Port;
            if (e.Controller == 0 && e.Kind == TEndpointKind::Pty)
                ptyPath = e.Path;
        }
        ASSERT_NE(port, 0);
    }
    void TearDown() override { server.reset(); }
    virtual void Configure(TSimServerConfig&) {}

    std::unique_ptr<TSimTcpClient> Tcp() {
        auto client = std::make_unique<TSimTcpClient>(port);
        EXPECT_TRUE(client->Connected());
        return client;
    }

public:
    static TReplyDescription Decode(const std::optional<std::vector<std::uint8_t>>& frame) {
        EXPECT_TRUE(frame.has_value()) << "no reply";
        // A missing reply is recorded as a failure and then decoded as an empty frame, so the
        // optional is not dereferenced while empty.
        return ReadReply(frame ? *frame : std::vector<std::uint8_t>{}, TLinkKind::Ethernet, true);
    }

    static std::uint8_t Authorize(TSimTestClient& client, const std::string& password) {
        const TReplyDescription reply = Decode(
            client.Exchange(BuildAuthorizeRequest(password, EthernetAuthorizeIdentification)));
        // A reply without a result code comes back as 0xFF, which lets callers compare a plain
        // byte.
        return reply.ResultCode.value_or(0xFF);
    }

    static TReplyDescription Command(TSimTestClient& client, std::uint8_t code,
                                     std::uint32_t argument = 0) {
        return Decode(
            client.Exchange(BuildCommandRequest(3, RandomIdentification(), code, argument)));
    }

protected:
    std::unique_ptr<TSimServer> server;
    std::uint16_t port = 0;
    std::string ptyPath;
};
