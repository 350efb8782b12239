// The SMSC page on real widgets: the list and its visibility, the leave question, Properties, Test
// and Add through the table of connection dialogs, Remove, Stats, the apply through the one-batch
// save, the status lines with the gateway simulator running as the service, and the modem test's
// three ways of reaching a modem (simulated modems on pseudo-terminals).
#include "smsc/smsc_page.h"

#include <gtest/gtest.h>

#include "config/text.h"
#include "monitor/counters.h"
#include "platform/ini.h"
#include "platform/qt/harness.h"
#include "platform/spawn.h"
#include "smsc/modem_check.h"
#include "smsc/smsc_settings.h"
#include "tests/smsc/smsc_env.h"
#include "tools/modemsim/modemsim.h"

namespace {

using namespace smsc;
using platform::IDCANCEL;
using platform::IDNO;
using platform::IDOK;
using platform::IDYES;
using platform::MbButtons;
using platform::MbIcon;

// What the stand-in dialogs saw and answer.
struct FakeDialogs {
    // Each entry records the buffer as the dialog received it, before any answer replaces it.
    std::vector<std::string> opened;  // "kind:buffer"
    // With an empty answer the buffer comes back unchanged, so a result of 1 returns what the page
    // passed in.
    std::string answer;               // the result to hand back ("" keeps the buffer)
    int result = 1;
};
// The table's lambdas capture nothing and reach this shared record through the global. The fixture
// resets it for every test.
FakeDialogs g_fake;

// Records the call, overwrites the buffer only when an answer is set, and returns the preset
// result.
int FakeDialog(const char* kind, std::string* buffer) {
    g_fake.opened.push_back(std::string(kind) + ":" + *buffer);
    if (!g_fake.answer.empty()) {
        *buffer = g_fake.answer;
    }
    return g_fake.result;
}

// Dialogs are filled in only for SMPP Properties and Add, HTTP Properties and modem Add. Any other
// kind finds an empty slot.
ConnectionDialogTable FakeTable() {
    ConnectionDialogTable t;
    t.smpp.properties = [](const ConnectionDialogContext&, std::string* b) {
        return FakeDialog("smpp", b);
    };
    t.smpp.add = [](const ConnectionDialogContext& c, std::string* b) {
        // Only one test reaches this dialog, and its list then holds the single COM1: item, which
        // shows the context carries the page's own list.
        EXPECT_EQ(c.listItems->size(), 1u);  // the dialog sees the page's list
        return FakeDialog("smpp-add", b);
    };
    t.http.properties = [](const ConnectionDialogContext&, std::string* b) {
        return FakeDialog("http", b);
    };
    t.modem.add = [](const ConnectionDialogContext&, std::string* b) {
        return FakeDialog("modem-add", b);
    };
    // UCP/EMI, CIMD2 and modem Properties stay empty: not landed.
    return t;
}

class SmscPage : public SmscEnv {
  protected:
    SmscPage() {
        // The global flag, the cached queue size and the fake record all outlive a test, so each
        // is reset before the page is built.
        g_fake = FakeDialogs{};
        platform::ConfigurationChanged = false;
        monitor::SetCachedQueueSize(0);
        program_.configFilePath = Ini();
        services_.program = &program_;
        services_.libs = &libs_;
        // Save locations come from the support library, whose ZIZOD.INI is the one SmscEnv named.
        services_.places = app::DataPlacesFromSupportLibrary();
    }
    // Libraries that individual tests bind into libs_ are released with the fixture.
    ~SmscPage() override { app::ReleaseAllLibraries(libs_); }

    // The sheet holds only the SMSC page, titled "SMSC".
    void Open(const ConnectionDialogTable& table) {
        platform::PropertySheet sheet;
        sheet.pages.push_back(MakeSmscPage(services_, table));
        sheet.pages.back().title = "SMSC";
        h_.OpenSheet(sheet);
    }
    void Open() { Open(FakeTable()); }

