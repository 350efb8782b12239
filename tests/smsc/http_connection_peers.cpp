// The HTTP connection test against real peers on loopback: a plain HTTP server, a port that
// refuses, openssl s_server with a certificate for a host name (trusted by nobody), made out to
// another name, expired, a plain server on the https port, tinyproxy as the proxy, the TLS library
// absent, and hosts that cannot be connected to. Names resolve only to 127.0.0.1.
#include <gtest/gtest.h>

#include "libs/deveri/deveri.h"
#include "smsc/http_test.h"
#include "tests/smsc/http_peers.h"

namespace {

using namespace smsc;

// The entry-point table is filled from the TLS functions linked into the test binary, so
// RunHttpTest can make real handshakes without binding a library. Passing nullptr in its place
// stands for the library being absent.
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

class HttpPeers : public ::testing::Test {
  protected:
    // The TLS library must initialise. The 5000 timeout bounds each handshake against a peer that
    // stalls. The open descriptor count is recorded here so that TearDown can compare against it.
    void SetUp() override {
        ASSERT_EQ(sslInitLib(), 1);
        sslSetTimeout(5000);
        descriptors_ = testsupport::OpenDescriptorCount();
    }
    void TearDown() override {
        // The timeout is put back to 0 so that it does not leak into other tests in the same
        // process.
        sslSetTimeout(0);
        // Every path closed its socket.
        EXPECT_EQ(testsupport::OpenDescriptorCount(), descriptors_);
    }
    // Builds a request carrying only the host, the port and whether TLS is wanted, with everything
    // else left at its default.
    static HttpTestRequest Server(const std::string& host, long port, bool ssl) {
        HttpTestRequest r;
        r.host = host;
        r.port = port;
        r.ssl = ssl;
        return r;
    }

    testsupport::TempRoot dir_;
    // Only these names resolve, and only to loopback. asked() records which names reached the
    // resolver, which the last test checks.
    httptest::LoopbackNames names_{{"sms.example.test", "other.test", "expired.test"}, {}};
    app::TlsEntryPoints tls_ = LinkedTls();
    int descriptors_ = 0;
};

// A successful plain test connects, reports, and closes in exactly three transcript lines, and the
// server sees exactly one connection.
TEST_F(HttpPeers, PlainServerAndARefusingPort) {
    httptest::HttpServer server;
    platform::TestOutcome o = RunHttpTest(Server("sms.example.test", server.port(), false), &tls_);
    EXPECT_TRUE(o.ok) << o.message;
    EXPECT_EQ(o.message, kHttpConnectionOk);
    const std::string port = std::to_string(server.port());
    EXPECT_EQ(o.transcript, "Connecting to the server sms.example.test:" + port +
                                "\nConnected.\nConnection closed.\n");
    EXPECT_EQ(server.connections(), 1);

    // The uniqueness suffix is not part of the host name.
    o = RunHttpTest(Server("sms.example.test#2", server.port(), false), &tls_);
    // The "#2" suffix is dropped before connecting, so the same server is reached.
    EXPECT_TRUE(o.ok) << o.message;

    // FreePort gives a port nothing listens on, so the connect is refused. The failure names host
    // and port, puts focus on the URL field, and does not offer to save.
    const int refusing = protocoltest::FreePort();
    o = RunHttpTest(Server("sms.example.test", refusing, false), &tls_);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.message,
              "Unable to connect to server sms.example.test:" + std::to_string(refusing));
    EXPECT_EQ(o.focus, kHttpUrl);
    EXPECT_FALSE(o.offerSave);
    EXPECT_NE(o.transcript.find("(the connection could not be made)"), std::string::npos);
}

// One handshake case: the server's certificate setup, the host as typed, the expected outcome, and
// the texts that must appear.
struct TlsCase {
    const char* name;
    httptest::TlsServerSetup server;
    const char* host;  // as typed in the URL
    bool ok;
    std::vector<std::string> seen;  // in the message or the details
};

