// The GPRS dial against stub programs and real peers: NetworkManager connections through a stub
// nmcli (activation, the password through a 0600 passwd-file, failures and their codes, a link that
// was up before), modem connections through a stub pppd that runs the real connect helper on a
// simulated modem (the whole AT dialogue, the 0600 files that carry APN and password, the hang-up),
// the MMS proxy check on loopback peers (an HTTP proxy, a silent listener, a WSP gateway on UDP,
// nobody), the checks of the settings before anything is dialled, and the error texts. Real pppd
// runs only where the machine has it and we are root.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "libs/vovude/connections.h"
#include "libs/vovude/dial.h"
#include "libs/vovude/gprs_dialogue.h"
#include "libs/vovude/proxy_probe.h"
#include "platform/net.h"
#include "platform/serial_port.h"
#include "platform/spawn.h"
#include "tests/libs/vovude_env.h"
#include "tools/modemsim/modemsim.h"

namespace {

using vovudetest::VovudeEnv;
using Strings = std::vector<std::string>;

// ---- Loopback peers ---------------------------------------------------------------------------

// A TCP listener on 127.0.0.1 that accepts one connection after another and, when `answer` is
// not empty, sends it after the first bytes of a request; it keeps what it was sent.
class TcpPeer {
  public:
    // The listener is opened before the thread starts, since Run reads fd_ at once; ListenLoopback
    // stores the port the system picked in port_.
    explicit TcpPeer(std::string answer) : answer_(std::move(answer)) {
        fd_ = platform::ListenLoopback(&port_);
        thread_ = std::thread([this] { Run(); });
    }
    // Sets stop_ before the shutdown so that Run, woken from accept with an error, leaves its
    // loop; the join comes before the close so the thread never works on a closed descriptor.
    ~TcpPeer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    uint16_t port() const { return port_; }
    std::string received() const {
        std::lock_guard<std::mutex> g(lock_);
        return received_;
    }

  private:
    // Serves connections one at a time. Only the first recv of up to 2048 bytes is kept, so a
    // request longer than that, or sent in pieces, is recorded only in part; the answer goes out
    // after that first chunk.
    void Run() {
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) {
                return;
            }
            char buf[2048];
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            // A recv of 0 (peer closed) or -1 adds nothing.
            if (n > 0) {
                std::lock_guard<std::mutex> g(lock_);
                received_.append(buf, static_cast<std::size_t>(n));
            }
            if (!answer_.empty()) {
                ::send(c, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            } else {
                // A silent peer holds the connection until the client closes it (recv returns 0)
                // or the destructor sets stop_; -1 from the non-blocking recv only means nothing
                // has come yet, so the loop polls every 10 ms.
                while (!stop_ && ::recv(c, buf, sizeof buf, MSG_DONTWAIT) != 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            ::close(c);
        }
    }
    std::string answer_;
    int fd_ = -1;
    uint16_t port_ = 0;
    // Written by the destructor on the test's thread and read by Run on the peer's thread.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // mutable so the const received() can lock it; it guards received_ against the peer thread's
    // appends.
    mutable std::mutex lock_;
    std::string received_;
};

// A WAP gateway on a loopback UDP port: answers every datagram with a WSP Reply (the request's
// transaction id, PDU type 0x04, status 0x20) and keeps the last one it got.
class WspPeer {
  public:
    WspPeer() {
        // The zeroed port in sa makes bind pick a free one, which getsockname then reads back into
        // port_.
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        thread_ = std::thread([this] {
            char buf[1500];
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            ssize_t n;
            // Runs until recvfrom returns 0 or an error; only the latest datagram is kept.
            while ((n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from),
                                   &fromLen)) > 0) {
                {
                    std::lock_guard<std::mutex> g(lock_);
                    last_.assign(buf, static_cast<std::size_t>(n));
                }
                // The first byte echoes the request's transaction id, so the prober can match the
                // reply to its request.
                const char reply[] = {buf[0], 0x04, 0x20};
                ::sendto(fd_, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), fromLen);
                // recvfrom overwrote fromLen with the sender's size, so it is restored before the
                // next call.
                fromLen = sizeof from;
            }
        });
    }
    ~WspPeer() {
        ::shutdown(fd_, SHUT_RDWR);
        // A datagram to ourselves ends a recvfrom that shutdown does not.
        ::close(fd_);
        thread_.join();
    }
    uint16_t port() const { return port_; }
    std::string last() const {
        std::lock_guard<std::mutex> g(lock_);
        return last_;
    }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex lock_;
    std::string last_;
};

