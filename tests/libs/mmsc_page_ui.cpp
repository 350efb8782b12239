// The MMSC library's page on real widgets: the [MMSC] keys of MMSC.INI with their defaults, the
// HTTPS port only with a server certificate, the checks of the ports, and the VASP connections
// (folders of VASPOUT with their VASP.INI) added, edited and removed through the VASP dialog and
// written on apply.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "libs/doruvez/mmsc_page.h"
#include "libs/doruvez/mmsc_settings.h"
#include "platform/ini.h"
#include "platform/qt/harness.h"
#include "tests/support/temp_root.h"

namespace doruvez {
namespace {

using platform::IDNO;
using platform::IDOK;
using platform::MbButtons;
using platform::MbIcon;

// Tests of the MMSC settings page, run on real widgets through a UI harness over a temporary root.
// Each test writes MMSC.INI and VASPOUT folders as needed and opens the sheet. It types into
// fields found by their labels and registers the message box or dialog it expects before the click
// that raises it. It then presses Apply, OK or Cancel and reads the keys back from the files. The
// certificate flag is read through a lambda when the page asks for it, so a test sets it before
// Open. The last test calls the name and port checks directly.
class MmscPageTest : public ::testing::Test {
  protected:
    // ConfigurationChanged is process-wide and the page sets it on an edit; clearing it on both
    // ends keeps one test's edits from satisfying another test's EXPECT_TRUE on it.
    MmscPageTest() { platform::ConfigurationChanged = false; }
    ~MmscPageTest() override { platform::ConfigurationChanged = false; }

    void Open() {
        MmscPageOptions options;
        // A directory prefix with its trailing slash; Ini() and Vasp() build their paths under the
        // same ProgramData folder.
        options.programData = root_.Path("ProgramData/");
        // Captures this, not the value, so the page sees whatever certificate_ holds when it asks.
        options.serverCertificatePresent = [this] { return certificate_; };
        platform::PropertySheet sheet;
        sheet.pages.push_back(MakeMmscPage(options));
        h_.OpenSheet(sheet);
    }
    std::string Ini() const { return root_.Path("ProgramData/MMSC.INI"); }
    // Reads the file itself, so it sees only what Apply or OK has written, not what the widgets
    // show.
    std::string Key(const char* key) const { return platform::IniGetString(Ini(), "MMSC", key); }
    std::string Vasp(const std::string& name, const char* key) const {
        return platform::IniGetString(root_.Path("ProgramData/VASPOUT/" + name + "/VASP.INI"),
                                      "VASP", key);
    }

