// The SMTP test of the e-mail alerts against real servers on loopback: the npm smtp-server peer
// (tools/protocol-peers/smtp-peer.js) in its three set-ups (plain with AUTH LOGIN, STARTTLS,
// implicit TLS) with the dialogue it records compared to the expected order, its refusals (535,
// 550 on MAIL FROM, 550 on the second RCPT TO, 554 after the data), and small scripted servers for
// what no real server does on purpose: a greeting in pieces with multi-line replies and zero
// bytes, 554 on DATA, a close in the middle of a reply, silence, a reply without end. The clock
// runs ten times faster than real time, so the 5 s and 15 s waits take a tenth of that.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "libs/deveri/deveri.h"
#include "monitor/smtp.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "tests/libs/protocol_peer.h"
#include "tests/support/temp_root.h"

namespace {

using monitor::AlertTestOutcome;
using monitor::AlertTestRequest;
using protocoltest::RunProgram;

// Time ten times faster than real: waits of seconds take tenths, and a peer that answers at once
// is never late.
struct FastClock {
    static uint64_t Tick(void*) {
        using namespace std::chrono;
        return static_cast<uint64_t>(
                   duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) *
               10;
    }
    static std::time_t Wall(void*) { return std::time(nullptr); }
    static void Sleep(void*, uint32_t ms) {
        std::this_thread::sleep_for(std::chrono::microseconds(uint64_t{ms} * 100));
    }
    platform::TimeSource source{Tick, Wall, Sleep, nullptr};
};

// Every name but "nowhere.invalid" is 127.0.0.1, so that the server's name can be a real name
// (sent in the TLS handshake) without leaving the machine.
int ResolveToLoopback(void*, const std::string& host, std::vector<uint32_t>* addresses) {
    if (host == "nowhere.invalid") {
        return 1;
    }
    addresses->push_back(htonl(INADDR_LOOPBACK));
    return 0;
}
int Connect(void*, int fd, uint32_t address, uint16_t port) {
    return platform::SystemNetOps().connect(nullptr, fd, address, port);
}
const platform::NetOps kLoopbackNet{ResolveToLoopback, Connect, nullptr};

app::TlsEntryPoints LinkedTls() {
    app::TlsEntryPoints t{};
    t.sslInitSession = sslInitSession;
    t.sslAcceptSession = sslAcceptSession;
    t.sslFreeSession = sslFreeSession;
    t.sslSend = sslSend;
    t.sslRecv = sslRecv;
    t.sslDataPending = sslDataPending;
    t.sslInitLib = sslInitLib;
    t.sslTermLib = sslTermLib;
    t.sslServerCertExists = sslServerCertExists;
    t.sslSignedCertExists = sslSignedCertExists;
    t.sslGenerateCertificate = sslGenerateCertificate;
    t.sslInitSessionHost = sslInitSessionHost;
    t.sslGetTranscript = sslGetTranscript;
    return t;
}

const std::time_t kNow = 1796837757;

class SmtpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(sslInitLib(), 1);
        sslSetTimeout(3000);
        platform::SetNetOps(&kLoopbackNet);
        request_.recipients = "a@example.com, b@example.com";
        request_.sender = "gw@example.com";
        request_.server = "smtp.test";
        request_.user = "alerts";
        request_.password = "secret";
        request_.clientName = "console.test";
        descriptors_ = testsupport::OpenDescriptorCount();
    }
    void TearDown() override {
        platform::SetNetOps(nullptr);
        sslSetTimeout(0);
        // Every path closed its socket.
        EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptors_);
    }
    AlertTestOutcome Run(bool withTls = true) {
        return monitor::RunSmtpTest(request_, withTls ? &tls_ : nullptr, kNow);
    }

    FastClock fast_;
    platform::ScopedClock clock_{fast_.source};
    testsupport::TempRoot root_;
    app::TlsEntryPoints tls_ = LinkedTls();
    AlertTestRequest request_;
    int descriptors_ = 0;
};

// ---- The npm smtp-server peer ------------------------------------------------------------------