    // The modem test's own boxes of a passing test.
    void ExpectPassingModemBoxes() {
        h_.ExpectBox("Initialised modem at 115200 bps", MbIcon::Information, MbButtons::Ok, IDOK);
        h_.ExpectBox("Modem successfully tested!", MbIcon::Information, MbButtons::Ok, IDOK);
    }
    // The first box names the connection title and the system error of the failed open. The second
    // is the generic advice.
    void ExpectMissingModemBoxes(const std::string& title) {
        h_.ExpectBox(
            "Unable to access modem at " + title + " -- Error 2 -- No such file or directory",
            MbIcon::Error, MbButtons::Ok, IDOK);
        h_.ExpectBox(
            "Unable to access modem, ensure that it is powered on and passes diagnostic "
            "tests.",
            MbIcon::Error, MbButtons::Ok, IDOK);
    }

    app::ProgramValues program_;
    app::PluginLibraries libs_;
    app::PageServices services_;
    platform::UiHarness h_;
};

// The last argument of ExpectBox is the box caption, here the title of the item being removed.
TEST_F(SmscPage, AnEmptyListShowsOnlyTheTextAndAddAndAsksOnLeaving) {
    WriteIni("[ZIZOD]\nModem1=COM1:\n[Modem - COM1:]\nPIN=1\n");
    Open();
    EXPECT_TRUE(h_.Visible("SMSC Connections:"));
    EXPECT_FALSE(h_.Visible(kNoConnectionsText));
    h_.ExpectBox(kRemoveQuestion, MbIcon::Question, MbButtons::YesNoCancel, IDYES, "COM1:");
    h_.Click("Remove");
    for (const char* hidden : {"SMSC Connections:", "Properties", "Test", "Remove", "Stats"}) {
        EXPECT_FALSE(h_.Visible(hidden)) << hidden;
    }
    EXPECT_TRUE(h_.Visible(kNoConnectionsText));
    EXPECT_TRUE(h_.Visible("Add"));
    EXPECT_TRUE(platform::ConfigurationChanged);

    // Both No and Cancel keep the sheet open and leave the file untouched.
    for (int answer : {IDNO, IDCANCEL}) {
        h_.ExpectBox(kLeaveEmptyQuestion, MbIcon::Warning, MbButtons::YesNoCancel, answer);
        h_.PressSheetButton("OK");
        EXPECT_TRUE(h_.SheetOpen());
    }
    EXPECT_EQ(ReadIni(), "[ZIZOD]\nModem1=COM1:\n[Modem - COM1:]\nPIN=1\n");
    h_.ExpectBox(kLeaveEmptyQuestion, MbIcon::Warning, MbButtons::YesNoCancel, IDYES);
    h_.PressSheetButton("OK");
    EXPECT_FALSE(h_.SheetOpen());
    // A Yes writes the empty list, and the removed entry's "Modem - COM1:" section goes with it. A
    // successful save clears ConfigurationChanged.
    EXPECT_EQ(ReadIni(), "[ZIZOD]\n");
    EXPECT_FALSE(platform::ConfigurationChanged);
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(SmscPage, LoadsTheListByTheGapRuleAndAppliesItWithoutLoss) {
    std::string ini =
        "[ZIZOD]\nModem1=COM1:\nModem5=Odd\tName\nModem201=Modem [2]\n"
        "Modem202=SMPP - h:1\nModem204=COM204:\n"
        "[Modem - Odd\tName]\nPIN=5\n[Modem - Modem \\x5B2\\x5D]\nPIN=2\n"
        "[SMPP - h:1]\nRouteName=Main\nPassword=x\n";
    WriteIni(ini);
    Open();
    // Keys 1, 5, 201 and 202 are loaded, and 204, after the empty 203, is not. A TAB in a title is
    // shown escaped, and an entry with a RouteName shows as "name (title)".
    EXPECT_EQ(
        h_.Items("SMSC Connections:"),
        (std::vector<std::string>{"COM1:", "Odd\\x09Name", "Modem [2]", "Main (SMPP - h:1)"}));
    // Any change makes Apply write the list without gaps, every section kept.
    h_.ExpectBox(kRemoveQuestion, MbIcon::Question, MbButtons::YesNoCancel, IDNO, "COM1:");
    h_.Click("Remove");
    // OK still renumbers the four items to Modem1 to Modem4. Modem204 keeps its place, the new
    // keys follow it, and the old Modem5, Modem201 and Modem202 are gone. Every section, including
    // the one with the escaped bracket name, is kept.
    h_.PressSheetButton("OK");
    // Modem204 was never read (203 is empty) and is left as it was.
    EXPECT_EQ(ReadIni(),
              "[ZIZOD]\nModem1=COM1:\nModem204=COM204:\nModem2=Odd\tName\n"
              "Modem3=Modem [2]\nModem4=SMPP - h:1\n"
              "[Modem - Odd\tName]\nPIN=5\n[Modem - Modem \\x5B2\\x5D]\nPIN=2\n"
              "[SMPP - h:1]\nRouteName=Main\nPassword=x\n");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(SmscPage, PropertiesReplaceTheItemOnAnyDifferenceLetterCaseIncluded) {
    WriteIni("[ZIZOD]\nModem1=HTTP - h:80\nModem2=UCP - u:1\n[HTTP - h:80]\nPassword=secret\n");
    Open();
    g_fake.answer = "HTTP - h:80\tPassword=Secret";
    h_.Click("Properties");
    ASSERT_EQ(g_fake.opened.size(), 1u);
    // The first dialog gets the stored title with a SaveRoute key naming it. The stored Password
    // is not in the buffer.
    EXPECT_EQ(g_fake.opened[0], "http:HTTP - h:80\tSaveRoute=HTTP - h:80");
    EXPECT_TRUE(platform::ConfigurationChanged);
    // The next dialog gets the pending settings; a result differing only in case replaces.
    g_fake.answer = "HTTP - h:80\tPassword=SECRET";
    h_.DoubleClick("SMSC Connections:", "HTTP - h:80");
    // The second dialog gets the pending result of the first. "SECRET" differs from "Secret" only
    // in case and still replaces the item.
    EXPECT_EQ(g_fake.opened[1], "http:HTTP - h:80\tPassword=Secret");
    // A kind whose dialog has not landed: nothing happens.
    h_.Choose("SMSC Connections:", "UCP - u:1");
    h_.Click("Properties");
    h_.Click("Test");
    // UCP has no Properties dialog in the table, and neither Properties nor Test opens anything
    // for it, so the count stays at 2.
    EXPECT_EQ(g_fake.opened.size(), 2u);
    h_.PressSheetButton("Apply");
    // Apply writes the pending password into the file.
    EXPECT_EQ(platform::IniRead(Ini(), "HTTP - h:80", "Password"), "SECRET");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(SmscPage, TestGivesTheDialogTheWholeEntryWithItsPendingSettings) {
    WriteIni("[ZIZOD]\nModem1=SMPP - h:1\n[SMPP - h:1]\nPassword=old\nUserName=u\n");
    Open();
    g_fake.answer = "SMPP - h:1\tPassword=new";
    h_.Click("Properties");
    // The test passes and hands the entry back as it came: the item stays as it is.
    platform::ConfigurationChanged = false;
    // The Test call gets kind "smpp" and a buffer prefixed with "TEST:". The fake hands back the
    // same entry without the prefix, the page sees no difference, and the change flag stays off.
    h_.Click("Test");
    ASSERT_EQ(g_fake.opened.size(), 2u);
    EXPECT_EQ(g_fake.opened[1], "smpp:TEST:SMPP - h:1\tPassword=new");
    EXPECT_FALSE(platform::ConfigurationChanged);
    // Apply stores the new password: the test lost nothing.
    h_.PressSheetButton("OK");
    // The password set before the test reaches the file, so the test's round trip dropped nothing.
    EXPECT_EQ(platform::IniRead(Ini(), "SMPP - h:1", "Password"), "new");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(SmscPage, RemoveAsksWithTheDisplayColumnAsCaption) {
    WriteIni("[ZIZOD]\nModem1=SMPP - h:1\nModem2=COM2:\n[SMPP - h:1]\nRouteName=Main\n");
    Open();
    // Pending settings (a password) never reach the box's caption.
    g_fake.answer = "SMPP - h:1\tPassword=hunter2";
    h_.Click("Properties");
    // Cancel keeps the item. The caption is the display column, not the stored entry with its
    // pending password.
    h_.ExpectBox(kRemoveQuestion, MbIcon::Question, MbButtons::YesNoCancel, IDCANCEL,
                 "Main (SMPP - h:1)");
    h_.Click("Remove");
    h_.ExpectBox(kRemoveQuestion, MbIcon::Question, MbButtons::YesNoCancel, IDYES,
                 "Main (SMPP - h:1)");
    h_.Click("Remove");
    EXPECT_EQ(h_.Items("SMSC Connections:"), (std::vector<std::string>{"COM2:"}));
    // Nothing is selected after a removal.
    for (const char* button : {"Properties", "Test", "Remove", "Stats"}) {
        // With nothing selected, each of these four buttons answers only with the error box.
        h_.ExpectBox(kNoSelectionMessage, MbIcon::Error, MbButtons::Ok, IDOK);
        h_.Click(button);
    }
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(SmscPage, AddGoesThroughTheChooserWhenTheSmppLibraryIsBound) {
    WriteIni("[ZIZOD]\nModem1=COM1:\n");
    // The fake library directory binds an SMPP library, and that is what makes Add open the type
    // chooser.
    libs_.directory = FAKE_FULL_DIR;
    app::BindStartupLibraries(libs_);
    ASSERT_TRUE(libs_.smppLib.bound());
    Open();
    g_fake.answer = "SMPP - new:1\tLongSMSAlt=Yes";
    h_.ExpectDialog("DIALOG_SMSCTYPE", [&] {
        EXPECT_TRUE(h_.Checked("GSM Phone or Modem"));
        EXPECT_TRUE(h_.Visible("UCP/EMI over TCP/IP"));
        h_.Click("SMPP over TCP/IP");
        h_.Click("OK");
    });
    h_.Click("Add");
    // Add dialogs start from an empty buffer.
    EXPECT_EQ(g_fake.opened, (std::vector<std::string>{"smpp-add:"}));
    // The new item is appended at the end of the list.
    EXPECT_EQ(h_.Items("SMSC Connections:"), (std::vector<std::string>{"COM1:", "SMPP - new:1"}));
    h_.Click("Properties");  // the new item is the selected one
    EXPECT_EQ(g_fake.opened.back(), "smpp:SMPP - new:1\tLongSMSAlt=Yes");
    g_fake.opened.clear();
    // Cancelling the chooser, or a kind without its dialog yet, adds nothing.
    h_.ExpectDialog("DIALOG_SMSCTYPE", [&] { h_.Click("Cancel"); });
    h_.Click("Add");
    h_.ExpectDialog("DIALOG_SMSCTYPE", [&] {
        h_.Click("CIMD2 over TCP/IP");
        h_.Click("OK");
    });
    h_.Click("Add");
    EXPECT_TRUE(g_fake.opened.empty());
    h_.PressSheetButton("OK");
    EXPECT_EQ(platform::IniRead(Ini(), "SMPP - new:1", "LongSMSAlt"), "Yes");
    // The new entry is stored under the next free key, Modem2, with its own section.
    EXPECT_EQ(platform::IniRead(Ini(), "ZIZOD", "Modem2"), "SMPP - new:1");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(SmscPage, WithoutTheSmppLibraryAddOpensAddModemAtOnce) {
    // No library is bound here, so Add skips the chooser and opens the modem Add dialog directly.
    Open();
    g_fake.answer = "COM4:\tPIN=1234";
    h_.Click("Add");
    EXPECT_EQ(g_fake.opened, (std::vector<std::string>{"modem-add:"}));
    EXPECT_EQ(h_.Items("SMSC Connections:"), (std::vector<std::string>{"COM4:"}));
    // A cancelled or empty result adds nothing.
    g_fake.result = 0;
    // A result of 0 adds nothing.
    h_.Click("Add");
    g_fake.result = 1;
    g_fake.answer.clear();
    // A result of 1 with an empty answer leaves the buffer "", and an empty entry is not added
    // either.
    h_.Click("Add");
    EXPECT_EQ(h_.Items("SMSC Connections:").size(), 1u);
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(SmscPage, StatsOpensTheStatisticsOfTheTitle) {
    WriteIni("[ZIZOD]\nModem1=COM1:\n[Modem - COM1:]\nRouteName=Office\n");
    std::vector<std::string> asked;
    services_.dialogs.connectionStatistics = [&](platform::Form*, const std::string& title) {
        asked.push_back(title);
        return 1;
    };
    Open();
    h_.Click("Stats");
    // The callback gets the entry title "COM1:", not a display form built from its RouteName.
    EXPECT_EQ(asked, (std::vector<std::string>{"COM1:"}));
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(SmscPage, AnApplyThatCannotWriteRefusesAndKeepsTheEdits) {
    WriteIni("[ZIZOD]\nModem1=COM1:\n");
    // "Blocked" is a plain file, so the ZIZOD.INI path beneath it cannot be written. Apply shows
    // that path in the error box.
    services_.places.programData = root_.Path("Blocked/");
    root_.Write("Blocked", "a file where the directory should be");
    Open();
    g_fake.answer = "COM5:";
    h_.Click("Add");
    h_.ExpectBox("Could not save the settings in " + root_.Path("Blocked/ZIZOD.INI"), MbIcon::Error,
                 MbButtons::Ok, IDOK);
    h_.PressSheetButton("Apply");
    // The failed apply leaves the sheet open and the change flag set, so the edits can still be
    // saved.
    EXPECT_TRUE(h_.SheetOpen());
    EXPECT_TRUE(platform::ConfigurationChanged);
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(SmscPage, QueueLineCountsMessages) {
    // The queue line reads "Empty" at zero, "message" at one and "messages" from two on.
    EXPECT_EQ(QueueLine(0), "Outbound Message Queue:  Empty");
    EXPECT_EQ(QueueLine(1), "Outbound Message Queue:  1 message");
    EXPECT_EQ(QueueLine(2), "Outbound Message Queue:  2 messages");
    Open();
    h_.Advance(1000);
    EXPECT_EQ(h_.Text("#" + std::to_string(kSmscQueueLine)), "Outbound Message Queue:  Empty");
    // No service is registered in this test, so the status line reports it as not active.
    EXPECT_EQ(h_.Text("#" + std::to_string(kSmscStateLine)), "SMSC Status:  Service is NOT active");
    monitor::SetCachedQueueSize(1);
    // Only one second has passed since the last refresh, so the new count is not shown yet.
    h_.Advance(1000);  // within 3 s of the last refresh: not yet
    EXPECT_EQ(h_.Text("#" + std::to_string(kSmscQueueLine)), "Outbound Message Queue:  Empty");
    h_.Advance(2000);
    // After two more seconds, three in all since the first refresh, the count shows.
    EXPECT_EQ(h_.Text("#" + std::to_string(kSmscQueueLine)), "Outbound Message Queue:  1 message");
    monitor::SetCachedQueueSize(2);
    h_.Advance(3000);
    EXPECT_EQ(h_.Text("#" + std::to_string(kSmscQueueLine)), "Outbound Message Queue:  2 messages");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

#ifdef GATEWAY_SIM_EXE
TEST_F(SmscPage, ErrorLinesOfTheRunningServiceEachEndInCrLf) {
    WriteIni(
        "[ZIZOD]\nModem1=COM1:\nModem2=SMPP - h:1\nModem3=HTTP - ok:80\n"
        "[SMPP - h:1]\nRouteName=Main\n");
    root_.Write("ProgramData/GATEWAYSIM.INI",
                "[Gateway]\nTickMs=60000\n"
                "[Connection1]\nTitle=COM1:\nError=No answer from modem\n"
                "[Connection2]\nTitle=SMPP - h:1\nError=Bind refused\n"
                "[Connection3]\nTitle=HTTP - ok:80\n");
    // The simulator lays its files down once, then runs as the service.
    std::string output;
    // With "--once" the simulator writes its status and error files and exits, within ten seconds,
    // before it runs as the service.
    ASSERT_EQ(platform::RunCaptured({GATEWAY_SIM_EXE, "--scenario",
                                     root_.Path("ProgramData/GATEWAYSIM.INI"), "--once"},
                                    {}, 10000, &output),
              0)
        << output;
    // A ":" in the title becomes "-" in the error file's name, as these paths show.
    ASSERT_TRUE(root_.Exists("Private/SMPP - h-1.ERR"));
    GatewayService service;
    service.Start();
    Open();
    h_.Advance(1000);
    EXPECT_EQ(h_.Text("#" + std::to_string(kSmscStateLine)), "SMSC Status:  ERROR");
    // Each connection with an error file gives one "display : text" line ending in CRLF. HTTP -
    // ok:80 has no error and no line.
    EXPECT_EQ(h_.Text("#" + std::to_string(kSmscErrorLines)),
              "COM1: : No answer from modem\r\nMain (SMPP - h:1) : Bind refused\r\n");
    // The errors go away: the next refresh says so.
    ::unlink(root_.Path("Private/COM1-.ERR").c_str());
    ::unlink(root_.Path("Private/SMPP - h-1.ERR").c_str());
    // Three seconds after the error files are removed, the next refresh reports every connection
    // OK.
    h_.Advance(3000);
    EXPECT_EQ(h_.Text("#" + std::to_string(kSmscStateLine)), "SMSC Status:  All Connections OK");
    EXPECT_EQ(h_.Text("#" + std::to_string(kSmscErrorLines)), "");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(SmscPage, ARunningServiceIsStoppedForAModemTestOnlyAfterAYes) {
    WriteIni("[ZIZOD]\nModem1=COM1:\n");
    GatewayService service;
    service.Start();
    Open();
    // Answering No to the stop question leaves the service running, and no modem test boxes
    // follow.
    h_.ExpectBox(kStopServiceQuestion, MbIcon::Question, MbButtons::YesNo, IDNO);
    h_.Click("Test");
    EXPECT_EQ(service.State(), platform::ServiceState::Running);
    EXPECT_EQ(h_.Items("SMSC Connections:").size(), 1u);
    EXPECT_TRUE(h_.ok()) << h_.Report();
}
#endif

TEST_F(SmscPage, AModemIsTestedWithItsPendingPinOrOfferedForRemoval) {
    WriteIni("[ZIZOD]\nModem1=COM1:\nModem2=COM2:\n[Modem - COM1:]\nPIN=4321\n");
    modemsim::Profile profile;
    profile.pin = "1234";
    // The simulated modem accepts only PIN 1234, while the stored PIN is 4321.
    modemsim::Simulator sim(profile);
    ASSERT_TRUE(sim.StartSerial());
    LinkCom(1, sim.devicePath());
    ConnectionDialogTable table = FakeTable();
    table.modem.properties = [](const ConnectionDialogContext&, std::string* b) {
        return FakeDialog("modem", b);
    };
    Open(table);
    // The PIN edited but not yet applied is the one the modem is tested with.
    g_fake.answer = "COM1:\tPIN=1234";
    // This Properties result puts PIN 1234 into the pending settings only.
    h_.Click("Properties");
    ExpectPassingModemBoxes();
    h_.Click("Test");
    // The transcript holds AT+CPIN with the pending 1234, so the test uses the unsaved PIN and the
    // modem passes.
    EXPECT_NE(sim.Transcript().find("AT+CPIN=\"1234\""), std::string::npos);
    EXPECT_EQ(h_.Items("SMSC Connections:").size(), 2u);

    // COM2: is no device at all: the test fails and Cancel keeps the connection.
    platform::ConfigurationChanged = false;
    // COM2 has no link in ComPorts, so opening the device fails.
    h_.Choose("SMSC Connections:", "COM2:");
    ExpectMissingModemBoxes("COM2:");
    // After the failure the page offers removal. Cancel keeps the item and the change flag stays
    // off.
    h_.ExpectBox(kModemFailedMessage, MbIcon::Error, MbButtons::OkCancel, IDCANCEL);
    h_.Click("Test");
    EXPECT_EQ(h_.Items("SMSC Connections:").size(), 2u);
    EXPECT_FALSE(platform::ConfigurationChanged);
    // OK removes it and marks the sheet changed: a Cancel of the sheet then asks.
    ExpectMissingModemBoxes("COM2:");
    h_.ExpectBox(kModemFailedMessage, MbIcon::Error, MbButtons::OkCancel, IDOK);
    h_.Click("Test");
    // OK removes the failed connection and marks the configuration changed.
    EXPECT_EQ(h_.Items("SMSC Connections:"), (std::vector<std::string>{"COM1:"}));
    EXPECT_TRUE(platform::ConfigurationChanged);
    h_.ExpectBox("Exit without saving configuration changes?", MbIcon::Question,
                 MbButtons::YesNoCancel, IDNO);
    // Because of that change, Cancel on the sheet asks first, and No keeps the sheet open.
    h_.PressSheetButton("Cancel");
    EXPECT_TRUE(h_.SheetOpen());
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(SmscPage, AModemTheSharingLibraryWillNotLendIsInUse) {
    WriteIni("[ZIZOD]\nModem1=COM1:\n");
    modemsim::Simulator sim(modemsim::Profile{});
    ASSERT_TRUE(sim.StartSerial());
    LinkCom(1, sim.devicePath());
    // The sharing library is bound only when a test needs it, from the fake library directory.
    services_.bindGprsLibrary = [this] {
        libs_.directory = FAKE_FULL_DIR;
        return app::BindGprsLibrary(libs_);
    };
    Open();
    // When the fake library refuses the port, an in-use box and then a box titled "COM1:" are
    // shown.
    h_.ExpectBox(kModemInUseMessage, MbIcon::Error, MbButtons::Ok, IDOK);
    h_.ExpectBox("COM1:", MbIcon::Error, MbButtons::Ok, IDOK);
    h_.Click("Test");
    // No command has reached the modem.
    EXPECT_TRUE(sim.Commands().empty());
    // Lent: tested, and given back.
    setenv("FAKE_GPRS_LEND", "1", 1);
    // With FAKE_GPRS_LEND set the fake lends the port, and the test then runs and passes.
    ExpectPassingModemBoxes();
    h_.Click("Test");
    unsetenv("FAKE_GPRS_LEND");
    EXPECT_FALSE(sim.Commands().empty());
    // Each Test click asked to allocate COM1: once. Only the lent allocation is followed by a
    // release.
    EXPECT_EQ(root_.Read("PLUGIN-CALLS.TXT"),
              "ModemAllocate COM1: 60\nModemAllocate COM1: 60\nModemRelease\n");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

}  // namespace