    testsupport::TempRoot root_;
    bool certificate_ = false;
    platform::UiHarness h_;
};

TEST_F(MmscPageTest, KeysDefaultsAndTheTlsPort) {
    // Only RelayHost and Debug are given; the three ports below show the page's defaults.
    root_.Write("ProgramData/MMSC.INI", "[MMSC]\nRelayHost=mail.example.org\nDebug=Yes\n");
    Open();
    EXPECT_EQ(h_.Text("SMTP Relay Host:"), "mail.example.org");
    EXPECT_EQ(h_.Text("Port:"), "25");
    EXPECT_EQ(h_.Text("HTTP Port:"), "8002");
    EXPECT_EQ(h_.Text("SMTP Port:"), "25");
    // certificate_ is false by default, so the TLS port field is hidden.
    EXPECT_FALSE(h_.Visible("HTTPS Port:"));
    // The list has no label, so it is addressed as "#" followed by its control id.
    EXPECT_EQ(h_.Items("#" + std::to_string(kMmscVaspList)).size(), 0u);

    h_.Type("Domain:", "mms.example.org");
    h_.Type("HTTP Port:", "8080");
    EXPECT_TRUE(platform::ConfigurationChanged);
    h_.PressSheetButton("Apply");
    EXPECT_EQ(Key("Domain"), "mms.example.org");
    EXPECT_EQ(Key("HTTPPort"), "8080");
    EXPECT_EQ(Key("SMTPPort"), "25");
    EXPECT_EQ(Key("RelayPort"), "25");
    // Debug has no field on the page, yet applying the page leaves it in the section.
    EXPECT_EQ(Key("Debug"), "Yes");  // other keys of the section stay
    // Without a certificate no HTTPS port is written.
    EXPECT_EQ(Key("HTTPSPort"), "");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(MmscPageTest, TheHttpsPortWithACertificate) {
    certificate_ = true;
    root_.Write("ProgramData/MMSC.INI", "[MMSC]\nHTTPSPort=8443\n");
    Open();
    EXPECT_TRUE(h_.Visible("HTTPS Port:"));
    EXPECT_EQ(h_.Text("HTTPS Port:"), "8443");
    h_.Type("HTTPS Port:", "8002");
    // 8443 is changed to 8002, which is the default HTTP port, so the ports collide; the box is
    // registered before the Apply that raises it.
    h_.ExpectBox(kPortsMustDiffer, MbIcon::Error, MbButtons::Ok, IDOK);
    h_.PressSheetButton("Apply");
    h_.Type("HTTPS Port:", "");
    h_.PressSheetButton("Apply");
    EXPECT_EQ(Key("HTTPSPort"), "");  // an empty TLS port: no TLS
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(MmscPageTest, PortChecks) {
    // MMSC.INI is never written here, so every field starts from its default.
    root_.Write("ProgramData/ZIZOD.INI", "");
    Open();
    struct Case {
        const char* label;
        const char* text;
        const char* message;
    };
    // Each case breaks one field, expects its box, and presses OK, which must leave the sheet
    // open. Both ports are then set back to 8002 and 2525, so the next case starts from a valid
    // page and fails only on its own field. The last case sets the SMTP port to 8002, equal to the
    // HTTP port.
    for (const Case& c :
         {Case{"HTTP Port:", "", kFieldRequired}, Case{"HTTP Port:", "0", kInvalidPort},
          Case{"HTTP Port:", "65536", kInvalidPort}, Case{"HTTP Port:", "80x", kInvalidPort},
          Case{"SMTP Port:", "8002", kPortsMustDiffer}}) {
        h_.Type(c.label, c.text);
        h_.ExpectBox(c.message, MbIcon::Error, MbButtons::Ok, IDOK);
        h_.PressSheetButton("OK");
        EXPECT_TRUE(h_.SheetOpen()) << c.label << " " << c.text;
        h_.Type("HTTP Port:", "8002");
        h_.Type("SMTP Port:", "2525");
    }
    // The relay's port counts only with a relay host.
    h_.Type("Port:", "");
    h_.PressSheetButton("Apply");
    // Once a relay host is set, the same empty port fails as a required field.
    h_.Type("SMTP Relay Host:", "relay.example.org");
    h_.ExpectBox(kFieldRequired, MbIcon::Error, MbButtons::Ok, IDOK);
    h_.PressSheetButton("Apply");
    h_.Type("Port:", "587");
    // A tab in the domain is refused with its own message.
    h_.Type("Domain:", "a\tb");
    h_.ExpectBox("Tabs and line breaks are not allowed in this field", MbIcon::Error, MbButtons::Ok,
                 IDOK);
    h_.PressSheetButton("Apply");
    h_.Type("Domain:", "example.org");
    // With every field valid, OK closes the sheet with IDOK and writes the keys.
    h_.PressSheetButton("OK");
    EXPECT_EQ(h_.SheetResult(), IDOK);
    EXPECT_EQ(Key("RelayHost"), "relay.example.org");
    EXPECT_EQ(Key("RelayPort"), "587");
    EXPECT_EQ(Key("SMTPPort"), "2525");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(MmscPageTest, VaspConnectionsAddEditRemove) {
    root_.Write("ProgramData/VASPOUT/Operator/VASP.INI",
                "[VASP]\nProtocol=MM4\nURL=http://vasp.example.org/mm7\nLogin=op\n");
    // Operator has a definition and a message waiting; both matter at the removal below.
    root_.Write("ProgramData/VASPOUT/Operator/queued.mms", "waiting");
    // A folder whose name starts with a dot; the list at the top must not show it.
    root_.Write("ProgramData/VASPOUT/.hidden/VASP.INI", "[VASP]\nProtocol=MM7\n");
    // A folder without VASP.INI is not listed either.
    root_.Write("ProgramData/VASPOUT/NoDefinition/leftover.mms", "left");
    // A plain file in VASPOUT, not a folder, is not listed.
    root_.Write("ProgramData/VASPOUT/a file", "x");
    Open();
    const std::string list = "#" + std::to_string(kMmscVaspList);
    // Each item is the name, the protocol and the URL, separated by tabs.
    EXPECT_EQ(h_.Items(list),
              (std::vector<std::string>{"Operator\tMM4\thttp://vasp.example.org/mm7"}));

    // Add: the checks of the dialog, then a new connection.
    h_.ExpectDialog("DIALOG_VASP", [&] {
        // This script runs while the dialog opened by Add below is up; a new connection's name can
        // be typed, and its protocol starts at MM7.
        EXPECT_TRUE(h_.Enabled("Name:"));
        EXPECT_EQ(h_.Text("Protocol:"), "MM7");
        // OK with an empty name fails as a required field.
        h_.ExpectBox(kFieldRequired, MbIcon::Error, MbButtons::Ok, IDOK);
        h_.Click("OK");
        // A name with path separators and dots is refused.
        h_.Type("Name:", "../up");
        h_.ExpectBox(kInvalidVaspName, MbIcon::Error, MbButtons::Ok, IDOK);
        h_.Click("OK");
        // The duplicate check ignores case: "operator" collides with the existing "Operator".
        h_.Type("Name:", "operator");
        h_.ExpectBox(kDuplicateVasp, MbIcon::Error, MbButtons::Ok, IDOK);
        h_.Click("OK");
        // A valid, new name still fails while the URL is empty.
        h_.Type("Name:", "Partner");
        h_.ExpectBox(kFieldRequired, MbIcon::Error, MbButtons::Ok, IDOK);
        h_.Click("OK");
        h_.Type("URL:", "https://partner.example.com/mm7");
        h_.Choose("Protocol:", "EAIF");
        h_.Type("Login:", "Me");
        h_.Type("Password:", "Secret");
        h_.Click("OK");
    });
    h_.Click("Add");
    EXPECT_EQ(h_.Items(list).size(), 2u);
    EXPECT_TRUE(platform::ConfigurationChanged);
    // The dialog changes only the list; the folder and its VASP.INI come on Apply.
    EXPECT_FALSE(root_.Exists("ProgramData/VASPOUT/Partner/VASP.INI"));  // not before apply

    // Edit: the name stays, the stored protocol the list does not offer is kept.
    h_.Choose(list, "Operator\tMM4\thttp://vasp.example.org/mm7");
    // Editing disables the name field, and the protocol shows the stored MM4.
    h_.ExpectDialog("DIALOG_VASP", [&] {
        EXPECT_FALSE(h_.Enabled("Name:"));
        EXPECT_EQ(h_.Text("Protocol:"), "MM4");
        h_.Type("URL:", "http://vasp.example.org/v2");
        h_.Click("OK");
    });
    h_.Click("Edit");
    // A single Apply writes the added connection and the edited one.
    h_.PressSheetButton("Apply");
    EXPECT_EQ(Vasp("Partner", "Protocol"), "EAIF");
    EXPECT_EQ(Vasp("Partner", "URL"), "https://partner.example.com/mm7");
    EXPECT_EQ(Vasp("Partner", "Login"), "Me");
    EXPECT_EQ(Vasp("Partner", "Password"), "Secret");
    EXPECT_EQ(Vasp("Operator", "Protocol"), "MM4");
    EXPECT_EQ(Vasp("Operator", "URL"), "http://vasp.example.org/v2");

    // Remove: the definitions go on apply; a folder with messages waiting stays.
    h_.Choose(list, "Operator\tMM4\thttp://vasp.example.org/v2");
    // The list is chosen by its current text, which already carries the edited URL.
    h_.Click("Remove");
    h_.Choose(list, "Partner\tEAIF\thttps://partner.example.com/mm7");
    h_.Click("Remove");
    EXPECT_TRUE(h_.Items(list).empty());
    // With the list empty, Edit is disabled.
    EXPECT_FALSE(h_.Enabled("Edit"));
    h_.PressSheetButton("Apply");
    // The definition of Operator goes, but its folder stays because queued.mms is still in it.
    EXPECT_FALSE(root_.Exists("ProgramData/VASPOUT/Operator/VASP.INI"));
    EXPECT_TRUE(root_.Exists("ProgramData/VASPOUT/Operator/queued.mms"));
    // Partner held only its VASP.INI, so its whole folder is gone.
    EXPECT_FALSE(root_.Exists("ProgramData/VASPOUT/Partner"));
    // The folder starting with a dot was never listed, so removing connections leaves it alone.
    EXPECT_TRUE(root_.Exists("ProgramData/VASPOUT/.hidden/VASP.INI"));
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// A new VASP directory takes effect on apply: the connections listed are then the new one's.
TEST_F(MmscPageTest, AnotherVaspDirectory) {
    // Two VASPOUT trees, one under ProgramData and one under "elsewhere", each holding one
    // connection.
    root_.Write("ProgramData/VASPOUT/Here/VASP.INI", "[VASP]\nProtocol=MM7\nURL=u\n");
    root_.Write("elsewhere/VASPOUT/There/VASP.INI", "[VASP]\nProtocol=MM7\nURL=v\n");
    Open();
    const std::string list = "#" + std::to_string(kMmscVaspList);
    EXPECT_EQ(h_.Items(list), (std::vector<std::string>{"Here\tMM7\tu"}));
    // The directory typed is the parent of VASPOUT: root/elsewhere holds VASPOUT/There.
    h_.Type("VASP Configuration Directory:", root_.Path("elsewhere"));
    h_.PressSheetButton("Apply");
    EXPECT_EQ(Key("VASPConfigDir"), root_.Path("elsewhere"));
    // After Apply the list is read again, now from the new directory.
    EXPECT_EQ(h_.Items(list), (std::vector<std::string>{"There\tMM7\tv"}));
    // Cancel with unapplied edits asks first.
    h_.Type("Domain:", "x");
    // Answering No to the question keeps the sheet open, which the next line checks.
    h_.ExpectBox("Exit without saving configuration changes?", MbIcon::Question,
                 MbButtons::YesNoCancel, IDNO);
    h_.PressSheetButton("Cancel");
    EXPECT_TRUE(h_.SheetOpen());
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST(MmscSettings, NamesAndPorts) {
    // Spaces, inner dots, dashes, underscores and non-ASCII letters are allowed.
    for (const char* good : {"Operator", "vasp 1", "A-B_C.d", "é"}) {
        EXPECT_TRUE(ValidVaspName(good)) << good;
    }
    for (const char* bad :
         {"", ".x", "..", "a/b", "a\\b", "a:b", "a\tb", "a*", "a?", "<a>", "a|"}) {
        EXPECT_FALSE(ValidVaspName(bad)) << bad;
    }
    EXPECT_EQ(PortNumber("1"), 1u);
    // Surrounding spaces are ignored; the accepted range runs from 1 to 65535.
    EXPECT_EQ(PortNumber(" 65535 "), 65535u);
    // An empty, zero, negative, non-numeric or out-of-range text gives no port.
    for (const char* bad : {"", "0", "65536", "-1", "12a", "999999"}) {
        EXPECT_FALSE(PortNumber(bad)) << bad;
    }
}

}  // namespace
}  // namespace doruvez
