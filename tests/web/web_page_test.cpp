// The Web page and the SMPP server options dialog on real widgets: the address list and its kept
// extra entry, the TLS fields and their late appearance, refused port fields, adding host names
// (resolved on loopback only), authentication against a real user file, "Access Web Interface"
// and the options dialog that writes at once.
#include "web/web_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "libs/zozeziv/zozeziv.h"
#include "platform/net.h"
#include "platform/qt/harness.h"
#include "tests/support/temp_root.h"
#include "web/smpp_options_dialog.h"
#include "web/smpp_options_settings.h"
#include "web/web_settings.h"

namespace {

using namespace platform;

class WebPageTest : public ::testing::Test {
  protected:
    // The SetUp steps run before each test:
    void SetUp() override {
        // ConfigurationChanged is a global that the page sets on edits and apply clears. It is
        // reset here and in TearDown so no test sees another test's state.
        ConfigurationChanged = false;
        // Host names resolve only on loopback, so the host-name tests never depend on the network.
        // TearDown puts the default back.
        SetNetOps(&LoopbackOnlyNetOps());
        services_.program = &program_;
        services_.libs = nullptr;
        services_.places = app::DataPlacesFromSupportLibrary();
        // Opening a URL is recorded instead of performed, and it reports success, so tests can
        // check exactly which address would open.
        services_.openFile = [this](const std::string& url) {
            opened_.push_back(url);
            return true;
        };
        // The service state comes from active_, which tests change between clicks.
        services_.serviceActive = [this] { return active_; };
        // ini_ is the ZIZOD.INI the page reads and writes. The tests seed it as
        // ProgramData/ZIZOD.INI under root_.
        ini_ = services_.places.ZizodIni();
    }
    void TearDown() override {
        SetNetOps(nullptr);
        ConfigurationChanged = false;
    }

    // The Web page comes first, and a plain second tab lets tests leave the page and return.
    // Returning is what makes the page activate again.
    PropertySheet Sheet() {
        PropertySheet sheet;
        sheet.pages.push_back(web::MakeWebPage(services_));
        // A second tab to leave the page and come back to it.
        SheetPage other;
        other.title = "Other";
        other.form = FormTemplate{"DIALOG_OTHER", "", {}};
        other.handler = [](Form*, const FormEvent&) { return kAllow; };
        sheet.pages.push_back(other);
        return sheet;
    }
    // Absent keys read as "<missing>", so a deleted key can be compared like any stored value.
    std::string Key(const char* section, const char* key) {
        return IniRead(ini_, section, key).value_or("<missing>");
    }

    testsupport::TempRoot root_{true};
    app::ProgramValues program_;
    app::PageServices services_;
    std::vector<std::string> opened_;
    int active_ = 0;
    std::string ini_;
};

TEST_F(WebPageTest, LoadsDefaultsAndKeepsAStoredAddressTheListDoesNotOffer) {
    root_.Write("ProgramData/ZIZOD.INI", "[ZIZOD]\nIPAddress=192.0.2.77\nSMPPPort=2775\n");
    UiHarness h;
    h.OpenSheet(Sheet());
    EXPECT_EQ(h.Text("Port number for web interface:"), "8800");
    // program_.sslAvailable is left at its default here, and none of the SSL fields show.
    EXPECT_FALSE(h.Visible("SSL port number for web interface:"));
    EXPECT_FALSE(h.Visible("SSL Redirect only"));
    EXPECT_FALSE(h.Visible("SSL port number for SMPP Server:"));
    EXPECT_TRUE(h.Checked("Enable menu driven web interface"));
    EXPECT_TRUE(h.Checked("Enable MMS in web interface"));
    EXPECT_TRUE(h.Checked("Enable SMPP Server"));
    EXPECT_TRUE(h.Enabled("Port number for SMPP Server:"));
    EXPECT_EQ(h.Text("Port number for SMPP Server:"), "2775");

    const auto items = h.Items("IP Address for web interface:");
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items.front(), "(all available)");
    EXPECT_NE(std::find(items.begin(), items.end(), "127.0.0.1"), items.end());
    // The stored address not offered by the list is appended as the last item and selected. "(all
    // available)" stays first.
    EXPECT_EQ(items.back(), "192.0.2.77");
    EXPECT_EQ(h.Text("IP Address for web interface:"), "192.0.2.77");
    // Loading the page alone does not count as a change.
    EXPECT_FALSE(ConfigurationChanged);

