// The frames the protocol clients really send, taken at a server on loopback, written into a
// capture file and read back by Wireshark's dissectors (tshark): no malformed field, no error, the
// fields where they belong.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "libs/rirera/rirera.h"
#include "libs/rovivez/rovivez.h"
#include "libs/videder/videder.h"
#include "tests/libs/protocol_capture.h"
#include "tests/libs/protocol_peer.h"
#include "tests/support/temp_root.h"

namespace {

// Tests that the frames the SMPP, UCP/EMI and CIMD2 client libraries send decode cleanly in
// Wireshark's dissectors. Three tests capture the first frame of a bind or login at a loopback
// server with TakeFirstFrame, wrap the frames in a capture file and check tshark's full decode and
// chosen fields. The last test runs whole sessions against Node peers while dumpcap captures the
// loopback interface, then reads the live capture the same way. Every test is skipped when tshark
// is missing; the live one also needs the peers and capture rights.
class Dissectors : public ::testing::Test {
  protected:
    void SetUp() override {
        tshark_ = protocoltest::FindProgram("tshark");
        if (tshark_.empty()) {
            GTEST_SKIP() << "tshark is not installed (package tshark)";
        }
    }

    // tshark's full decode of the frames with `protocol` decoded on the port.
    std::string Decode(const std::vector<std::string>& frames, const std::string& protocol,
                       const std::vector<std::string>& fields) {
        // The capture file goes into this test's temporary root, named after the protocol.
        return protocoltest::TsharkDecode(tshark_, root_.Path(""), frames, protocol, fields);
    }

    static void ExpectClean(const std::string& decode) { protocoltest::ExpectCleanDecode(decode); }

