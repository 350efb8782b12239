// The SMPP, UCP/EMI and CIMD2 connection tests against real peers on loopback, through the
// product family's own libraries bound as the console binds them: the npm SMPP server (plain and
// TLS, bind transmitter, receiver and transceiver, v3.3 and v3.4), our UCP/EMI and CIMD2 peers and
// Debian's CIMD2 test server; refused connects, silent peers, taken local ports, expired
// certificates; the temporary [SMPP] keys; and the frames the tests cause, read by tshark.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ini.h"
#include "smsc/login_check.h"
#include "smsc/login_settings.h"
#include "smsc/smpp_check.h"
#include "tests/libs/protocol_capture.h"
#include "tests/libs/test_certificates.h"
#include "tests/smsc/peer_env.h"

namespace {

using namespace smsc;
using protocoltest::Peer;

// The peer's password, checked below to be absent from every transcript, so a leak of the secret
// into the details would fail the test.
constexpr const char* kPassword = "longpassword12";

// A port on loopback that a listener holds for the test's lifetime.
class TakenPort {
  public:
    // Binding to port 0 lets the kernel choose a free port, and getsockname then reads back the
    // one it chose. The socket stays bound and listening until the destructor, so any later bind
    // of that port by the code under test is refused.
    TakenPort() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t len = sizeof a;
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 1);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        // sin_port is in network byte order; ntohs turns it into the number the tests put into
        // requests and expected messages.
        port_ = ntohs(a.sin_port);
    }
    // Closing the socket gives the port back when the object leaves scope.
    ~TakenPort() { close(fd_); }
    unsigned port() const { return port_; }

  private:
    int fd_ = -1;
    unsigned port_ = 0;
};

// Builds the requests and runs the checks through the libraries held in libs_ by PeerEnv, with the
// fixture's ini file as the place where a check may write its temporary keys.
class ConnectionPeers : public PeerEnv {
  protected:
    // A baseline SMPP request for the given port that each test then changes field by field;
    // iniPath points at the fixture's file so ExpectNoBindKeys and ReadIni see what the check left
    // there.
    SmppTestRequest Smpp(int port) {
        SmppTestRequest r;
        r.host = "127.0.0.1#2";  // the uniqueness suffix is no part of the host
        r.port = static_cast<unsigned>(port);
        r.user = "zelmo";
        r.password = kPassword;
        r.iniPath = Ini();
        return r;
    }
    platform::TestOutcome RunSmpp(const SmppTestRequest& r) {
        // The TLS library is handed over only when it was bound; otherwise the check gets nullptr
        // for it.
        return RunSmppTest(r, &libs_.smpp, libs_.tlsLib.bound() ? &libs_.tls : nullptr);
    }
    // The [SMPP] section holds no key the test wrote.
    void ExpectNoBindKeys() {
        // IniRead yields an empty optional for a missing key, so each EXPECT_FALSE passes only
        // when the key is absent from [SMPP], even if it is present but empty.
        for (const char* key : {"AddressRange", "BindTON", "BindNPI"}) {
            EXPECT_FALSE(platform::IniRead(Ini(), "SMPP", key)) << key;
        }
    }
};

// One row of the parameterised SMPP test: scenario is passed to the peer as --scenario, version is
// the interface version (0x33 or 0x34), transmitters is the session count, and message must equal
// the whole result text.
struct SmppCase {
    const char* name;
    const char* scenario;
    int version;
    bool receive, transceiver;
    unsigned long transmitters;
    const char* password;
    const char* message;     // the whole box text
    const char* transcript;  // in the transcript
};

// Runs AgainstTheNpmServer once for each row of kSmppCases.
class SmppPeerCases : public ConnectionPeers, public ::testing::WithParamInterface<SmppCase> {};

