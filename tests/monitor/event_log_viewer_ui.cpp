// The Event Log viewer on real widgets: lines newest first with other sources hidden, events the
// running gateway simulator records appearing within five seconds, "Unable to open event log"
// once per run of failures, the clear question answered No and Yes, and a full list.
#include <gtest/gtest.h>

#include <fstream>

#include "monitor/event_log_reader.h"
#include "monitor/event_log_viewer.h"
#include "platform/eventlog.h"
#include "platform/qt/harness.h"
#include "tests/monitor/page_fixture.h"

namespace monitor {
namespace {

using platform::EventType;
using platform::IDNO;
using platform::IDOK;
using platform::IDYES;
using platform::MbButtons;
using platform::MbIcon;

const std::string kList = "#" + std::to_string(kEventList);

class ViewerTest : public ::testing::Test {
  protected:
    ViewerTest() : tz_("TZ", "UTC") { ::tzset(); }
    ~ViewerTest() override {
        ::unsetenv("TZ");
        ::tzset();
    }
    void Add(const std::string& source, const std::string& message, EventType type,
             std::time_t when = 1700000000) {
        platform::AppendEvent(path_, type, source, {message}, when);
    }
    int Run(std::function<void()> script) {
        h_.ExpectDialog("DIALOG_EVENTLOG", std::move(script));
        return RunEventLogViewer(nullptr);
    }

    pagetest::PageRoot root_;
    testsupport::ScopedEnv tz_;
    std::string path_ = platform::ApplicationEventLogPath();
    platform::UiHarness h_;
};

TEST_F(ViewerTest, NewestFirstOtherSourcesHiddenClearAnsweredNoThenYes) {
    Add("ZelmoSMS", "Service started.", EventType::kInformation);
    Add("OtherService", "not ours", EventType::kError);
    Add("ZelmoSMS", "Bind refused.", EventType::kError, 1700000060);
    Add("ZelmoSMS", "Retrying.", EventType::kWarning, 1700000120);
    int result = Run([&] {
        EXPECT_EQ(h_.Items(kList), (std::vector<std::string>{
                                       "2023-11-14 22:15:20 - Warning: Retrying.",
                                       "2023-11-14 22:14:20 - Error: Bind refused.",
                                       "2023-11-14 22:13:20 - Info: Service started.",
                                   }));
        Add("ZelmoSMS", "Later.", EventType::kAuditSuccess, 1700000180);
        h_.Advance(4999);
        EXPECT_EQ(h_.Items(kList).size(), 3u);
        h_.Advance(1);
        ASSERT_EQ(h_.Items(kList).size(), 4u);
        EXPECT_EQ(h_.Items(kList)[0], "2023-11-14 22:16:20 - Info: Later.");

        h_.ExpectBox(kClearQuestion, MbIcon::Question, MbButtons::YesNo, IDNO);
        h_.Click("Clear Event Log");
        EXPECT_EQ(h_.Items(kList).size(), 4u);
        h_.ExpectBox(kClearQuestion, MbIcon::Question, MbButtons::YesNo, IDYES);
        h_.Click("Clear Event Log");
        EXPECT_TRUE(h_.Items(kList).empty());
        Add("ZelmoSMS", "After the clear.", EventType::kInformation, 1700000240);
        h_.Advance(5000);
        EXPECT_EQ(h_.Items(kList),
                  (std::vector<std::string>{"2023-11-14 22:17:20 - Info: After the clear."}));
        h_.Click("OK");
    });
    EXPECT_EQ(result, IDOK);
    // The clear kept the numbering going.
    auto records = platform::ReadEvents(path_, 0, 10);
    ASSERT_TRUE(records && records->size() == 1u);
    EXPECT_EQ((*records)[0].recordNumber, 6u);
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(ViewerTest, UnableToOpenOncePerRunOfFailures) {
    Add("ZelmoSMS", "one", EventType::kInformation);
    std::string moved = path_ + ".aside";
    Run([&] {
        EXPECT_EQ(h_.Items(kList).size(), 1u);
        // The log's place taken by a folder: one box, however many ticks fail.
        ASSERT_EQ(std::rename(path_.c_str(), moved.c_str()), 0);
        root_.root().Write("Logs/APPLICATION.EVT/blocker", "");
        h_.ExpectBox(kUnableToOpenEventLog, MbIcon::Error, MbButtons::Ok, IDOK);
        h_.Advance(5000 * 4);
        std::remove((path_ + "/blocker").c_str());
        ::rmdir(path_.c_str());
        ASSERT_EQ(std::rename(moved.c_str(), path_.c_str()), 0);
        h_.Advance(5000);
        // A new run of failures gets its own box.
        root_.root().Write("Logs/APPLICATION.EVT.x", "");
        ASSERT_EQ(std::rename(path_.c_str(), moved.c_str()), 0);
        ::mkdir(path_.c_str(), 0755);
        h_.ExpectBox(kUnableToOpenEventLog, MbIcon::Error, MbButtons::Ok, IDOK);
        h_.Advance(5000 * 2);
        // Clearing a log that cannot be opened says so.
        h_.ExpectBox(kClearQuestion, MbIcon::Question, MbButtons::YesNo, IDYES);
        h_.ExpectBox(kUnableToOpenEventLog, MbIcon::Error, MbButtons::Ok, IDOK);
        h_.Click("Clear Event Log");
        h_.Click("Cancel");
    });
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(ViewerTest, AFullListWarnsOnceAndKeepsItsLines) {
    {
        std::ofstream out(path_, std::ios::binary);
        for (uint32_t n = 1; n <= kEventLineCap + 5; ++n) {
            out << n << "\t1700000000\tInformation\tZelmoSMS\tevent " << n << "\n";
        }
    }
    // The first refresh reads until the list is full.
    h_.ExpectBox(kTooManyEvents, MbIcon::None, MbButtons::Ok, IDOK, "Warning");
    Run([&] {
        EXPECT_EQ(platform::ReportRowCount(h_.TopForm(), kEventList),
                  static_cast<int>(kEventLineCap));
        EXPECT_EQ(h_.PendingExpectations(), 0u);
        h_.Advance(5000 * 3);  // still full: no second warning
        h_.Click("OK");
    });
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// The running gateway records events; they appear within five seconds, newest first.
TEST_F(ViewerTest, EventsOfTheRunningGatewayAppear) {
    root_.Scenario("[Gateway]\nTickMs=50\nEventEvery=1\nMaxQueue=0\n");
    ASSERT_EQ(service::InstallSMSService(false), 1);
    Run([&] {
        ASSERT_TRUE(pagetest::PageRoot::WaitFor([&] {
            h_.Advance(5000);
            return h_.Items(kList).size() >= 3;
        }));
        std::vector<std::string> lines = h_.Items(kList);
        EXPECT_NE(lines.back().find("Info: Zelmo SMS/MMS Gateway service started."),
                  std::string::npos);
        EXPECT_EQ(lines.front().find("Zelmo SMS/MMS Gateway service started."), std::string::npos);
        h_.Click("OK");
    });
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

}  // namespace
}  // namespace monitor
