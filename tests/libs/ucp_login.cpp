// The UCP/EMI client library against the UCP/EMI test server of tools/protocol-peers on loopback:
// good and refused logins, answers split across reads, wrong checksums, garbage, over-long and cut
// frames, and a silent server; and user names that no frame can carry, refused before a byte goes
// to a loopback server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "libs/rirera/rirera.h"
#include "tests/libs/protocol_peer.h"
#include "tests/support/temp_root.h"

namespace {

std::string Transcript() {
    std::vector<char> buffer(static_cast<size_t>(UCPGetTranscript(nullptr, 0)) + 1);
    UCPGetTranscript(buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

struct LoginCase {
    const char* name;
    const char* scenario;
    const char* user;
    const char* password;
    int expected;
    const char* text;        // UCPErrorText(expected), when not null
    const char* transcript;  // in the transcript, when not null
    const char* serverPassword = "Pass/word";
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class UcpLogin : public ::testing::TestWithParam<LoginCase> {
  protected:
    void SetUp() override {
        std::string missing = protocoltest::NodePeersMissing();
        if (!missing.empty()) {
            GTEST_SKIP() << missing;
        }
        UCPSetDebugMode(1);
        UCPSetTimeout(std::string(GetParam().scenario) == "silent" ? 300 : 2000);
    }
    void TearDown() override { UCPSetTimeout(0); }
};

TEST_P(UcpLogin, AgainstTheServer) {
    const LoginCase& c = GetParam();
    protocoltest::Peer peer;
    ASSERT_TRUE(peer.StartNode("ucp-peer.js", {"--scenario", c.scenario, "--user", "0612345",
                                               "--password", c.serverPassword}))
        << peer.error();
    const auto before = testsupport::OpenDescriptors();
    int fd = protocoltest::NewSocket();
    ASSERT_EQ(UCPConnect(fd, 0, "127.0.0.1#3", peer.port()), 0);
    int rc = UCPBind(fd, nullptr, c.user, c.password);
    EXPECT_EQ(rc, c.expected) << UCPErrorText(rc) << "\n" << Transcript();
    if (c.text) {
        EXPECT_STREQ(UCPErrorText(rc), c.text);
    }
    if (c.transcript) {
        EXPECT_NE(Transcript().find(c.transcript), std::string::npos) << Transcript();
    }
    // Neither the password nor its IRA hex form shows.
    EXPECT_EQ(Transcript().find("Pass/word"), std::string::npos);
    EXPECT_EQ(Transcript().find("506173732F776F7264"), std::string::npos);
    // The dump of the login shows a starred copy, whose checksum is not that of the bytes sent,
    // and says so; the dumps of answers are not labelled.
    EXPECT_EQ(Count(Transcript(), "bytes (password masked):"), 1u) << Transcript();
    close(fd);
    EXPECT_EQ(testsupport::OpenDescriptors(), before) << "descriptors left open";
}

const LoginCase kCases[] = {
    {"GoodLogin", "ok", "0612345", "Pass/word", 0, nullptr, "response operation 60 fields: [A] []"},
    {"BadPassword", "ok", "0612345", "wrong", 7,
     "07: Authentication failure (Authentication failure)", nullptr},
    {"BadUserWithoutServerText", "ok", "999", "Pass/word", 6, "06: AdC invalid", nullptr},
    {"SplitAcrossReads", "split", "0612345", "Pass/word", 0, nullptr, nullptr},
    {"WrongChecksum", "badsum", "0612345", "Pass/word", RIRERA_E_CHECKSUM,
     "The UCP server's response has a wrong checksum", "(wrong checksum)"},
    {"Garbage", "garbage", "0612345", "Pass/word", RIRERA_E_GARBAGE,
     "The server sent data that is not UCP/EMI", "HELLO THERE"},
    {"OverLongFrame", "toolong", "0612345", "Pass/word", RIRERA_E_TOO_LONG, nullptr, nullptr},
    {"ClosedMidFrame", "midclose", "0612345", "Pass/word", RIRERA_E_CLOSED_MID_FRAME, nullptr,
     nullptr},
    {"SilentServer", "silent", "0612345", "Pass/word", RIRERA_E_TIMEOUT, nullptr, nullptr},
    // The password travels as IRA hex: any character reaches the server intact.
    {"PasswordOfFrameCharacters", "ok", "0612345", "P/\t\x02\x03\x7f\n", 0, nullptr, nullptr,
     "P/\t\x02\x03\x7f\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UcpLogin, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    const char* user;
    const char* text;  // UCPErrorText(RIRERA_E_ARGUMENT)
};

class UcpRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The user name is sent as it is: a character that would break the frame is refused with the
// argument error before the login goes out. The server sees the connection and no byte.
TEST_P(UcpRefusal, NothingReachesTheServer) {
    const RefusalCase& c = GetParam();
    UCPSetDebugMode(1);
    std::string received = "(nothing accepted)";
    {
        protocoltest::LoopbackServer server(
            [&](int fd) { received = protocoltest::ReadUntilClosed(fd, 5000); });
        int fd = protocoltest::NewSocket();
        ASSERT_EQ(UCPConnect(fd, 0, "127.0.0.1", server.port()), 0);
        EXPECT_EQ(UCPBind(fd, nullptr, c.user, "Pass/word"), RIRERA_E_ARGUMENT);
        EXPECT_STREQ(UCPErrorText(RIRERA_E_ARGUMENT), c.text);
        close(fd);
    }
    EXPECT_EQ(received, "");
    EXPECT_NE(Transcript().find(c.text), std::string::npos) << Transcript();
    EXPECT_EQ(Transcript().find("Pass/word"), std::string::npos) << "password shown";
}

const RefusalCase kRefusals[] = {
    {"Slash", "0612/345", "The user name holds \"/\", which a UCP/EMI frame cannot carry"},
    {"Stx", "0612\x02", "The user name holds 0x02, which a UCP/EMI frame cannot carry"},
    {"Etx",
     "\x03"
     "0612",
     "The user name holds 0x03, which a UCP/EMI frame cannot carry"},
    {"Tab", "06\t12", "The user name holds TAB, which a UCP/EMI frame cannot carry"},
    {"LineFeed", "0612\n", "The user name holds 0x0A, which a UCP/EMI frame cannot carry"},
    {"Delete", "06\x7f", "The user name holds 0x7F, which a UCP/EMI frame cannot carry"},
};

INSTANTIATE_TEST_SUITE_P(UserNames, UcpRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The text of a refusal answers only the thread whose call was refused, and only until its next
// call.
TEST(UcpRefusalText, BelongsToTheRefusedCall) {
    int fd = protocoltest::NewSocket();
    EXPECT_EQ(UCPBind(fd, nullptr, "a/b", ""), RIRERA_E_ARGUMENT);
    close(fd);
    std::string other;
    std::thread([&] { other = UCPErrorText(RIRERA_E_ARGUMENT); }).join();
    EXPECT_EQ(other, "Invalid socket");
    EXPECT_STREQ(UCPErrorText(RIRERA_E_ARGUMENT),
                 "The user name holds \"/\", which a UCP/EMI frame cannot carry");
    EXPECT_EQ(UCPBind(-1, nullptr, "a/b", ""), RIRERA_E_ARGUMENT);
    EXPECT_STREQ(UCPErrorText(RIRERA_E_ARGUMENT), "Invalid socket");
}

TEST(UcpErrorText, KnownAndUnknownCodes) {
    EXPECT_STREQ(UCPErrorText(1), "01: Checksum error");
    EXPECT_STREQ(UCPErrorText(24), "24: Message too long");
    EXPECT_STREQ(UCPErrorText(28), "28: Unknown error");
    EXPECT_STREQ(UCPErrorText(RIRERA_E_CLOSED), "The UCP server closed the connection");
}

}  // namespace
