// The HTTP Connection dialog on real widgets, with the TLS library bound from the program
// directory as the console binds it and real peers on loopback: the start values and the server
// types (built in, from TEMPLATE.INI files, one that disappeared, one no longer offered), the
// checks of OK in order, the connection test against a plain server, an https server with a
// certificate for its name, a server that picks its certificate by the name sent, an expired
// certificate, tinyproxy, no TLS library; the results; and the SMSC page's Test and Add against
// live peers ("#2", "#3").
#include "smsc/http_dialog.h"

#include <gtest/gtest.h>

#include "platform/ini.h"
#include "platform/qt/harness.h"
#include "smsc/http_settings.h"
#include "smsc/smsc_page.h"
#include "tests/smsc/http_peers.h"
#include "tests/smsc/smsc_env.h"

namespace {

using namespace smsc;
using platform::IDOK;
using platform::MbButtons;
using platform::MbIcon;

// The second built-in server type; its two templates are what choosing it fills in.
const std::string kZelmoText = kServerTypes[1].text;
const std::string kZelmoBinary = kServerTypes[1].binary;

// The TLS library bound from the program directory once for the whole run, as the console binds
// it, and never released: unloading it would unload the toolkit's global state with it.
const app::PluginLibraries& BoundTls() {
    // Initialised once per process by the function-local static. The library is initialised only
    // if binding worked. If binding failed, the handles stay empty and ABoundTlsLibrary fails.
    static const app::PluginLibraries libs = [] {
        app::PluginLibraries l;
        l.directory = PROGRAM_DIR;
        if (app::BindTlsLibrary(l)) {
            l.tls.sslInitLib();
        }
        return l;
    }();
    return libs;
}

class HttpDialog : public SmscEnv {
  protected:
    // The program directory points into the temporary root, so Program/HTTPSMSC templates written
    // by a test are found there. The fixture copies the shared TLS handles, and sslAvailable
    // follows whether they are bound.
    HttpDialog() {
        platform::ConfigurationChanged = false;
        program_.configFilePath = Ini();
        services_.program = &program_;
        services_.libs = &libs_;
        services_.places = app::DataPlacesFromSupportLibrary();
        services_.places.program = root_.Path("Program/");
        libs_.tlsLib = BoundTls().tlsLib;
        libs_.tls = BoundTls().tls;
        program_.sslAvailable = libs_.tlsLib.bound();
    }
    // Clearing the TLS handles first keeps ReleaseAllLibraries from releasing the shared library
    // along with this fixture's own libraries.
    ~HttpDialog() override {
        WithoutTls();
        app::ReleaseAllLibraries(libs_);
    }
    // Also used on its own by a test, to run the dialog as if no TLS library were present.
    void WithoutTls() {
        libs_.tlsLib = {};
        libs_.tls = {};
    }

    // Opens the dialog with `buffer` and `script`; the buffer afterwards.
    std::string Run(std::string buffer, const std::function<void()>& script, int* result) {
        // The script runs when DIALOG_HTTP opens. The dialog edits the buffer in place, and the
        // tests read its return as 1 after OK and 0 after Cancel.
        h_.ExpectDialog("DIALOG_HTTP", script);
        ConnectionDialogContext c{nullptr, &services_, &items_};
        *result = RunHttpConnectionDialog(c, &buffer);
        return buffer;
    }
    // Fills a valid Zelmo SMS connection to `url`.
    void Fill(const std::string& url) {
        // A URL plus the second built-in type passes every template check, so OK goes straight on
        // to the connection test.
        h_.Type("Server URL Path:", url);
        h_.Choose("Server Type:", "Zelmo SMS");
    }
    // The details of the last box shown.
    std::string LastDetails() {
        const auto& boxes = h_.ShownBoxes();
        // Returns the details of the most recent box shown, or empty text when no box has been
        // shown.
        return boxes.empty() ? std::string() : boxes.back().details;
    }
    // Registers the success box, answered with OK, before the click that should raise it.
    void ExpectOk() { h_.ExpectBox(kHttpConnectionOk, MbIcon::Information, MbButtons::Ok, IDOK); }

