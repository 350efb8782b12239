// The Status page on real widgets over a data root of the test's own: its texts, colours and
// buttons for a gateway that is not there, installed but stopped, and running as the simulator
// under the local supervisor (with real port clashes, connection and route errors and SMPP
// clients); the offer to save before an install or start; the log files and the dialogs it opens;
// and a refresh that changes nothing when nothing changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include "app/plugins/plugin_libraries.h"
#include "monitor/service_controls.h"
#include "monitor/status_page.h"
#include "monitor/status_settings.h"
#include "platform/clock.h"
#include "platform/qt/harness.h"
#include "platform/spawn.h"
#include "platform/ui/sheet.h"
#include "tests/monitor/page_fixture.h"
#include "tls/diagnostics_page.h"

namespace monitor {
namespace {

using platform::IDCANCEL;
using platform::IDNO;
using platform::IDOK;
using platform::IDYES;
using platform::MbButtons;
using platform::MbIcon;

std::string Id(int id) {
    return "#" + std::to_string(id);
}

constexpr const char* kRed = "#ff0000";

class StatusPageTest : public ::testing::Test {
  protected:
    StatusPageTest() { platform::ConfigurationChanged = false; }
    ~StatusPageTest() override { platform::ConfigurationChanged = false; }

    void Open(StatusPageOptions options = {}) {
        options.actions.libraryDirectory = PROGRAM_DIR;
        platform::PropertySheet sheet;
        sheet.pages.push_back(MakeStatusPage(root_.services(), std::move(options)));
        h_.OpenSheet(sheet);
    }
    // One tick of the page after the simulators had `ms` of real time to act.
    void Tick() { h_.Advance(kStatusPeriodMs); }
    bool TickUntil(const std::function<bool()>& done) {
        return pagetest::PageRoot::WaitFor([&] {
            Tick();
            return done();
        });
    }
    std::string Text(int id) { return h_.Text(Id(id)); }
    std::string Colour(int id) { return h_.TextColor(Id(id)); }

