/*
 * Runs TTcpSocket over the real loopback interface against a peer made of plain system sockets.
 * The listener takes a free port, the socket is created and connected to it, and the test then
 * plays the far end by hand with accept, recv, send and close. Both ends live in one thread, so
 * each step has to leave the other end something it can finish without waiting for a second
 * thread. The two shorter tests make Connect fail and compare the system's own error number, which
 * differs by platform.
 */
#include "link/TcpSocket.h"

#include "link/Deadline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

// The controller's side of a connection, in the system's own sockets.
#ifdef _WIN32
using TPeer = SOCKET;
constexpr TPeer NoPeer = INVALID_SOCKET;
using TAddressLength = int;
constexpr int Refused = WSAECONNREFUSED;
constexpr int Invalid = WSAEINVAL;
void ClosePeer(TPeer peer) {
    ::closesocket(peer);
}
#else
using TPeer = int;
constexpr TPeer NoPeer = -1;
using TAddressLength = socklen_t;
constexpr int Refused = ECONNREFUSED;
constexpr int Invalid = EINVAL;
void ClosePeer(TPeer peer) {
    ::close(peer);
}
#endif

// A listening socket on a free loopback port.
class TLoopbackListener {
public:
    TLoopbackListener() {
#ifdef _WIN32
        // Winsock refuses socket calls until WSAStartup has run, so this comes first and the
        // destructor pairs it with WSACleanup.
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
        FDesc = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which asks the system to pick a free one;
        // getsockname below reads back which it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FDesc, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(FDesc, 1);
        TAddressLength length = sizeof address;
        ::getsockname(FDesc, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
    }
    ~TLoopbackListener() {
        Close();
#ifdef _WIN32
        ::WSACleanup();
#endif
    }
    TLoopbackListener(const TLoopbackListener&) = delete;
    TLoopbackListener& operator=(const TLoopbackListener&) = delete;

    std::uint16_t Port() const {
        return FPort;
    }
    // The station's connection, seen from the controller's side.
    TPeer Accept() {
        return ::accept(FDesc, nullptr, nullptr);
    }
    void Close() {
        // Resetting the descriptor lets a test close early and the destructor call Close again
        // without closing twice.
        if (FDesc != NoPeer)
            ClosePeer(FDesc);
        FDesc = NoPeer;
    }

private:
    TPeer FDesc = NoPeer;
    std::uint16_t FPort = 0;
};

const std::atomic<bool> NoAbort{false};

TEST(TcpSocketTest, ReadsWritesAndReportsTheEndsOfAConnection) {
    TLoopbackListener listener;
    TTcpSocket socket("127.0.0.1", listener.Port());
    ASSERT_EQ(socket.Create(), 0);
    // The system completes the handshake for a listening socket by itself, so Connect can succeed
    // before Accept is called.
    ASSERT_FALSE(socket.Connect(TDeadline(2s), NoAbort).Failed());
    const TPeer peer = listener.Accept();
    ASSERT_NE(peer, NoPeer);

    std::array<std::uint8_t, 8> buffer{};
    // The peer has sent nothing, so the read must run out its 20 ms and report a timeout with
    // system number 0.
    const TTransportRead nothing = socket.Read(buffer, TDeadline(20ms));
    EXPECT_EQ(nothing.Count, 0u);
    EXPECT_EQ(nothing.Error, (TTransportError{TTransportFault::TimedOut, 0}));

    EXPECT_FALSE(socket.Write(std::vector<std::uint8_t>{1, 2, 3}, TDeadline(1s)).Failed());
    std::array<std::uint8_t, 3> sent{};
    // TCP may hand over the bytes in parts; MSG_WAITALL holds recv until all three are there.
    EXPECT_EQ(::recv(peer, reinterpret_cast<char*>(sent.data()), sent.size(), MSG_WAITALL), 3);
    EXPECT_THAT(sent, ElementsAre(1, 2, 3));

    const char reply[] = {4, 5};
    ASSERT_EQ(::send(peer, reply, sizeof reply, 0), 2);
    const TTransportRead read = socket.Read(buffer, TDeadline(2s));
    ASSERT_FALSE(read.Error.Failed());
    EXPECT_THAT(std::vector(buffer.begin(), buffer.begin() + read.Count), ElementsAre(4, 5));

    ClosePeer(peer);
    // The peer's orderly close must be told apart from silence: Closed, not TimedOut.
    EXPECT_EQ(socket.Read(buffer, TDeadline(2s)).Error.Kind, TTransportFault::Closed);
    EXPECT_FALSE(socket.Shutdown().Failed());
    socket.Close();
    EXPECT_EQ(socket.Shutdown().Kind, TTransportFault::NotOpen);
}

TEST(TcpSocketTest, ARefusedConnectionCarriesTheSystemsNumber) {
    TLoopbackListener listener;
    const std::uint16_t port = listener.Port();
    listener.Close(); // nobody listens there now
    TTcpSocket socket("127.0.0.1", port);
    ASSERT_EQ(socket.Create(), 0);
    // Windows tries a refused connection again for a second or two.
    EXPECT_EQ(socket.Connect(TDeadline(10s), NoAbort),
              (TTransportError{TTransportFault::System, Refused}));
}

TEST(TcpSocketTest, AnAddressThatIsNoDottedIPv4IsRefused) {
    // Create succeeds even with this text; the address is only refused in Connect.
    TTcpSocket socket("not an address", 5000);
    ASSERT_EQ(socket.Create(), 0);
    EXPECT_EQ(socket.Connect(TDeadline(2s), NoAbort),
              (TTransportError{TTransportFault::System, Invalid}));
}

} // namespace