// A loopback port nobody listens on (TCP and UDP).
uint16_t ClosedPort() {
    // The port comes from a listener that is closed at once: the number was free a moment ago and
    // nothing listens on it now.
    uint16_t port = 0;
    int fd = platform::ListenLoopback(&port);
    ::close(fd);
    return port;
}

// Short connect and answer waits keep the cases that expect no answer fast. Passing the peer's own
// port as wspPort, as the gateway case does, makes the probe speak WSP over UDP to that peer.
vovude::ProbeOptions Quick(uint16_t wspPort = vovude::kWspPort) {
    vovude::ProbeOptions o;
    o.connectMs = 1000;
    o.answerMs = 600;
    o.wspPort = wspPort;
    return o;
}

vovude::ProxyAddress Loopback(uint16_t port) {
    return {"127.0.0.1", port};
}

// ---- The proxy address and the probe ------------------------------------------------------------

TEST(VovudeProxy, AddressForms) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
    };
    const Case cases[] = {
        {"10.0.0.1:8080", true, "10.0.0.1", 8080},
        {"http://mms.example:9201", true, "mms.example", 9201},
        {"HTTP://mms.example/", true, "mms.example", 8080},
        {" 10.1.1.1:9200 \r\n", true, "10.1.1.1", 9200},
        {"proxy", true, "proxy", 8080},
        {"proxy:65535", true, "proxy", 65535},
        {"proxy:99999", false, "", 0},
        {"proxy:0", false, "", 0},
        {"proxy:", false, "", 0},
        {"proxy:80x", false, "", 0},
        {":8080", false, "", 0},
        {"", false, "", 0},
        {"http://", false, "", 0},
        {"user@proxy:80", false, "", 0},
        {"a b:80", false, "", 0},
    };
    for (const Case& c : cases) {
        vovude::ProxyAddress a;
        ASSERT_EQ(vovude::ParseProxyAddress(c.text, &a), c.ok) << c.text;
        // Host and port are compared only for texts that were accepted.
        if (c.ok) {
            EXPECT_EQ(a.host, c.host) << c.text;
            EXPECT_EQ(a.port, c.port) << c.text;
        }
    }
}

// Uintvar writes 7 bits per byte, high group first, with 0x80 set on every byte but the last. For
// example, 128 is 1·128+0, giving 0x81 0x00, and 0x3fff is 127·128+127, giving 0xff 0x7f.
TEST(VovudeProxy, WspGetPdu) {
    EXPECT_EQ(vovude::Uintvar(0), std::string(1, '\0'));
    EXPECT_EQ(vovude::Uintvar(127), "\x7f");
    EXPECT_EQ(vovude::Uintvar(128), std::string("\x81\x00", 2));
    EXPECT_EQ(vovude::Uintvar(0x3fff), "\xff\x7f");
    EXPECT_EQ(vovude::WspGetPdu(7, "http://a/"), std::string("\x07\x40\x09http://a/"));
    std::string longUri(200, 'u');
    // A 200-byte URI needs a two-byte length: 200 = 1·128 + 72, so the bytes are 0x81 0x48.
    EXPECT_EQ(vovude::WspGetPdu(1, longUri).substr(0, 4), std::string("\x01\x40\x81\x48"));
}

