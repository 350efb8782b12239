// The event log viewer's lines and reader: the line form, other sources, a full list, a clear, and
// logs too large to read in one refresh.
#include "monitor/event_log_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_root.h"

namespace monitor {
namespace {

using platform::EventRecord;
using platform::EventType;

TEST(EventLine, TimeTypeAndMessage) {
    // Forcing TZ to UTC and calling tzset makes 1700000000 format as 2023-11-14 22:13:20 whatever
    // the machine's zone.
    testsupport::ScopedEnv tz("TZ", "UTC");
    ::tzset();
    struct Case {
        EventRecord record;
        const char* line;
    } cases[] = {
        {{1, 1700000000, EventType::kError, "ZelmoSMS", {"Disk full", "second"}},
         "2023-11-14 22:13:20 - Error: Disk full"},
        {{2, 0, EventType::kWarning, "ZelmoSMS", {"w"}}, "1970-01-01 00:00:00 - Warning: w"},
        {{3, 1700000000, EventType::kInformation, "ZelmoSMS", {}}, "2023-11-14 22:13:20 - Info: "},
        {{4, 1700000000, EventType::kAuditSuccess, "ZelmoSMS", {"a"}},
         "2023-11-14 22:13:20 - Info: a"},
        {{5, 1700000000, EventType::kAuditFailure, "ZelmoSMS", {"b"}},
         "2023-11-14 22:13:20 - Info: b"},
        // A time the calendar cannot hold: no time stamp.
        {{6, static_cast<std::time_t>(1) << 62, EventType::kError, "ZelmoSMS", {"c"}}, "Error: c"},
    };
    // Audit success and audit failure both show as Info. Only the first message string is shown
    // ("second" is dropped), and an empty list leaves "Info: " with its trailing space.
    for (const Case& c : cases) {
        EXPECT_EQ(EventLine(c.record), c.line);
    }
    // A message of megabytes is cut, never inside a character.
    std::string longText = "\xC3\xA9" + std::string(2 * kEventShownMessageBytes, 'x');
    // Time 0 gives the 1970 prefix, so the line may be at most that prefix plus
    // kEventShownMessageBytes long.
    std::string line = EventLine({7, 0, EventType::kError, "ZelmoSMS", {"x" + longText}});
    EXPECT_LE(line.size(),
              std::string("1970-01-01 00:00:00 - Error: ").size() + kEventShownMessageBytes);
    ::unsetenv("TZ");
    ::tzset();
}

class ReaderTest : public ::testing::Test {
  protected:
    testsupport::TempRoot root_;
    std::string path_ = root_.Path("APPLICATION.EVT");
    // Members are built in declaration order, so time_ must come before clock_, which takes its
    // source, and root_ before path_.
    platform::VirtualTime time_;
    platform::ScopedClock clock_{time_.source};

