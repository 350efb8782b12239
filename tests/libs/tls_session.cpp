// The TLS library: certificate generation checked with the openssl command, handshakes against
// openssl s_server (good, expired certificate) and against servers that are no TLS servers, and a
// session between the library's own client and server sides.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "libs/deveri/deveri.h"
#include "libs/zozeziv/zozeziv.h"
#include "tests/libs/protocol_peer.h"
#include "tests/libs/test_certificates.h"
#include "tests/support/temp_root.h"

namespace {

using protocoltest::RunProgram;
using protocoltest::WriteExpiredCertificate;
using protocoltest::WriteNamedCertificate;

std::string Transcript() {
    // Same two-call pattern: the length first, then the text plus a terminating null.
    std::vector<char> buffer(static_cast<size_t>(sslGetTranscript(nullptr, 0)) + 1);
    sslGetTranscript(buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

std::string DataDir() {
    // The directory comes back ending in its separator, so callers append names such as "SSL.KEY"
    // directly.
    char dir[ZOZEZIV_MAX_PATH];
    GetProgramDataDirectory(dir);
    return dir;
}

// root_ is constructed before SetUp runs, so each test starts with its own empty data directory
// and no certificate. The library's timeout is global and is set back to 0 in TearDown.
class Tls : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(sslInitLib(), 1);
        sslSetTimeout(3000);
    }
    void TearDown() override { sslSetTimeout(0); }
    // Tests that need the openssl command check this and skip without it, rather than fail.
    bool HaveOpenssl() { return !protocoltest::FindProgram("openssl").empty(); }
    testsupport::TempRoot root_{/*asDataRoot=*/true};
};

TEST_F(Tls, GeneratedCertificateAndRequestReadByOpenssl) {
    // A fresh data directory has no server certificate.
    EXPECT_EQ(sslServerCertExists(), 0);
    ASSERT_EQ(sslGenerateCertificate("DE", "Bavaria", "Munich", "Zelmo Test GmbH", "Ops",
                                     "gw.example.com", "ops@example.com", "challenge!"),
              1);
    std::string dir = DataDir();
    struct stat st {};
    ASSERT_EQ(stat((dir + "SSL.KEY").c_str(), &st), 0);
    // The private key file must be readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(sslServerCertExists(), 1);
    // Generation makes a request and a self-signed certificate, so no CA-signed certificate exists
    // yet.
    EXPECT_EQ(sslSignedCertExists(), 0);
    if (!HaveOpenssl()) {
        GTEST_SKIP() << "the openssl command is not installed (package openssl)";
    }
    std::string out;
    // openssl req -verify checks the request's signature against its own public key and prints
    // "verify OK".
    EXPECT_EQ(RunProgram({"openssl", "req", "-verify", "-noout", "-in", dir + "SSL.CSR"}, &out), 0)
        << out;
    EXPECT_NE(out.find("verify OK"), std::string::npos) << out;
    EXPECT_EQ(RunProgram({"openssl", "req", "-noout", "-text", "-in", dir + "SSL.CSR"}, &out), 0);
    EXPECT_NE(out.find("challengePassword"), std::string::npos) << out;
    EXPECT_NE(out.find("Public-Key: (2048 bit)"), std::string::npos) << out;
    EXPECT_EQ(RunProgram({"openssl", "x509", "-noout", "-subject", "-issuer", "-ext",
                          "subjectAltName", "-nameopt", "RFC2253", "-in", dir + "SSL.CRT"},
                         &out),
              0)
        << out;
    // With -nameopt RFC2253, openssl prints subject components in reverse order, so emailAddress
    // comes first and C last.
    EXPECT_NE(out.find("subject=emailAddress=ops@example.com,CN=gw.example.com,OU=Ops,"
                       "O=Zelmo Test GmbH,L=Munich,ST=Bavaria,C=DE"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("DNS:gw.example.com"), std::string::npos) << out;
    EXPECT_EQ(RunProgram({"openssl", "rsa", "-check", "-noout", "-in", dir + "SSL.KEY"}, &out), 0)
        << out;

    // A CA signs the request; the signed certificate saved as SSL.CA is recognised. The CA's own
    // certificate, whose key is another, is not.
    std::string ca = root_.Path("ca");
    // A throwaway CA with its own key, valid for two days.
    ASSERT_EQ(
        RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=Zelmo Test CA", "-keyout", ca + ".key", "-out", ca + ".pem"},
                   &out),
        0)
        << out;
    // -CAcreateserial makes openssl create the CA's serial file itself, so no serial argument is
    // needed.
    ASSERT_EQ(
        RunProgram({"openssl", "x509", "-req", "-days", "2", "-in", dir + "SSL.CSR", "-CA",
                    ca + ".pem", "-CAkey", ca + ".key", "-CAcreateserial", "-out", dir + "SSL.CA"},
                   &out),
        0)
        << out;
    EXPECT_EQ(sslSignedCertExists(), 1);
    // The rename overwrites the signed certificate with the CA's own certificate, which carries
    // the CA's key, not the one in SSL.KEY.
    std::rename((ca + ".pem").c_str(), (dir + "SSL.CA").c_str());
    EXPECT_EQ(sslSignedCertExists(), 0);
}

TEST_F(Tls, CountryOfAnotherLengthIsLeftOutAndEmptyFieldsSkipped) {
    // "Germany" is not two letters long, the state, city and department are empty, and the host is
    // an IPv4 address.
    ASSERT_EQ(sslGenerateCertificate("Germany", "", "", "Zelmo", "", "10.1.2.3", "a@b.c", "pw"), 1);
    if (!HaveOpenssl()) {
        GTEST_SKIP() << "the openssl command is not installed (package openssl)";
    }
    std::string out;
    RunProgram({"openssl", "x509", "-noout", "-subject", "-ext", "subjectAltName", "-nameopt",
                "RFC2253", "-in", DataDir() + "SSL.CRT"},
               &out);
    // The "\n" after O=Zelmo shows that no component, such as a country, follows.
    EXPECT_NE(out.find("subject=emailAddress=a@b.c,CN=10.1.2.3,O=Zelmo\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("IP Address:10.1.2.3"), std::string::npos) << out;
}

// expired picks the certificate. ok says whether the handshake must give a session. text must
// appear in the reason or the transcript.
struct ServerCase {
    const char* name;
    bool expired;
    bool ok;
    const char* text;  // in the reason or the transcript
};

// Combines the Tls fixture with the case parameter, so each case also gets a fresh data root and
// timeout.
class OpensslServer : public Tls, public ::testing::WithParamInterface<ServerCase> {};

TEST_P(OpensslServer, Handshake) {
    const ServerCase& c = GetParam();
    if (!HaveOpenssl()) {
        GTEST_SKIP() << "the openssl command is not installed (package openssl)";
    }
    std::string key = root_.Path("server.key"), cert = root_.Path("server.crt");
    // The expired certificate is written into the temporary root by the helper. The good one is
    // the library's own generated certificate in the data directory.
    if (c.expired) {
        WriteExpiredCertificate(key, cert);
    } else {
        ASSERT_EQ(sslGenerateCertificate("GB", "", "", "Zelmo", "", "localhost", "a@b.c", "x"), 1);
        key = DataDir() + "SSL.KEY";
        cert = DataDir() + "SSL.CRT";
    }
    int port = protocoltest::FreePort();
    protocoltest::Peer server;
    ASSERT_TRUE(server.StartListening(
        {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", cert,
         "-key", key, "-quiet"},
        port))
        << server.error();
    int fd = protocoltest::ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    char reason[DEVERI_ERROR_TEXT_SIZE] = "unset";
    DeveriSession session = sslInitSession(fd, reason);
    EXPECT_EQ(session != nullptr, c.ok) << reason;
    // The expected text may be in either place, so both are searched together.
    std::string seen = std::string(reason) + "\n" + Transcript();
    EXPECT_NE(seen.find(c.text), std::string::npos) << seen;
    if (session) {
        // The subject in RFC 2253 order, last component first, matching the fields generated
        // above.
        EXPECT_NE(Transcript().find(
                      "Peer certificate subject: emailAddress=a@b.c,CN=localhost,O=Zelmo,C=GB"),
                  std::string::npos)
            << Transcript();
        EXPECT_NE(Transcript().find("Valid until: "), std::string::npos);
        // The self-signed certificate is not trusted by the system, yet the handshake still gives
        // a session.
        EXPECT_NE(Transcript().find("Verifies against the system's trusted authorities: no ("),
                  std::string::npos)
            << Transcript();
        const char line[] = "ping\n";
        // sizeof counts the terminating null, so minus one sends the 5 bytes of "ping\n".
        EXPECT_EQ(sslSend(session, line, sizeof line - 1), 5);
        sslFreeSession(session);
    }
    close(fd);
}

// A fresh self-signed certificate gets TLS 1.3 from s_server; an expired one fails the handshake.
const ServerCase kServers[] = {
    {"SelfSignedCertificate", false, true, "Protocol: TLSv1.3"},
    {"ExpiredCertificate", true, false, "certificate has expired"},
};
INSTANTIATE_TEST_SUITE_P(Cases, OpensslServer, ::testing::ValuesIn(kServers),
                         [](const auto& info) { return std::string(info.param.name); });

// Servers that are no TLS servers: the reason says what happened.
TEST_F(Tls, PlainTcpOnATlsPortIsNamed) {
    // Sends the banner, then waits for one read, so the connection stays open while the client
    // reads the banner.
    protocoltest::LoopbackServer server([](int fd) {
        const char banner[] = "220 mail.example.com ESMTP ready\r\n";
        send(fd, banner, sizeof banner - 1, MSG_NOSIGNAL);
        char buffer[512];
        recv(fd, buffer, sizeof buffer, 0);
    });
    int fd = protocoltest::ConnectLoopback(server.port());
    char reason[DEVERI_ERROR_TEXT_SIZE];
    EXPECT_EQ(sslInitSession(fd, reason), nullptr);
    // The reason quotes the plain-text line the server sent, without its CR LF.
    EXPECT_NE(std::string(reason).find("the server does not speak TLS on this port: it answered "
                                       "in plain TCP (\"220 mail.example.com ESMTP ready\")"),
              std::string::npos)
        << reason;
    close(fd);
}

TEST_F(Tls, PeerClosingAtOnceAndSilentPeer) {
    {
        // serve returns at once, so the accepted socket is closed before the client's handshake
        // gets any answer.
        protocoltest::LoopbackServer server([](int) {});
        int fd = protocoltest::ConnectLoopback(server.port());
        char reason[DEVERI_ERROR_TEXT_SIZE];
        EXPECT_EQ(sslInitSession(fd, reason), nullptr);
        // rfind with position 0 returns 0 only when reason starts with the text.
        EXPECT_EQ(std::string(reason).rfind("peer closed the connection", 0), 0u) << reason;
        close(fd);
    }
    {
        // A short timeout keeps the silent case quick; TearDown resets it.
        sslSetTimeout(300);
        int done[2];
        ASSERT_EQ(pipe(done), 0);
        // serve blocks reading a pipe that nothing writes to until the test ends, keeping the
        // accepted socket open and silent.
        protocoltest::LoopbackServer server([&](int) {
            char c;
            read(done[0], &c, 1);  // holds the connection open without a word
        });
        int fd = protocoltest::ConnectLoopback(server.port());
        char reason[DEVERI_ERROR_TEXT_SIZE];
        EXPECT_EQ(sslInitSession(fd, reason), nullptr);
        EXPECT_EQ(std::string(reason).rfind("no answer from the peer within", 0), 0u) << reason;
        // This write must come before the server leaves scope. It ends the blocked read so serve
        // returns, and the destructor's join does not wait forever.
        write(done[1], "x", 1);
        close(fd);
        close(done[0]);
        close(done[1]);
    }
}

// The library's server side with the generated certificate, and its client side, talk.
TEST_F(Tls, AcceptedSessionCarriesDataBothWays) {
    // sslAcceptSession uses this certificate for the server side.
    ASSERT_EQ(sslGenerateCertificate("GB", "", "", "Zelmo", "", "localhost", "a@b.c", "x"), 1);
    std::string serverSaw;
    protocoltest::LoopbackServer server([&](int fd) {
        char reason[DEVERI_ERROR_TEXT_SIZE];
        DeveriSession s = sslAcceptSession(fd, reason);
        if (!s) {
            serverSaw = std::string("accept failed: ") + reason;
            return;
        }
        char buffer[64];
        // A single read: the client's 12 bytes fit the 64-byte buffer. A failure or 0 leaves
        // serverSaw empty.
        int n = sslRecv(s, buffer, sizeof buffer);
        serverSaw.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
        // 18 bytes: "250 OK\r\n" is 8 and "250 more\r\n" is 10.
        sslSend(s, "250 OK\r\n250 more\r\n", 18);
        sslFreeSession(s);
    });
    int fd = protocoltest::ConnectLoopback(server.port());
    char reason[DEVERI_ERROR_TEXT_SIZE];
    DeveriSession client = sslInitSession(fd, reason);
    ASSERT_NE(client, nullptr) << reason;
    EXPECT_EQ(sslSend(client, "EHLO zelmo\r\n", 12), 12);
    char buffer[8];
    EXPECT_EQ(sslRecv(client, buffer, 8), 8);  // "250 OK\r\n" of the 18 bytes; the rest waits
    EXPECT_EQ(std::string(buffer, 8), "250 OK\r\n");
    // After 8 of the 18 bytes are read, 18 - 8 = 10 stay pending in the session.
    EXPECT_EQ(sslDataPending(client), 10);
    char rest[32];
    EXPECT_EQ(sslRecv(client, rest, sizeof rest), 10);
    // The server freed its session and LoopbackServer then closed the socket, so the next read
    // gives 0.
    EXPECT_EQ(sslRecv(client, rest, sizeof rest), 0);  // the server closed
    sslFreeSession(client);
    close(fd);
    // serverSaw is set before the server sends its reply, so it is filled once the client has read
    // that reply.
    EXPECT_EQ(serverSaw, "EHLO zelmo\r\n");
}

// host is passed to sslInitSessionHost; the other three are texts the transcript must contain.
struct NameCase {
    const char* host;
    const char* subject;  // the certificate the server chose
    const char* sent;     // the server name line
    const char* matches;  // the name check line
};

// A server with two certificates picks one by the name the client sends; the name is checked
// against the certificate, and a mismatch is told but does not fail the handshake.
TEST_F(Tls, HostAwareHandshakeSendsTheNameAndChecksIt) {
    if (!HaveOpenssl()) {
        GTEST_SKIP() << "the openssl command is not installed (package openssl)";
    }
    std::string out;
    std::string one = root_.Path("one"), two = root_.Path("two");
    // A two-day certificate for the name, with a matching CN and DNS alternative name. out is
    // printed only when this fails.
    ASSERT_TRUE(WriteNamedCertificate("one.test", one + ".key", one + ".crt", &out)) << out;
    ASSERT_TRUE(WriteNamedCertificate("two.test", two + ".key", two + ".crt", &out)) << out;
    int port = protocoltest::FreePort();
    protocoltest::Peer server;
    // With -servername and -cert2/-key2, s_server presents two.test's certificate when the client
    // asks for two.test, and one.test's for any other name or none.
    ASSERT_TRUE(server.StartListening(
        {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
         one + ".crt", "-key", one + ".key", "-servername", "two.test", "-cert2", two + ".crt",
         "-key2", two + ".key", "-quiet"},
        port))
        << server.error();
    const NameCase cases[] = {
        {"two.test", "CN=two.test", "Server name: two.test (sent as server name indication)",
         "Certificate matches the server name: yes"},
        {"one.test", "CN=one.test", "Server name: one.test (sent as server name indication)",
         "Certificate matches the server name: yes"},
        {"three.test", "CN=one.test", "Server name: three.test (sent as server name indication)",
         "Certificate matches the server name: no"},
        {"127.0.0.1", "CN=one.test", "Server name: 127.0.0.1 (an address: no server name",
         "Certificate matches the server name: no"},
    };
    for (const NameCase& c : cases) {
        // Labels each failure with the host of its case.
        SCOPED_TRACE(c.host);
        // Each case opens a new connection to the same s_server.
        int fd = protocoltest::ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        char reason[DEVERI_ERROR_TEXT_SIZE] = "unset";
        DeveriSession session = sslInitSessionHost(fd, c.host, reason);
        ASSERT_NE(session, nullptr) << reason;
        std::string t = Transcript();
        EXPECT_NE(t.find(std::string("Peer certificate subject: ") + c.subject + "\n"),
                  std::string::npos)
            << t;
        EXPECT_NE(t.find(c.sent), std::string::npos) << t;
        EXPECT_NE(t.find(c.matches), std::string::npos) << t;
        EXPECT_NE(t.find("Verifies against the system's trusted authorities: no ("),
                  std::string::npos)
            << t;
        sslFreeSession(session);
        close(fd);
    }
    // Without a name it is the plain handshake: no name line.
    int fd = protocoltest::ConnectLoopback(port);
    char reason[DEVERI_ERROR_TEXT_SIZE];
    // An empty host takes the plain handshake, so no name is sent and no name line is written.
    DeveriSession session = sslInitSessionHost(fd, "", reason);
    ASSERT_NE(session, nullptr) << reason;
    EXPECT_EQ(Transcript().find("Server name:"), std::string::npos) << Transcript();
    sslFreeSession(session);
    close(fd);
}

// An expired certificate fails the host-aware handshake as it fails the plain one.
TEST_F(Tls, HostAwareHandshakeRefusesAnExpiredCertificate) {
    if (!HaveOpenssl()) {
        GTEST_SKIP() << "the openssl command is not installed (package openssl)";
    }
    std::string key = root_.Path("server.key"), cert = root_.Path("server.crt");
    // The certificate for expired.test is expired. Sending that very name shows a matching name
    // does not outweigh the expiry.
    WriteExpiredCertificate(key, cert);
    int port = protocoltest::FreePort();
    protocoltest::Peer server;
    ASSERT_TRUE(server.StartListening(
        {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", cert,
         "-key", key, "-quiet"},
        port))
        << server.error();
    int fd = protocoltest::ConnectLoopback(port);
    char reason[DEVERI_ERROR_TEXT_SIZE];
    EXPECT_EQ(sslInitSessionHost(fd, "expired.test", reason), nullptr);
    EXPECT_NE(std::string(reason).find("certificate has expired"), std::string::npos) << reason;
    close(fd);
}

TEST_F(Tls, NoCertificateNoServerSide) {
    // The fresh data root has no certificate, so sslAcceptSession fails before any handshake;
    // serve returns at once.
    protocoltest::LoopbackServer server([](int) {});
    int fd = protocoltest::ConnectLoopback(server.port());
    char reason[DEVERI_ERROR_TEXT_SIZE];
    EXPECT_EQ(sslAcceptSession(fd, reason), nullptr);
    EXPECT_STREQ(reason, "no server certificate: generate one first");
    close(fd);
}

// What a generated certificate and request say of the subject: "SN=value" per component in
// order, and the alternative names as "DNS:..." or "IP:<n bytes>".
struct Subject {
    // One "SN=value" string per subject entry, in certificate order.
    std::vector<std::string> components;
    std::vector<std::string> altNames;
};

// Each entry becomes its OpenSSL short name, "=", and its raw bytes taken by length. A value
// holding "," or "=" therefore stays one string: an organisation of "Acme/CN=x" gives
// "O=Acme/CN=x".
std::vector<std::string> Components(const X509_NAME* name) {
    std::vector<std::string> out;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
        const ASN1_STRING* v = X509_NAME_ENTRY_get_data(e);
        out.push_back(std::string(OBJ_nid2sn(OBJ_obj2nid(X509_NAME_ENTRY_get_object(e)))) + "=" +
                      std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(v)),
                                  static_cast<size_t>(ASN1_STRING_length(v))));
    }
    return out;
}