TEST(VovudeProxy, AnswersCountAndSilenceDoesNot) {
    {
        // A 403 still counts, because any HTTP status line proves that something answers at the
        // proxy.
        TcpPeer proxy("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        EXPECT_TRUE(vovude::ProbeProxy(Loopback(proxy.port()), "", Quick()));
        // The probe sends an HTTP/1.0 GET for an absolute URI built from the proxy's host; the 41
        // bytes cover the request line, its CRLF and the start of the Host header.
        EXPECT_EQ(proxy.received().substr(0, 41), "GET http://127.0.0.1/ HTTP/1.0\r\nHost: 127");
    }
    {
        // A reply that is not an HTTP status line does not count.
        TcpPeer notHttp("SSH-2.0-OpenSSH\r\n");
        EXPECT_FALSE(vovude::ProbeProxy(Loopback(notHttp.port()), "", Quick()));
    }
    {
        TcpPeer silent("");
        // Silence fails once answerMs has passed, even though the request was delivered.
        EXPECT_FALSE(vovude::ProbeProxy(Loopback(silent.port()), "", Quick()));
        EXPECT_NE(silent.received().find("GET http://"), std::string::npos);
    }
    EXPECT_FALSE(vovude::ProbeProxy(Loopback(ClosedPort()), "", Quick()));
    {
        WspPeer gateway;
        // The proxy's port equals the WSP port, so the probe sends a WSP GET by UDP; the peer has
        // no TCP listener, so the success can only come from its Reply.
        EXPECT_TRUE(vovude::ProbeProxy(Loopback(gateway.port()), "", Quick(gateway.port())));
        std::string pdu = gateway.last();
        ASSERT_GE(pdu.size(), 3u);
        EXPECT_EQ(pdu.substr(1), std::string("\x40\x11http://127.0.0.1/"));
    }
    // Nobody on the WSP port: the system's refusal ends the wait.
    uint16_t closed = ClosedPort();
    EXPECT_FALSE(vovude::ProbeProxy(Loopback(closed), "", Quick(closed)));
}

// ---- Error texts and codes ----------------------------------------------------------------------

TEST(VovudeErrors, EveryCodeHasItsText) {
    // Each code must lie in 600 to 799 and have a non-empty text under 250 characters; the set's
    // size equalling the count proves that no two texts are the same.
    const int codes[] = {
        vovude::kErrorBadSettings,
        vovude::kErrorNoPppd,
        vovude::kErrorPortNotFound,
        vovude::kErrorNotConnected,
        vovude::kErrorNoSuchConnection,
        vovude::kErrorHungUp,
        vovude::kErrorLinkFailure,
        vovude::kErrorModemInUse,
        vovude::kErrorPppdRefused,
        vovude::kErrorBadProxy,
        vovude::kErrorTimeout,
        vovude::kErrorFromModem,
        vovude::kErrorBusy,
        vovude::kErrorNoAnswer,
        vovude::kErrorNoCarrier,
        vovude::kErrorNoDialtone,
        vovude::kErrorAuthentication,
        vovude::kErrorModemSilent,
        vovude::kErrorNoNetworkManager,
        vovude::kErrorPppTimeout,
        vovude::kErrorPppNegotiation,
        vovude::kErrorAlreadyDialled,
    };
    std::set<std::string> texts;
    for (int code : codes) {
        EXPECT_GE(code, 600);
        EXPECT_LE(code, 799);
        std::string text = vovude::DialErrorText(static_cast<unsigned>(code));
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_LT(text.size(), 250u) << code;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(codes));
    // Codes without an entry give an empty text, including 600 at the start of the range.
    EXPECT_EQ(vovude::DialErrorText(0), "");
    EXPECT_EQ(vovude::DialErrorText(1), "");
    EXPECT_EQ(vovude::DialErrorText(600), "");
    EXPECT_NE(vovude::DialErrorText(691).find("password"), std::string::npos);
}

TEST(VovudeErrors, HelperPppdAndNmcliOutcomes) {
    using R = vovude::DialogueResult;
    // With pppd status 8, the connect helper's outcome decides the code; the APN refusal and a
    // plain ERROR both give 651.
    const std::pair<R, int> helper[] = {
        {R::kNoResponse, 692}, {R::kError, 651},      {R::kNoCarrier, 679},
        {R::kBusy, 676},       {R::kNoDialtone, 680}, {R::kNoAnswer, 678},
        {R::kApnRefused, 651}, {R::kLinkFailed, 630}, {R::kBadSettings, 604},
    };
    for (const auto& [outcome, code] : helper) {
        EXPECT_EQ(vovude::PppdExitError(8, static_cast<int>(outcome)), code);
    }
    // Without a helper outcome (-1), pppd's status alone decides. Statuses 2, 3 and 4 share 635, 6
    // and 7 share 633, and 8 gives 692, as kNoResponse does.
    const std::pair<int, int> pppd[] = {{2, 635},  {3, 635},  {4, 635},  {6, 633},
                                        {7, 633},  {8, 692},  {10, 720}, {19, 691},
                                        {15, 718}, {16, 628}, {5, 619}};
    for (const auto& [status, code] : pppd) {
        EXPECT_EQ(vovude::PppdExitError(status, -1), code) << status;
    }
    EXPECT_EQ(vovude::NmcliUpError(3, ""), 638);
    EXPECT_EQ(vovude::NmcliUpError(8, ""), 711);
    EXPECT_EQ(vovude::NmcliUpError(10, ""), 623);
    // For status 4, nmcli's text is read further: missing secrets give 691, NO CARRIER gives 679,
    // and any other text gives 619.
    EXPECT_EQ(vovude::NmcliUpError(4,
                                   "Error: Connection activation failed: (7) Secrets were "
                                   "required, but not provided."),
              691);
    EXPECT_EQ(vovude::NmcliUpError(4, "Error: Connection activation failed: NO CARRIER"), 679);
    EXPECT_EQ(vovude::NmcliUpError(4, "Error: Connection activation failed: unknown"), 619);
}

TEST(VovudeQuoting, PppdAndShell) {
    // PppdQuote wraps the text in double quotes and puts a backslash before each " and \, leaving
    // the blank and # as they are. ShellQuote wraps in single quotes and writes each ' as '\''.
    EXPECT_EQ(vovude::PppdQuote("pa\"ss\\w d#"), "\"pa\\\"ss\\\\w d#\"");
    EXPECT_EQ(vovude::ShellQuote("/tmp/it's here"), "'/tmp/it'\\''s here'");
}

// ---- The dial -----------------------------------------------------------------------------------

class VovudeDial : public VovudeEnv {
  protected:
    // The dial settings are one shared configuration. The fixture saves it and shortens every wait
    // so failing dials end quickly; the destructor puts it back so no test sees another's values.
    VovudeDial() {
        saved_ = vovude::DialConfiguration();
        vovude::DialConfig& c = vovude::DialConfiguration();
        c.connectHelper = ZELMO_GPRS_CONNECT;
        c.nmcliWaitSeconds = 5;
        c.pppUpTimeoutMs = 15000;
        c.hangUpTimeoutMs = 5000;
        c.commandTimeoutMs = 2000;
        c.dialTimeoutMs = 3000;
        c.probe = Quick();
    }
    ~VovudeDial() override { vovude::DialConfiguration() = saved_; }

    vovude::DialConfig saved_;
};

TEST_F(VovudeDial, SettingsAreCheckedBeforeAnythingIsDialled) {
    InstallNmcli();
    InstallPppd();
    TcpPeer proxy("HTTP/1.0 200 OK\r\n\r\n");
    // This proxy answers, so in the cases that use it only the bad APN, login or password can
    // cause the refusal.
    const std::string ok = "127.0.0.1:" + std::to_string(proxy.port());
    struct Case {
        const char* apn;
        const char* login;
        const char* password;
        std::string proxy;
        int code;
    };
    // A quote, CR or LF in the APN, login or password gives 604; a proxy address that does not
    // parse gives 637.
    const Case cases[] = {
        {"internet\"\r\nATH", "", "", ok, 604}, {"inter\rnet", "", "", ok, 604},
        {"inter\nnet", "", "", ok, 604},        {"internet", "us\ner", "", ok, 604},
        {"internet", "", "pw\r", ok, 604},      {"internet", "", "", "127.0.0.1:99999", 637},
        {"internet", "", "", "", 637},          {"internet", "", "", "http://:80", 637},
    };
    for (const Case& c : cases) {
        // Every case is tried on a modem entry and on a NetworkManager one, and both must refuse
        // the same way.
        EXPECT_EQ(vovude::Dial("Modem: COM3:", c.apn, c.login, c.password, c.proxy), c.code)
            << c.apn << " " << c.proxy;
        EXPECT_EQ(vovude::Dial("Operator", c.apn, c.login, c.password, c.proxy), c.code);
    }
    // Neither stub was ever run, so the checks came before any nmcli or pppd call.
    EXPECT_TRUE(NmcliCalls().empty());
    EXPECT_TRUE(PppdCalls().empty());
}

TEST_F(VovudeDial, NetworkManagerConnectionUpProbedAndDown) {
    InstallNmcli();
    // The stub's terse output escapes the colon in the name as \:, which must read back as the id
    // "Operator: MMS".
    SetShow("Operator: MMS",
            "connection.id:Operator\\: MMS\nconnection.type:gsm\n"
            "gsm.username:mms\ngsm.password:stored\n");
    TcpPeer proxy("HTTP/1.1 502 Bad Gateway\r\n\r\n");
    const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
    // The stored password: no passwd-file.
    EXPECT_EQ(vovude::Dial("Operator: MMS", "", "mms", "stored", address), 0);
    vovude::HangUp("Operator: MMS");
    auto calls = NmcliCalls();
    // Of the four calls, the second brings the connection up, waiting nmcliWaitSeconds, and the
    // fourth, from HangUp, takes it down.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1], (Strings{"-w", "5", "connection", "up", "id", "Operator: MMS"}));
    EXPECT_EQ(calls[3], (Strings{"connection", "down", "id", "Operator: MMS"}));

    // Another password: through a passwd-file of mode 0600, gone afterwards.
    root_.Write("nmcli/calls", "");
    EXPECT_EQ(vovude::Dial("Operator: MMS", "", "mms", "n\\ew:pw", address), 0);
    vovude::HangUp("Operator: MMS");
    calls = NmcliCalls();
    ASSERT_GE(calls.size(), 2u);
    // The call has two more arguments than before: passwd-file and the file's path.
    ASSERT_EQ(calls[1].size(), 8u);
    EXPECT_EQ(calls[1][6], "passwd-file");
    // In the file the backslash is doubled while the colon stays, so n\ew:pw becomes n\\ew:pw.
    EXPECT_EQ(root_.Read("nmcli/passwd"), "gsm.password:n\\\\ew:pw\n");
    EXPECT_EQ(root_.Read("nmcli/passwd-mode"), "600\n");
    for (const auto& call : calls) {
        for (const auto& arg : call) {
            EXPECT_EQ(arg.find("n\\ew"), std::string::npos) << "password on a command line";
        }
    }
    // The passwd-file was removed after use.
    EXPECT_TRUE(PrivateEntries().empty());
}

TEST_F(VovudeDial, NetworkManagerFailuresAndASilentProxy) {
    InstallNmcli();
    SetShow("Operator", "connection.id:Operator\nconnection.type:gsm\n");
    TcpPeer proxy("HTTP/1.0 200 OK\r\n\r\n");
    const std::string address = "127.0.0.1:" + std::to_string(proxy.port());

    // A name that nmcli does not know gives 623.
    EXPECT_EQ(vovude::Dial("Unknown", "", "", "", address), 623);
    // nmcli's exit status from connection up maps as NmcliUpError does: 3 gives 638, 4 with no
    // telling text gives 619, and 8 gives 711.
    const std::pair<const char*, int> failures[] = {{"3", 638}, {"4", 619}, {"8", 711}};
    for (const auto& [status, code] : failures) {
        root_.Write("nmcli/up-status", std::string(status) + "\n");
        EXPECT_EQ(vovude::Dial("Operator", "", "", "", address), code) << status;
    }
    root_.Write("nmcli/up-status", "4\n");
    root_.Write("nmcli/up-output",
                "Error: Connection activation failed: (7) Secrets were required, but not "
                "provided.\n");
    EXPECT_EQ(vovude::Dial("Operator", "", "", "", address), 691);

    // Up, but nobody answers at the proxy: taken down again.
    root_.Write("nmcli/up-status", "0\n");
    root_.Write("nmcli/calls", "");
    // With nobody at the proxy, the dial returns 1 and takes the connection down itself.
    EXPECT_EQ(vovude::Dial("Operator", "", "", "", "127.0.0.1:" + std::to_string(ClosedPort())), 1);
    auto calls = NmcliCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (Strings{"connection", "down", "id", "Operator"}));
    // The failed dial left nothing marked as up, so HangUp makes no nmcli call.
    vovude::HangUp("Operator");  // nothing left to take down
    EXPECT_EQ(NmcliCalls().size(), calls.size());

    // Without nmcli.
    ::unlink(root_.Path("bin/nmcli").c_str());
    // Without the nmcli program, the dial gives 711.
    EXPECT_EQ(vovude::Dial("Operator", "", "", "", address), 711);
}