    // Unticking the server disables its port; apply deletes it and keeps the address.
    h.Tick("Enable SMPP Server", false);
    EXPECT_FALSE(h.Enabled("Port number for SMPP Server:"));
    EXPECT_TRUE(ConfigurationChanged);
    // Apply clears the flag and writes the defaults. The unticked server's SMPPPort is deleted,
    // and WebDisableMMS is absent while MMS stays enabled.
    h.PressSheetButton("Apply");
    EXPECT_FALSE(ConfigurationChanged);
    EXPECT_EQ(Key("ZIZOD", "IPAddress"), "192.0.2.77");
    EXPECT_EQ(Key("ZIZOD", "SMPPPort"), "<missing>");
    EXPECT_EQ(Key("ZIZOD", "WebPort"), "8800");
    EXPECT_EQ(Key("ZIZOD", "WebMenu"), "Yes");
    EXPECT_EQ(Key("ZIZOD", "WebAuth"), "No");
    EXPECT_EQ(Key("ZIZOD", "WebDisableMMS"), "<missing>");

    // Choosing the stored address again is no change; another one is.
    h.Choose("IP Address for web interface:", "192.0.2.77");
    EXPECT_FALSE(ConfigurationChanged);
    h.Choose("IP Address for web interface:", "(all available)");
    EXPECT_TRUE(ConfigurationChanged);
    h.PressSheetButton("OK");
    // "(all available)" is stored as no IPAddress key.
    EXPECT_EQ(Key("ZIZOD", "IPAddress"), "<missing>");
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST_F(WebPageTest, TlsFieldsFollowTheFlagsAndAppearOnTheNextActivation) {
    program_.sslAvailable = true;
    // With sslAvailable on but no certificate, only the SMPP TLS port field shows, filled from
    // SMPPPortSSL.
    root_.Write("ProgramData/ZIZOD.INI", "[ZIZOD]\nWebPortSSL=443\nSMPPPortSSL=3550\n");
    UiHarness h;
    h.OpenSheet(Sheet());
    EXPECT_FALSE(h.Visible("SSL port number for web interface:"));
    EXPECT_TRUE(h.Visible("SSL port number for SMPP Server:"));
    EXPECT_TRUE(h.Checked("Enable SMPP Server"));
    EXPECT_EQ(h.Text("SSL port number for SMPP Server:"), "3550");
    // Without a certificate the stored TLS web port is not read: the default web port shows.
    EXPECT_EQ(h.Text("Port number for web interface:"), "8800");

    // The SSL/TLS page found a certificate meanwhile.
    program_.serverCertificatePresent = true;
    // Leaving the tab and returning makes the page activate again, and only then are the web TLS
    // fields shown. The field is empty: the stored 443 was never loaded.
    h.SelectTab("Other");
    h.SelectTab("Web");
    EXPECT_TRUE(h.Visible("SSL port number for web interface:"));
    EXPECT_TRUE(h.Visible("SSL Redirect only"));
    EXPECT_EQ(h.Text("SSL port number for web interface:"), "");
    h.Type("SSL port number for web interface:", "8443");
    h.Tick("SSL Redirect only", true);
    h.PressSheetButton("OK");
    EXPECT_EQ(Key("ZIZOD", "WebPortSSL"), "8443");
    EXPECT_EQ(Key("ZIZOD", "SSLRedirect"), "Yes");
    // The SMPP TLS port is written back as it was loaded.
    EXPECT_EQ(Key("ZIZOD", "SMPPPortSSL"), "3550");
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST_F(WebPageTest, RefusesPortFieldsThatAreNoPortNumbers) {
    program_.sslAvailable = true;
    program_.serverCertificatePresent = true;
    root_.Write("ProgramData/ZIZOD.INI", "[ZIZOD]\nWebPort=8800\n");
    const std::string before = root_.Read("ProgramData/ZIZOD.INI");
    struct Case {
        const char* field;
        const char* text;
    };
    // Refused values are text, 99999, -1, 0 and 65536. So 0 and anything over 65535 count as no
    // port number.
    const Case cases[] = {
        {"Port number for web interface:", "abc"},     {"Port number for web interface:", "99999"},
        {"Port number for web interface:", "-1"},      {"SSL port number for web interface:", "0"},
        {"SSL port number for SMPP Server:", "65536"},
    };
    for (const Case& c : cases) {
        // Each case starts with a fresh harness and sheet, so one refused field cannot hide the
        // next one's box.
        UiHarness h;
        h.OpenSheet(Sheet());
        // The server is ticked so its TLS port field is also checked on apply.
        h.Tick("Enable SMPP Server", true);
        h.Type(c.field, c.text);
        // The box is expected before Apply. Then the sheet must stay open and the file must stay
        // byte for byte unchanged.
        h.ExpectBox("Invalid Port Number", MbIcon::Error, MbButtons::Ok, IDOK);
        h.PressSheetButton("Apply");
        EXPECT_TRUE(h.SheetOpen()) << c.text;
        EXPECT_EQ(root_.Read("ProgramData/ZIZOD.INI"), before) << c.text;
        EXPECT_TRUE(h.ok()) << c.text << ": " << h.Report();
        h.CloseSheet();
    }
    // Blanks around a number are no fault.
    UiHarness h;
    h.OpenSheet(Sheet());
    // Blanks around the number are trimmed before it is stored.
    h.Type("Port number for web interface:", " 8801 ");
    h.PressSheetButton("OK");
    EXPECT_EQ(Key("ZIZOD", "WebPort"), "8801");
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST_F(WebPageTest, AddsPatternsAndResolvedHostNames) {
    root_.Write("ProgramData/ZIZOD.INI",
                "[IPRestrictions]\nAllowed1=192.168.1.*\nAllowed3=10.0.0.1\nBlocked1=1.2.3.4\n");
    UiHarness h;
    h.OpenSheet(Sheet());
    // List #150 holds the allowed entries, sorted, and #151 holds the blocked ones. Allowed3 loads
    // even though Allowed2 is missing.
    EXPECT_EQ(h.Items("#150"), (std::vector<std::string>{"10.0.0.1", "192.168.1.*"}));

    h.Type("Allowed:", "10.1");
    h.Click("Add", 1);
    EXPECT_EQ(h.Text("Allowed:"), "");
    // The same pattern in another spelling is there already: nothing is added.
    h.Type("Allowed:", "10.1.0.0");
    h.Click("Add", 1);
    h.Type("Allowed:", "192.168.*.*");
    h.Click("Add", 1);
    // Not a pattern: tried as a host name; not resolved, the field keeps it.
    h.Type("Allowed:", "10.1.2.300");
    h.ExpectBox("Host name 10.1.2.300 not resolved", MbIcon::Error, MbButtons::Ok, IDOK);
    h.Click("Add", 1);
    EXPECT_EQ(h.Text("Allowed:"), "10.1.2.300");
    // The message quotes only the first 149 characters of the name, so the "tail" is left out.
    const std::string longName(149, 'h');
    h.Type("Allowed:", longName + "tail");
    h.ExpectBox("Host name " + longName + " not resolved", MbIcon::Error, MbButtons::Ok, IDOK);
    h.Click("Add", 1);
    h.Type("Allowed:", "localhost");
    h.ExpectBox("Host name localhost resolves to IP address 127.0.0.1.\r\nAdd to allowed list?",
                MbIcon::Question, MbButtons::YesNo, IDYES);
    h.Click("Add", 1);
    EXPECT_EQ(h.Items("#150"), (std::vector<std::string>{"10.0.0.1", "10.1.0.0", "127.0.0.1",
                                                         "192.168.*.*", "192.168.1.*"}));
    h.Type("Blocked:", "LOCALHOST");
    // The name matches without regard to case. Answering No leaves the blocked list as it was.
    h.ExpectBox("Host name LOCALHOST resolves to IP address 127.0.0.1.\r\nAdd to blocked list?",
                MbIcon::Question, MbButtons::YesNo, IDNO);
    h.Click("Add", 2);
    EXPECT_EQ(h.Items("#151"), (std::vector<std::string>{"1.2.3.4"}));

    // Remove selects the entry before the removed one.
    h.Choose("#150", "127.0.0.1");
    h.Click("Remove", 1);
    EXPECT_EQ(h.Text("#150"), "10.1.0.0");
    h.PressSheetButton("OK");
    // On save the allowed list is renumbered from 1 in list order. Sorting makes the comparison
    // independent of the key order in the file.
    auto stored = platform::IniReadSection(ini_, "IPRestrictions");
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::pair<std::string, std::string>>{{"Allowed1", "10.0.0.1"},
                                                                        {"Allowed2", "10.1.0.0"},
                                                                        {"Allowed3", "192.168.*.*"},
                                                                        {"Allowed4", "192.168.1.*"},
                                                                        {"Blocked1", "1.2.3.4"}}));
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST_F(WebPageTest, AuthenticationNeedsAUserAccount) {
    UiHarness h;
    h.OpenSheet(Sheet());
    // Ticking authentication with no user account makes apply show kNoUsers. The sheet then stays
    // open and no INI file is created.
    h.Tick("Require Authentication for web interface", true);
    h.ExpectBox(web::kNoUsers, MbIcon::Error, MbButtons::Ok, IDOK);
    h.PressSheetButton("Apply");
    EXPECT_TRUE(h.SheetOpen());
    EXPECT_FALSE(root_.Exists("ProgramData/ZIZOD.INI"));

    uint32_t handle = 0;
    // A user is added through the user-file functions, and the same pending apply then succeeds
    // and writes WebAuth.
    ASSERT_TRUE(SMSOpenUserFile(&handle, ZOZEZIV_USERS_READWRITE));
    UserRecord user = zozeziv::EmptyUserRecord();
    zozeziv::SetFieldText(user.userName, "alice");
    ASSERT_TRUE(SMSAddUser(handle, zozeziv::RecordBytes(user)));
    SMSCloseUserFile(handle);
    h.PressSheetButton("Apply");
    EXPECT_EQ(Key("ZIZOD", "WebAuth"), "Yes");
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST_F(WebPageTest, AccessWebInterfaceNeedsTheServiceAndOpensItsAddress) {
    root_.Write("ProgramData/ZIZOD.INI", "[ZIZOD]\nWebPort=\nWebPortSSL=8443\n");
    UiHarness h;
    h.OpenSheet(Sheet());
    // While serviceActive returns 0, the button shows the box and opens nothing.
    h.ExpectBox("ZelmoSMS Service is not active", MbIcon::Error, MbButtons::Ok, IDOK);
    h.Click("Access Web Interface");
    EXPECT_TRUE(opened_.empty());
    active_ = 1;
    h.Click("Access Web Interface");
    // Only a TLS port: the interface is reached over https.
    EXPECT_EQ(opened_, (std::vector<std::string>{"https://127.0.0.1:8443/"}));
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST_F(WebPageTest, SmppOptionsWriteAtOnceWithoutMarkingThePage) {
    root_.Write("ProgramData/ZIZOD.INI",
                "[ZIZOD]\nSMPPServerEnquireLink=\n[SMPP]\nSMSCCharset=ISO-8859-1\n"
                "SMSCCharsetDefault=yes\n");
    UiHarness h;
    h.OpenSheet(Sheet());
    h.ExpectDialog("DIALOG_SMPPSERVEROPTIONS", [&h] {
        EXPECT_EQ(h.Text("Max Connections Per Client:"), "4");
        EXPECT_EQ(h.Text("Enquire Link Timeout:"), "120");
        EXPECT_EQ(h.Text("SMSC Character Set:"), "iso-8859-1 as Default");
        EXPECT_FALSE(h.Checked("Use TLV parameters for port numbers and segmentation"));
        h.Tick("Use TLV parameters for port numbers and segmentation", true);
        h.Choose("SMSC Character Set:", "iso-8859-15 (Latin-9)");
        h.Click("OK");
    });
    // OK in the options dialog writes at once and does not mark the page changed. The shown
    // defaults 4 and 120 are written too, and SMSCCharsetDefault is removed for iso-8859-15.
    h.Click("SMPP Options");
    EXPECT_FALSE(ConfigurationChanged);
    EXPECT_EQ(Key("ZIZOD", "SMPPServerMaxConnectionsPerUser"), "4");
    EXPECT_EQ(Key("ZIZOD", "SMPPServerEnquireLink"), "120");
    EXPECT_EQ(Key("SMPP", "UseTLV"), "Yes");
    EXPECT_EQ(Key("SMPP", "SMSCCharset"), "iso-8859-15");
    EXPECT_EQ(Key("SMPP", "SMSCCharsetDefault"), "<missing>");

    // Cancel writes nothing; a line break is refused.
    const std::string before = root_.Read("ProgramData/ZIZOD.INI");
    h.ExpectDialog("DIALOG_SMPPSERVEROPTIONS", [&h] {
        // Cancel writes nothing, even with the field left empty.
        h.Type("Max Connections Per Client:", "");
        h.Click("Cancel");
    });
    h.Click("SMPP Options");
    h.ExpectDialog("DIALOG_SMPPSERVEROPTIONS", [&h] {
        // The field with a line break is refused with a box. OK does not close the dialog, so
        // Cancel is still needed, and the file stays as it was.
        h.Type("Enquire Link Timeout:", "30\nUseTLV=No");
        h.ExpectBox("Tabs and line breaks are not allowed in this field", MbIcon::Error,
                    MbButtons::Ok, IDOK);
        h.Click("OK");
        h.Click("Cancel");
    });
    h.Click("SMPP Options");
    EXPECT_EQ(root_.Read("ProgramData/ZIZOD.INI"), before);
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST(SmppOptions, CharsetItems) {
    struct Case {
        const char* charset;
        const char* isDefault;
        const char* item;
        std::optional<std::string> written;
        std::optional<std::string> writtenDefault;
    };
    // Only iso-8859-1 has an "as Default" item, chosen when the default flag is "1". The "Yes"
    // given with iso-8859-15 is not used. The empty charset gives "Default", which writes no value
    // for either key.
    const Case cases[] = {
        {"", "", "Default", std::nullopt, std::nullopt},
        {"ia5", "", "IA5 (GSM)", "IA5", std::nullopt},
        {"iso-8859-1", "No", "iso-8859-1 (Latin)", "iso-8859-1", std::nullopt},
        {"ISO-8859-1", "1", "iso-8859-1 as Default", "iso-8859-1", "Yes"},
        {"iso-8859-15", "Yes", "iso-8859-15 (Latin-9)", "iso-8859-15", std::nullopt},
        // A charset the list does not offer is kept as it is.
        {"utf-8", "", "utf-8", "utf-8", std::nullopt},
    };
    for (const Case& c : cases) {
        // Each item is turned back into the two values, SMSCCharset and then the default flag.
        const std::string item = web::SmscCharsetItem(c.charset, c.isDefault);
        EXPECT_EQ(item, c.item) << c.charset;
        const auto values = web::SmscCharsetSettings(item);
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(values[0].key, "SMSCCharset");
        EXPECT_EQ(values[0].value, c.written) << c.charset;
        EXPECT_EQ(values[1].value, c.writtenDefault) << c.charset;
    }
}

}  // namespace
