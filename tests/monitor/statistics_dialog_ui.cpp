// The Statistics dialog on real widgets (offscreen), opened as the pages open it, through the
// console's dialog table: a connection's counter files and a user's quota files in a data root of
// the test's own, the lines in the list, the last one picked, and the chart of the month of the
// line picked. With $ZELMO_SCREENSHOT_DIR set, the demo-like picture of docs/statistics.png is
// written there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>

#include "app/pages.h"
#include "monitor/statistics_dialog.h"
#include "platform/qt/harness.h"
#include "tests/support/temp_root.h"

namespace {

using namespace platform;

// 2 July 2013, noon UTC: the console's own version date.
constexpr std::time_t kJuly2013 = 1372766400;

const char* const kList = "#4200";
const char* const kMonth = "#4201";
const char* const kChart = "#4202";

// A counter file of the 366-day layout with the given entries, little-endian.
std::string CounterBytes(const std::map<int, uint32_t>& entries, std::size_t size = 1464) {
    std::string b(size, '\0');
    for (const auto& [k, v] : entries) {
        for (int i = 0; i < 4; ++i) {
            if (static_cast<std::size_t>(k * 4 + i) < size) {
                b[static_cast<std::size_t>(k * 4 + i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
            }
        }
    }
    return b;
}

app::DialogTable Dialogs() {
    app::PageServices services;
    app::AddDialogs(services.dialogs, services);
    return services.dialogs;
}

std::vector<uint64_t> Values(const std::vector<ChartBar>& bars) {
    std::vector<uint64_t> out;
    for (const ChartBar& b : bars) {
        out.push_back(b.value);
    }
    return out;
}

std::vector<std::string> Highlighted(const std::vector<ChartBar>& bars) {
    std::vector<std::string> out;
    for (const ChartBar& b : bars) {
        if (b.highlighted) {
            out.push_back(b.label);
        }
    }
    return out;
}

TEST(StatisticsDialog, ConnectionLinesAndTheChartOfTheMonthPicked) {
    testsupport::TempRoot root(true);
    // The title's ":" becomes "-" in the file names.
    const std::string title = "SMPP - smsc.example.net:2775";
    const std::string stem = "Private/SMPP - smsc.example.net-2775-";
    root.Write(stem + "1999.CTR", CounterBytes({{0, 1}}));                   // never shown
    root.Write(stem + "2012.CTR", CounterBytes({{58, 2}, {59, 5}}));         // a leap year
    root.Write(stem + "2013.CTR", CounterBytes({{59, 7}, {365, 9}}, 2000));  // longer than 1464
    root.Write(stem + "2010.CTR", CounterBytes({{31, 3}}, 130));             // shorter than 1464
    ASSERT_EQ(::mkdir(root.Path(stem + "2011.CTR").c_str(), 0755), 0);       // a directory
    ASSERT_EQ(::mkfifo(root.Path(stem + "2009.CTR").c_str(), 0644), 0);      // a pipe

    UiHarness h(kJuly2013);
    int result = -1;
    h.ExpectDialog("DIALOG_USERSTATS", [&] {
        EXPECT_EQ(h.Items(kList), (std::vector<std::string>{
                                      "February 1, 2010\t3 messages",
                                      "   TOTAL - February 2010\t3 messages",
                                      "February 28, 2012\t2 messages",
                                      "February 29, 2012\t5 messages",
                                      "   TOTAL - February 2012\t7 messages",
                                      "March 1, 2013\t7 messages",
                                      "   TOTAL - March 2013\t7 messages",
                                  }));
        // The last line is picked: the chart shows its month, no day standing out.
        EXPECT_EQ(ListSelection(h.TopForm(), 4200), 6);
        EXPECT_EQ(h.Text(kMonth), "March 2013");
        std::vector<ChartBar> march = h.ChartBars(kChart);
        ASSERT_EQ(march.size(), 31u);
        EXPECT_EQ(march[0].label, "1");
        EXPECT_EQ(march[0].value, 7u);
        EXPECT_EQ(march[30].label, "31");
        EXPECT_TRUE(Highlighted(march).empty());

        // The leap day: 29 bars, the 29th standing out.
        h.Choose(kList, "February 29, 2012\t5 messages");
        EXPECT_EQ(h.Text(kMonth), "February 2012");
        std::vector<ChartBar> february = h.ChartBars(kChart);
        std::vector<uint64_t> expected(29, 0);
        expected[27] = 2;
        expected[28] = 5;
        EXPECT_EQ(Values(february), expected);
        EXPECT_EQ(Highlighted(february), std::vector<std::string>{"29"});

        // A common year's February has 28 days.
        h.Choose(kList, "   TOTAL - February 2010\t3 messages");
        EXPECT_EQ(h.ChartBars(kChart).size(), 28u);
        EXPECT_TRUE(Highlighted(h.ChartBars(kChart)).empty());
        h.Click("OK");
    });
    result = Dialogs().connectionStatistics(nullptr, title);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(h.ok()) << h.Report();

    // Escape leaves with 0; nothing was written into the data root.
    h.ExpectDialog("DIALOG_USERSTATS", [&] { h.PressKey(kList, "Escape"); });
    EXPECT_EQ(Dialogs().connectionStatistics(nullptr, title), 0);
    EXPECT_TRUE(h.ok()) << h.Report();
    EXPECT_EQ(root.Read(stem + "2012.CTR"), CounterBytes({{58, 2}, {59, 5}}));
}

TEST(StatisticsDialog, UserQuotaFilesShowTheLeapDayRule) {
    testsupport::TempRoot root(true);
    root.Write("ProgramData/USERS/alice/2012.QTA", CounterBytes({{59, 3}}));
    root.Write("ProgramData/USERS/alice/2013.QTA", CounterBytes({{59, 4}}));
    root.Write("ProgramData/USERS/bob/2013.QTA", CounterBytes({{0, 99}}));

    UiHarness h(kJuly2013);
    h.ExpectDialog("DIALOG_USERSTATS", [&] {
        EXPECT_EQ(h.Items(kList), (std::vector<std::string>{
                                      "February 29, 2012\t3 messages",
                                      "   TOTAL - February 2012\t3 messages",
                                      "March 1, 2013\t4 messages",
                                      "   TOTAL - March 2013\t4 messages",
                                  }));
        h.Choose(kList, "March 1, 2013\t4 messages");
        std::vector<ChartBar> march = h.ChartBars(kChart);
        ASSERT_EQ(march.size(), 31u);
        EXPECT_EQ(march[0].value, 4u);
        EXPECT_EQ(Highlighted(march), std::vector<std::string>{"1"});
        h.Click("OK");
    });
    EXPECT_EQ(Dialogs().userStatistics(nullptr, "alice"), 1);
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST(StatisticsDialog, NoFilesShowAnEmptyListAndNoBars) {
    testsupport::TempRoot root(true);
    UiHarness h(kJuly2013);
    h.ExpectDialog("DIALOG_USERSTATS", [&] {
        EXPECT_TRUE(h.Items(kList).empty());
        EXPECT_EQ(ListSelection(h.TopForm(), 4200), -1);
        EXPECT_EQ(h.Text(kMonth), "");
        EXPECT_TRUE(h.ChartBars(kChart).empty());
        h.Click("OK");
    });
    EXPECT_EQ(Dialogs().connectionStatistics(nullptr, "COM1:"), 1);
    h.ExpectDialog("DIALOG_USERSTATS", [&] {
        EXPECT_TRUE(h.Items(kList).empty());
        h.Click("OK");
    });
    EXPECT_EQ(Dialogs().userStatistics(nullptr, "nobody"), 1);
    EXPECT_TRUE(h.ok()) << h.Report();
}

// Demo-like traffic of an SMPP connection: busy weekdays, quiet weekends, a few months up to the
// day the clock stands at. The picture shows a day of June picked.
TEST(StatisticsDialog, DemoPicture) {
    testsupport::TempRoot root(true);
    const std::string stem = "Private/SMPP - smsc.example.net-2775-";
    std::map<int, uint32_t> days2013;
    uint32_t seed = 7;
    for (int k = 90; k <= 182; ++k) {  // 1 April to 2 July 2013 (a common year)
        seed = seed * 1103515245u + 12345u;
        const bool weekend = (k + 1) % 7 == 5 || (k + 1) % 7 == 6;  // 6 April 2013 is a Saturday
        days2013[k] = (weekend ? 60 : 240) + (seed >> 16) % 90;
    }
    root.Write(stem + "2013.CTR", CounterBytes(days2013));
    root.Write(stem + "2012.CTR", CounterBytes({{340, 150}, {341, 180}, {344, 210}}));

    UiHarness h(kJuly2013);
    std::string picture = root.Path("statistics.png");
    h.ExpectDialog("DIALOG_USERSTATS", [&] {
        h.Choose(kList, "June 14, 2013\t" + std::to_string(days2013[164]) + " messages");
        EXPECT_EQ(Highlighted(h.ChartBars(kChart)), std::vector<std::string>{"14"});
        EXPECT_TRUE(h.Screenshot(picture));
        h.Click("OK");
    });
    EXPECT_EQ(Dialogs().connectionStatistics(nullptr, "SMPP - smsc.example.net:2775"), 1);
    EXPECT_TRUE(h.ok()) << h.Report();
    if (const char* dir = std::getenv("ZELMO_SCREENSHOT_DIR")) {
        testsupport::WriteFile(std::string(dir) + "/statistics.png",
                               testsupport::ReadFile(picture));
    }
}

}  // namespace
