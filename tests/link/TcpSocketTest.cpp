#include "link/TcpSocket.h"

#include "link/Deadline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

// A listening socket on a free loopback port.
class TLoopbackListener {
public:
    TLoopbackListener() {
        FDesc = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FDesc, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(FDesc, 1);
        socklen_t length = sizeof address;
        ::getsockname(FDesc, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
    }
    ~TLoopbackListener() { Close(); }
    TLoopbackListener(const TLoopbackListener&) = delete;
    TLoopbackListener& operator=(const TLoopbackListener&) = delete;

    std::uint16_t Port() const { return FPort; }
    // The station's connection, seen from the controller's side.
    int Accept() { return ::accept4(FDesc, nullptr, nullptr, SOCK_CLOEXEC); }
    void Close() {
        if (FDesc >= 0)
            ::close(FDesc);
        FDesc = -1;
    }

private:
    int FDesc = -1;
    std::uint16_t FPort = 0;
};

const std::atomic<bool> NoAbort{false};

TEST(TcpSocketTest, ReadsWritesAndReportsTheEndsOfAConnection) {
    TLoopbackListener listener;
    TTcpSocket socket("127.0.0.1", listener.Port());
    ASSERT_EQ(socket.Create(), 0);
    ASSERT_FALSE(socket.Connect(TDeadline(2s), NoAbort).Failed());
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);

    std::array<std::uint8_t, 8> buffer{};
    const TTransportRead nothing = socket.Read(buffer, TDeadline(20ms));
    EXPECT_EQ(nothing.Count, 0u);
    EXPECT_EQ(nothing.Error, (TTransportError{TTransportFault::TimedOut, 0}));

    EXPECT_FALSE(socket.Write(std::vector<std::uint8_t>{1, 2, 3}, TDeadline(1s)).Failed());
    std::array<std::uint8_t, 3> sent{};
    EXPECT_EQ(::recv(peer, sent.data(), sent.size(), MSG_WAITALL), 3);
    EXPECT_THAT(sent, ElementsAre(1, 2, 3));

    const std::uint8_t reply[] = {4, 5};
    ASSERT_EQ(::send(peer, reply, sizeof reply, 0), 2);
    const TTransportRead read = socket.Read(buffer, TDeadline(2s));
    ASSERT_FALSE(read.Error.Failed());
    EXPECT_THAT(std::vector(buffer.begin(), buffer.begin() + read.Count), ElementsAre(4, 5));

    ::close(peer);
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
    EXPECT_EQ(socket.Connect(TDeadline(2s), NoAbort),
              (TTransportError{TTransportFault::System, ECONNREFUSED}));
}

TEST(TcpSocketTest, AnAddressThatIsNoDottedIPv4IsRefused) {
    TTcpSocket socket("not an address", 5000);
    ASSERT_EQ(socket.Create(), 0);
    EXPECT_EQ(socket.Connect(TDeadline(2s), NoAbort),
              (TTransportError{TTransportFault::System, EINVAL}));
}

} // namespace