// o.ok is expected exactly when the message is the success text; every failure must also offer to
// save and put the focus on the host field.
TEST_P(SmppPeerCases, AgainstTheNpmServer) {
    if (!Missing().empty()) {
        GTEST_SKIP() << Missing();
    }
    const SmppCase& c = GetParam();
    Peer peer;
    ASSERT_TRUE(peer.StartNode(
        "smpp-peer.js", {"--scenario", c.scenario, "--user", "zelmo", "--password", kPassword}))
        << peer.error();
    SmppTestRequest r = Smpp(peer.port());
    r.version = c.version;
    r.receive = c.receive;
    r.session.transceiver = c.transceiver;
    r.session.transmitterCount = c.transmitters;
    r.password = c.password;
    // The range and bind TON are set on every case, so the transcript line address_range="^44"
    // shows the library received the range, and ExpectNoBindKeys then shows it was removed again.
    r.addressRange = "^44";
    r.session.bindTon = "1";
    platform::TestOutcome o = RunSmpp(r);
    EXPECT_EQ(o.message, c.message) << o.transcript;
    EXPECT_EQ(o.ok, std::string(c.message) == "SMPP Connection OK");
    if (!o.ok) {
        EXPECT_TRUE(o.offerSave);
        EXPECT_EQ(o.focus, kDirectHost);
    }
    EXPECT_NE(o.transcript.find(c.transcript), std::string::npos) << o.transcript;
    EXPECT_EQ(o.transcript.find(kPassword), std::string::npos) << "password shown";
    // The library saw the range while binding; the keys are gone again.
    EXPECT_NE(o.transcript.find("address_range=\"^44\""), std::string::npos) << o.transcript;
    ExpectNoBindKeys();
}

// ReceiveOnly33 asks for zero transmitters with receive on, so only a receiver binds;
// WrongPasswordOfTheReceiver does the same and so gets the "to receive messages" text;
// Transceiver33 asks a v3.3 peer for a transceiver and expects the generic_nack explanation.
const SmppCase kSmppCases[] = {
    {"Transmitter34", "v34", 0x34, false, false, 1, kPassword, "SMPP Connection OK",
     "Transmitter session (bind_transmitter) to 127.0.0.1#2"},
    {"Transceiver34", "v34", 0x34, true, true, 1, kPassword, "SMPP Connection OK",
     "Transceiver session (bind_transceiver)"},
    {"TransmitterAndReceiver", "v34", 0x34, true, false, 1, kPassword, "SMPP Connection OK",
     "Receiver session (bind_receiver)"},
    {"ReceiveOnly33", "v33", 0x33, true, false, 0, kPassword, "SMPP Connection OK",
     "interface_version=0x33"},
    {"Transmitter33", "v33", 0x33, false, false, 1, kPassword, "SMPP Connection OK",
     "Bound and unbound"},
    {"WrongPassword", "v34", 0x34, false, false, 1, "wrong",
     "Unable to login to SMPP server with specified parameters.\r\nESME_RINVPASWD (0x0000000E): "
     "Invalid Password\r\n\r\nSave connection?",
     "status=0x0000000E"},
    {"WrongPasswordOfTheReceiver", "v34", 0x34, true, false, 0, "wrong",
     "Unable to login to SMPP server with specified parameters to receive messages.\r\n"
     "ESME_RINVPASWD (0x0000000E): Invalid Password\r\n\r\nSave connection?",
     "Receiver session"},
    {"Transceiver33", "v33", 0x33, false, true, 1, kPassword,
     "Unable to login to SMPP server with specified parameters.\r\ntransceiver not supported by "
     "the server (bind_transceiver answered with generic_nack, as SMPP v3.3 servers "
     "do)\r\n\r\nSave connection?",
     "generic_nack"},
};