class SmtpPeer : public SmtpTest {
  protected:
    void TearDown() override {
        peer_.Stop();
        SmtpTest::TearDown();
    }
    // Starts the peer in `mode` ("plain", "starttls", "implicit"), refusing `refuse` if given.
    bool Start(const std::string& mode, const std::string& refuse = "") {
        std::string missing = protocoltest::NodePeersMissing();
        std::ifstream smtpServer(protocoltest::PeersDirectory() +
                                 "/node_modules/smtp-server/package.json");
        if (missing.empty() && !smtpServer) {
            missing =
                "the npm package smtp-server is not installed in tools/protocol-peers (run "
                "scripts/packages.d/protocols.sh)";
        }
        if (!missing.empty()) {
            skip_ = missing;
            return false;
        }
        std::vector<std::string> options = {"--mode", mode, "--log", root_.Path("dialogue.log")};
        if (mode != "plain") {
            if (protocoltest::FindProgram("openssl").empty()) {
                skip_ = "the openssl command is not installed (package openssl)";
                return false;
            }
            std::string out;
            if (RunProgram(
                    {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                     "-subj", "/CN=smtp.test", "-addext", "subjectAltName=DNS:smtp.test", "-keyout",
                     root_.Path("peer.key"), "-out", root_.Path("peer.crt")},
                    &out) != 0) {
                ADD_FAILURE() << out;
                return false;
            }
            options.insert(options.end(),
                           {"--tls", root_.Path("peer.key") + "," + root_.Path("peer.crt")});
        }
        if (!refuse.empty()) {
            options.insert(options.end(), {"--refuse", refuse});
        }
        if (!peer_.StartNode("smtp-peer.js", options)) {
            ADD_FAILURE() << peer_.error();
            return false;
        }
        request_.port = static_cast<unsigned>(peer_.port());
        return true;
    }
    // The dialogue the peer recorded: the client's commands and the TLS starts, in order.
    std::vector<std::string> Commands() {
        std::vector<std::string> out;
        std::istringstream in(testsupport::ReadFile(root_.Path("dialogue.log")));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("C: ", 0) == 0) {
                out.push_back(line.substr(3));
            } else if (line.rfind("TLS ", 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }
    std::string Message() {
        std::string log = testsupport::ReadFile(root_.Path("dialogue.log"));
        std::size_t at = log.find("MESSAGE ");
        return at == std::string::npos ? "" : log.substr(at + 8, log.find('\n', at) - at - 8);
    }

    protocoltest::Peer peer_;
    std::string skip_;
};

#define START_PEER(...)                \
    do {                               \
        if (!Start(__VA_ARGS__)) {     \
            if (!skip_.empty()) {      \
                GTEST_SKIP() << skip_; \
            }                          \
            return;                    \
        }                              \
    } while (0)

using Lines = std::vector<std::string>;

const Lines kMailCommands = {"MAIL FROM:<gw@example.com>", "RCPT TO:<a@example.com>",
                             "RCPT TO:<b@example.com>", "DATA", "QUIT"};

Lines Join(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The message as the server received it (JSON-quoted as the peer logs it): the test message, the
// empty line and the line end before the dot.
std::string QuotedMessage() {
    std::string m =
        monitor::SmtpTestMessage("gw@example.com", {"a@example.com", "b@example.com"}, kNow) +
        "\r\n\r\n";
    std::string q = "\"";
    for (char c : m) {
        q += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return q + "\"";
}

TEST_F(SmtpPeer, PlainWithAuthLogin) {
    START_PEER("plain");
    AlertTestOutcome o = Run();
    EXPECT_TRUE(o.ok) << o.message << "\n" << o.transcript;
    EXPECT_EQ(o.message, "Message submitted");
    EXPECT_EQ(o.icon, platform::MbIcon::Information);
    EXPECT_EQ(Commands(),
              Join({"HELO console.test", "AUTH LOGIN", "YWxlcnRz", "c2VjcmV0"}, kMailCommands));
    EXPECT_EQ(Message(), QuotedMessage());
    // The transcript shows the dialogue without the credentials.
    EXPECT_NE(o.transcript.find("C: HELO console.test\nS: 250 "), std::string::npos)
        << o.transcript;
    EXPECT_NE(o.transcript.find("C: (user name in Base64, not shown)\nS: 334 UGFzc3dvcmQ6\n"
                                "C: (password in Base64, not shown)\nS: 235 "),
              std::string::npos)
        << o.transcript;
    EXPECT_EQ(o.transcript.find("YWxlcnRz"), std::string::npos);
    EXPECT_EQ(o.transcript.find("c2VjcmV0"), std::string::npos);
    EXPECT_NE(o.transcript.find("C: To: a@example.com, b@example.com\n"), std::string::npos);
}

TEST_F(SmtpPeer, StartTlsOnASubmissionPort) {
    START_PEER("starttls");
    request_.useTls = true;
    AlertTestOutcome o = Run();
    EXPECT_TRUE(o.ok) << o.message << "\n" << o.transcript;
    EXPECT_EQ(o.message, "Message submitted");
    // greeting, EHLO, STARTTLS, handshake (with the server's name), EHLO over TLS, AUTH LOGIN ...
    EXPECT_EQ(Commands(), Join({"EHLO console.test", "STARTTLS", "TLS name=smtp.test",
                                "EHLO console.test", "AUTH LOGIN", "YWxlcnRz", "c2VjcmV0"},
                               kMailCommands));
    EXPECT_EQ(Message(), QuotedMessage());
    EXPECT_NE(o.transcript.find("TLS: Server name: smtp.test (sent as server name indication)"),
              std::string::npos)
        << o.transcript;
    EXPECT_NE(o.transcript.find("TLS: Certificate matches the server name: yes"),
              std::string::npos);
    EXPECT_NE(o.transcript.find("TLS: Verifies against the system's trusted authorities: no"),
              std::string::npos);
    EXPECT_NE(o.transcript.find("TLS: Peer certificate subject: CN=smtp.test"), std::string::npos);
}

TEST_F(SmtpPeer, ImplicitTlsAfterFiveQuietSeconds) {
    START_PEER("implicit");
    request_.useTls = true;
    const uint64_t start = platform::TickMs();
    AlertTestOutcome o = Run();
    EXPECT_TRUE(o.ok) << o.message << "\n" << o.transcript;
    EXPECT_GE(platform::TickMs() - start, 5000u);  // the plain greeting was waited for
    // No plain word: TLS at once, the greeting over TLS, then EHLO.
    EXPECT_EQ(Commands(), Join({"TLS name=smtp.test", "EHLO console.test", "AUTH LOGIN", "YWxlcnRz",
                                "c2VjcmV0"},
                               kMailCommands));
    std::size_t quiet = o.transcript.find("(no complete reply within 5 s");
    std::size_t greeting = o.transcript.find("S: 220 smtp.test ESMTP");
    ASSERT_NE(quiet, std::string::npos) << o.transcript;
    ASSERT_NE(greeting, std::string::npos) << o.transcript;
    EXPECT_LT(o.transcript.find("TLS: TLS client handshake complete"), greeting);
    EXPECT_LT(quiet, greeting);
}

// Without the host-aware handshake the library's plain one serves.
TEST_F(SmtpPeer, PlainHandshakeWhenTheLibraryHasNoHostEntryPoint) {
    START_PEER("implicit");
    request_.useTls = true;
    tls_.sslInitSessionHost = nullptr;
    AlertTestOutcome o = Run();
    EXPECT_TRUE(o.ok) << o.message << "\n" << o.transcript;
    EXPECT_EQ(Commands().front(), "TLS name=");
    EXPECT_EQ(o.transcript.find("Server name:"), std::string::npos);
}

struct Refusal {
    const char* refuse;
    const char* message;
    Lines commands;  // the last ones the server saw
};

TEST_F(SmtpPeer, Refusals) {
    const Refusal cases[] = {
        {"auth",
         "SMTP Authentication failed.  User name and/or password incorrect.",
         {"AUTH LOGIN", "YWxlcnRz", "c2VjcmV0"}},
        {"mail",
         "SMTP Server rejected sender address:  gw@example.com",
         {"MAIL FROM:<gw@example.com>"}},
        {"rcpt2",
         "SMTP Server rejected recipient address:  b@example.com",
         {"RCPT TO:<a@example.com>", "RCPT TO:<b@example.com>"}},
        {"data", "SMTP Server rejected message", {"RCPT TO:<b@example.com>", "DATA"}},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.refuse);
        std::remove(root_.Path("dialogue.log").c_str());
        peer_.Stop();
        START_PEER("plain", c.refuse);
        AlertTestOutcome o = Run();
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.message, c.message) << o.transcript;
        EXPECT_EQ(o.icon, platform::MbIcon::Error);
        Lines seen = Commands();
        ASSERT_GE(seen.size(), c.commands.size());
        EXPECT_EQ(Lines(seen.end() - static_cast<long>(c.commands.size()), seen.end()), c.commands);
        EXPECT_NE(seen.back(), "QUIT");  // a failure closes without QUIT
    }
}

// ---- Scripted servers --------------------------------------------------------------------------

// A server that answers each command line by a script: `greeting` pieces first (20 ms apart),
// then for each line the answer of `answer` (pieces likewise; "" for none, "CLOSE" to hang up).
// After "354" everything up to the final dot line is taken as the message.
struct Script {
    std::vector<std::string> greeting;
    std::function<std::vector<std::string>(const std::string& line)> answer;
};

class Scripted {
  public:
    explicit Scripted(Script script) : server_([this, script](int fd) { Serve(fd, script); }) {}
    int port() const { return server_.port(); }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