TEST_F(VovudeDial, AConnectionUpBeforeTheTestIsLeftUp) {
    InstallNmcli();
    // GENERAL.STATE:activated marks the connection as already up before the dial.
    SetShow("Operator",
            "connection.id:Operator\nconnection.type:gsm\nGENERAL.STATE:activated\n"
            "GENERAL.IP-IFACE:lo\n");
    TcpPeer proxy("HTTP/1.0 200 OK\r\n\r\n");
    EXPECT_EQ(vovude::Dial("Operator", "", "", "", "127.0.0.1:" + std::to_string(proxy.port())), 0);
    vovude::HangUp("Operator");
    // Neither the dial nor the hang-up ran connection up or down: a link found already up is used
    // and left up.
    for (const auto& call : NmcliCalls()) {
        for (const char* verb : {"up", "down"}) {
            EXPECT_EQ(std::find(call.begin(), call.end(), verb), call.end())
                << "nothing is brought " << verb;
        }
    }
}

// The modem connections: pppd (a stub) runs the real connect helper on a simulated modem.
class VovudeModemDial : public VovudeDial {
  protected:
    // Replies are keyed by the command text. The context definition is keyed with the APN in
    // capitals while the tests send it in lower case; the successful connects show that the
    // simulator still gives that reply.
    void StartModem(const std::string& dialAnswer, bool cgdcontOk = true) {
        modemsim::Profile p;
        if (cgdcontOk) {
            p.replies["AT+CGDCONT=1,\"IP\",\"INTERNET.EXAMPLE\""] = "\r\nOK\r\n";
        }
        p.replies["ATD*99***1#"] = dialAnswer;
        sim_ = std::make_unique<modemsim::Simulator>(p);
        ASSERT_TRUE(sim_->StartSerial());
        // "Modem: COM3:" is looked up as ports/COM3 under the test root, so this link points it at
        // the simulator. symlink fails if the link already exists, which is why each case removes
        // it.
        ASSERT_EQ(::symlink(sim_->devicePath().c_str(), root_.Path("ports/COM3").c_str()), 0);
    }
    std::unique_ptr<modemsim::Simulator> sim_;
};