    pagetest::PageRoot root_;
    platform::UiHarness h_;
};

TEST_F(StatusPageTest, NothingInstalled) {
    Open();
    EXPECT_EQ(Text(kStatusGatewayText), kServiceNotInstalled);
    EXPECT_EQ(Colour(kStatusGatewayText), kRed);
    EXPECT_EQ(Text(kStatusConnectionValue), kConnectionsNotActive);
    for (int id : {kStatusConnectionLabel, kStatusConnectionValue, kStatusConnectionDetails}) {
        EXPECT_EQ(Colour(id), kRed) << id;
    }
    // The MMSC library of the program directory answers for its service.
    EXPECT_EQ(Text(kStatusMmscText), kServiceNotInstalled);
    EXPECT_TRUE(h_.Enabled(Id(kStatusMmscRun)));
    for (int id : {kStatusGatewayStart, kStatusGatewayStop, kStatusMmscStart, kStatusMmscStop}) {
        EXPECT_FALSE(h_.Enabled(Id(id))) << id;
    }
    EXPECT_FALSE(h_.Checked(Id(kStatusGatewayRun)));
    EXPECT_EQ(Text(kStatusQueueValue), kQueueEmpty);
    EXPECT_NE(Colour(kStatusQueueValue), kRed);
    for (int row = 0; row < kCounterRowCount; ++row) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(Text(CounterCellId(row, column)), "");
        }
    }
    EXPECT_FALSE(h_.Enabled(Id(kStatusSmppValue)));
    EXPECT_FALSE(h_.Enabled("View", 2));
    EXPECT_TRUE(h_.Enabled("View", 1));
    // Nothing changed since: the next refresh sets no text, colour or state.
    EXPECT_EQ(RefreshStatusPage(h_.TopForm()), 0);
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(StatusPageTest, WithoutTheMmscLibraryItsRowIsDisabled) {
    StatusPageOptions options;
    platform::PropertySheet sheet;
    options.actions.libraryDirectory = root_.root().Path("nolibraries/");
    sheet.pages.push_back(MakeStatusPage(root_.services(), options));
    h_.OpenSheet(sheet);
    for (int id : {kStatusMmscLabel, kStatusMmscRun, kStatusMmscStart, kStatusMmscStop}) {
        EXPECT_FALSE(h_.Enabled(Id(id))) << id;
    }
    EXPECT_EQ(Text(kStatusMmscText), "");  // never changed
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(StatusPageTest, CountersQueueAndThreshold) {
    CalendarDate today = LocalDate(platform::WallSeconds());
    DataPaths paths = CurrentDataPaths();
    auto counter = [&](const char* name, uint32_t value) {
        std::string bytes(kCounterFileSize, '\0');
        std::size_t at = static_cast<std::size_t>(DayOfYear(today) - 1) * 4;
        for (int i = 0; i < 4; ++i) {
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        root_.root().Write(
            "Private/STATS/" + std::string(name) + "-" + std::to_string(today.year) + ".CTR",
            bytes);
    };
    counter("SMSSENT", 7);
    counter("MMSIN-VASP", 2);
    counter("MMSIN-MODEM", 3);
    root_.Zizod("AlertEMailQueueSize", "10");
    SetCachedQueueSize(10);
    Open();
    EXPECT_EQ(Text(CounterCellId(1, 0)), "7");
    EXPECT_EQ(Text(CounterCellId(1, 1)), "7");
    EXPECT_EQ(Text(CounterCellId(1, 2)), "7");
    EXPECT_EQ(Text(CounterCellId(6, 0)), "5");  // VASP and modem added cell by cell
    EXPECT_EQ(Text(CounterCellId(0, 0)), "");
    EXPECT_EQ(Text(kStatusQueueValue), "10");
    EXPECT_NE(Colour(kStatusQueueValue), kRed);

    SetCachedQueueSize(11);
    Tick();
    EXPECT_EQ(Text(kStatusQueueValue), "11");
    EXPECT_EQ(Colour(kStatusQueueValue), kRed);
    EXPECT_EQ(Colour(kStatusQueueLabel), kRed);  // the label follows its value

    root_.Zizod("AlertEMailQueueSize", "0");
    Tick();
    EXPECT_NE(Colour(kStatusQueueValue), kRed);
    EXPECT_NE(Colour(kStatusQueueLabel), kRed);
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// Installed but stopped: the texts and buttons, and a cleared box answered No ticks again.
TEST_F(StatusPageTest, InstalledButStoppedAndARemoveAnsweredNo) {
    root_.RegisterMarkerService();
    Open();
    EXPECT_EQ(Text(kStatusConnectionValue), kConnectionsNotActive);
    EXPECT_EQ(Text(kStatusGatewayText), kServiceNotActive);
    EXPECT_EQ(Colour(kStatusGatewayText), kRed);
    EXPECT_TRUE(h_.Checked(Id(kStatusGatewayRun)));
    EXPECT_TRUE(h_.Enabled(Id(kStatusGatewayStart)));
    EXPECT_FALSE(h_.Enabled(Id(kStatusGatewayStop)));

    h_.ExpectBox("Are you sure?", MbIcon::Question, MbButtons::YesNoCancel, IDNO, "Remove Service");
    h_.Tick(Id(kStatusGatewayRun), false);
    EXPECT_FALSE(h_.Checked(Id(kStatusGatewayRun)));  // until the next refresh
    EXPECT_TRUE(platform::LocalServiceManager().installed("ZelmoSMS"));
    Tick();
    EXPECT_TRUE(h_.Checked(Id(kStatusGatewayRun)));
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// "Save configuration changes?" comes before an install or a start when something is unsaved;
// a failed apply abandons the action, No and Cancel go ahead.
TEST_F(StatusPageTest, TheOfferToSaveBeforeAStart) {
    root_.RegisterMarkerService();
    int applied = 0;
    bool applyWorks = false;
    StatusPageOptions options;
    options.actions.applySheet = [&](platform::Form*) {
        ++applied;
        return applyWorks;
    };
    Open(options);
    auto started = [&] { return root_.root().Exists("bin/ZelmoSMS.started"); };
    auto forget = [&] { std::remove(root_.Marker().c_str()); };

    // Nothing unsaved: no question.
    h_.Click("Start", 1);
    EXPECT_TRUE(pagetest::PageRoot::WaitFor(started));
    forget();

    platform::ConfigurationChanged = true;
    h_.ExpectBox("Save configuration changes?", MbIcon::Question, MbButtons::YesNoCancel, IDYES);
    h_.Click("Start", 1);
    EXPECT_EQ(applied, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(started()) << "started although the apply failed";

    applyWorks = true;
    h_.ExpectBox("Save configuration changes?", MbIcon::Question, MbButtons::YesNoCancel, IDYES);
    h_.Click("Start", 1);
    EXPECT_EQ(applied, 2);
    EXPECT_TRUE(pagetest::PageRoot::WaitFor(started));
    forget();

    for (int answer : {IDNO, IDCANCEL}) {
        h_.ExpectBox("Save configuration changes?", MbIcon::Question, MbButtons::YesNoCancel,
                     answer);
        h_.Click("Start", 1);
        EXPECT_TRUE(pagetest::PageRoot::WaitFor(started)) << answer;
        forget();
    }
    EXPECT_EQ(applied, 2);
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// A Yes to the offer applies the whole sheet, as its Apply button does: the other pages' edits are
// written before the service starts.
TEST_F(StatusPageTest, YesToTheOfferAppliesEveryPage) {
    root_.RegisterMarkerService();
    platform::PropertySheet sheet;
    sheet.pages.push_back(MakeStatusPage(root_.services()));
    sheet.pages.push_back(tls::MakeDiagnosticsPage(root_.services()));
    h_.OpenSheet(sheet);
    h_.SelectTab(tls::kDiagnosticsTabTitle);
    h_.Tick("SMS Gateway (smsdebug.log, smppdebug.log, etc.)", true);
    h_.SelectTab("Service");
    h_.ExpectBox("Save configuration changes?", MbIcon::Question, MbButtons::YesNoCancel, IDYES);
    h_.Click("Start", 1);
    EXPECT_EQ(platform::IniGetString(root_.places().ZizodIni(), "ZIZOD", "Debug"), "Yes");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(StatusPageTest, LogFilesDialogsAndHelp) {
    Open();
    std::string log = root_.root().Path("Logs/smsout20261211.log");
    root_.root().Write("Logs/smsout20261211.log", "sent\n");
    h_.ExpectFileDialog(log);
    h_.Click("View Log Files");
    ASSERT_EQ(root_.opened().size(), 1u);
    EXPECT_EQ(root_.opened()[0], log);
    h_.ExpectFileDialog("");
    h_.Click("View Log Files");
    EXPECT_EQ(root_.opened().size(), 1u);

    h_.Click("Event Log");
    h_.Click("Manage Alerts");
    h_.Click("View", 1);
    EXPECT_EQ(root_.dialogs(),
              (std::vector<std::string>{"eventLog", "emailAlerts", "outboundQueue"}));

    // Apply clears the sheet-wide flag; a cancel with changes asks first.
    platform::MarkConfigurationChanged(h_.TopForm());
    h_.PressSheetButton("Apply");
    EXPECT_FALSE(platform::ConfigurationChanged);
    platform::MarkConfigurationChanged(h_.TopForm());
    h_.ExpectBox("Exit without saving configuration changes?", MbIcon::Question,
                 MbButtons::YesNoCancel, IDNO);
    h_.PressSheetButton("Cancel");
    EXPECT_TRUE(h_.SheetOpen());
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// The gateway and the MMSC run as the simulators, installed by the page's own boxes; their ports
// clash for real with ports this test holds, their connections and routes have errors.
TEST_F(StatusPageTest, RunningServicesWithPortClashesAndErrors) {
    root_.Scenario("[Gateway]\nTickMs=60000\nEventEvery=0\nMaxQueue=0\n[Client1]\nUser=alice\n");
    root_.Zizod("WebPort", std::to_string(root_.TakenPort()));
    root_.Zizod("SMPPPort", std::to_string(root_.TakenPort()));
    root_.Mmsc("HTTPPort", std::to_string(root_.TakenPort()));
    root_.Mmsc("SMTPPort", std::to_string(root_.FreePort()));
    // Entries 1 and 3, entry 2 empty; entry 3's route name is its title in other letters.
    root_.Zizod("Modem1", "COM1:");
    root_.Zizod("Modem3", "SMPP - smsc.test:2775");
    root_.Zizod("RouteName", "smpp - SMSC.test:2775", "SMPP - smsc.test:2775");
    root_.Zizod("Modem4", "HTTP - api.test:80");
    root_.Zizod("RouteName", "Provider", "HTTP - api.test:80");
    root_.root().Write("Private/SMPP - smsc.test-2775.ERR", "bind refused");
    root_.root().Write("Private/HTTP - api.test-80.ERR", "HTTP 503");
    root_.root().Write("ProgramData/VASPOUT/Operator/VASP.INI", "[VASP]\nProtocol=MM7\n");
    root_.root().Write("ProgramData/VASPOUT/.old/VASP.INI", "[VASP]\nProtocol=MM7\n");
    root_.root().Write("Private/MMSCROUTE--Operator.ERR", "connection refused");
    root_.root().Write("Private/MMSCROUTE--.old.ERR", "never shown");
    Open();

    h_.Tick(Id(kStatusGatewayRun), true);
    h_.Tick(Id(kStatusMmscRun), true);
    ASSERT_TRUE(TickUntil([&] {
        return Text(kStatusGatewayText) != kServiceNotActive &&
               Text(kStatusGatewayText) != kServiceNotInstalled &&
               Text(kStatusMmscText) != kServiceNotActive &&
               Text(kStatusMmscText) != kServiceNotInstalled;
    }));
    ASSERT_TRUE(TickUntil([&] { return Text(kStatusGatewayText) == kWebPortInUse; }))
        << Text(kStatusGatewayText);
    // Both ports are taken: only the web port is named.
    auto block = service::ReadGatewayStatus();
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->webPortInUse && block->smppPortInUse);
    EXPECT_EQ(Colour(kStatusGatewayText), kRed);
    ASSERT_TRUE(TickUntil([&] { return Text(kStatusMmscText) == kHttpPortInUse; }));
    EXPECT_EQ(Colour(kStatusMmscText), kRed);

    EXPECT_EQ(Text(kStatusConnectionValue), kConnectionsError);
    EXPECT_EQ(Text(kStatusConnectionDetails),
              "smpp - SMSC.test:2775 : bind refused\n"
              "Provider (HTTP - api.test:80) : HTTP 503\n"
              "MMSC Route Operator : connection refused\n");
    EXPECT_EQ(Colour(kStatusConnectionDetails), kRed);
    // The SMPP server's port is taken: no server, no client row.
    EXPECT_FALSE(h_.Enabled(Id(kStatusSmppValue)));
    EXPECT_TRUE(h_.Checked(Id(kStatusGatewayRun)));
    EXPECT_TRUE(h_.Enabled(Id(kStatusGatewayStop)));
    EXPECT_FALSE(h_.Enabled(Id(kStatusGatewayStart)));

    // Errors gone: all connections OK, and the colours go with the text.
    std::remove(root_.root().Path("Private/SMPP - smsc.test-2775.ERR").c_str());
    std::remove(root_.root().Path("Private/HTTP - api.test-80.ERR").c_str());
    std::remove(root_.root().Path("Private/MMSCROUTE--Operator.ERR").c_str());
    Tick();
    EXPECT_EQ(Text(kStatusConnectionValue), kConnectionsOk);
    EXPECT_EQ(Text(kStatusConnectionDetails), "");
    EXPECT_NE(Colour(kStatusConnectionValue), kRed);
    EXPECT_NE(Colour(kStatusConnectionLabel), kRed);

    // Stop, then remove both: the boxes' questions, then the services are gone.
    h_.Click("Stop", 1);
    ASSERT_TRUE(TickUntil([&] { return Text(kStatusGatewayText) == kServiceNotActive; }));
    EXPECT_TRUE(h_.Enabled(Id(kStatusGatewayStart)));
    h_.ExpectBox("Are you sure?", MbIcon::Question, MbButtons::YesNoCancel, IDYES,
                 "Remove Service");
    h_.Tick(Id(kStatusGatewayRun), false);
    h_.ExpectBox("Are you sure?", MbIcon::Question, MbButtons::YesNoCancel, IDYES,
                 "Remove Service");
    h_.Tick(Id(kStatusMmscRun), false);
    Tick();
    EXPECT_EQ(Text(kStatusGatewayText), kServiceNotInstalled);
    EXPECT_EQ(Text(kStatusMmscText), kServiceNotInstalled);
    EXPECT_FALSE(service::ReadGatewayStatus());
    EXPECT_FALSE(service::ReadMmscStatus());
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// A gateway with a free SMPP port runs its server: the connected clients' flag files are counted.
TEST_F(StatusPageTest, SmppClientsOfARunningServer) {
    root_.Scenario(
        "[Gateway]\nTickMs=60000\nEventEvery=0\nMaxQueue=0\n[Client1]\nUser=alice\n[Client2]\n"
        "User=bob\n");
    root_.Zizod("SMPPPort", std::to_string(root_.FreePort()));
    root_.Zizod("Modem1", "COM1:");
    ASSERT_EQ(service::InstallSMSService(false), 1);
    Open();
    ASSERT_TRUE(TickUntil([&] { return Text(kStatusSmppValue) == "2"; })) << Text(kStatusSmppValue);
    EXPECT_TRUE(h_.Enabled(Id(kStatusSmppValue)));
    EXPECT_EQ(Text(kStatusGatewayText), kServiceActive);
    EXPECT_NE(Colour(kStatusGatewayText), kRed);
    EXPECT_EQ(Text(kStatusConnectionValue), kConnectionsOk);
    h_.Click("View", 2);
    EXPECT_EQ(root_.dialogs(), (std::vector<std::string>{"smppClients"}));
    // Nothing changes between two ticks of a running gateway with nothing new.
    Tick();
    EXPECT_EQ(RefreshStatusPage(h_.TopForm()), 0);
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

}  // namespace
}  // namespace monitor

namespace monitor {
namespace {

// The demo's Status page: the demo scenario laid down, free ports written, the gateway and the
// MMSC simulators running as the services; live figures, an error line, both services active.
// Renders status-page.png (docs/status-page.png is taken from it).
TEST(StatusPageDemo, LiveFiguresAnErrorLineAndTheMmscRunning) {
    pagetest::PageRoot root;
    std::string output;
    ASSERT_EQ(platform::RunCaptured(
                  {std::string(PROGRAM_DIR) + "smsgwnt", "--scenario", DEMO_SCENARIO, "--once"}, {},
                  30000, &output),
              0)
        << output;
    ASSERT_EQ(platform::RunCaptured({std::string(PROGRAM_DIR) + "smsgwnt", "--choose-ports"}, {},
                                    30000, &output),
              0)
        << output;
    ASSERT_EQ(service::InstallSMSService(false), 1);
    app::ScopedMmscBinding mmsc(PROGRAM_DIR, {"InstallMMSCService"});
    ASSERT_TRUE(mmsc.bound());
    ASSERT_EQ(mmsc.calls().InstallMMSCService(0), 1);
    SetCachedQueueSize(CountOutboundQueue(CurrentDataPaths()));

    platform::UiHarness h(std::time(nullptr));
    platform::PropertySheet sheet;
    sheet.pages.push_back(MakeStatusPage(root.services()));
    sheet.pages.back().title = "Service";
    h.OpenSheet(sheet);
    auto text = [&](int id) { return h.Text("#" + std::to_string(id)); };
    ASSERT_TRUE(pagetest::PageRoot::WaitFor([&] {
        h.Advance(kStatusPeriodMs);
        return text(kStatusGatewayText) == kServiceActive &&
               text(kStatusMmscText) == kServiceActive && text(kStatusSmppValue) != "";
    })) << text(kStatusGatewayText)
        << " / " << text(kStatusMmscText);
    EXPECT_EQ(text(kStatusConnectionValue), kConnectionsError);
    EXPECT_NE(text(kStatusConnectionDetails).find("HTTP/1.1 503 Service Unavailable"),
              std::string::npos);
    EXPECT_NE(text(kStatusConnectionDetails).find("MMSC Route Operator MMSC : Connection refused"),
              std::string::npos);
    EXPECT_NE(text(CounterCellId(1, 0)), "");
    EXPECT_NE(text(kStatusQueueValue), kQueueEmpty);
    EXPECT_TRUE(h.Screenshot(std::string(SCREENSHOT_DIR) + "/status-page.png"));
    EXPECT_TRUE(h.ok()) << h.Report();
}

}  // namespace
}  // namespace monitor

namespace monitor {
namespace {

// A gateway whose status block is shorter than the bytes the page reads: what is beyond its end
// counts as not set.
TEST(StatusPageShortBlock, BytesBeyondTheBlockAreNotSet) {
    pagetest::PageRoot root;
    testsupport::ScopedEnv stubDir("ZELMO_STUB_DIR", root.root().Path(""));
    platform::LocalServiceManager().create({"ZelmoSMS", "Zelmo SMS/MMS Gateway", STUB_SERVICE});
    ASSERT_EQ(platform::LocalServiceManager().start("ZelmoSMS"), 0u);
    std::string name = platform::SharedMemoryObjectName("ZELMO_ZIZOD_ShMem");
    auto block = [&](std::size_t size, uint8_t fill) {
        ::shm_unlink(name.c_str());
        int fd = ::shm_open(name.c_str(), O_CREAT | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        std::string bytes(size, static_cast<char>(fill));
        bytes[0] = 0;  // no stop request
        ASSERT_EQ(::write(fd, bytes.data(), size), static_cast<ssize_t>(size));
        ::close(fd);
    };
    platform::UiHarness h;
    platform::PropertySheet sheet;
    sheet.pages.push_back(MakeStatusPage(root.services()));
    block(3, 1);  // bytes 0 to 2: the web port byte set, the SMPP bytes beyond the end
    h.OpenSheet(sheet);
    auto text = [&](int id) { return h.Text("#" + std::to_string(id)); };
    EXPECT_EQ(text(kStatusGatewayText), kWebPortInUse);
    EXPECT_FALSE(h.Enabled("#" + std::to_string(kStatusSmppValue)));
    block(1, 1);
    h.Advance(kStatusPeriodMs);
    EXPECT_EQ(text(kStatusGatewayText), kServiceActive);
    block(5, 1);  // all bytes there: both port bytes, only the web port named
    h.Advance(kStatusPeriodMs);
    EXPECT_EQ(text(kStatusGatewayText), kWebPortInUse);
    EXPECT_TRUE(h.Enabled("#" + std::to_string(kStatusSmppValue)));
    EXPECT_EQ(text(kStatusSmppValue), "0");
    EXPECT_TRUE(h.ok()) << h.Report();
}

}  // namespace
}  // namespace monitor