    std::string tshark_;
    testsupport::TempRoot root_;
};

TEST_F(Dissectors, SmppBindFramesOfTheLibrary) {
    // The server answers nothing and closes after the first frame, so a short timeout keeps the
    // bind from waiting long; it is set back to 0 afterwards.
    SMPPSetTimeout(300);
    std::vector<std::string> frames;
    // The SMPP command ids of bind_receiver, bind_transmitter and bind_transceiver, one connection
    // each.
    for (int command : {1, 2, 9}) {
        std::string frame;
        protocoltest::LoopbackServer server(
            [&](int fd) { frame = protocoltest::TakeFirstFrame(fd, true); });
        int fd = protocoltest::NewSocket();
        ASSERT_EQ(SMPPConnect(fd, 0, "127.0.0.1", server.port()), 0);
        // Interface version 0x34, which the fields output prints in decimal as 52.
        SMPPBind(fd, nullptr, 0, 0x34, command, "zelmo", "pw123", "VMA");
        close(fd);
        frames.push_back(frame);
    }
    SMPPSetTimeout(0);
    std::string decode =
        Decode(frames, "smpp",
               {"smpp.command_id", "smpp.system_id", "smpp.password", "smpp.system_type",
                "smpp.interface_version"});  // version in decimal
    ExpectClean(decode);
    // The requested fields appear tab-separated, in the order they were asked for.
    EXPECT_NE(decode.find("0x00000001\tzelmo\tpw123\tVMA\t52"), std::string::npos) << decode;
    EXPECT_NE(decode.find("0x00000002\tzelmo\tpw123\tVMA\t52"), std::string::npos) << decode;
    EXPECT_NE(decode.find("0x00000009\tzelmo\tpw123\tVMA\t52"), std::string::npos) << decode;
}

TEST_F(Dissectors, UcpLoginFrameOfTheLibrary) {
    UCPSetTimeout(300);
    std::string frame;
    {
        protocoltest::LoopbackServer server(
            [&](int fd) { frame = protocoltest::TakeFirstFrame(fd, false); });
        int fd = protocoltest::NewSocket();
        ASSERT_EQ(UCPConnect(fd, 0, "127.0.0.1", server.port()), 0);
        // UCPBind is given the address 0612345 and a password containing a slash.
        UCPBind(fd, nullptr, "0612345", "Pass/word");
        close(fd);
    }
    UCPSetTimeout(0);
    std::string decode =
        Decode({frame}, "ucp", {"ucp.hdr.OT", "ucp.parm.OAdC", "ucp.parm.PWD", "ucp.parm.VERS"});
    ExpectClean(decode);
    // Operation type 60, then the address, the password and the version, field by field.
    EXPECT_NE(decode.find("60\t0612345\tPass/word\t0100"), std::string::npos) << decode;
}

TEST_F(Dissectors, CimdLoginFrameOfTheLibrary) {
    CIMDSetTimeout(300);
    std::string frame;
    {
        protocoltest::LoopbackServer server(
            [&](int fd) { frame = protocoltest::TakeFirstFrame(fd, false); });
        int fd = protocoltest::NewSocket();
        ASSERT_EQ(CIMDConnect("", fd, "127.0.0.1", server.port()), 0);
        CIMDBind("", fd, "zelmo", "s3cr");
        close(fd);
    }
    CIMDSetTimeout(0);
    std::string decode =
        Decode({frame}, "cimd", {"cimd.opcode", "cimd.ui", "cimd.passwd", "cimd.chksum"});
    ExpectClean(decode);
    // The checksum field is left open at the end of the match, so any value passes; opcode 1 is
    // the login.
    EXPECT_NE(decode.find("1\tzelmo\ts3cr\t"), std::string::npos) << decode;
}

// Whole sessions against the test servers, captured live on the loopback interface: every SMPP,
// UCP/EMI and CIMD2 frame of both sides read by the dissectors without a fault.
TEST_F(Dissectors, LiveSessionsCapturedOnLoopback) {
    // A non-empty text names what is missing for the Node peers.
    std::string missing = protocoltest::NodePeersMissing();
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    std::string dumpcap = protocoltest::FindProgram("dumpcap");
    if (dumpcap.empty()) {
        GTEST_SKIP() << "dumpcap is not installed (package tshark)";
    }
    protocoltest::Peer smpp, ucp, cimd;
    // The peers' credentials match those the clients use below.
    ASSERT_TRUE(smpp.StartNode("smpp-peer.js", {"--user", "zelmo", "--password", "pw"}));
    ASSERT_TRUE(ucp.StartNode("ucp-peer.js", {"--user", "0612345", "--password", "pw"}));
    ASSERT_TRUE(cimd.StartNode("cimd-peer.js", {"--user", "zelmo", "--password", "pw"}));
    std::string ports[] = {std::to_string(smpp.port()), std::to_string(ucp.port()),
                           std::to_string(cimd.port())};

    std::string capture = root_.Path("live.pcapng"), log = root_.Path("dumpcap.log");
    protocoltest::Peer capturer;
    // The capture filter keeps only the three peers' ports; dumpcap's messages go to the log.
    ASSERT_TRUE(capturer.StartLogged(
        {dumpcap, "-q", "-i", "lo", "-f",
         "tcp port " + ports[0] + " or tcp port " + ports[1] + " or tcp port " + ports[2], "-w",
         capture},
        log));
    // dumpcap says when it captures, or why it cannot.
    std::string said;
    // Waits up to about 10 s for dumpcap to report that it is capturing, or to print an error
    // prefixed with "dumpcap: ".
    for (int i = 0; i < 100; ++i) {
        said = testsupport::ReadFile(log);
        if (said.find("Capturing on") != std::string::npos ||
            said.find("dumpcap: ") != std::string::npos) {
            break;
        }
        usleep(100 * 1000);
    }
    if (said.find("Capturing on") == std::string::npos) {
        GTEST_SKIP() << "capturing on loopback is not possible here (" << said
                     << "); the capture-file tests above check the frames";
    }

    int fd = protocoltest::NewSocket();
    ASSERT_EQ(SMPPConnect(fd, 0, "127.0.0.1", smpp.port()), 0);
    // Interface version 0x34 and bind_transceiver (9), then an unbind, on the SMPP peer.
    ASSERT_EQ(SMPPBind(fd, nullptr, 0, 0x34, 9, "zelmo", "pw", ""), 0);
    EXPECT_EQ(SMPPUnbind(fd, nullptr, 0, 0x34), 0);
    close(fd);
    fd = protocoltest::NewSocket();
    ASSERT_EQ(UCPConnect(fd, 0, "127.0.0.1", ucp.port()), 0);
    EXPECT_EQ(UCPBind(fd, nullptr, "0612345", "pw"), 0);
    close(fd);
    fd = protocoltest::NewSocket();
    ASSERT_EQ(CIMDConnect("", fd, "127.0.0.1", cimd.port()), 0);
    EXPECT_EQ(CIMDBind("", fd, "zelmo", "pw"), 0);
    close(fd);

    // Each peer's port is decoded as its own protocol.
    std::vector<std::string> read = {tshark_, "-n",
                                     "-r",    capture,
                                     "-d",    "tcp.port==" + ports[0] + ",smpp",
                                     "-d",    "tcp.port==" + ports[1] + ",ucp",
                                     "-d",    "tcp.port==" + ports[2] + ",cimd"};
    std::vector<std::string> fields = read;
    // The display filter drops TCP-only packets, and each remaining packet gives one line of three
    // columns: SMPP command, UCP O/R and CIMD opcode.
    for (const char* f : {"-Y", "smpp || ucp || cimd", "-T", "fields", "-e", "smpp.command_id",
                          "-e", "ucp.hdr.O_R", "-e", "cimd.opcode"}) {
        fields.push_back(f);
    }
    // Ten frames: bind, bind_resp, unbind, unbind_resp; login and answer; login, answer, logout,
    // answer. dumpcap writes them out shortly after they pass.
    std::string seen;
    // tshark is run again, up to about 10 s, until ten lines holding a tab are counted, since
    // dumpcap writes packets out with a delay.
    for (int i = 0; i < 100; ++i) {
        protocoltest::RunProgram(fields, &seen);
        size_t frames = 0;  // lines of fields; tshark may add a line about running as root
        // Each count finds a tab and then the end of its line, so a line counts once however many
        // tabs it has, and a line without a tab is skipped.
        for (size_t at = 0; (at = seen.find('\t', at)) != std::string::npos; ++frames) {
            at = seen.find('\n', at);
            if (at == std::string::npos) {
                break;
            }
        }
        if (frames >= 10) {
            break;
        }
        usleep(100 * 1000);
    }
    // The capture is stopped before the full decode reads the file.
    capturer.Stop();
    for (const char* expected :
         {"0x00000009\t\t", "0x80000009\t\t", "0x00000006\t\t", "0x80000006\t\t", "\t'O'\t",
          "\t'R'\t", "\t\t1\n", "\t\t51\n", "\t\t2\n", "\t\t52\n"}) {
        EXPECT_NE(seen.find(expected), std::string::npos) << expected << " in\n" << seen;
    }
    std::vector<std::string> full = read;
    full.push_back("-V");
    std::string decode;
    // The full decode of every captured packet must also be free of errors.
    protocoltest::RunProgram(full, &decode);
    ExpectClean(decode);
}

}  // namespace
