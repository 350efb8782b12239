// The machine-local parts of platform/net.h: the loopback-only table that tests and scenarios
// install, the dotted form of an address and the interfaces' own addresses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "platform/net.h"

namespace {

TEST(NetLocal, LoopbackOnlyResolvesLocalhostAndLiterals) {
    const platform::NetOps& net = platform::LoopbackOnlyNetOps();
    struct Case {
        const char* host;
        const char* address;  // null: not resolved
    };
    const Case cases[] = {
        {"localhost", "127.0.0.1"},
        {"LOCALHOST", "127.0.0.1"},
        {"10.0.0.5", "10.0.0.5"},
        {"192.168.1.20", "192.168.1.20"},
        {"10.1.2.300", nullptr},
        {"example.com", nullptr},
        {"", nullptr},
        {"localhost.", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> addresses;
        // 0 means resolved, with the addresses appended to the vector; any nonzero value is a
        // failure.
        const int rc = net.resolve(net.ctx, c.host, &addresses);
        if (c.address) {
            ASSERT_EQ(rc, 0) << c.host;
            ASSERT_EQ(addresses.size(), 1u) << c.host;
            EXPECT_EQ(platform::DottedQuad(addresses[0]), c.address) << c.host;
        } else {
            EXPECT_NE(rc, 0) << c.host;
        }
    }
}

TEST(NetLocal, LoopbackOnlyConnectsOnlyToLoopback) {
    const platform::NetOps& net = platform::LoopbackOnlyNetOps();
    uint16_t port = 0;
    int server = platform::ListenLoopback(&port);
    ASSERT_GE(server, 0);
    int fd = platform::TcpSocket();
    EXPECT_EQ(net.connect(net.ctx, fd, htonl(INADDR_LOOPBACK), port), 0);
    close(fd);
    fd = platform::TcpSocket();
    EXPECT_NE(net.connect(net.ctx, fd, inet_addr("192.0.2.1"), port), 0);
    close(fd);
    close(server);
}

// The argument caps how many addresses come back: 1 gives at most one, 0 gives none. Values are in
// network byte order, hence htonl for the loopback comparison.
TEST(NetLocal, InterfaceAddresses) {
    const auto all = platform::LocalIPv4Addresses(100);
    EXPECT_NE(std::find(all.begin(), all.end(), htonl(INADDR_LOOPBACK)), all.end());
    EXPECT_LE(platform::LocalIPv4Addresses(1).size(), 1u);
    EXPECT_TRUE(platform::LocalIPv4Addresses(0).empty());
    // DottedQuad reads a network-order value, as inet_addr returns it, and prints it back
    // unchanged.
    EXPECT_EQ(platform::DottedQuad(inet_addr("1.2.3.4")), "1.2.3.4");
}

}  // namespace
