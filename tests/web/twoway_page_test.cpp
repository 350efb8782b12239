// The 2-Way page on real widgets: loading (older entries, the charset kept, PHP off without
// php-cgi), the command editor's checks, warnings and replace questions, refused TABs and line
// breaks, the MMSC library bound for one question, PHP switched on with its directory and the
// restart question once, and the "View" buttons.
#include "web/twoway_page.h"

#include <gtest/gtest.h>

#include "platform/qt/harness.h"
#include "tests/support/temp_root.h"
#include "web/twoway_settings.h"

namespace {

using namespace platform;

// Each test opens the 2-Way page over its own scratch tree, with a php-cgi search that looks only
// in root_'s bin directory. PHP is therefore unavailable until a test writes bin/php-cgi. Service
// restarts and viewer openings are counted instead of performed.
class TwoWayPageTest : public ::testing::Test {
  protected:
    // ConfigurationChanged is cleared here and again in TearDown, so a value set by one test never
    // carries into the next.
    void SetUp() override {
        ConfigurationChanged = false;
        services_.program = &program_;
        // This library directory gives no IsMMSCServiceActive, which the page reads as an inactive
        // MMSC; the mailto test switches to FAKE_FULL_DIR partway through.
        libs_.directory = FAKE_BROKEN_DIR;
        services_.libs = &libs_;
        // ini_ comes from these places, so keys the page writes on OK or Apply are read back
        // through Key from the file the tests seed as ProgramData/ZIZOD.INI.
        services_.places = app::DataPlacesFromSupportLibrary();
        services_.restartService = [this] { ++restarts_; };
        services_.programSearch.phprc = "";
        // An empty PHPRC and no disk roots leave PATH as the only place searched, and this PATH
        // holds the single bin directory.
        services_.programSearch.path = root_.Path("bin");
        services_.programSearch.diskRoots = std::vector<std::string>{};
        // Each viewer returns its new count, so the View test can check that each one opened
        // exactly once.
        services_.dialogs.receivedSms = [this](Form*) { return ++smsViews_; };
        services_.dialogs.receivedMms = [this](Form*) { return ++mmsViews_; };
        ini_ = services_.places.ZizodIni();
    }
    void TearDown() override { ConfigurationChanged = false; }

    // A fresh page is built from services_ on every call, so it sees any change made to program_
    // or libs_ beforehand.
    PropertySheet Sheet() {
        PropertySheet sheet;
        sheet.pages.push_back(web::MakeTwoWayPage(services_));
        return sheet;
    }
    // "<missing>" stands for an absent key, which lets tests assert that a numbered entry was
    // deleted rather than left stale.
    std::string Key(const char* key) { return IniRead(ini_, "ZIZOD", key).value_or("<missing>"); }
    // Fills all four editor fields, then clicks Add. Any message box that Add raises must be
    // queued with ExpectBox first. An empty phones value clears that field.
    void AddCommand(UiHarness& h, const std::string& prefix, const std::string& command,
                    const std::string& phones = "", bool response = false) {
        h.Type("SMS Command Prefix:", prefix);
        h.Type("Command to Execute:", command);
        h.Type("Receive Phone Number(s):", phones);
        h.Tick("Command returns response text", response);
        h.Click("Add");
    }