    void Add(const std::string& source, const std::string& message,
             EventType type = EventType::kInformation) {
        // Every event is stamped 1700000000, so the tests depend only on the source, the type and
        // the order.
        platform::AppendEvent(path_, type, source, {message}, 1700000000);
    }
};

TEST_F(ReaderTest, OtherSourcesAdvanceTheRecordNumberOnly) {
    EventLogReader reader;
    // Before any event is added, a refresh still reports the log as opened and caught up, with no
    // lines.
    EventRefresh empty = RefreshEventLog(reader, path_);
    EXPECT_TRUE(empty.opened);
    EXPECT_TRUE(empty.caughtUp);
    EXPECT_TRUE(reader.lines.empty());

    Add("ZelmoSMS", "one");
    Add("OtherService", "hidden");
    // The source check ignores case, so "zelmosms" is shown like "ZelmoSMS".
    Add("zelmosms", "two", EventType::kError);
    EventRefresh r = RefreshEventLog(reader, path_);
    EXPECT_EQ(r.added, 2u);
    EXPECT_TRUE(r.caughtUp);
    ASSERT_EQ(reader.lines.size(), 2u);
    EXPECT_NE(reader.lines[0].find("Info: one"), std::string::npos);
    EXPECT_NE(reader.lines[1].find("Error: two"), std::string::npos);
    // nextRecord is 4 after records 1 to 3, so the hidden record was counted even though it added
    // no line.
    EXPECT_EQ(reader.nextRecord, 4u);

    // Nothing new: nothing read again.
    EXPECT_EQ(RefreshEventLog(reader, path_).added, 0u);
    Add("OtherService", "still hidden");
    RefreshEventLog(reader, path_);
    EXPECT_EQ(reader.nextRecord, 5u);
    EXPECT_EQ(reader.lines.size(), 2u);
}

TEST_F(ReaderTest, AFullListRefusesAndReadsTheEventAgainLater) {
    for (int i = 1; i <= 5; ++i) {
        Add("ZelmoSMS", "event " + std::to_string(i));
    }
    EventLogReader reader;
    // With the cap at 3, events 1 to 3 fill the list. Event 4 is refused and not consumed, so
    // nextRecord stays at 4.
    reader.cap = 3;
    EventRefresh r = RefreshEventLog(reader, path_);
    EXPECT_TRUE(r.full);
    EXPECT_EQ(reader.lines.size(), 3u);
    EXPECT_EQ(reader.nextRecord, 4u);
    // Still full: the fourth event is read again and refused again.
    EXPECT_TRUE(RefreshEventLog(reader, path_).full);
    EXPECT_EQ(reader.nextRecord, 4u);
    // Raising the cap lets the refused event 4 and event 5 in on the next refresh, giving added 2.
    reader.cap = 10;
    r = RefreshEventLog(reader, path_);
    EXPECT_FALSE(r.full);
    EXPECT_EQ(r.added, 2u);
    EXPECT_NE(reader.lines.back().find("event 5"), std::string::npos);
}

TEST_F(ReaderTest, AfterAClearOnlyNewEventsShow) {
    Add("ZelmoSMS", "before");
    EventLogReader reader;
    RefreshEventLog(reader, path_);
    ASSERT_TRUE(platform::ClearEventLog(path_));
    // After a clear the reader must be reset; otherwise its old lines and record number would
    // remain.
    ResetEventLog(reader);
    EventRefresh r = RefreshEventLog(reader, path_);
    EXPECT_TRUE(r.opened);
    EXPECT_TRUE(reader.lines.empty());
    Add("ZelmoSMS", "after");
    RefreshEventLog(reader, path_);
    ASSERT_EQ(reader.lines.size(), 1u);
    EXPECT_NE(reader.lines[0].find("after"), std::string::npos);
}

TEST_F(ReaderTest, AnUnreadableLogIsNotOpened) {
    // Writing a file under the log's path turns that path into a directory, which the reader
    // cannot open.
    root_.Write("APPLICATION.EVT/inside", "a directory in the log's place");
    EventLogReader reader;
    EXPECT_FALSE(RefreshEventLog(reader, path_).opened);
}

// A million records: each refresh reads a bounded part, the viewer stays responsive, and the
// reading ends caught up (other sources) or with a full list (the gateway's own).
TEST_F(ReaderTest, AMillionRecordsAreReadInBoundedRefreshes) {
    // The same path is rewritten for each source: first a million records that are all hidden,
    // then a million that are all shown.
    for (const char* source : {"Other", "ZelmoSMS"}) {
        {
            // The records are written directly in the tab-separated form, in chunks of about 1
            // MiB, rather than through AppendEvent.
            std::ofstream out(path_, std::ios::binary | std::ios::trunc);
            std::string text;
            for (uint32_t n = 1; n <= 1000000; ++n) {
                text += std::to_string(n) + "\t1700000000\tInformation\t" + source +
                        "\tA simulated event of the gateway\n";
                if (text.size() > (1 << 20)) {
                    out << text;
                    text.clear();
                }
            }
            out << text;
        }
        EventLogReader reader;
        int refreshes = 0;
        EventRefresh r;
        do {
            r = RefreshEventLog(reader, path_, 200, 8u << 20);
            ++refreshes;
        } while (!r.caughtUp && !r.full && refreshes < 100);
        if (std::string(source) == "Other") {
            EXPECT_TRUE(r.caughtUp);
            EXPECT_GT(refreshes, 3);  // about 64 MB in steps of at most 8 MB and a little
            EXPECT_TRUE(reader.lines.empty());
            // One past the millionth record: every hidden record was consumed without adding a
            // line.
            EXPECT_EQ(reader.nextRecord, 1000001u);
        } else {
            EXPECT_TRUE(r.full);
            EXPECT_EQ(reader.lines.size(), kEventLineCap);
            // The list holds the first kEventLineCap records, and the record after them is the
            // next one to read.
            EXPECT_EQ(reader.nextRecord, kEventLineCap + 1);
        }
    }
}

}  // namespace
}  // namespace monitor