class HttpsPeers : public HttpPeers, public ::testing::WithParamInterface<TlsCase> {};

// Skipped when openssl is not installed. Every expected text is searched for in the message and
// transcript joined together. Focus stays at 0 on success and goes to the URL on failure.
TEST_P(HttpsPeers, Handshake) {
    const TlsCase& c = GetParam();
    if (std::string why = httptest::OpensslMissing(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    protocoltest::Peer peer;
    std::string error;
    ASSERT_TRUE(httptest::StartTlsServer(peer, dir_, c.server, &error)) << error;
    platform::TestOutcome o = RunHttpTest(Server(c.host, peer.port(), true), &tls_);
    EXPECT_EQ(o.ok, c.ok) << o.message << "\n" << o.transcript;
    std::string seen = o.message + "\n" + o.transcript;
    for (const std::string& s : c.seen) {
        EXPECT_NE(seen.find(s), std::string::npos) << s << "\n" << seen;
    }
    EXPECT_EQ(o.focus, c.ok ? 0 : kHttpUrl);
}

// A self-signed certificate for the right name passes, and so does one made out to another name,
// each with its verdict in the details. Only the expired one fails the test. The second case's
// "#2" shows that the suffix is removed before the name is sent for server name indication.
const TlsCase kTlsCases[] = {
    {"CertificateForTheName",
     {.name = "sms.example.test"},
     "sms.example.test",
     true,
     {kHttpConnectionOk, "TLS handshake with sms.example.test\n",
      "TLS: Server name: sms.example.test (sent as server name indication)\n",
      "TLS: Peer certificate subject: CN=sms.example.test\n",
      "TLS: Peer certificate issuer: CN=sms.example.test\n",
      "TLS: Valid until: ", "TLS: Certificate matches the server name: yes\n",
      // Self-signed: trusted by nobody, and still it passes, saying so.
      "TLS: Verifies against the system's trusted authorities: no (self-signed certificate)\n",
      "Connection closed.\n"}},
    {"CertificateForAnotherName",
     {.name = "sms.example.test"},
     "other.test#2",
     true,
     {kHttpConnectionOk, "TLS: Server name: other.test (sent as server name indication)\n",
      "TLS: Certificate matches the server name: no (the certificate is made out to another "
      "name)\n"}},
    {"ExpiredCertificate",
     {.name = "expired.test", .expired = true},
     "expired.test",
     false,
     {"Unable to negotiate SSL/TLS connection with server\r\n\r\nthe server's certificate is not "
      "valid: certificate has expired",
      "TLS: TLS client handshake failed: the server's certificate is not valid: certificate has "
      "expired\n"}},
};
// Each instance is named after its case, so failures read as Cases/HttpsPeers.Handshake/<case
// name>.
INSTANTIATE_TEST_SUITE_P(Cases, HttpsPeers, ::testing::ValuesIn(kTlsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain HTTP server on a port tested with TLS answers the handshake with a 400 page. The failure
// message quotes that answer and the library's "wrong version number".
TEST_F(HttpPeers, PlainServerOnTheHttpsPortAndNoTlsLibrary) {
    httptest::HttpServer server;
    platform::TestOutcome o = RunHttpTest(Server("sms.example.test", server.port(), true), &tls_);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.message,
              "Unable to negotiate SSL/TLS connection with server\r\n\r\nthe server does not "
              "speak TLS on this port: it answered in plain TCP (\"HTTP/1.1 400 Bad Request\"), "
              "wrong version number");
    EXPECT_EQ(o.focus, kHttpUrl);

    // Without the TLS library an https server is tested with the TCP connect only.
    o = RunHttpTest(Server("sms.example.test", server.port(), true), nullptr);
    // Passing no entry points makes an https test fall back to the TCP connect alone, which
    // succeeds and says so in the transcript.
    EXPECT_TRUE(o.ok) << o.message;
    EXPECT_NE(o.transcript.find("The TLS library is not available: only the TCP connection was "
                                "tested, without a TLS handshake."),
              std::string::npos)
        << o.transcript;
}

// Skipped when tinyproxy is missing. Through a proxy, only the proxy is connected, so the target
// server sees no connection. The proxy's log must show that it accepted one.
TEST_F(HttpPeers, ThroughAProxyOnlyTheProxyIsConnected) {
    if (std::string why = httptest::TinyproxyMissing(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    protocoltest::Peer proxy;
    std::string error;
    ASSERT_TRUE(httptest::StartTinyproxy(proxy, dir_, &error)) << error;
    httptest::HttpServer server;
    // https through the proxy: no handshake (tinyproxy speaks no TLS, so one would fail).
    HttpTestRequest r = Server("sms.example.test", server.port(), true);
    r.useProxy = true;
    r.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    platform::TestOutcome o = RunHttpTest(r, &tls_);
    EXPECT_TRUE(o.ok) << o.message << "\n" << o.transcript;
    EXPECT_EQ(o.transcript, "Connecting to the proxy server " + r.proxy +
                                " (through a proxy only the proxy is connected to; no TLS "
                                "handshake is made)\nConnected.\nConnection closed.\n");
    EXPECT_EQ(server.connections(), 0);
    // WaitFor polls because tinyproxy writes its log asynchronously after the test has already
    // closed its socket.
    EXPECT_TRUE(httptest::WaitFor([&] {
        return dir_.Read("tinyproxy.log").find("Connect (file descriptor") != std::string::npos;
    })) << dir_.Read("tinyproxy.log");

    // A proxy that refuses, and one without a port (80).
    const int refusing = protocoltest::FreePort();
    // Proxy failures move focus to the proxy field, not the URL.
    r.proxy = "127.0.0.1:" + std::to_string(refusing);
    o = RunHttpTest(r, &tls_);
    EXPECT_EQ(o.message, "Unable to connect to proxy server 127.0.0.1:" + std::to_string(refusing));
    EXPECT_EQ(o.focus, kHttpProxy);
    // A proxy given without a port is tried on port 80, as the message shows.
    r.proxy = "nowhere.test";
    o = RunHttpTest(r, &tls_);
    EXPECT_EQ(o.message, "Unable to connect to proxy server nowhere.test:80");
    EXPECT_EQ(o.focus, kHttpProxy);
    EXPECT_EQ(server.connections(), 0);
}

// Each of these hosts fails before any lookup: an IPv6 literal, user info before the host, ports
// 70000 and -5, an empty host and a 300-character label. The message repeats host and port as
// given.
TEST_F(HttpPeers, HostsThatCannotBeConnectedToAreNotHandedOn) {
    httptest::HttpServer server;
    struct {
        std::string host;
        long port;
        std::string message;
    } cases[] = {
        {"[::1]", 80, "Unable to connect to server [::1]:80"},
        {"user:pass@sms.example.test", 80,
         "Unable to connect to server user:pass@sms.example.test:80"},
        {"sms.example.test", 70000, "Unable to connect to server sms.example.test:70000"},
        {"sms.example.test", -5, "Unable to connect to server sms.example.test:-5"},
        {"", 80, "Unable to connect to server :80"},
        {std::string(300, 'a') + "sms.example.test", 80,
         "Unable to connect to server " + std::string(300, 'a') + "sms.example.test:80"},
    };
    for (const auto& c : cases) {
        platform::TestOutcome o = RunHttpTest(Server(c.host, c.port, false), &tls_);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(o.focus, kHttpUrl);
    }
    // No name from any failing case reached the resolver.
    EXPECT_TRUE(names_.asked().empty());  // no name went to the resolver
    EXPECT_EQ(server.connections(), 0);
}

}  // namespace