// The name generator gives each instance its row's name, e.g.
// Cases/SmppPeerCases.AgainstTheNpmServer/WrongPassword.
INSTANTIATE_TEST_SUITE_P(Cases, SmppPeerCases, ::testing::ValuesIn(kSmppCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Three failures before a bind completes: a refused connect, a peer that never replies, and a peer
// that closes partway through the bind response.
TEST_F(ConnectionPeers, SmppRefusedSilentAndCutPeers) {
    if (!Missing().empty()) {
        GTEST_SKIP() << Missing();
    }
    // Nobody listens.
    const int port = protocoltest::FreePort();
    platform::TestOutcome o = RunSmpp(Smpp(port));
    EXPECT_EQ(o.message, "Unable to connect to SMPP server at 127.0.0.1#2:" + std::to_string(port) +
                             "\r\n\r\nSave connection?");
    EXPECT_EQ(o.focus, kDirectHost);
    // A peer that never answers, and one that hangs up in the middle of the bind response.
    libs_.smpp.SMPPSetTimeout(300);
    for (const char* scenario : {"silent", "midclose"}) {
        Peer peer;
        ASSERT_TRUE(peer.StartNode("smpp-peer.js", {"--scenario", scenario})) << peer.error();
        SmppTestRequest r = Smpp(peer.port());
        r.addressRange = "^44";
        r.session.bindNpi = "9";
        o = RunSmpp(r);
        EXPECT_FALSE(o.ok) << scenario;
        // rfind with position 0 is a prefix test: it returns 0 only when the message starts with
        // the login-failure text.
        EXPECT_EQ(
            o.message.rfind("Unable to login to SMPP server with specified parameters.\r\n", 0), 0u)
            << o.message;
        // The silent peer must give "No answer" and the midclose peer "middle of a PDU" after that
        // common prefix.
        EXPECT_NE(
            o.message.find(std::string(scenario) == "silent" ? "No answer" : "middle of a PDU"),
            std::string::npos)
            << o.message;
        // Even a bind that never finished leaves none of the temporary keys behind.
        ExpectNoBindKeys();
    }
}

// [SMPP] already holds AddressRange=^33 while the request carries ^44; the transcript must show
// ^44 was used, yet the file must come back byte for byte, so the check puts the stored value back
// instead of just deleting it.
TEST_F(ConnectionPeers, SmppKeepsAnAddressRangeStoredBeforeAndWritesNothingElse) {
    if (!Missing().empty()) {
        GTEST_SKIP() << Missing();
    }
    const std::string before =
        "[ZIZOD]\nModem1=SMPP - 127.0.0.1:1\n[SMPP]\nAddressRange=^33\nPort=2775\n";
    WriteIni(before);
    Peer peer;
    ASSERT_TRUE(peer.StartNode("smpp-peer.js", {"--user", "zelmo", "--password", kPassword}));
    SmppTestRequest r = Smpp(peer.port());
    r.addressRange = "^44";
    platform::TestOutcome o = RunSmpp(r);
    EXPECT_TRUE(o.ok) << o.message;
    EXPECT_NE(o.transcript.find("address_range=\"^44\""), std::string::npos) << o.transcript;
    EXPECT_EQ(ReadIni(), before);
}

// Each local port the request can ask for is pointed at a port TakenPort holds, and the failure
// must name that port and focus the field to change.
TEST_F(ConnectionPeers, TakenLocalPorts) {
    if (!Missing().empty()) {
        GTEST_SKIP() << Missing();
    }
    TakenPort taken;
    Peer smpp, ucp;
    ASSERT_TRUE(smpp.StartNode("smpp-peer.js", {"--user", "zelmo", "--password", kPassword}));
    SmppTestRequest r = Smpp(smpp.port());
    r.session.senderPort.local = taken.port();
    platform::TestOutcome o = RunSmpp(r);
    EXPECT_EQ(o.message, "Unable to bind to local SMPP sender port " +
                             std::to_string(taken.port()) + "\r\n\r\nSave connection?");
    EXPECT_EQ(o.focus, kSmppAdvanced);
    // Only the receiver's local port is taken now; receive must be on, or no receiver session
    // would try to bind it.
    r.session.senderPort.local = 0;
    r.receive = true;
    r.session.receiverPort.local = taken.port();
    o = RunSmpp(r);
    EXPECT_EQ(o.message, "Unable to bind to local SMPP receiver port " +
                             std::to_string(taken.port()) + "\r\n\r\nSave connection?");
    // A free local port is bound and used; the remote part of the key picks the server's port.
    r.session.receiverPort = {static_cast<unsigned long>(protocoltest::FreePort()),
                              static_cast<unsigned long>(smpp.port())};
    // The request's own port is unusable, so success here shows that the remote parts of the
    // sender and receiver port settings choose the server's port.
    r.port = 1;
    r.session.senderPort.remote = static_cast<unsigned long>(smpp.port());
    o = RunSmpp(r);
    EXPECT_TRUE(o.ok) << o.message << o.transcript;
    // The transcript reports the free local port as bound, e.g. "Local port 40123 bound".
    EXPECT_NE(
        o.transcript.find("Local port " + std::to_string(r.session.receiverPort.local) + " bound"),
        std::string::npos);

    ASSERT_TRUE(ucp.StartNode("ucp-peer.js", {"--user", "0612345", "--password", "pw"}));
    // The third field is the local port; giving the taken one must make the UCP check fail before
    // logging in, with focus on the UCP local port field.
    LoginTestRequest u{"127.0.0.1", static_cast<unsigned>(ucp.port()), taken.port(), "0612345",
                       "pw"};
    o = RunUcpTest(u, &libs_.ucp);
    EXPECT_EQ(o.message, "Unable to bind to local UCP port " + std::to_string(taken.port()) +
                             "\r\n\r\nSave connection?");
    EXPECT_EQ(o.focus, kUcpLocalPort);
}

// Needs the openssl command to make certificates and a bound TLS library; the first peer uses a
// self-signed certificate for localhost, the second an expired one.
TEST_F(ConnectionPeers, SmppOverTls) {
    if (!Missing().empty()) {
        GTEST_SKIP() << Missing();
    }
    if (protocoltest::FindProgram("openssl").empty()) {
        GTEST_SKIP() << "the openssl command is not installed (package openssl)";
    }
    ASSERT_TRUE(libs_.tlsLib.bound());
    std::string out;
    const std::string key = root_.Path("peer.key"), cert = root_.Path("peer.crt");
    ASSERT_TRUE(protocoltest::WriteNamedCertificate("localhost", key, cert, &out)) << out;
    {
        Peer peer;
        ASSERT_TRUE(peer.StartNode("smpp-peer.js", {"--tls", key + "," + cert, "--user", "zelmo",
                                                    "--password", kPassword}));
        SmppTestRequest r = Smpp(peer.port());
        // The host "localhost#3" makes the checked server name localhost, which matches the
        // certificate's CN, so the "matches the server name: yes" line applies.
        r.host = "localhost#3";
        r.tls = true;
        platform::TestOutcome o = RunSmpp(r);
        EXPECT_TRUE(o.ok) << o.message << "\n" << o.transcript;
        // A self-signed certificate does not fail the test; the details say what it is.
        for (const char* line :
             {"TLS: Server name: localhost", "TLS: Certificate matches the server name: yes",
              "TLS: Protocol: TLSv1.",
              "TLS: Cipher: ", "TLS: Peer certificate subject: CN=localhost",
              "TLS: Peer certificate issuer: CN=localhost",
              "TLS: Valid until: ", "TLS: Verifies against the system's trusted authorities: no",
              "over the TLS session"}) {
            EXPECT_NE(o.transcript.find(line), std::string::npos) << line << "\n" << o.transcript;
        }
    }
    // The first peer has been stopped at the end of its block; the key and certificate files are
    // rewritten as an expired pair for a fresh peer.
    protocoltest::WriteExpiredCertificate(key, cert);
    Peer expired;
    ASSERT_TRUE(expired.StartNode("smpp-peer.js", {"--tls", key + "," + cert}));
    SmppTestRequest r = Smpp(expired.port());
    r.tls = true;
    platform::TestOutcome o = RunSmpp(r);
    EXPECT_FALSE(o.ok);
    // The message must begin with this negotiation text, mention "expired", and still end with the
    // save question.
    const std::string start =
        "Unable to negotiate SSL/TLS connection with SMPP server at 127.0.0.1#2:" +
        std::to_string(expired.port()) + "\r\n\r\n";
    EXPECT_EQ(o.message.rfind(start, 0), 0u) << o.message;
    EXPECT_NE(o.message.find("expired"), std::string::npos) << o.message;
    EXPECT_NE(o.message.find("\r\n\r\nSave connection?"), std::string::npos);
}

// No socket to be had (the process may open no more files): the socket-error texts, UCP/EMI's
// with its full stop.
TEST_F(ConnectionPeers, NoSocket) {
    // With the soft limit on open files at 0, the process cannot create a socket, so every
    // protocol check fails at its socket call.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit none = old;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    platform::TestOutcome smpp = RunSmpp(Smpp(1));
    platform::TestOutcome ucp =
        RunUcpTest(LoginTestRequest{"127.0.0.1", 1, 0, "u", "p"}, &libs_.ucp);
    platform::TestOutcome cimd =
        RunCimdTest(LoginTestRequest{"127.0.0.1", 1, 0, "u", "p"}, &libs_.cimd);
    // The old limit is restored right after the three runs and before any assertion, so the
    // remaining code can open files again.
    setrlimit(RLIMIT_NOFILE, &old);
    // SMPP's text has no full stop after "General socket error", UCP/EMI's has one, and CIMD2's
    // must equal UCP/EMI's.
    EXPECT_EQ(smpp.message, "Unable to connect.  General socket error\r\n\r\nSave connection?");
    EXPECT_EQ(ucp.message, "Unable to connect.  General socket error.\r\n\r\nSave connection?");
    EXPECT_EQ(cimd.message, ucp.message);
    EXPECT_EQ(ucp.focus, kDirectHost);
}

// With no SMPP or TLS library the check returns the missing-library text and still offers to save.
TEST_F(ConnectionPeers, SmppWithoutTheLibrary) {
    platform::TestOutcome o = RunSmppTest(Smpp(1), nullptr, nullptr);
    EXPECT_EQ(o.message, kSmppLibraryMissing);
    EXPECT_TRUE(o.offerSave);
}

// One UCP/EMI peer serves a successful login, a password that differs only in case, a user name
// the frame cannot carry, and finally a connect to a port with no listener.
TEST_F(ConnectionPeers, UcpLogins) {
    if (!Missing().empty()) {
        GTEST_SKIP() << Missing();
    }
    Peer peer;
    ASSERT_TRUE(peer.StartNode("ucp-peer.js", {"--user", "0612345", "--password", "pw"}));
    LoginTestRequest r{"127.0.0.1#2", static_cast<unsigned>(peer.port()), 0, "0612345", "pw"};
    platform::TestOutcome o = RunUcpTest(r, &libs_.ucp);
    EXPECT_TRUE(o.ok) << o.message << o.transcript;
    EXPECT_EQ(o.message, "UCP Connection OK");
    EXPECT_NE(o.transcript.find("UCP session to 127.0.0.1#2"), std::string::npos) << o.transcript;
    r.password = "Pw";
    o = RunUcpTest(r, &libs_.ucp);
    // After a refused login the second line starts with the peer's error code, here beginning
    // "07".
    EXPECT_EQ(o.message.rfind("Unable to login to UCP server with specified parameters.\r\n07", 0),
              0u)
        << o.message;
    // The wrong password must not appear in the transcript either.
    EXPECT_EQ(o.transcript.find("Pw"), std::string::npos) << o.transcript;
    // A user name no frame can carry is refused before a byte is sent, with the library's words.
    r.user = "06/12";
    o = RunUcpTest(r, &libs_.ucp);
    EXPECT_EQ(o.message,
              "Unable to login to UCP server with specified parameters.\r\nThe user name holds "
              "\"/\", which a UCP/EMI frame cannot carry\r\n\r\nSave connection?");
    // A fresh free port is chosen before stopping the peer, so the last run meets a refused
    // connect and gets the connect-failure text.
    r.port = static_cast<unsigned>(protocoltest::FreePort());
    peer.Stop();
    o = RunUcpTest(r, &libs_.ucp);
    EXPECT_EQ(o.message, "Unable to connect to UCP server at 127.0.0.1#2:" +
                             std::to_string(r.port) + "\r\n\r\nSave connection?");
}

TEST_F(ConnectionPeers, CimdLoginsWithOurPeer) {
    if (!Missing().empty()) {
        GTEST_SKIP() << Missing();
    }
    Peer peer;
    ASSERT_TRUE(peer.StartNode("cimd-peer.js", {"--user", "zelmo", "--password", "pw"}));
    // The local port 4000 is given, yet the CIMD2 check binds none, so the transcript has no
    // "Local port" line.
    LoginTestRequest r{"127.0.0.1", static_cast<unsigned>(peer.port()), 4000, "zelmo", "pw"};
    platform::TestOutcome o = RunCimdTest(r, &libs_.cimd);
    EXPECT_EQ(o.message, "CIMD Connection OK") << o.transcript;
    EXPECT_EQ(o.transcript.find("Local port"), std::string::npos);  // CIMD2 binds none
    r.password = "bad";
    o = RunCimdTest(r, &libs_.cimd);
    EXPECT_EQ(o.message,
              "Unable to login to CIMD server with specified parameters.\r\n100: Invalid login "
              "(Invalid login)\r\n\r\nSave connection?")
        << o.transcript;
}

// Runs the login check twice against the Kannel CIMD2 test server inside a private network, first
// with the right password and then a wrong one, collecting one message line per run.
TEST_F(ConnectionPeers, CimdLoginsWithDebiansTestServer) {
    const char* server = "/usr/lib/kannel/test/test_cimd2";
    struct stat st {};
    if (stat(server, &st) != 0) {
        GTEST_SKIP() << server << " is not installed (package kannel-extras)";
    }
    std::string report = protocoltest::RunInPrivateNetwork([&] {
        std::string out;
        for (const char* password : {"bar1", "wrong"}) {
            int port = protocoltest::FreePort();
            Peer peer;
            // StartListening is given the port the server was told to use, so the check starts
            // only once the server listens.
            if (!peer.StartListening({server, "--port", std::to_string(port), "--user", "foo1",
                                      "--password", "bar1", "--activity", "1"},
                                     port)) {
                // A report starting "FAIL " fails the prefix check below, since it does not start
                // with the success line.
                return "FAIL " + peer.error();
            }
            LoginTestRequest r{"127.0.0.1", static_cast<unsigned>(port), 0, "foo1", password};
            out += RunCimdTest(r, &libs_.cimd).message + "\n";
        }
        return out;
    });
    // A report starting "SKIP " means the private network could not be set up; the rest after the
    // prefix is the reason.
    if (report.rfind("SKIP ", 0) == 0) {
        GTEST_SKIP() << report.substr(5);
    }
    // The first line must be the success for bar1, and a later line must begin with the login
    // failure for "wrong".
    EXPECT_EQ(report.rfind("CIMD Connection OK\n", 0), 0u) << report;
    EXPECT_NE(report.find("\nUnable to login to CIMD server with specified parameters.\r\n"),
              std::string::npos)
        << report;
}

// The frames each test puts on the wire, taken by a relay in front of the peer and read by
// Wireshark's dissectors: well formed, with the fields where the tests put them.
TEST_F(ConnectionPeers, FramesReadByTshark) {
    // Each check runs through a RecordingRelay in front of its peer; the bytes each side sent are
    // cut into frames, client frames first, and decoded by tshark into tab-separated rows.
    if (!Missing().empty()) {
        GTEST_SKIP() << Missing();
    }
    const std::string tshark = protocoltest::FindProgram("tshark");
    if (tshark.empty()) {
        GTEST_SKIP() << "tshark is not installed (package tshark)";
    }
    Peer smpp, ucp, cimd;
    ASSERT_TRUE(smpp.StartNode("smpp-peer.js", {"--user", "zelmo", "--password", kPassword}));
    ASSERT_TRUE(ucp.StartNode("ucp-peer.js", {"--user", "0612345", "--password", "pw"}));
    ASSERT_TRUE(cimd.StartNode("cimd-peer.js", {"--user", "zelmo", "--password", "pw"}));
    {
        protocoltest::RecordingRelay relay(smpp.port());
        SmppTestRequest r = Smpp(relay.port());
        r.systemType = "VMA";
        r.session.transceiver = true;
        EXPECT_TRUE(RunSmpp(r).ok);
        // WaitDone waits up to 5000 for both directions to finish before the recorded bytes are
        // read.
        ASSERT_TRUE(relay.WaitDone(5000));
        std::vector<std::string> frames = protocoltest::SplitFrames(relay.FromClient(), true);
        for (const std::string& f : protocoltest::SplitFrames(relay.FromServer(), true)) {
            frames.push_back(f);
        }
        std::string decode = protocoltest::TsharkDecode(
            tshark, root_.path(), frames, "smpp",
            {"smpp.command_id", "smpp.system_id", "smpp.system_type", "smpp.interface_version"});
        protocoltest::ExpectCleanDecode(decode);
        // SMPP command ids: 0x00000009 is bind_transceiver with system id, system type and
        // interface_version 52 (0x34), 0x00000006 is unbind, and the 0x80000000 bit marks their
        // responses, the bind response carrying the peer's id.
        for (const char* row : {"0x00000009\tzelmo\tVMA\t52", "0x00000006\t\t\t",
                                "0x80000009\tzelmopeer", "0x80000006\t"}) {
            EXPECT_NE(decode.find(row), std::string::npos) << row << "\n" << decode;
        }
    }
    {
        protocoltest::RecordingRelay relay(ucp.port());
        LoginTestRequest r{"127.0.0.1", static_cast<unsigned>(relay.port()), 0, "0612345", "pw"};
        EXPECT_TRUE(RunUcpTest(r, &libs_.ucp).ok);
        ASSERT_TRUE(relay.WaitDone(5000));
        std::vector<std::string> frames = protocoltest::SplitFrames(relay.FromClient(), false);
        for (const std::string& f : protocoltest::SplitFrames(relay.FromServer(), false)) {
            frames.push_back(f);
        }
        std::string decode = protocoltest::TsharkDecode(
            tshark, root_.path(), frames, "ucp", {"ucp.hdr.O_R", "ucp.hdr.OT", "ucp.parm.OAdC"});
        protocoltest::ExpectCleanDecode(decode);
        // The operation row ('O') has operation type 60 with the user as OAdC; the result row
        // ('R') answers it.
        EXPECT_NE(decode.find("'O'\t60\t0612345"), std::string::npos) << decode;
        EXPECT_NE(decode.find("'R'\t60"), std::string::npos) << decode;
    }
    {
        protocoltest::RecordingRelay relay(cimd.port());
        LoginTestRequest r{"127.0.0.1", static_cast<unsigned>(relay.port()), 0, "zelmo", "pw"};
        EXPECT_TRUE(RunCimdTest(r, &libs_.cimd).ok);
        ASSERT_TRUE(relay.WaitDone(5000));
        std::vector<std::string> frames = protocoltest::SplitFrames(relay.FromClient(), false);
        for (const std::string& f : protocoltest::SplitFrames(relay.FromServer(), false)) {
            frames.push_back(f);
        }
        std::string decode = protocoltest::TsharkDecode(tshark, root_.path(), frames, "cimd",
                                                        {"cimd.opcode", "cimd.ui"});
        protocoltest::ExpectCleanDecode(decode);
        // CIMD2 opcodes: 1 is login carrying the user identity, 2 logout, and 51 and 52 their
        // responses, which carry no user.
        for (const char* row : {"1\tzelmo\n", "2\t\n", "51\t\n", "52\t\n"}) {
            EXPECT_NE(decode.find(row), std::string::npos) << row << "\n" << decode;
        }
    }
}

}  // namespace