// Takes ownership of `names` and frees it; null gives an empty list. DNS names become "DNS:" plus
// their bytes; every other kind becomes the word "other".
std::vector<std::string> AltNames(GENERAL_NAMES* names) {
    std::vector<std::string> out;
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* n = sk_GENERAL_NAME_value(names, i);
        if (n->type == GEN_DNS) {
            const ASN1_STRING* d = n->d.dNSName;
            out.push_back("DNS:" +
                          std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(d)),
                                      static_cast<size_t>(ASN1_STRING_length(d))));
        } else {
            out.push_back("other");
        }
    }
    GENERAL_NAMES_free(names);
    return out;
}

// The certificate's subject and alternative names, checked against the request's.
Subject ReadSubject(const std::string& dir) {
    // Reads SSL.CRT and SSL.CSR from `dir`. When either is missing or unreadable, it records a
    // test failure and returns an empty Subject. Otherwise the request's subject and alternative
    // names must equal the certificate's, and the certificate's are returned.
    Subject s;
    FILE* f = std::fopen((dir + "SSL.CRT").c_str(), "r");
    X509* cert = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
    if (f) {
        std::fclose(f);
    }
    f = std::fopen((dir + "SSL.CSR").c_str(), "r");
    X509_REQ* req = f ? PEM_read_X509_REQ(f, nullptr, nullptr, nullptr) : nullptr;
    if (f) {
        std::fclose(f);
    }
    if (!cert || !req) {
        ADD_FAILURE() << "no certificate or request in " << dir;
    } else {
        s.components = Components(X509_get_subject_name(cert));
        s.altNames = AltNames(static_cast<GENERAL_NAMES*>(
            X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
        EXPECT_EQ(Components(X509_REQ_get_subject_name(req)), s.components);
        // A request keeps its alternative names in an extension list. The list is freed once the
        // names are decoded.
        STACK_OF(X509_EXTENSION)* exts = X509_REQ_get_extensions(req);
        GENERAL_NAMES* reqNames = nullptr;
        if (exts) {
            reqNames = static_cast<GENERAL_NAMES*>(
                X509V3_get_d2i(exts, NID_subject_alt_name, nullptr, nullptr));
            sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
        }
        EXPECT_EQ(AltNames(reqNames), s.altNames);
    }
    X509_free(cert);
    X509_REQ_free(req);
    return s;
}

// Each text is one component whatever it holds: "/", "=" and "," never start another component
// or alternative name; a text longer than its component may be is left out, the rest stays.
TEST_F(Tls, SubjectTextsAreOneComponentEach) {
    // A company name that would read as three components if "/" split the subject.
    const std::string slashes = "Acme/CN=evil.example/O=Evil";
    // 18 characters mixing "/" and "=", padded with "y" to 249.
    std::string long249 = "x/CN=evil.example=";
    long249.resize(249, 'y');
    ASSERT_EQ(long249.size(), 249u);
    struct Case {
        std::string country, state, city, company, department, host, email;
        std::vector<std::string> components, altNames;
    };
    // In the third case, "USA" has three letters and gives no C entry, and the host with ",IP:"
    // stays one CN and one DNS name.
    const Case cases[] = {
        {"DE",
         "",
         "",
         slashes,
         "OU=Ops,CN=x",
         "gw.example.com",
         "ops@example.com",
         {"C=DE", "O=" + slashes, "OU=OU=Ops,CN=x", "CN=gw.example.com",
          "emailAddress=ops@example.com"},
         {"DNS:gw.example.com"}},
        // Every field 249 characters long with "/" and "=": too long for each component but the
        // two-letter country; the host is still the one alternative name, as it stands.
        {"US", long249, long249, long249, long249, long249, long249, {"C=US"}, {"DNS:" + long249}},
        {"USA",
         "",
         "",
         "Acme",
         "",
         "gw.example.com,IP:10.9.9.9",
         "a@b.c",
         {"O=Acme", "CN=gw.example.com,IP:10.9.9.9", "emailAddress=a@b.c"},
         {"DNS:gw.example.com,IP:10.9.9.9"}},
        // A host with a blank is no DNS name: no alternative name, the component stays.
        {"GB",
         "",
         "",
         "Acme",
         "",
         "gw example",
         "a@b.c",
         {"C=GB", "O=Acme", "CN=gw example", "emailAddress=a@b.c"},
         {}},
    };
    for (const Case& c : cases) {
        // The challenge "pw/CN=x" also holds "/" and "=", and must add no component.
        ASSERT_EQ(sslGenerateCertificate(c.country.c_str(), c.state.c_str(), c.city.c_str(),
                                         c.company.c_str(), c.department.c_str(), c.host.c_str(),
                                         c.email.c_str(), "pw/CN=x"),
                  1)
            << c.host;
        // Each round overwrites the previous round's files in the same data directory.
        EXPECT_EQ(sslServerCertExists(), 1);
        Subject s = ReadSubject(DataDir());
        EXPECT_EQ(s.components, c.components) << c.host;
        EXPECT_EQ(s.altNames, c.altNames) << c.host;
    }
}

TEST(TlsToolkit, NamesOpensslWithItsVersion) {
    const std::string version = sslToolkitVersion();
    // rfind with position 0 returns 0 only when the version starts with "OpenSSL 3".
    EXPECT_EQ(version.rfind("OpenSSL 3", 0), 0u) << version;
}

}  // namespace
