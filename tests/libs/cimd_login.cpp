// The CIMD2 client library against CIMD2 servers on loopback: the test server of
// tools/protocol-peers (error responses, checksums, broken answers) and, where the package is
// installed, the CIMD2 test server that ships with Debian's kannel-extras; and user names and
// passwords that no packet can carry, refused before a byte goes to a loopback server.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <string>
#include <thread>
#include <vector>

#include "libs/videder/videder.h"
#include "tests/libs/protocol_capture.h"
#include "tests/libs/protocol_peer.h"
#include "tests/support/temp_root.h"

namespace {

std::string Transcript() {
    std::vector<char> buffer(static_cast<size_t>(CIMDGetTranscript(nullptr, 0)) + 1);
    CIMDGetTranscript(buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

struct LoginCase {
    const char* name;
    const char* scenario;
    const char* user;
    const char* password;
    int expected;
    const char* text;        // CIMDErrorText(expected), when not null
    const char* transcript;  // in the transcript, when not null
    const char* serverPassword = "s3cr";
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class CimdLogin : public ::testing::TestWithParam<LoginCase> {
  protected:
    void SetUp() override {
        std::string missing = protocoltest::NodePeersMissing();
        if (!missing.empty()) {
            GTEST_SKIP() << missing;
        }
        CIMDSetDebugMode(1);
        CIMDSetTimeout(std::string(GetParam().scenario) == "silent" ? 300 : 2000);
    }
    void TearDown() override { CIMDSetTimeout(0); }
};

TEST_P(CimdLogin, AgainstTheServer) {
    const LoginCase& c = GetParam();
    protocoltest::Peer peer;
    ASSERT_TRUE(peer.StartNode("cimd-peer.js", {"--scenario", c.scenario, "--user", "zelmo",
                                                "--password", c.serverPassword}))
        << peer.error();
    const auto before = testsupport::OpenDescriptors();
    int fd = protocoltest::NewSocket();
    ASSERT_EQ(CIMDConnect("", fd, "127.0.0.1", peer.port()), 0);
    int rc = CIMDBind("", fd, c.user, c.password);
    EXPECT_EQ(rc, c.expected) << CIMDErrorText(rc) << "\n" << Transcript();
    if (c.text) {
        EXPECT_STREQ(CIMDErrorText(rc), c.text);
    }
    if (c.transcript) {
        EXPECT_NE(Transcript().find(c.transcript), std::string::npos) << Transcript();
    }
    EXPECT_EQ(Transcript().find("s3cr"), std::string::npos) << "password shown";
    // The dump of the login shows a starred copy, whose checksum is not that of the bytes sent,
    // and says so; the dumps of the logout and of answers are not labelled.
    EXPECT_EQ(Count(Transcript(), "bytes (password masked):"), 1u) << Transcript();
    close(fd);
    EXPECT_EQ(testsupport::OpenDescriptors(), before) << "descriptors left open";
}

const LoginCase kCases[] = {
    {"GoodLoginAndLogout", "ok", "zelmo", "s3cr", 0, nullptr, "operation 52 packet 00"},
    {"BadPassword", "ok", "zelmo", "wrong", 100, "100: Invalid login (Invalid login)",
     "900=\"100\""},
    {"BadUserWithoutText", "notext", "other", "s3cr", 100, "100: Invalid login", nullptr},
    {"AnswersWithoutChecksum", "nochecksum", "zelmo", "s3cr", 0, nullptr, "(no checksum)"},
    {"SplitAcrossReads", "split", "zelmo", "s3cr", 0, nullptr, "logged out"},
    {"WrongChecksum", "badsum", "zelmo", "s3cr", VIDEDER_E_CHECKSUM,
     "The CIMD server's response has a wrong checksum", "(wrong checksum)"},
    {"Garbage", "garbage", "zelmo", "s3cr", VIDEDER_E_GARBAGE,
     "The server sent data that is not CIMD2", nullptr},
    {"OverLongPacket", "toolong", "zelmo", "s3cr", VIDEDER_E_TOO_LONG, nullptr, nullptr},
    {"ClosedMidPacket", "midclose", "zelmo", "s3cr", VIDEDER_E_CLOSED_MID_PACKET, nullptr, nullptr},
    {"SilentServer", "silent", "zelmo", "s3cr", VIDEDER_E_TIMEOUT, nullptr, nullptr},
    // Printable characters, the parameter's own ":" among them, go as they are.
    {"PasswordOfPunctuation", "ok", "zelmo", "p:/ x", 0, nullptr, "logged out", "p:/ x"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CimdLogin, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    const char* user;
    const char* password;
    const char* text;  // CIMDErrorText(VIDEDER_E_ARGUMENT)
};

class CimdRefusal : public ::testing::TestWithParam<RefusalCase> {};

// User name and password are sent as they are: a control character would break the packet and is
// refused with the argument error before the login goes out. The server sees the connection and
// no byte.
TEST_P(CimdRefusal, NothingReachesTheServer) {
    const RefusalCase& c = GetParam();
    CIMDSetDebugMode(1);
    std::string received = "(nothing accepted)";
    {
        protocoltest::LoopbackServer server(
            [&](int fd) { received = protocoltest::ReadUntilClosed(fd, 5000); });
        int fd = protocoltest::NewSocket();
        ASSERT_EQ(CIMDConnect("", fd, "127.0.0.1", server.port()), 0);
        EXPECT_EQ(CIMDBind("", fd, c.user, c.password), VIDEDER_E_ARGUMENT);
        EXPECT_STREQ(CIMDErrorText(VIDEDER_E_ARGUMENT), c.text);
        close(fd);
    }
    EXPECT_EQ(received, "");
    EXPECT_NE(Transcript().find(c.text), std::string::npos) << Transcript();
    EXPECT_EQ(Transcript().find(c.password), std::string::npos) << "password shown";
}

const RefusalCase kRefusals[] = {
    {"TabInPassword", "zelmo", "s3\tcr",
     "The password holds TAB, which a CIMD2 packet cannot carry"},
    {"StxInUserName", "\x02zelmo", "s3cr",
     "The user name holds 0x02, which a CIMD2 packet cannot carry"},
    {"EtxInPassword", "zelmo", "s3cr\x03",
     "The password holds 0x03, which a CIMD2 packet cannot carry"},
    {"CarriageReturnInUserName", "zel\rmo", "s3cr",
     "The user name holds 0x0D, which a CIMD2 packet cannot carry"},
    {"OtherControlInPassword", "zelmo", "\x1b[0m",
     "The password holds 0x1B, which a CIMD2 packet cannot carry"},
    {"DeleteInUserName", "zelmo\x7f", "s3cr",
     "The user name holds 0x7F, which a CIMD2 packet cannot carry"},
    {"UserNameNamedFirst", "a\tb", "c\td",
     "The user name holds TAB, which a CIMD2 packet cannot carry"},
};

INSTANTIATE_TEST_SUITE_P(Texts, CimdRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The text of a refusal answers only the thread whose call was refused, and only until its next
// call.
TEST(CimdRefusalText, BelongsToTheRefusedCall) {
    int fd = protocoltest::NewSocket();
    EXPECT_EQ(CIMDBind("", fd, "zelmo", "a\tb"), VIDEDER_E_ARGUMENT);
    close(fd);
    std::string other;
    std::thread([&] { other = CIMDErrorText(VIDEDER_E_ARGUMENT); }).join();
    EXPECT_EQ(other, "Invalid socket");
    EXPECT_STREQ(CIMDErrorText(VIDEDER_E_ARGUMENT),
                 "The password holds TAB, which a CIMD2 packet cannot carry");
    EXPECT_EQ(CIMDBind("", -1, "zelmo", "a\tb"), VIDEDER_E_ARGUMENT);
    EXPECT_STREQ(CIMDErrorText(VIDEDER_E_ARGUMENT), "Invalid socket");
}

// The packaged CIMD2 test server (kannel-extras) as a peer we did not write. It listens on every
// interface, so it runs in a network namespace of its own in which only loopback exists: a child
// process enters one, starts the server and runs the client calls, and reports back.
std::string LoginsInPrivateNetwork(const char* server) {
    CIMDSetTimeout(3000);
    std::string report;
    for (const char* password : {"bar1", "wrong"}) {
        int port = protocoltest::FreePort();
        protocoltest::Peer peer;
        if (!peer.StartListening({server, "--port", std::to_string(port), "--user", "foo1",
                                  "--password", "bar1", "--activity", "1"},
                                 port)) {
            return "FAIL " + peer.error();
        }
        int fd = protocoltest::NewSocket();
        int rc = CIMDConnect("", fd, "127.0.0.1", port);
        if (rc == 0) {
            rc = CIMDBind("", fd, "foo1", password);
        }
        report += std::to_string(rc) + "\n";
        close(fd);
    }
    return report + Transcript();
}

TEST(CimdPackagedServer, LogsInAndIsRefusedAWrongPassword) {
    const char* server = "/usr/lib/kannel/test/test_cimd2";
    struct stat st {};
    if (stat(server, &st) != 0) {
        GTEST_SKIP() << server << " is not installed (package kannel-extras)";
    }
    std::string report =
        protocoltest::RunInPrivateNetwork([server] { return LoginsInPrivateNetwork(server); });
    if (report.rfind("SKIP ", 0) == 0) {
        GTEST_SKIP() << report.substr(5);
    }
    ASSERT_NE(report.rfind("FAIL ", 0), 0u) << report;
    ASSERT_NE(report.find('\n'), std::string::npos) << report;
    int good = std::atoi(report.c_str());
    int wrong = std::atoi(report.c_str() + report.find('\n') + 1);
    EXPECT_EQ(good, 0) << CIMDErrorText(good) << "\n" << report;
    EXPECT_GT(wrong, 0) << CIMDErrorText(wrong) << "\n" << report;
}

}  // namespace