  private:
    static bool SendPieces(int fd, const std::vector<std::string>& pieces) {
        for (const std::string& p : pieces) {
            if (p == "CLOSE") {
                return false;
            }
            if (send(fd, p.data(), p.size(), MSG_NOSIGNAL) < 0) {
                return false;
            }
            usleep(20000);
        }
        return true;
    }
    void Serve(int fd, const Script& script) {
        if (!SendPieces(fd, script.greeting)) {
            return;
        }
        std::string buffer;
        bool data = false;
        char chunk[4096];
        for (;;) {
            std::size_t end = buffer.find(data ? "\r\n.\r\n" : "\r\n");
            if (end == std::string::npos) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 5000) <= 0) {
                    return;
                }
                ssize_t n = recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    return;
                }
                buffer.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            std::string line = data ? "<message>" : buffer.substr(0, end);
            buffer.erase(0, end + (data ? 5 : 2));
            data = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(line);
            }
            std::vector<std::string> reply = script.answer(line);
            data = !reply.empty() && reply.back().rfind("354", 0) == 0;
            if (!SendPieces(fd, reply)) {
                return;
            }
        }
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
    protocoltest::LoopbackServer server_;
};

// An ordinary server: 250 for everything, 354 for DATA, 221 for QUIT.
std::vector<std::string> Ordinary(const std::string& line) {
    if (line == "DATA") {
        return {"354 go ahead\r\n"};
    }
    if (line == "QUIT") {
        return {"221 bye\r\n"};
    }
    return {"250 OK\r\n"};
}

