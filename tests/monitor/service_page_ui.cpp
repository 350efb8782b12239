// The Service page on real widgets: the service controls without suspension, "Start" and "Stop"
// doing nothing while the box is clear, and the web-port warning of a gateway whose web port is
// really taken, shown once and once more after a click on "Run as a service".
#include <gtest/gtest.h>

#include "monitor/service_page.h"
#include "monitor/service_settings.h"
#include "platform/qt/harness.h"
#include "tests/monitor/page_fixture.h"

namespace monitor {
namespace {

using platform::IDNO;
using platform::IDOK;
using platform::MbButtons;
using platform::MbIcon;

class ServicePageTest : public ::testing::Test {
  protected:
    void Open(const std::string& libraries = PROGRAM_DIR) {
        ServicePageOptions options;
        options.actions.libraryDirectory = libraries;
        platform::PropertySheet sheet;
        sheet.pages.push_back(MakeServicePage(root_.services(), options));
        h_.OpenSheet(sheet);
    }
    void Tick() { h_.Advance(kServicePeriodMs); }

    pagetest::PageRoot root_;
    platform::UiHarness h_;
};

TEST_F(ServicePageTest, StartAndStopDoNothingWhileTheBoxIsClear) {
    root_.RegisterMarkerService();
    Open();
    EXPECT_TRUE(h_.Checked("Run as a service", 1));
    EXPECT_TRUE(h_.Enabled("Start", 1));
    EXPECT_FALSE(h_.Enabled("Stop", 1));
    EXPECT_FALSE(h_.Checked("Run as a service", 2));  // the MMSC is not installed
    EXPECT_FALSE(h_.Enabled("Start", 2));

    h_.ExpectBox("Are you sure?", MbIcon::Question, MbButtons::YesNoCancel, IDNO, "Remove Service");
    h_.Tick("Run as a service", false, 1);
    h_.Click("Start", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(root_.root().Exists("bin/ZelmoSMS.started"));
    EXPECT_TRUE(platform::LocalServiceManager().installed("ZelmoSMS"));
    Tick();
    EXPECT_TRUE(h_.Checked("Run as a service", 1));
    h_.Click("Start", 1);
    EXPECT_TRUE(
        pagetest::PageRoot::WaitFor([&] { return root_.root().Exists("bin/ZelmoSMS.started"); }));
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(ServicePageTest, TheWebPortWarningOnceAndAgainAfterAClick) {
    root_.Scenario("[Gateway]\nTickMs=60000\nEventEvery=0\nMaxQueue=0\n");
    root_.Zizod("WebPort", std::to_string(root_.TakenPort()));
    ASSERT_EQ(service::InstallSMSService(false), 1);
    ASSERT_TRUE(pagetest::PageRoot::WaitFor([] {
        auto block = service::ReadGatewayStatus();
        return block && block->webPortInUse;
    }));
    h_.ExpectBox(kWebPortWarning, MbIcon::Error, MbButtons::Ok, IDOK);
    Open();
    EXPECT_EQ(h_.PendingExpectations(), 0u);
    // Further ticks show no further box (an unexpected one would fail the harness).
    for (int i = 0; i < 5; ++i) {
        Tick();
    }
    // A click on the box clears the latch: the warning can come once more.
    h_.ExpectBox("Are you sure?", MbIcon::Question, MbButtons::YesNoCancel, IDNO, "Remove Service");
    h_.Tick("Run as a service", false, 1);
    h_.ExpectBox(kWebPortWarning, MbIcon::Error, MbButtons::Ok, IDOK);
    Tick();
    EXPECT_TRUE(h_.Checked("Run as a service", 1));
    Tick();
    Tick();
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// A running gateway: "Stop" with the box cleared (a remove answered No) stops nothing.
TEST_F(ServicePageTest, StopDoesNothingWhileTheBoxIsClear) {
    root_.Scenario("[Gateway]\nTickMs=60000\nEventEvery=0\nMaxQueue=0\n");
    ASSERT_EQ(service::InstallSMSService(false), 1);
    ASSERT_TRUE(
        pagetest::PageRoot::WaitFor([] { return service::ReadGatewayStatus().has_value(); }));
    Open();
    EXPECT_TRUE(h_.Enabled("Stop", 1));
    h_.ExpectBox("Are you sure?", MbIcon::Question, MbButtons::YesNoCancel, IDNO, "Remove Service");
    h_.Tick("Run as a service", false, 1);
    h_.Click("Stop", 1);
    EXPECT_EQ(service::IsSMSServiceActive(), 1);
    EXPECT_TRUE(service::ReadGatewayStatus());
    Tick();
    EXPECT_TRUE(h_.Checked("Run as a service", 1));
    h_.Click("Stop", 1);
    EXPECT_TRUE(pagetest::PageRoot::WaitFor([] { return !service::ReadGatewayStatus(); }));
    Tick();
    EXPECT_TRUE(h_.Enabled("Start", 1));
    EXPECT_FALSE(h_.Enabled("Stop", 1));
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(ServicePageTest, WithoutTheMmscLibraryItsControlsAreDisabled) {
    Open(root_.root().Path("nolibraries/"));
    for (const char* label : {"MMSC Service:"}) {
        EXPECT_FALSE(h_.Enabled(label));
    }
    EXPECT_FALSE(h_.Enabled("Run as a service", 2));
    EXPECT_FALSE(h_.Enabled("Start", 2));
    EXPECT_FALSE(h_.Enabled("Stop", 2));
    h_.Click("Event Log");
    h_.Click("Manage Alerts");
    EXPECT_EQ(root_.dialogs(), (std::vector<std::string>{"eventLog", "emailAlerts"}));
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

}  // namespace
}  // namespace monitor