    app::ProgramValues program_;
    app::PluginLibraries libs_;
    app::PageServices services_;
    std::vector<std::string> items_;
    testsupport::TempRoot peers_;
    // Names resolve to loopback only. MapPort in the tests sends a well-known port to a test
    // server's real port.
    httptest::LoopbackNames names_{
        {"sms.example.test", "one.test", "two.test", "expired.test", "proxy.test"}, {}};
    platform::UiHarness h_;
};

TEST_F(HttpDialog, ABoundTlsLibrary) {
    ASSERT_TRUE(libs_.tlsLib.bound());
    ASSERT_TRUE(libs_.tls.sslInitSessionHost);
    EXPECT_TRUE(program_.sslAvailable);
}

// The type list is the built-in types followed by one entry per TEMPLATE.INI directory, the
// private directory before the program one; the .git directory is not offered. The start values
// are utf-8, one connection, any traffic, a ticked but disabled sender override, and the text
// templates shown.
TEST_F(HttpDialog, StartValuesAndServerTypes) {
    root_.Write("Private/HTTPSMSC/Acme/TEMPLATE.INI",
                "[Send]\nHostName=api.acme.test\nHostPort=8443\nUseSSL=Yes\nRootURL=/sms\n"
                "UserName=acme\nHTTPUseAuth=No\nCharset=iso-8859-1\nThreadCount=3\n"
                "LongTextAsText=No\nUnicodeAsText=Yes\n");
    root_.Write("Program/HTTPSMSC/Bravo/TEMPLATE.INI",
                "[Send]\nUserName=bravo\nHTTPProxy=proxy.test:3128\nSenderAddress=Bravo\n"
                "SenderAddressOverride=No\n");
    root_.Write("Program/HTTPSMSC/.git/TEMPLATE.INI", "[Send]\n");
    int result = -1;
    std::string out = Run(
        "",
        [&] {
            EXPECT_EQ(
                h_.Items("Server Type:"),
                (std::vector<std::string>{"Custom", "Zelmo SMS", "BT Ignite", "Acme", "Bravo"}));
            EXPECT_EQ(h_.Text("Server Type:"), "Custom");
            EXPECT_EQ(h_.Text("Character Set:"), "utf-8");
            EXPECT_EQ(h_.Text("Max Connections:"), "1");
            EXPECT_EQ(h_.Text("ZelmoSMS Route Name:"), "");
            EXPECT_TRUE(h_.Checked("Support any outbound message traffic"));
            EXPECT_TRUE(h_.Checked("Allow Sender Address Override"));
            EXPECT_FALSE(h_.Enabled("Allow Sender Address Override"));
            EXPECT_FALSE(h_.Checked("Use HTTP Proxy"));
            EXPECT_FALSE(h_.Enabled("Proxy Server:"));
            EXPECT_FALSE(h_.Checked("Use 7-bit binary encoding for long text messages"));
            EXPECT_TRUE(h_.Checked("Use hex encoding for Unicode messages"));
            EXPECT_TRUE(h_.Visible("URL Template Text:"));

            // Built-in types fill both templates and set the authorization box.
            h_.Choose("Server Type:", "Zelmo SMS");
            EXPECT_EQ(h_.Text("URL Template Text:"), kZelmoText);
            EXPECT_EQ(h_.Text("URL Template Binary:"), kZelmoBinary);
            EXPECT_TRUE(h_.Checked("Send login credentials using HTTP Authorization headers"));
            // One typed character makes the templates the operator's own.
            h_.Type("URL Template Text:", kZelmoText + "x");
            // Once edited, the type falls back to Custom while both templates keep their text.
            EXPECT_EQ(h_.Text("Server Type:"), "Custom");
            EXPECT_EQ(h_.Text("URL Template Text:"), kZelmoText + "x");
            EXPECT_EQ(h_.Text("URL Template Binary:"), kZelmoBinary);
            h_.Choose("Server Type:", "BT Ignite");
            // This built-in type fills the binary template too, but leaves the authorization box
            // unticked.
            EXPECT_EQ(h_.Text("URL Template Binary:"), kServerTypes[2].binary);
            EXPECT_FALSE(h_.Checked("Send login credentials using HTTP Authorization headers"));
            h_.Tick("Send login credentials using HTTP Authorization headers", true);
            h_.Choose("Server Type:", "Custom");  // chosen: cleared, the box left as it is
            EXPECT_EQ(h_.Text("URL Template Text:"), "");
            EXPECT_EQ(h_.Text("URL Template Binary:"), "");
            EXPECT_TRUE(h_.Checked("Send login credentials using HTTP Authorization headers"));

            // A file-described type: its template's settings, the templates hidden.
            h_.Choose("Server Type:", "Acme");
            EXPECT_FALSE(h_.Visible("URL Template Text:"));
            EXPECT_FALSE(h_.Visible("URL Template Binary:"));
            // HostName, HostPort, UseSSL and RootURL are combined into the URL, with port 8443
            // kept because it is not the default.
            EXPECT_EQ(h_.Text("Server URL Path:"), "https://api.acme.test:8443/sms");
            EXPECT_EQ(h_.Text("User Name:"), "acme");
            EXPECT_FALSE(h_.Checked("Send login credentials using HTTP Authorization headers"));
            EXPECT_EQ(h_.Text("Character Set:"), "iso-8859-1");
            EXPECT_EQ(h_.Text("Max Connections:"), "3");
            // The file's LongTextAsText=No shows the 7-bit box ticked, and UnicodeAsText=Yes shows
            // the hex box unticked: both boxes read inverted.
            EXPECT_TRUE(h_.Checked("Use 7-bit binary encoding for long text messages"));
            EXPECT_FALSE(h_.Checked("Use hex encoding for Unicode messages"));
            // Without HostName the URL stays; the proxy and the sender come from the file.
            h_.Type("Server URL Path:", "http://kept.test/x");
            h_.Choose("Server Type:", "Bravo");
            EXPECT_EQ(h_.Text("Server URL Path:"), "http://kept.test/x");
            EXPECT_EQ(h_.Text("User Name:"), "bravo");
            EXPECT_TRUE(h_.Checked("Use HTTP Proxy"));
            EXPECT_TRUE(h_.Enabled("Proxy Server:"));
            EXPECT_EQ(h_.Text("Proxy Server:"), "proxy.test:3128");
            EXPECT_EQ(h_.Text("Sender Address:"), "Bravo");
            EXPECT_TRUE(h_.Enabled("Allow Sender Address Override"));
            EXPECT_FALSE(h_.Checked("Allow Sender Address Override"));
            // A TEMPLATE.INI gone since the list was filled: only the proxy goes off.
            ::unlink(root_.Path("Private/HTTPSMSC/Acme/TEMPLATE.INI").c_str());
            h_.Choose("Server Type:", "Acme");
            // The user name stays from the previous type, and the proxy text stays even though the
            // box is cleared.
            EXPECT_EQ(h_.Text("User Name:"), "bravo");
            EXPECT_FALSE(h_.Checked("Use HTTP Proxy"));
            EXPECT_FALSE(h_.Enabled("Proxy Server:"));
            EXPECT_EQ(h_.Text("Proxy Server:"), "proxy.test:3128");
            EXPECT_FALSE(h_.Visible("URL Template Text:"));
            h_.Tick("Use HTTP Proxy", true);
            EXPECT_TRUE(h_.Enabled("Proxy Server:"));
            h_.Choose("Server Type:", "Custom");
            // Choosing Custom shows the templates again.
            EXPECT_TRUE(h_.Visible("URL Template Text:"));

            // The override box is enabled only while a sender address is typed.
            h_.Type("Sender Address:", "");
            EXPECT_FALSE(h_.Enabled("Allow Sender Address Override"));
            h_.Type("Sender Address:", "S");
            EXPECT_TRUE(h_.Enabled("Allow Sender Address Override"));
            h_.Click("Cancel");
        },
        &result);
    // Cancel returns 0 and leaves the buffer empty.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// OK checks, in order: the URL is required; the proxy is required while ticked; the text template
// needs both a phone number and a text or data field; then the binary template is required and
// needs a phone number, data and a UDH; then no field may hold a tab. Only after every check
// passes is the connection tested.
TEST_F(HttpDialog, OkChecksInOrderThenTestsAndReturnsTheChanges) {
    httptest::HttpServer server;
    names_.MapPort(80, server.port());
    int result = 0;
    std::string out = Run(
        "",
        [&] {
            // With every field empty, the URL is the first thing reported.
            h_.ExpectBox(kFieldRequired, MbIcon::Error, MbButtons::Ok, IDOK);
            h_.Click("OK");
            h_.Type("Server URL Path:", "sms.example.test");
            // A ticked proxy with no server text is the next failure.
            h_.Tick("Use HTTP Proxy", true);
            h_.ExpectBox(kFieldRequired, MbIcon::Error, MbButtons::Ok, IDOK);
            h_.Click("OK");
            h_.Tick("Use HTTP Proxy", false);
            // Each row fixes one fault, and the next row shows the message for the fault that
            // follows.
            const struct {
                const char* text;
                const char* binary;
                const char* message;
            } steps[] = {
                {"", "", kFieldRequired},
                {"/?t=@@Text@@", "", kNeedsPhoneNumber},
                {"/?to=@@PhoneNumber@@", "", kNeedsData},
                {"/?to=@@PhoneNumber@@&t=@@Text@@", "", kFieldRequired},
                {"/?to=@@PhoneNumber@@&t=@@Text@@", "/?d=@@Data@@", kNeedsPhoneNumber},
                {"/?to=@@PhoneNumber@@&t=@@Text@@", "/?to=@@PhoneNumber@@", kNeedsData},
                {"/?to=@@PhoneNumber@@&t=@@Text@@", "/?to=@@PhoneNumber@@&d=@@Data@@", kNeedsUdh},
            };
            for (const auto& s : steps) {
                h_.Type("URL Template Text:", s.text);
                h_.Type("URL Template Binary:", s.binary);
                h_.ExpectBox(s.message, MbIcon::Error, MbButtons::Ok, IDOK);
                h_.Click("OK");
            }
            // A tab in the user name gives the unsafe-field message, even though every template is
            // now valid.
            h_.Type("User Name:", "a\tb");
            h_.ExpectBox(config::kUnsafeFieldMessage, MbIcon::Error, MbButtons::Ok, IDOK);
            h_.Click("OK");
            h_.Type("User Name:", "User");
            // "@@DataBin@@" satisfies both the data and the UDH checks: the test runs.
            h_.Type("URL Template Binary:", "/?to=@@PhoneNumber@@&b=@@DataBin@@");
            EXPECT_EQ(h_.Text("Server Type:"), "Custom");
            ExpectOk();
            h_.ExpectDetails(
                "Connecting to the server sms.example.test:80\nConnected.\n"
                "Connection closed.\n");
            h_.Click("OK");
        },
        &result);
    EXPECT_EQ(result, 1);
    // One connection, because port 80 is mapped to the test server.
    EXPECT_EQ(server.connections(), 1);
    // A URL without scheme is http on port 80; "utf-8" is stored as an empty Charset, so not
    // carried into a new section.
    EXPECT_EQ(out,
              "HTTP - sms.example.test:80\tUserName=User\tTemplateText=/?to=@@PhoneNumber@@&t="
              "@@Text@@\tTemplateBinary=/?to=@@PhoneNumber@@&b=@@DataBin@@\tServerType=Custom"
              "\tHTTPUseAuth=No\tSenderAddressOverride=Yes\tUseSSL=No\tThreadCount=1"
              "\tLongTextAsText=Yes");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(HttpDialog, AnUrlOf8191CharactersIsNamedInTheMessageAndNothingIsResolved) {
    const std::string host(kUrlLimit - 7, 'a');
    int result = -1;
    Run(
        "",
        [&] {
            Fill("http://" + host);
            h_.ExpectBox("Unable to connect to server " + host + ":80", MbIcon::Error,
                         MbButtons::Ok, IDOK);
            h_.Click("OK");
            // The field takes no more than 8,191 characters.
            h_.Type("Server URL Path:", "http://" + host + "bbb");
            // Typing three more characters leaves the field at the limit.
            EXPECT_EQ(h_.Text("Server URL Path:").size(), static_cast<std::size_t>(kUrlLimit));
            h_.Click("Cancel");
        },
        &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(names_.asked().empty());
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// An explicit 443 becomes part of the title, and the path is stored as "send" without its slash.
// The changed charset is written last.
TEST_F(HttpDialog, HttpsWithAnExplicit443IsStoredUnderItsTitleAndShownWithoutThePort) {
    if (std::string why = httptest::OpensslMissing(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    protocoltest::Peer peer;
    std::string error;
    ASSERT_TRUE(httptest::StartTlsServer(peer, peers_, {.name = "sms.example.test"}, &error))
        << error;
    // Connections to 443 reach the TLS peer.
    names_.MapPort(443, static_cast<uint16_t>(peer.port()));
    int result = 0;
    std::string out = Run(
        "",
        [&] {
            Fill("https://sms.example.test:443/send");
            h_.Choose("Character Set:", "iso-8859-1");
            ExpectOk();
            h_.Click("OK");
        },
        &result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(out, "HTTP - sms.example.test:443\tRootURL=send\tTemplateText=" + kZelmoText +
                       "\tTemplateBinary=" + kZelmoBinary +
                       "\tServerType=Zelmo SMS\tHTTPUseAuth=Yes\tSenderAddressOverride=Yes"
                       "\tUseSSL=Yes\tThreadCount=1\tLongTextAsText=Yes\tCharset=iso-8859-1");
    // The certificate is made out to the name but trusted by nobody: it passes, saying so.
    const std::string details = LastDetails();
    for (const char* line :
         {"Connecting to the server sms.example.test:443\nConnected.\n",
          "TLS: Server name: sms.example.test (sent as server name indication)\n",
          "TLS: Peer certificate subject: CN=sms.example.test\n",
          "TLS: Peer certificate issuer: CN=sms.example.test\n", "TLS: Valid from: ",
          "TLS: Valid until: ", "TLS: Certificate matches the server name: yes\n",
          "TLS: Verifies against the system's trusted authorities: no (self-signed "
          "certificate)\n"}) {
        EXPECT_NE(details.find(line), std::string::npos) << line << "\n" << details;
    }

    // Stored, it is shown again without the port, and passes its test from Test unchanged.
    WriteIni("[HTTP - sms.example.test:443]\nUseSSL=Yes\nRootURL=send\nTemplateText=" + kZelmoText +
             "\nTemplateBinary=" + kZelmoBinary + "\nServerType=Zelmo SMS\n");
    out = Run(
        "HTTP - sms.example.test:443\tSaveRoute=HTTP - sms.example.test:443",
        [&] {
            // Shown again, the default https port is left out of the URL.
            EXPECT_EQ(h_.Text("Server URL Path:"), "https://sms.example.test/send");
            EXPECT_EQ(h_.Text("Server Type:"), "Zelmo SMS");
            // With no stored route name, the field shows the title.
            EXPECT_EQ(h_.Text("ZelmoSMS Route Name:"), "HTTP - sms.example.test:443");
            ExpectOk();
            h_.Click("OK");
        },
        &result);
    // What is stored is not carried, SaveRoute neither.
    EXPECT_EQ(out,
              "HTTP - sms.example.test:443\tHTTPUseAuth=No\tSenderAddressOverride=Yes"
              "\tThreadCount=1");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// The peer serves a different certificate for each name. Both orders show that the name sent picks
// the certificate and that each one matches.
TEST_F(HttpDialog, TheServerNameChoosesTheCertificate) {
    if (std::string why = httptest::OpensslMissing(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    protocoltest::Peer peer;
    std::string error;
    ASSERT_TRUE(
        httptest::StartTlsServer(peer, peers_, {.name = "one.test", .second = "two.test"}, &error))
        << error;
    names_.MapPort(443, static_cast<uint16_t>(peer.port()));
    for (const char* name : {"two.test", "one.test"}) {
        SCOPED_TRACE(name);
        int result = 0;
        Run(
            "",
            [&] {
                Fill(std::string("https://") + name + "/");
                ExpectOk();
                h_.Click("OK");
            },
            &result);
        EXPECT_EQ(result, 1);
        const std::string details = LastDetails();
        EXPECT_NE(details.find(std::string("TLS: Peer certificate subject: CN=") + name + "\n"),
                  std::string::npos)
            << details;
        EXPECT_NE(details.find("TLS: Certificate matches the server name: yes\n"),
                  std::string::npos)
            << details;
    }
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// A failed handshake shows its reason and returns to the dialog with the URL untouched. Only
// Cancel closes it, returning 0.
TEST_F(HttpDialog, AnExpiredCertificateKeepsTheDialogOpen) {
    if (std::string why = httptest::OpensslMissing(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    protocoltest::Peer peer;
    std::string error;
    ASSERT_TRUE(
        httptest::StartTlsServer(peer, peers_, {.name = "expired.test", .expired = true}, &error))
        << error;
    names_.MapPort(443, static_cast<uint16_t>(peer.port()));
    int result = -1;
    Run(
        "",
        [&] {
            Fill("https://expired.test/send");
            h_.ExpectBox(
                "Unable to negotiate SSL/TLS connection with server\r\n\r\nthe server's "
                "certificate is not valid: certificate has expired",
                MbIcon::Error, MbButtons::Ok, IDOK);
            h_.Click("OK");
            EXPECT_EQ(h_.Text("Server URL Path:"), "https://expired.test/send");
            h_.Click("Cancel");
        },
        &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// Port 443 is mapped to a plain server that would fail a handshake. The test passes because only
// the proxy is connected. The result keeps UseSSL followed by the proxy text.
TEST_F(HttpDialog, ThroughTheProxyOnlyTheProxyIsConnected) {
    if (std::string why = httptest::TinyproxyMissing(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    protocoltest::Peer proxy;
    std::string error;
    ASSERT_TRUE(httptest::StartTinyproxy(proxy, peers_, &error)) << error;
    httptest::HttpServer server;  // would answer a handshake with plain text
    names_.MapPort(443, server.port());
    int result = 0;
    std::string proxyText = "proxy.test:" + std::to_string(proxy.port());
    std::string out = Run(
        "",
        [&] {
            Fill("https://sms.example.test/");
            h_.Tick("Use HTTP Proxy", true);
            h_.Type("Proxy Server:", proxyText);
            ExpectOk();
            h_.ExpectDetails("Connecting to the proxy server " + proxyText +
                             " (through a proxy only the proxy is connected to; no TLS handshake "
                             "is made)\nConnected.\nConnection closed.\n");
            h_.Click("OK");
        },
        &result);
    EXPECT_EQ(result, 1);
    EXPECT_NE(out.find("\tUseSSL=Yes\tHTTPProxy=" + proxyText + "\t"), std::string::npos) << out;
    EXPECT_EQ(server.connections(), 0);
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// With the TLS handles cleared, an https URL still passes, on the TCP connect alone.
TEST_F(HttpDialog, WithoutTheTlsLibraryHttpsIsTestedWithTheConnectOnly) {
    WithoutTls();
    httptest::HttpServer server;
    names_.MapPort(443, server.port());
    int result = 0;
    Run(
        "",
        [&] {
            Fill("https://sms.example.test/");
            ExpectOk();
            h_.ExpectDetails(
                "Connecting to the server sms.example.test:443\nConnected.\nThe TLS library is "
                "not available: only the TCP connection was tested, without a TLS handshake.\n"
                "Connection closed.\n");
            h_.Click("OK");
        },
        &result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// A stored type that is not offered is added to the end of the list and selected, with the
// templates hidden. Changing the host gives a new title whose section is empty, so every shown
// value is carried.
TEST_F(HttpDialog, AStoredTypeTheListDoesNotOfferIsKept) {
    WriteIni("[HTTP - h:8080]\nServerType=Gone\nTemplateText=/kept\nRoute1=44\n");
    httptest::HttpServer server;
    names_.MapPort(8080, server.port());
    int result = 0;
    std::string out = Run(
        "HTTP - h:8080",
        [&] {
            EXPECT_EQ(h_.Items("Server Type:"),
                      (std::vector<std::string>{"Custom", "Zelmo SMS", "BT Ignite", "Gone"}));
            EXPECT_EQ(h_.Text("Server Type:"), "Gone");
            EXPECT_FALSE(h_.Visible("URL Template Text:"));
            EXPECT_EQ(h_.Text("Server URL Path:"), "http://h:8080/");
            h_.Type("Server URL Path:", "http://127.0.0.1:8080/");
            ExpectOk();
            h_.Click("OK");
        },
        &result);
    // The result shows OK was accepted with the kept type.
    EXPECT_EQ(result, 1);
    // A new title: its section is empty, so everything shown is carried, the kept type and its
    // template included; the old title left in the route name is no route name.
    EXPECT_EQ(out,
              "HTTP - 127.0.0.1:8080\tTemplateText=/kept"
              "\tServerType=Gone\tHTTPUseAuth=No\tSenderAddressOverride=Yes\tUseSSL=No"
              "\tThreadCount=1\tRoute1=44");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// With 4999 routes stored, one Add reaches 5000, and the next is refused with a box while the list
// stays at 5000.
TEST_F(HttpDialog, TheRouteListTakes5000Entries) {
    std::string ini = "[HTTP - h:80]\n";
    for (int n = 1; n <= 4999; ++n) {
        ini += "Route" + std::to_string(n) + "=r" + std::to_string(n) + "\n";
    }
    WriteIni(ini);
    int result = 0;
    Run(
        "HTTP - h:80",
        [&] {
            h_.Type("Preferred SMSC Connection for:", "last");
            h_.Click("Add");
            h_.Type("Preferred SMSC Connection for:", "one more");
            h_.ExpectBox("Maximum entries in list", MbIcon::Error, MbButtons::Ok, IDOK);
            h_.Click("Add");
            EXPECT_EQ(h_.Items("#" + std::to_string(kRouteList)).size(), 5000u);
            h_.Click("Cancel");
        },
        &result);
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// ---- From the SMSC page -------------------------------------------------------------------------

class HttpFromPage : public HttpDialog {
  protected:
    // The sheet holds only the SMSC page, built from the fixture's services.
    void Open() {
        platform::PropertySheet sheet;
        sheet.pages.push_back(MakeSmscPage(services_));
        sheet.pages.back().title = "SMSC";
        h_.OpenSheet(sheet);
    }
};

// The page's Test runs the stored connection directly. A pass shows only the OK box, while a
// failure shows its box and then opens the dialog on that connection.
TEST_F(HttpFromPage, TestRunsAgainstALivePeerAndAFailureOpensTheDialog) {
    httptest::HttpServer server;
    names_.MapPort(80, server.port());
    WriteIni(
        "[ZIZOD]\nModem1=HTTP - sms.example.test:80\nModem2=HTTP - down.test:80\n"
        "[HTTP - sms.example.test:80]\nRouteName=Provider\nServerType=Custom\n"
        "TemplateText=/?to=@@PhoneNumber@@&t=@@Text@@\n"
        "TemplateBinary=/?to=@@PhoneNumber@@&d=@@DataBin@@\n"
        "[HTTP - down.test:80]\nServerType=Custom\nTemplateText=/?to=@@PhoneNumber@@&t=@@Text@@\n"
        "TemplateBinary=/?to=@@PhoneNumber@@&d=@@DataBin@@\n");
    Open();
    // A passing test shows its box only: the dialog closes before it would be seen.
    h_.Choose("SMSC Connections:", "Provider (HTTP - sms.example.test:80)");
    ExpectOk();
    h_.Click("Test");
    EXPECT_EQ(server.connections(), 1);
    // A failing one shows why and leaves the dialog open.
    h_.Choose("SMSC Connections:", "HTTP - down.test:80");
    h_.ExpectBox("Unable to connect to server down.test:80", MbIcon::Error, MbButtons::Ok, IDOK);
    // The box is answered first, then the dialog opens with the stored URL, port 80 left out.
    h_.ExpectDialog("DIALOG_HTTP", [&] {
        EXPECT_EQ(h_.Text("Server URL Path:"), "http://down.test/");
        h_.Click("Cancel");
    });
    h_.Click("Test");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// Adding the same server twice, typed in another letter case, gives titles with "#2" and "#3" that
// keep the typed case. The SMPP library bound here makes each Add ask for the connection kind
// first.
TEST_F(HttpFromPage, AddingTheSameServerTwiceGivesHash2AndHash3) {
    httptest::HttpServer server;
    names_.MapPort(80, server.port());
    WriteIni("[ZIZOD]\nModem1=HTTP - sms.example.test:80\n");
    libs_.directory = FAKE_FULL_DIR;
    app::BindStartupLibraries(libs_);  // the SMPP library makes Add ask for the kind
    ASSERT_TRUE(libs_.smppLib.bound());
    Open();
    // Each pass registers the kind dialog, then the HTTP dialog, then clicks Add, which raises
    // both in turn.
    for (int n = 0; n < 2; ++n) {
        h_.ExpectDialog("DIALOG_SMSCTYPE", [&] {
            h_.Click("HTTP over TCP/IP");
            h_.Click("OK");
        });
        h_.ExpectDialog("DIALOG_HTTP", [&] {
            Fill("http://SMS.example.test/");
            ExpectOk();
            h_.Click("OK");
        });
        h_.Click("Add");
    }
    EXPECT_EQ(
        h_.Items("SMSC Connections:"),
        (std::vector<std::string>{"HTTP - sms.example.test:80", "HTTP - SMS.example.test#2:80",
                                  "HTTP - SMS.example.test#3:80"}));
    // Pressing the sheet's OK writes the list and the new sections: the third entry is Modem3, and
    // the "#2" section stores the type chosen in Fill.
    h_.PressSheetButton("OK");
    EXPECT_EQ(platform::IniRead(Ini(), "ZIZOD", "Modem3"), "HTTP - SMS.example.test#3:80");
    EXPECT_EQ(platform::IniRead(Ini(), "HTTP - SMS.example.test#2:80", "ServerType"), "Zelmo SMS");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

}  // namespace