TEST_F(SmtpTest, GreetingInPiecesMultiLineRepliesAndZeroBytes) {
    Scripted server({{"22", "0-smtp.test first line\r\n22", "0 smtp.test ", "ready\r\n"},
                     [](const std::string& line) -> std::vector<std::string> {
                         if (line.rfind("HELO", 0) == 0) {
                             return {"250-smtp.test\r\n250-SIZE 1000", "0\r\n250 HELP\r\n"};
                         }
                         if (line.rfind("MAIL", 0) == 0) {
                             return {std::string("250 sender \0 OK\r\n", 17)};
                         }
                         return Ordinary(line);
                     }});
    request_.server = "127.0.0.1";
    request_.port = static_cast<unsigned>(server.port());
    request_.user.clear();
    AlertTestOutcome o = Run();
    EXPECT_TRUE(o.ok) << o.message << "\n" << o.transcript;
    EXPECT_EQ(o.message, "Message submitted");
    EXPECT_EQ(server.lines(),
              Lines({"HELO console.test", "MAIL FROM:<gw@example.com>", "RCPT TO:<a@example.com>",
                     "RCPT TO:<b@example.com>", "DATA", "<message>", "QUIT"}));
    EXPECT_NE(o.transcript.find("S: 250-smtp.test\nS: 250-SIZE 10000\nS: 250 HELP\n"),
              std::string::npos)
        << o.transcript;
    EXPECT_NE(o.transcript.find("S: 250 sender   OK\n"), std::string::npos) << o.transcript;
}

TEST_F(SmtpTest, DataRefused) {
    Scripted server({{"220 ready\r\n"}, [](const std::string& line) -> std::vector<std::string> {
                         if (line == "DATA") {
                             return {"554 no data today\r\n"};
                         }
                         return Ordinary(line);
                     }});
    request_.server = "127.0.0.1";
    request_.port = static_cast<unsigned>(server.port());
    request_.user.clear();
    AlertTestOutcome o = Run();
    EXPECT_EQ(o.message, "SMTP Server rejected message submission");
}

