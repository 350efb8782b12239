// The SMPP client library against SMPP servers on loopback: the scripted server built on the npm
// package "smpp" (plain and TLS) and raw servers that split, garble, cut or withhold their answers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libs/deveri/deveri.h"
#include "libs/rovivez/rovivez.h"
#include "libs/zozeziv/zozeziv.h"
#include "tests/libs/protocol_peer.h"
#include "tests/support/temp_root.h"

namespace {

using protocoltest::Peer;

// Asks for the transcript length with a null buffer, then reads into a buffer one byte larger, for
// the terminating null. The returned string ends at the first null byte.
std::string Transcript() {
    std::vector<char> buffer(static_cast<size_t>(SMPPGetTranscript(nullptr, 0)) + 1);
    SMPPGetTranscript(buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

// One login case. version is the interface version sent in the bind (0x34 or 0x33). command is the
// bind kind: in the cases below, 1 for receiver, 2 for transmitter, 9 for transceiver. expected is
// 0 for success, an SMPP command status, or one of the library's ROVIVEZ_E_ codes.
struct LoginCase {
    const char* name;
    const char* scenario;
    int version;
    int command;
    const char* user;
    const char* password;
    int expected;
    const char* textPart;    // in SMPPErrorText(expected), when not null
    const char* transcript;  // in the transcript, when not null
};

class SmppLogin : public ::testing::TestWithParam<LoginCase> {
  protected:
    void SetUp() override {
        // Every case needs node and the smpp package, so without them the whole suite is skipped
        // with the reason rather than failed.
        std::string missing = protocoltest::NodePeersMissing();
        if (!missing.empty()) {
            GTEST_SKIP() << missing;
        }
        SMPPSetDebugMode(1);
        SMPPSetTimeout(2000);
    }
    // The timeout is global to the library, so it is set back to 0 and later tests do not inherit
    // this suite's value.
    void TearDown() override { SMPPSetTimeout(0); }
};

TEST_P(SmppLogin, AgainstTheServer) {
    const LoginCase& c = GetParam();
    if (std::string(c.scenario) == "silent") {
        // The silent server never answers, so a shorter timeout makes the ROVIVEZ_E_TIMEOUT case
        // end quickly; TearDown restores it.
        SMPPSetTimeout(300);
    }
    Peer peer;
    // The peer is told to accept user "zelmo" with "longpassword12". The other users and passwords
    // in kCases produce the failure statuses.
    ASSERT_TRUE(peer.StartNode("smpp-peer.js", {"--scenario", c.scenario, "--user", "zelmo",
                                                "--password", "longpassword12"}))
        << peer.error();
    // Counted after the peer started, so the peer's pipe is in both counts. The test's own socket
    // is closed before the second count, so only descriptors the library leaves open can make the
    // counts differ.
    const auto before = testsupport::OpenDescriptors();
    int fd = protocoltest::NewSocket();
    ASSERT_EQ(SMPPConnect(fd, 0, "127.0.0.1#2", peer.port()), 0);
    int rc = SMPPBind(fd, nullptr, 0, c.version, c.command, c.user, c.password, "");
    EXPECT_EQ(rc, c.expected) << SMPPErrorText(rc) << "\n" << Transcript();
    if (c.textPart) {
        EXPECT_NE(std::string(SMPPErrorText(rc)).find(c.textPart), std::string::npos)
            << SMPPErrorText(rc);
    }
    if (c.transcript) {
        EXPECT_NE(Transcript().find(c.transcript), std::string::npos) << Transcript();
    }
    // A successful bind is also unbound, except in the split scenario.
    if (rc == 0 && std::string(c.scenario) != "split") {
        EXPECT_EQ(SMPPUnbind(fd, nullptr, 0, c.version), 0) << Transcript();
    }
    // Whatever the outcome, the password text must never appear in the transcript.
    EXPECT_EQ(Transcript().find("longpassword12"), std::string::npos) << "password shown";
    close(fd);
    EXPECT_EQ(testsupport::OpenDescriptors(), before) << "descriptors left open";
}

// In the first case, "longpassword12" has 14 characters, more than the 8 allowed, yet the bind
// succeeds and the transcript says so. A v33 server answers a transceiver bind with generic_nack,
// which becomes ROVIVEZ_E_NO_TRANSCEIVER even with a wrong password.
const LoginCase kCases[] = {
    {"GoodTransmitter34", "v34", 0x34, 2, "zelmo", "longpassword12", 0, nullptr,
     "password has 14 characters, more than the 8 SMPP 3.4 allows; sent as given"},
    {"GoodReceiver34", "v34", 0x34, 1, "zelmo", "longpassword12", 0, nullptr, "bind_receiver_resp"},
    {"GoodTransceiver34", "v34", 0x34, 9, "zelmo", "longpassword12", 0, nullptr,
     "bound to \"zelmopeer\""},
    {"BadPassword", "v34", 0x34, 2, "zelmo", "wrong", 0x0E,
     "ESME_RINVPASWD (0x0000000E): Invalid Password", "status=0x0000000E length=16"},
    {"BadSystemId", "v34", 0x34, 2, "nobody", "longpassword12", 0x0F,
     "ESME_RINVSYSID (0x0000000F): Invalid System ID", nullptr},
    {"V33Transceiver", "v33", 0x33, 9, "zelmo", "longpassword12", ROVIVEZ_E_NO_TRANSCEIVER,
     "transceiver not supported by the server", "generic_nack"},
    {"V33Transmitter", "v33", 0x33, 2, "zelmo", "longpassword12", 0, nullptr,
     "interface_version=0x33"},
    {"V33TransceiverWrongPassword", "v33", 0x33, 9, "zelmo", "wrong", ROVIVEZ_E_NO_TRANSCEIVER,
     nullptr, nullptr},
    {"EnquireLinkAnsweredMeanwhile", "enquire", 0x34, 2, "zelmo", "longpassword12", 0, nullptr,
     "sent enquire_link_resp"},
    {"SplitAcrossReads", "split", 0x34, 2, "zelmo", "x", 0, nullptr, "bound to \"zelmopeer\""},
    {"Garbage", "garbage", 0x34, 2, "zelmo", "x", ROVIVEZ_E_GARBAGE, "not SMPP", nullptr},
    {"OverLongPdu", "toolong", 0x34, 2, "zelmo", "x", ROVIVEZ_E_TOO_LONG, "over-long", nullptr},
    {"ClosedMidPdu", "midclose", 0x34, 2, "zelmo", "x", ROVIVEZ_E_CLOSED_MID_PDU, "middle of a PDU",
     nullptr},
    {"SilentServer", "silent", 0x34, 2, "zelmo", "x", ROVIVEZ_E_TIMEOUT, "No answer", nullptr},
};

// Test names come from the case names, e.g. Cases/SmppLogin.AgainstTheServer/BadPassword.
INSTANTIATE_TEST_SUITE_P(Cases, SmppLogin, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Address range, bind TON and NPI come from section SMPP of the configuration file.
TEST(SmppBind, TakesAddressRangeAndBindTonNpiFromTheConfiguration) {
    std::string missing = protocoltest::NodePeersMissing();
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    testsupport::TempRoot root;
    std::string ini = root.Path("ZIZOD.INI");
    // The INI lines end in CR LF.
    testsupport::WriteFile(ini, "[SMPP]\r\nAddressRange=^4477\r\nBindTON=1\r\nBindNPI=9\r\n");
    // The library reads section SMPP from this file. Setting nullptr at the end keeps later tests
    // from reading this test's file.
    SMSIniSetFilename(ini.c_str());
    Peer peer;
    ASSERT_TRUE(peer.StartNode("smpp-peer.js", {"--user", "zelmo", "--password", "pw"}))
        << peer.error();
    int fd = protocoltest::NewSocket();
    ASSERT_EQ(SMPPConnect(fd, 0, "localhost", peer.port()), 0);
    EXPECT_EQ(SMPPBind(fd, nullptr, 0, 0x34, 2, "zelmo", "pw", "VMA"), 0) << Transcript();
    // The bind's transcript line must show TON 1, NPI 9 and the range "^4477" from the INI, next
    // to the system type "VMA" passed in the call.
    EXPECT_NE(Transcript().find("system_type=\"VMA\" interface_version=0x34 addr_ton=1 "
                                "addr_npi=9 address_range=\"^4477\""),
              std::string::npos)
        << Transcript();
    char id[32];
    // The message id the peer returns is copied into `id`, which holds up to 32 bytes.
    EXPECT_EQ(SMPPSubmitMessage(fd, nullptr, 0, "Zelmo", "+447700900123", "Hello", id, sizeof id),
              0);
    EXPECT_STREQ(id, "peer-1");
    EXPECT_EQ(SMPPUnbind(fd, nullptr, 0, 0x34), 0);
    close(fd);
    SMSIniSetFilename(nullptr);
}

// Builds an SMPP PDU: a 16-byte header of four big-endian 32-bit words (total length, command id,
// status, sequence), then the body. Pdu(0x15, 0, 7, "") gives 00 00 00 10, 00 00 00 15, 00 00 00
// 00, 00 00 00 07.
std::string Pdu(uint32_t id, uint32_t status, uint32_t sequence, const std::string& body) {
    std::string out;
    for (uint32_t v : {static_cast<uint32_t>(16 + body.size()), id, status, sequence}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            // The cast to char keeps only the low eight bits, so shifts of 24, 16, 8 and 0 emit
            // the most significant byte first.
            out += static_cast<char>(v >> shift);
        }
    }
    return out + body;
}

// A server that answers the bind with `before` and then the bind response of `status`, and keeps
// what the client sends after its bind until the client closes.
struct ScriptedBindServer {
    // Bytes sent ahead of the bind response, such as whole PDUs made with Pdu.
    std::string before;
    // The command_status put in the bind response.
    uint32_t status = 0;
    // Everything the client sent after its first PDU, up to its close.
    std::string after;

    // Reads until it holds a full header, then as many bytes as the first PDU's length field
    // gives. The response reuses the request's command id with the top bit set (0x00000002 gives
    // 0x80000002) and the request's sequence number. If the client closes before a full bind
    // arrives, nothing is answered and after stays empty.
    void Serve(int fd) {
        std::string got;
        char chunk[512];
        // Reads the big-endian word that starts at byte `at` of what was received.
        auto u32 = [&](size_t at) {
            uint32_t v = 0;
            for (size_t i = 0; i < 4; ++i) {
                v = v << 8 | static_cast<unsigned char>(got[at + i]);
            }
            return v;
        };
        // The size check comes first, so the length word is read only once 16 bytes are there.
        while (got.size() < 16 || got.size() < u32(0)) {
            long n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                return;
            }
            got.append(chunk, static_cast<size_t>(n));
        }
        const uint32_t sequence = u32(12);
        std::string answer = before + Pdu(u32(4) | 0x80000000u, status, sequence,
                                          status == 0 ? std::string("peer\0", 5) : "");
        send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        // Bytes that arrived with the bind but past its length already belong to the client's
        // later traffic.
        after = got.substr(u32(0));
        // Keeps reading until the client closes its socket or recv fails.
        for (long n; (n = recv(fd, chunk, sizeof chunk, 0)) > 0;) {
            after.append(chunk, static_cast<size_t>(n));
        }
    }
};

// Requests of the server met while waiting for the bind response are answered as SMPP 3.4 says,
// and only statuses the protocol knows are passed on as results.
TEST(SmppBind, ServerRequestsAndStatusesMetWhileBinding) {
    // source_addr 1/1 "123", esme_addr 1/1 "456"
    const std::string alertBody =
        std::string("\x01\x01") + "123" + '\0' + "\x01\x01" + "456" + '\0';
    // reply is what ScriptedBindServer::after must hold. enquire_link (0x15) with sequence 7 must
    // be answered with 0x80000015 and the same sequence. alert_notification (0x102) gets no
    // answer. 0xFFFFFFFE read as an int is negative, and 0x80000000 is above the int maximum; both
    // give ROVIVEZ_E_BAD_RESPONSE.
    struct Case {
        const char* name;
        std::string before;
        uint32_t status;
        int expected;
        std::string reply;  // what the client sends after its bind
    } cases[] = {
        {"enquire_link", Pdu(0x15, 0, 7, ""), 0, 0, Pdu(0x80000015, 0, 7, "")},
        {"alert_notification has no response", Pdu(0x102, 0, 8, alertBody), 0, 0, ""},
        {"status known to SMPP", "", 0x0E, 0x0E, ""},
        {"status that reads as a library failure", "", 0xFFFFFFFEu, ROVIVEZ_E_BAD_RESPONSE, ""},
        {"status above the int range", "", 0x80000000u, ROVIVEZ_E_BAD_RESPONSE, ""},
    };
    for (const Case& c : cases) {
        // after starts empty for each case.
        ScriptedBindServer script{c.before, c.status, ""};
        int rc = 1;
        {
            // The server lives in this inner block. The client socket is closed first, which ends
            // Serve's final recv loop. Then the destructor joins the thread, so script.after is
            // complete when it is read below. Without that close, the join would wait on a client
            // that never closes.
            protocoltest::LoopbackServer server([&](int fd) { script.Serve(fd); });
            int fd = protocoltest::NewSocket();
            ASSERT_EQ(SMPPConnect(fd, 0, "127.0.0.1", server.port()), 0);
            rc = SMPPBind(fd, nullptr, 0, 0x34, 2, "zelmo", "pw", "");
            close(fd);
        }
        EXPECT_EQ(rc, c.expected) << c.name << "\n" << SMPPErrorText(rc) << "\n" << Transcript();
        EXPECT_EQ(script.after, c.reply) << c.name << "\n" << Transcript();
    }
}

TEST(SmppConnect, RefusedPortGivesAnErrorNumber) {
    // FreePort closes its socket, so nothing listens on the port and the connect is refused,
    // unless another process took the port meanwhile.
    int fd = protocoltest::NewSocket();
    int port = protocoltest::FreePort();
    EXPECT_NE(SMPPConnect(fd, 0, "127.0.0.1", port), 0);
    EXPECT_NE(Transcript().find("failed"), std::string::npos);
    close(fd);
}

TEST(SmppErrorText, NamesCodeInHexAndText) {
    // The text is the SMPP name, the code as eight hex digits, and its description. A code in the
    // vendor range, like 0x401, or an unknown one, like 0x1234, has no name and starts with the
    // hex code.
    EXPECT_STREQ(SMPPErrorText(0x0D), "ESME_RBINDFAIL (0x0000000D): Bind Failed");
    EXPECT_STREQ(SMPPErrorText(0x58),
                 "ESME_RTHROTTLED (0x00000058): Throttling error (ESME has exceeded allowed "
                 "message limits)");
    EXPECT_STREQ(SMPPErrorText(0x401), "0x00000401: SMSC vendor-specific error");
    EXPECT_STREQ(SMPPErrorText(0x1234), "0x00001234: Unknown SMPP error");
}

// The same login over TLS: the SMPP server with a certificate made by the TLS library.
TEST(SmppOverTls, BindsAndUnbindsThroughTheTlsSession) {
    std::string missing = protocoltest::NodePeersMissing();
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    // The temporary folder serves as the program data directory, where sslGenerateCertificate
    // writes SSL.KEY and SSL.CRT.
    testsupport::TempRoot root(/*asDataRoot=*/true);
    ASSERT_EQ(sslInitLib(), 1);
    ASSERT_EQ(sslGenerateCertificate("GB", "", "London", "Zelmo Test", "", "localhost",
                                     "ops@example.com", "challenge"),
              1);
    char dir[ZOZEZIV_MAX_PATH];
    GetProgramDataDirectory(dir);
    // The data directory is joined to the file names directly, so it ends with its separator. The
    // peer takes key and certificate as one comma-separated option.
    std::string tls = std::string(dir) + "SSL.KEY," + dir + "SSL.CRT";
    Peer peer;
    ASSERT_TRUE(
        peer.StartNode("smpp-peer.js", {"--tls", tls, "--user", "zelmo", "--password", "pw"}))
        << peer.error();
    int fd = protocoltest::NewSocket();
    ASSERT_EQ(SMPPConnect(fd, 0, "127.0.0.1", peer.port()), 0);
    char reason[DEVERI_ERROR_TEXT_SIZE] = "unset";
    // The TLS session is made on the socket after SMPPConnect. The SMPP calls then receive it in
    // place of nullptr, so their PDUs go through it.
    DeveriSession session = sslInitSession(fd, reason);
    ASSERT_NE(session, nullptr) << reason;
    EXPECT_EQ(SMPPBind(fd, session, 0, 0x34, 9, "zelmo", "pw", ""), 0) << Transcript();
    // A second bind on the same session, with a bad password, gets the server's 0x0E status, so
    // the session is still usable after the first bind.
    EXPECT_EQ(SMPPBind(fd, session, 0, 0x34, 9, "zelmo", "bad", ""), 0x0E) << Transcript();
    EXPECT_EQ(SMPPUnbind(fd, session, 0, 0x34), 0) << Transcript();
    EXPECT_NE(Transcript().find("over the TLS session"), std::string::npos);
    sslFreeSession(session);
    close(fd);
}

}  // namespace