TEST_F(VovudeModemDial, ConnectThenProxyThenHangUp) {
    InstallPppd();
    StartModem("\r\nCONNECT 115200\r\n");
    TcpPeer proxy("HTTP/1.0 200 OK\r\n\r\n");
    const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
    // The dial goes through the stub pppd, which runs the real connect helper against the
    // simulator.
    EXPECT_EQ(vovude::Dial("Modem: COM3:", "internet.example", "gprs user", "se\"cr\\et", address),
              0);
    EXPECT_EQ(sim_->Commands(),
              (Strings{"AT", "ATE0", "AT+CGDCONT=1,\"IP\",\"internet.example\"", "ATD*99***1#"}));
    // Login and password reach pppd only through a 0600 options file, each quoted by PppdQuote.
    EXPECT_EQ(root_.Read("pppd/options"), "user \"gprs user\"\npassword \"se\\\"cr\\\\et\"\n");
    EXPECT_EQ(root_.Read("pppd/options-mode"), "600\n");
    auto calls = PppdCalls();
    ASSERT_EQ(calls.size(), 1u);
    const Strings& args = calls[0];
    ASSERT_GE(args.size(), 4u);
    // The port's path comes first, and nodetach keeps pppd in the foreground under the dial.
    EXPECT_EQ(args[0], root_.Path("ports/COM3"));
    EXPECT_NE(std::find(args.begin(), args.end(), "nodetach"), args.end());
    // No APN, login or password text appears anywhere on pppd's command line.
    for (const std::string& arg : args) {
        for (const char* secret : {"internet.example", "gprs user", "cr\\et"}) {
            EXPECT_EQ(arg.find(secret), std::string::npos) << "operator text on pppd's line";
        }
    }
    auto connect = std::find(args.begin(), args.end(), "connect");
    ASSERT_NE(connect, args.end());
    // The value after connect is a shell command: the helper's path in single quotes, followed by
    // one more quoted argument.
    EXPECT_EQ(connect[1].rfind("'" + std::string(ZELMO_GPRS_CONNECT) + "' '", 0), 0u);
    // Secret files are gone once the link is up; a second dial of the same link is refused.
    EXPECT_TRUE(PrivateEntries().empty());
    // Links are matched by name without regard to case, so "modem: com3:" finds the live link and
    // is refused with 756.
    EXPECT_EQ(vovude::Dial("modem: com3:", "internet.example", "", "", address), 756);
    vovude::HangUp("Modem: COM3:");
    // The stub records being terminated when HangUp ends it.
    EXPECT_EQ(root_.Read("pppd/terminated"), "terminated\n");
}