// A close in the middle of the reply to MAIL FROM, silence after the greeting's first line, a
// greeting of 2 MiB without a line end: each fails its step cleanly.
TEST_F(SmtpTest, BrokenServers) {
    {
        Scripted server(
            {{"220 ready\r\n"}, [](const std::string& line) -> std::vector<std::string> {
                 if (line.rfind("MAIL", 0) == 0) {
                     return {"250-partial\r\n250 sen", "CLOSE"};
                 }
                 return Ordinary(line);
             }});
        request_.server = "127.0.0.1";
        request_.port = static_cast<unsigned>(server.port());
        request_.user.clear();
        AlertTestOutcome o = Run();
        EXPECT_EQ(o.message, "SMTP Server rejected sender address:  gw@example.com");
    }
    {
        // The greeting never completes: HELO is never sent, and the failure shows at MAIL FROM.
        Scripted server({{"220-first line\r\n"},
                         [](const std::string&) -> std::vector<std::string> { return {}; }});
        request_.port = static_cast<unsigned>(server.port());
        const uint64_t start = platform::TickMs();
        AlertTestOutcome o = Run();
        EXPECT_GE(platform::TickMs() - start, 15000u);
        EXPECT_EQ(o.message, "SMTP Server rejected sender address:  gw@example.com");
        EXPECT_NE(o.transcript.find("(no complete reply within 15 s"), std::string::npos)
            << o.transcript;
        EXPECT_EQ(server.lines(), Lines());
    }
    {
        std::string endless(2 * 1024 * 1024, 'x');
        Scripted server(
            {{"220 ", endless}, [](const std::string&) -> std::vector<std::string> { return {}; }});
        request_.port = static_cast<unsigned>(server.port());
        AlertTestOutcome o = Run();
        EXPECT_EQ(o.message, "SMTP Server rejected sender address:  gw@example.com");
    }
}

TEST_F(SmtpTest, ConnectFailures) {
    request_.server = "nowhere.invalid";
    request_.port = 25;
    EXPECT_EQ(Run().message, "Unable to connect to SMTP server nowhere.invalid:25");
    // A refused port; a port beyond 65535 is not cut down to another one.
    int port = protocoltest::FreePort();
    request_.server = "127.0.0.1";
    request_.port = static_cast<unsigned>(port);
    EXPECT_EQ(Run().message, "Unable to connect to SMTP server 127.0.0.1:" + std::to_string(port));
    request_.port = 65536u + 25;
    EXPECT_EQ(Run().message, "Unable to connect to SMTP server 127.0.0.1:65561");
    request_.port = 0;  // 0 is 25
    request_.server = "nowhere.invalid";
    EXPECT_EQ(Run().message, "Unable to connect to SMTP server nowhere.invalid:25");
}

// TLS asked for against a plain server that refuses STARTTLS: the handshake is not answered.
// Without the TLS library the test says so in the same message.
TEST_F(SmtpTest, TlsFailures) {
    auto refusingStartTls = [](const std::string& line) -> std::vector<std::string> {
        if (line == "STARTTLS") {
            return {"454 TLS not available\r\n"};
        }
        return Ordinary(line);
    };
    request_.useTls = true;
    request_.server = "127.0.0.1";
    {
        Scripted server({{"220 ready\r\n"}, refusingStartTls});
        request_.port = static_cast<unsigned>(server.port());
        AlertTestOutcome o = Run();
        // The server waits for a command line that the handshake never sends.
        EXPECT_EQ(o.message, "SSL Connection failed for SMTP server 127.0.0.1:" +
                                 std::to_string(server.port()) +
                                 " (no answer from the peer within 3 s)");
        EXPECT_EQ(server.lines(), Lines({"EHLO console.test", "STARTTLS"}));
    }
    {
        Scripted server({{"220 ready\r\n"}, refusingStartTls});
        request_.port = static_cast<unsigned>(server.port());
        AlertTestOutcome o = Run(/*withTls=*/false);
        EXPECT_EQ(o.message, "SSL Connection failed for SMTP server 127.0.0.1:" +
                                 std::to_string(server.port()) +
                                 " (the TLS library is not available)");
    }
}

}  // namespace