    testsupport::TempRoot root_{true};
    app::ProgramValues program_;
    app::PluginLibraries libs_;
    app::PageServices services_;
    std::string ini_;
    int restarts_ = 0;
    int smsViews_ = 0;
    int mmsViews_ = 0;
};

// The blank-separated older entry loads as tab-separated. The table lists the "*" entry first even
// though HELP was Command1, and selects that row. The charset that is not offered is appended
// after the offered ones.
TEST_F(TwoWayPageTest, LoadsOlderEntriesAndKeepsAnUnofferedCharset) {
    root_.Write("ProgramData/ZIZOD.INI",
                "[ZIZOD]\nReceiveSMSCommand1=HELP http://example.com/help Yes\n"
                "ReceiveSMSCommand2=*\thttp://example.com/?m=@@SMS@@\tNo\t1234\n"
                "ReceiveSMSCharset=x-zelmo-charset\nReceiveMMS=Yes\nPHPEnable=Yes\n"
                "2WayMMSPostURL=" +
                    std::string(300, 'u') + "\n");
    UiHarness h;
    h.OpenSheet(Sheet());
    EXPECT_EQ(h.Items("Received SMS Command Table"),
              (std::vector<std::string>{"*\thttp://example.com/?m=@@SMS@@\tNo\t1234",
                                        "HELP\thttp://example.com/help\tYes"}));
    EXPECT_EQ(h.Text("Received SMS Command Table"), "*\thttp://example.com/?m=@@SMS@@\tNo\t1234");
    EXPECT_TRUE(h.Checked("Process Received SMS Messages"));
    EXPECT_TRUE(h.Checked("Process received MMS Messages"));
    // The 300-character stored URL is cut to the field's 260 characters on load.
    EXPECT_EQ(h.Text("HTTP Post URL for MMS:"), std::string(260, 'u'));
    const auto charsets = h.Items("Character Set:");
    EXPECT_EQ(charsets.front(), "(default)");
    EXPECT_EQ(charsets.back(), "x-zelmo-charset");
    EXPECT_EQ(h.Text("Character Set:"), "x-zelmo-charset");
    // No php-cgi anywhere: PHP loads as off and the next apply writes "No".
    EXPECT_FALSE(h.Checked("Enable Local PHP Processing"));
    EXPECT_FALSE(h.Enabled("Allow External Web Access to PHP Scripts"));

    // Double-clicking copies the entry into the editor: "Yes" ticks the response box, and the
    // missing fourth column leaves the phone field empty. Reset then empties the editor.
    h.DoubleClick("Received SMS Command Table", "HELP\thttp://example.com/help\tYes");
    EXPECT_EQ(h.Text("SMS Command Prefix:"), "HELP");
    EXPECT_EQ(h.Text("Command to Execute:"), "http://example.com/help");
    EXPECT_TRUE(h.Checked("Command returns response text"));
    EXPECT_EQ(h.Text("Receive Phone Number(s):"), "");
    h.Click("Reset");
    EXPECT_EQ(h.Text("Command to Execute:"), "");

    h.Tick("Process received MMS Messages", false);
    // OK numbers the keys from 1 in table order, so the "*" entry becomes ReceiveSMSCommand1.
    h.PressSheetButton("OK");
    EXPECT_EQ(Key("ReceiveSMSCommand1"), "*\thttp://example.com/?m=@@SMS@@\tNo\t1234");
    EXPECT_EQ(Key("ReceiveSMSCommand2"), "HELP\thttp://example.com/help\tYes");
    EXPECT_EQ(Key("ReceiveSMSCharset"), "x-zelmo-charset");
    EXPECT_EQ(Key("PHPEnable"), "No");
    EXPECT_EQ(Key("ReceiveMMS"), "No");
    // The scheme counts against the field's 260 characters.
    EXPECT_EQ(Key("2WayMMSPostURL"), "http://" + std::string(253, 'u'));
    // PHP stayed off, so applying asks no restart question.
    EXPECT_EQ(restarts_, 0);
    EXPECT_TRUE(h.ok()) << h.Report();
}

// The checks run in this order: the field is required, a replacement string must be present, no
// TAB or line break may appear in the command or prefix, and then the program must exist. Each
// refusal leaves the table at its single loaded entry.
TEST_F(TwoWayPageTest, CommandChecksAndReplaceQuestions) {
    root_.Write("ProgramData/ZIZOD.INI",
                "[ZIZOD]\nReceiveSMSCommand1=help\thttp://old/\tNo\t1234\n");
    root_.Write("tools/reply.EXE", "");
    UiHarness h;
    h.OpenSheet(Sheet());
    // With no ReceiveSMSCharset key, the selector shows utf-8.
    EXPECT_EQ(h.Text("Character Set:"), "utf-8");

    h.ExpectBox("Field is required!", MbIcon::Error, MbButtons::Ok, IDOK);
    AddCommand(h, "X", "");
    h.ExpectBox(web::kReplacementStrings, MbIcon::Error, MbButtons::Ok, IDOK);
    AddCommand(h, "X", "notepad");
    for (const char* bad : {"http://x/\t@@SMS@@", "http://x/\r\nOther=1 @@SMS@@"}) {
        h.ExpectBox("Tabs and line breaks are not allowed in this field", MbIcon::Error,
                    MbButtons::Ok, IDOK);
        AddCommand(h, "X", bad);
    }
    h.ExpectBox("Tabs and line breaks are not allowed in this field", MbIcon::Error, MbButtons::Ok,
                IDOK);
    AddCommand(h, "X\tY", "http://x/?@@SMS@@");
    // The missing program is reported with ".EXE" appended: "tools/none" is checked as
    // "tools/none.EXE".
    h.ExpectBox(web::ProgramMissingMessage(root_.Path("tools/none.EXE")), MbIcon::Error,
                MbButtons::Ok, IDOK);
    AddCommand(h, "X", root_.Path("tools/none") + " @@SMS@@");
    EXPECT_EQ(h.Items("Received SMS Command Table").size(), 1u);

    // The ".EXE" completion accepts the command; the stored text stays as typed.
    AddCommand(h, "", root_.Path("tools/reply") + " @@SENDER@@");
    EXPECT_EQ(h.Text("Received SMS Command Table"),
              "*\t" + root_.Path("tools/reply") + " @@SENDER@@\tNo");
    EXPECT_EQ(h.Text("Command to Execute:"), "");

    // Same prefix in another case and the same phone numbers: replace? No keeps both out.
    h.ExpectBox("Replace existing command definition?", MbIcon::Warning, MbButtons::YesNoCancel,
                IDNO);
    AddCommand(h, "HELP", "http://new/", "1234", true);
    // No adds nothing and leaves the editor filled, so the next Add retries the same text.
    EXPECT_EQ(h.Text("Command to Execute:"), "http://new/");
    h.ExpectBox("Replace existing command definition?", MbIcon::Warning, MbButtons::YesNoCancel,
                IDYES);
    h.Click("Add");
    // Yes replaced the lowercase "help" entry with phone number 1234 by the new one.
    EXPECT_EQ(h.Items("Received SMS Command Table"),
              (std::vector<std::string>{"*\t" + root_.Path("tools/reply") + " @@SENDER@@\tNo",
                                        "HELP\thttp://new/\tYes\t1234"}));

    // Editing: No keeps the edited entry beside the new one, Cancel stops, Yes replaces it.
    h.Choose("Received SMS Command Table", "HELP\thttp://new/\tYes\t1234");
    h.Click("Edit");
    h.Type("Command to Execute:", "http://newer/");
    h.ExpectBox("Replace existing command definition?", MbIcon::Warning, MbButtons::YesNoCancel,
                IDCANCEL);
    // Cancel leaves the list unchanged. The No that follows adds the "newer" entry beside the one
    // being edited, giving three rows.
    h.Click("Add");
    h.ExpectBox("Replace existing command definition?", MbIcon::Warning, MbButtons::YesNoCancel,
                IDNO);
    h.Click("Add");
    EXPECT_EQ(h.Items("Received SMS Command Table").size(), 3u);
    h.Choose("Received SMS Command Table", "HELP\thttp://newer/\tYes\t1234");
    h.Click("Edit");
    h.Type("Receive Phone Number(s):", "");
    h.ExpectBox("Replace existing command definition?", MbIcon::Warning, MbButtons::YesNoCancel,
                IDYES);
    // Yes replaces the edited entry itself, so the copy without phone numbers takes its place.
    h.Click("Add");
    EXPECT_EQ(
        h.Items("Received SMS Command Table"),
        (std::vector<std::string>{"*\t" + root_.Path("tools/reply") + " @@SENDER@@\tNo",
                                  "HELP\thttp://new/\tYes\t1234", "HELP\thttp://newer/\tYes"}));
    // After the edit, a new entry with its prefix asks only through the plain rule.
    AddCommand(h, "OTHER", "https://x/@@FULLSMS@@");

    h.Choose("Received SMS Command Table", "HELP\thttp://new/\tYes\t1234");
    h.Click("Remove");
    // After the removal, the selection moves to the first remaining row.
    EXPECT_EQ(h.Text("Received SMS Command Table"),
              "*\t" + root_.Path("tools/reply") + " @@SENDER@@\tNo");
    h.PressSheetButton("OK");
    EXPECT_EQ(Key("ReceiveSMSCommand1"), "*\t" + root_.Path("tools/reply") + " @@SENDER@@\tNo");
    EXPECT_EQ(Key("ReceiveSMSCommand2"), "HELP\thttp://newer/\tYes");
    EXPECT_EQ(Key("ReceiveSMSCommand3"), "OTHER\thttps://x/@@FULLSMS@@\tNo");
    EXPECT_EQ(Key("ReceiveSMSCommand4"), "<missing>");
    EXPECT_EQ(Key("ReceiveSMSCharset"), "utf-8");
    EXPECT_TRUE(h.ok()) << h.Report();
}

// With no MMSC.INI, the relay warning appears and Cancel refuses the entry. Once a RelayHost is
// set, the inactive-MMSC warning appears instead and OK accepts the entry.
TEST_F(TwoWayPageTest, MailtoWarnsAndAsksTheMmscLibraryOnce) {
    UiHarness h;
    h.OpenSheet(Sheet());
    h.ExpectBox(web::kMailNoRelayWarning, MbIcon::Warning, MbButtons::OkCancel, IDCANCEL);
    AddCommand(h, "MAIL", "mailto:ops@example.com");
    EXPECT_TRUE(h.Items("Received SMS Command Table").empty());

    root_.Write("ProgramData/MMSC.INI", "[MMSC]\nRelayHost=smtp.example.com\n");
    // The broken stand-in has no IsMMSCServiceActive: not active.
    h.ExpectBox(web::kMailMmscInactiveWarning, MbIcon::Warning, MbButtons::OkCancel, IDOK);
    AddCommand(h, "MAIL", "mailto:ops@example.com");
    EXPECT_EQ(h.Items("Received SMS Command Table"),
              (std::vector<std::string>{"MAIL\tmailto:ops@example.com\tNo"}));

    // The complete stand-in says the MMSC runs: no warning.
    libs_.directory = FAKE_FULL_DIR;
    // services_.libs points at libs_, so the new directory applies to this Add, and a running MMSC
    // brings no box.
    AddCommand(h, "MAIL2", "mailto:ops@example.com");
    EXPECT_EQ(h.Items("Received SMS Command Table").size(), 2u);
    // Bound for the question only: nothing of it stays behind.
    EXPECT_FALSE(libs_.mmscLib.bound());
    EXPECT_TRUE(h.ok()) << h.Report();
}

// Unticking SMS processing unticks and disables MMS, its URL and the command table. Ticking it
// again re-enables only the table, because MMS stays unticked.
TEST_F(TwoWayPageTest, ClearingReceiveClearsMmsAndRemovingAllDeletesEveryKey) {
    std::string text = "[ZIZOD]\nReceiveMMS=Yes\n";
    for (int n = 1; n <= 205; ++n) {
        text += "ReceiveSMSCommand" + std::to_string(n) + "=C" + std::to_string(n) +
                "\thttp://x/@@SMS@@\tNo\n";
    }
    root_.Write("ProgramData/ZIZOD.INI", text);
    UiHarness h;
    h.OpenSheet(Sheet());
    EXPECT_EQ(h.Items("Received SMS Command Table").size(), 205u);
    EXPECT_TRUE(h.Enabled("HTTP Post URL for MMS:"));
    h.Tick("Process Received SMS Messages", false);
    EXPECT_FALSE(h.Checked("Process received MMS Messages"));
    EXPECT_FALSE(h.Enabled("Process received MMS Messages"));
    EXPECT_FALSE(h.Enabled("HTTP Post URL for MMS:"));
    EXPECT_FALSE(h.Enabled("Received SMS Command Table"));
    h.Tick("Process Received SMS Messages", true);
    EXPECT_TRUE(h.Enabled("Received SMS Command Table"));
    EXPECT_FALSE(h.Enabled("HTTP Post URL for MMS:"));
    // Remove acts on the current selection without a Choose, so the selection must move to a
    // remaining row after each removal; 205 clicks empty the table.
    for (int n = 0; n < 205; ++n) {
        h.Click("Remove");
    }
    EXPECT_TRUE(h.Items("Received SMS Command Table").empty());
    h.Tick("Process Received SMS Messages", false);
    h.PressSheetButton("OK");
    // The whole section is compared in order, which shows that every ReceiveSMSCommand key was
    // deleted and only the five flags remain.
    EXPECT_EQ(platform::IniReadSection(ini_, "ZIZOD"),
              (std::vector<std::pair<std::string, std::string>>{{"ReceiveMMS", "No"},
                                                                {"ReceiveSMS", "No"},
                                                                {"PHPEnable", "No"},
                                                                {"PHPAllowRemote", "No"},
                                                                {"ReceiveSMSCharset", "utf-8"}}));
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST_F(TwoWayPageTest, PhpSwitchedOnCreatesItsDirectoryAndAsksForTheRestartOnce) {
    UiHarness h;
    h.OpenSheet(Sheet());
    h.ExpectBox("PHP support not available, unable to locate php-cgi", MbIcon::Error, MbButtons::Ok,
                IDOK);
    h.Tick("Enable Local PHP Processing", true);
    EXPECT_FALSE(h.Checked("Enable Local PHP Processing"));

    root_.Write("bin/php-cgi", "");
    h.Tick("Enable Local PHP Processing", true);
    const std::string dir = root_.Path("ProgramData/PHP/");
    EXPECT_EQ(h.Text("#" + std::to_string(web::kPhpLine)),
              "http://localphp/php resolves to " + dir);
    EXPECT_TRUE(root_.Exists("ProgramData/PHP"));
    EXPECT_TRUE(h.Enabled("Allow External Web Access to PHP Scripts"));
    h.Tick("Allow External Web Access to PHP Scripts", true);
    h.Tick("Process received MMS Messages", true);
    h.Type("HTTP Post URL for MMS:", "mms.example.com/in");
    h.ExpectBox("Restart ZelmoSMS service to enable PHP Support?", MbIcon::Question,
                MbButtons::YesNo, IDYES);
    h.PressSheetButton("Apply");
    EXPECT_EQ(restarts_, 1);
    EXPECT_EQ(h.Text("HTTP Post URL for MMS:"), "http://mms.example.com/in");
    EXPECT_EQ(Key("2WayMMSPostURL"), "http://mms.example.com/in");
    EXPECT_EQ(Key("PHPEnable"), "Yes");
    EXPECT_EQ(Key("PHPAllowRemote"), "Yes");
    h.Tick("Allow External Web Access to PHP Scripts", false);
    // Changing only remote access asks nothing, and neither does switching PHP off, so restarts_
    // stays at 1.
    h.PressSheetButton("Apply");
    EXPECT_EQ(restarts_, 1);

    h.Tick("Enable Local PHP Processing", false);
    EXPECT_EQ(h.Text("#" + std::to_string(web::kPhpLine)), "");
    EXPECT_FALSE(h.Enabled("Allow External Web Access to PHP Scripts"));
    h.PressSheetButton("OK");
    EXPECT_EQ(Key("PHPEnable"), "No");
    EXPECT_EQ(restarts_, 1);
    EXPECT_TRUE(h.ok()) << h.Report();
}

// A command of over 32,000 characters is saved whole, unlike the MMS URL with its 260-character
// limit.
TEST_F(TwoWayPageTest, ALongCommandIsStoredWholeAndQuotesAreChecked) {
    root_.Write("tools/my prog", "");
    const std::string longUrl = "http://example.com/?m=@@SMS@@&pad=" + std::string(32000, 'x');
    UiHarness h;
    h.OpenSheet(Sheet());
    AddCommand(h, "LONG", longUrl);
    // A quoted program path with a blank in it; an opening quote alone is dropped for the check.
    AddCommand(h, "Q", "\"" + root_.Path("tools/my prog") + "\" @@SMS@@");
    // With an opening quote and no closing one, the check drops the quote and stops at the first
    // blank. "tools/my" is then checked as "tools/my.EXE" and refused.
    h.ExpectBox(web::ProgramMissingMessage(root_.Path("tools/my.EXE")), MbIcon::Error,
                MbButtons::Ok, IDOK);
    AddCommand(h, "Q2", "\"" + root_.Path("tools/my prog") + " @@SMS@@");
    h.PressSheetButton("OK");
    EXPECT_EQ(Key("ReceiveSMSCommand1"), "LONG\t" + longUrl + "\tNo");
    EXPECT_EQ(Key("ReceiveSMSCommand2"), "Q\t\"" + root_.Path("tools/my prog") + "\" @@SMS@@\tNo");
    EXPECT_EQ(web::LoadCommands(ini_).size(), 2u);
    EXPECT_TRUE(h.ok()) << h.Report();
}

// The first harness closes in its own scope before the page reopens with the status page disabled,
// which hides both View buttons.
TEST_F(TwoWayPageTest, ViewButtonsOpenTheViewersAndHideWithoutTheStatusPage) {
    {
        UiHarness h;
        h.OpenSheet(Sheet());
        // View 1 opens the received SMS viewer and View 2 opens the MMS viewer, each once.
        h.Click("View", 1);
        h.Click("View", 2);
        EXPECT_EQ(smsViews_, 1);
        EXPECT_EQ(mmsViews_, 1);
        EXPECT_TRUE(h.ok()) << h.Report();
    }
    program_.statusPageEnabled = false;
    UiHarness h;
    h.OpenSheet(Sheet());
    EXPECT_FALSE(h.Visible("View", 1));
    EXPECT_FALSE(h.Visible("View", 2));
    EXPECT_TRUE(h.ok()) << h.Report();
}

}  // namespace