TEST_F(VovudeModemDial, ModemAnswersBecomeDialUpErrors) {
    InstallPppd();
    TcpPeer proxy("HTTP/1.0 200 OK\r\n\r\n");
    const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
    const std::pair<const char*, int> cases[] = {
        {"\r\nNO CARRIER\r\n", 679},
        {"\r\nBUSY\r\n", 676},
        {"\r\nNO DIALTONE\r\n", 680},
        {"\r\nERROR\r\n", 651},
    };
    // Each answer to the dial maps as the helper table does. The link and the simulator are
    // removed after each case so the next StartModem can link the port again.
    for (const auto& [answer, code] : cases) {
        StartModem(answer);
        EXPECT_EQ(vovude::Dial("Modem: COM3:", "internet.example", "", "", address), code)
            << answer;
        ::unlink(root_.Path("ports/COM3").c_str());
        sim_.reset();
    }
    // No secret file is left behind by any of the failed dials.
    EXPECT_TRUE(PrivateEntries().empty());
}

TEST_F(VovudeModemDial, PppdOutcomesAndTheModemsPort) {
    InstallPppd();
    TcpPeer proxy("HTTP/1.0 200 OK\r\n\r\n");
    const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
    // No port link exists yet. An IP modem entry, and a name that reaches out of the ports
    // directory, give 615 as well.
    EXPECT_EQ(vovude::Dial("Modem: COM3:", "", "", "", address), 615);  // no such port
    EXPECT_EQ(vovude::Dial("Modem: IPModem - 10.0.0.1:23", "", "", "", address), 615);
    EXPECT_EQ(vovude::Dial("Modem: ../x", "", "", "", address), 615);

    StartModem("\r\nCONNECT\r\n");
    // The stub exits with the given status, which maps as PppdExitError does: 19 gives 691 and 16
    // gives 628.
    root_.Write("pppd/mode", "exit 19\n");
    EXPECT_EQ(vovude::Dial("Modem: COM3:", "", "user", "wrong", address), 691);
    root_.Write("pppd/mode", "exit 16\n");
    EXPECT_EQ(vovude::Dial("Modem: COM3:", "", "", "", address), 628);

    // Link up, proxy silent: pppd is ended again.
    root_.Write("pppd/mode", "up\n");
    // The link comes up but nobody answers at the proxy, so the dial returns 1 after ending pppd.
    EXPECT_EQ(vovude::Dial("Modem: COM3:", "", "", "", "127.0.0.1:" + std::to_string(ClosedPort())),
              1);
    EXPECT_EQ(root_.Read("pppd/terminated"), "terminated\n");

    // pppd never brings the link up: ended at the time-out.
    ::unlink(root_.Path("pppd/terminated").c_str());
    // In silent mode the stub never reports the link up; the time-out is cut to 1500 ms so the
    // dial gives 718 quickly.
    root_.Write("pppd/mode", "silent\n");
    vovude::DialConfiguration().pppUpTimeoutMs = 1500;
    EXPECT_EQ(vovude::Dial("Modem: COM3:", "", "", "", address), 718);
    EXPECT_EQ(root_.Read("pppd/terminated"), "terminated\n");

    // The port held by somebody else.
    int held = platform::SerialOpen(root_.Path("ports/COM3"));
    ASSERT_GE(held, 0);
    EXPECT_EQ(vovude::Dial("Modem: COM3:", "", "", "", address), 633);
    platform::LinkClose(held);

    // Without pppd or without the helper.
    vovude::DialConfiguration().connectHelper = root_.Path("bin/none");
    EXPECT_EQ(vovude::Dial("Modem: COM3:", "", "", "", address), 608);
    EXPECT_TRUE(PrivateEntries().empty());
}

// Real pppd, where there is one and we may run it: it dials the simulated modem through the
// connect helper; the simulator speaks no PPP, so the link cannot come up and pppd gives up.
TEST_F(VovudeModemDial, RealPppdRunsTheConnectHelper) {
    std::string pppd = "/usr/sbin/pppd";
    if (::access(pppd.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "pppd is not installed on this machine (package ppp)";
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "pppd takes its options from the command line only from root";
    }
    ::symlink(pppd.c_str(), root_.Path("bin/pppd").c_str());
    StartModem("\r\nCONNECT\r\n");
    // A long wait is allowed, since real pppd gives up on its own when no PPP answers.
    vovude::DialConfiguration().pppUpTimeoutMs = 60000;
    // Port 1 on loopback serves as the proxy; the dial is expected to end in an error code of 600
    // or above.
    int result = vovude::Dial("Modem: COM3:", "internet.example", "", "", "127.0.0.1:1");
    EXPECT_GE(result, 600);
    Strings commands = sim_->Commands();
    // The helper run by real pppd still dialled the modem.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "ATD*99***1#"), commands.end());
    EXPECT_TRUE(PrivateEntries().empty());
}

}  // namespace
