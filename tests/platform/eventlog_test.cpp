// The application event log file: record form and escapes, numbering across a clear, reads from a
// record number, half-written lines and writers side by side.
#include "platform/eventlog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <thread>

#include "tests/support/temp_root.h"

namespace platform {
namespace {

using testsupport::TempRoot;

// Each record is formatted and parsed back; tabs, CR/LF and backslashes in the source or strings
// must survive, which needs escaping since a tab separates fields and a newline ends the record.
TEST(EventLog, RecordsRoundTripThroughTheirLine) {
    struct Case {
        EventType type;
        std::string source;
        std::vector<std::string> strings;
    } cases[] = {
        {EventType::kError, "ZelmoSMS", {"bind refused"}},
        {EventType::kWarning, "Zelmo\tSMS", {"line\r\nbreak", "tab\there", "back\\slash\\n"}},
        {EventType::kInformation, "Other", {}},
        {EventType::kAuditSuccess, "", {""}},
        {EventType::kAuditFailure, "a\\", {"\\", "\t"}},
    };
    for (const auto& c : cases) {
        EventRecord record{42, 1700000000, c.type, c.source, c.strings};
        std::string line = FormatEventLine(record);
        // A record is exactly one line: its only newline is the last character and no carriage
        // return remains.
        ASSERT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        EXPECT_EQ(line.find('\r'), std::string::npos);
        // The parser is handed the line without its newline.
        auto back = ParseEventLine(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(back) << line;
        EXPECT_EQ(back->recordNumber, 42u);
        EXPECT_EQ(back->timeGenerated, 1700000000);
        EXPECT_EQ(back->type, c.type);
        EXPECT_EQ(back->source, c.source);
        EXPECT_EQ(back->strings, c.strings);
    }
    // Field order is number, time, type name, source, then the strings; a tab inside a string is
    // written as backslash and t.
    EXPECT_EQ(FormatEventLine({7, 5, EventType::kError, "S", {"a\tb"}}), "7\t5\tError\tS\ta\\tb\n");
}

// Refused in turn: an empty line, a header-like line, a non-numeric number, record number zero, an
// unknown type name, a non-numeric time and a line with only three fields.
TEST(EventLog, LinesThatAreNotRecordsAreRefused) {
    for (std::string_view line : {"", "#EVT1\t5", "x\t1\tError\tS", "0\t1\tError\tS",
                                  "1\t1\tFatal\tS", "1\tnow\tError\tS", "1\t1\tError"}) {
        EXPECT_FALSE(ParseEventLine(line)) << line;
    }
}

// A missing log reads as empty with oldest 1, and the returned path lies under the root's Logs
// directory.
TEST(EventLog, AppendNumbersReadAndClearKeepsCounting) {
    TempRoot root(true);
    std::string path = ApplicationEventLogPath();
    EXPECT_EQ(path, root.path() + "/Logs/APPLICATION.EVT");
    auto empty = EventLogInfo(path);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->oldest, 1u);
    EXPECT_EQ(empty->count, 0u);

    // AppendEvent returns the new record's number, counting from 1.
    EXPECT_EQ(AppendEvent(path, EventType::kInformation, "ZelmoSMS", {"one"}, 100), 1u);
    EXPECT_EQ(AppendEvent(path, EventType::kError, "Other", {"two"}, 101), 2u);
    EXPECT_EQ(AppendEvent(path, EventType::kWarning, "ZelmoSMS", {"three"}, 102), 3u);
    auto info = EventLogInfo(path);
    EXPECT_EQ(info->oldest, 1u);
    EXPECT_EQ(info->count, 3u);

    // ReadEvents(path, from, max) gives the records numbered from `from` on, at most max; a start
    // past the last record gives an empty list.
    auto from2 = ReadEvents(path, 2, 100);
    ASSERT_TRUE(from2);
    ASSERT_EQ(from2->size(), 2u);
    EXPECT_EQ((*from2)[0].strings[0], "two");
    EXPECT_EQ((*from2)[1].type, EventType::kWarning);
    EXPECT_EQ(ReadEvents(path, 1, 1)->size(), 1u);
    EXPECT_TRUE(ReadEvents(path, 4, 100)->empty());

    // A clear empties the log but keeps the numbering: oldest becomes the next number, 4, so no
    // number is used twice.
    ASSERT_TRUE(ClearEventLog(path));
    info = EventLogInfo(path);
    EXPECT_EQ(info->count, 0u);
    EXPECT_EQ(info->oldest, 4u);
    EXPECT_TRUE(ReadEvents(path, 0, 100)->empty());
    EXPECT_EQ(AppendEvent(path, EventType::kInformation, "ZelmoSMS", {"after"}, 103), 4u);
    info = EventLogInfo(path);
    EXPECT_EQ(info->oldest, 4u);
    EXPECT_EQ(info->count, 1u);
    // A second clear of an empty log keeps the number too.
    ASSERT_TRUE(ClearEventLog(path));
    ASSERT_TRUE(ClearEventLog(path));
    EXPECT_EQ(AppendEvent(path, EventType::kInformation, "ZelmoSMS", {"later"}, 104), 5u);
}

// The last line lacks its newline, so it is not counted and number 2 is still free; the next
// append first ends that line, keeping the torn text in the file but never as a record.
TEST(EventLog, AHalfWrittenLineIsIgnoredAndClosedByTheNextRecord) {
    TempRoot root(true);
    std::string path = ApplicationEventLogPath();
    root.Write("Logs/APPLICATION.EVT", "1\t1\tError\tZelmoSMS\tkept\n2\t2\tWarn");
    EXPECT_EQ(EventLogInfo(path)->count, 1u);
    EXPECT_EQ(AppendEvent(path, EventType::kInformation, "ZelmoSMS", {"next"}, 3), 2u);
    auto records = ReadEvents(path, 0, 100);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[1].strings[0], "next");
    EXPECT_EQ(root.Read("Logs/APPLICATION.EVT"),
              "1\t1\tError\tZelmoSMS\tkept\n2\t2\tWarn\n2\t3\tInformation\tZelmoSMS\tnext\n");
}

// A directory in the log's place makes reads and info fail, append return 0 and clear return
// false, unlike a missing file, which reads as empty.
TEST(EventLog, AnUnreadableLogFailsWhereAMissingOneIsEmpty) {
    TempRoot root(true);
    std::string path = root.Path("Logs/APPLICATION.EVT");
    root.Write("Logs/APPLICATION.EVT/x", "");  // a directory in place of the file
    EXPECT_FALSE(ReadEvents(path, 0, 10));
    EXPECT_FALSE(EventLogInfo(path));
    EXPECT_EQ(AppendEvent(path, EventType::kError, "S", {}, 1), 0u);
    EXPECT_FALSE(ClearEventLog(path));
}

// Two threads append 50 records each; the 100 numbers must be distinct and run 1 to 100 with none
// lost.
TEST(EventLog, WritersSideBySideNeverShareANumber) {
    TempRoot root(true);
    std::string path = ApplicationEventLogPath();
    std::vector<uint32_t> numbers[2];
    auto writer = [&](int w) {
        for (int i = 0; i < 50; ++i) {
            numbers[w].push_back(AppendEvent(path, EventType::kInformation, "W", {"x"}, i));
        }
    };
    std::thread a(writer, 0), b(writer, 1);
    a.join();
    b.join();
    std::set<uint32_t> all(numbers[0].begin(), numbers[0].end());
    all.insert(numbers[1].begin(), numbers[1].end());
    EXPECT_EQ(all.size(), 100u);
    EXPECT_EQ(*all.begin(), 1u);
    EXPECT_EQ(*all.rbegin(), 100u);
    EXPECT_EQ(EventLogInfo(path)->count, 100u);
}

// ---- Reading forwards in bounded steps ---------------------------------------------------------

std::string Line(uint32_t number, const std::string& message, const std::string& source = "S") {
    return FormatEventLine({number, 1700000000, EventType::kInformation, source, {message}});
}

// Every record from `from` on, step by step; the steps taken.
std::vector<uint32_t> ReadAllSteps(const std::string& path, EventLogPosition* at,
                                   std::size_t stepBytes, int* steps = nullptr) {
    // Each step starts from the position the last one ended at; the loop stops when a step reports
    // caughtUp, and the 10000 bound keeps a reader that never catches up from looping forever.
    std::vector<uint32_t> numbers;
    for (int n = 1; n < 10000; ++n) {
        auto step = ReadEventStep(path, *at, stepBytes);
        EXPECT_TRUE(step);
        if (!step) {
            break;
        }
        // Each record comes with one entry in `after`, so the two lists always have the same
        // length.
        EXPECT_EQ(step->records.size(), step->after.size());
        for (const auto& r : step->records) {
            numbers.push_back(r.recordNumber);
        }
        *at = step->end;
        if (step->caughtUp) {
            if (steps) {
                *steps = n;
            }
            break;
        }
    }
    return numbers;
}

// A missing file is not an error: the step succeeds, caught up and with no records.
TEST(EventLogSteps, EachStepReadsOnlyWhatIsNew) {
    TempRoot root;
    std::string path = root.Path("APPLICATION.EVT");
    EventLogPosition at;
    auto missing = ReadEventStep(path, at, 4096);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->caughtUp);
    EXPECT_TRUE(missing->records.empty());

    std::string text;
    for (uint32_t n = 1; n <= 300; ++n) {
        text += Line(n, "message " + std::to_string(n));
    }
    root.Write("APPLICATION.EVT", text);
    int steps = 0;
    std::vector<uint32_t> numbers = ReadAllSteps(path, &at, 4096, &steps);
    ASSERT_EQ(numbers.size(), 300u);
    EXPECT_EQ(numbers.front(), 1u);
    EXPECT_EQ(numbers.back(), 300u);
    // 300 lines exceed 4096 bytes, so reading needs more than two steps, and the position ends at
    // the file's byte length.
    EXPECT_GT(steps, 2);  // 4096 bytes a step
    EXPECT_EQ(at.offset, text.size());

    // Two more records: the next step reads those two alone.
    AppendEvent(path, EventType::kError, "S", {"new"}, 1700000001);
    AppendEvent(path, EventType::kWarning, "S", {"newer"}, 1700000002);
    // From the saved end the step starts at that offset and returns just the two new records, 301
    // and 302.
    auto step = ReadEventStep(path, at, 4096);
    ASSERT_TRUE(step);
    ASSERT_EQ(step->records.size(), 2u);
    EXPECT_EQ(step->records[0].recordNumber, 301u);
    EXPECT_EQ(step->start.offset, text.size());
    EXPECT_TRUE(step->caughtUp);

    // A clear replaces the file: a position in the old one starts again at the top.
    ASSERT_TRUE(ClearEventLog(path));
    AppendEvent(path, EventType::kError, "S", {"after"}, 1700000003);
    auto cleared = ReadEventStep(path, step->end, 4096);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->start.offset, 0u);
    ASSERT_EQ(cleared->records.size(), 1u);
    EXPECT_EQ(cleared->records[0].recordNumber, 303u);
}

// The file holds a record, 5000 garbage bytes ending in one newline, a 1 MiB record, a line of
// empty fields, a line longer than kMaxEventLineBytes, a record, and an unterminated tail.
TEST(EventLogSteps, TornLinesGarbageAndLongLinesGiveDefinedResults) {
    TempRoot root;
    std::string path = root.Path("APPLICATION.EVT");
    std::string megabyte(1 << 20, 'm');
    std::string huge(kMaxEventLineBytes + 1000, 'h');
    std::string garbage;
    for (int i = 0; i < 5000; ++i) {
        // Any byte that would be a newline becomes 0, so the garbage stays a single line.
        garbage += static_cast<char>((i * 7919) % 256 == '\n' ? 0 : (i * 7919) % 256);
    }
    root.Write("APPLICATION.EVT", Line(1, "first") + garbage + "\n" + Line(2, megabyte) +
                                      "9\t\t\t\n" + huge + "\n" + Line(3, "third") + "4\t17000");
    EventLogPosition at;
    std::vector<uint32_t> numbers;
    std::size_t longest = 0;
    // A step of 65536 bytes is smaller than the megabyte line, so a record longer than one step
    // must still come through whole.
    for (int n = 0; n < 100000; ++n) {
        auto step = ReadEventStep(path, at, 65536);
        ASSERT_TRUE(step);
        for (const auto& r : step->records) {
            numbers.push_back(r.recordNumber);
            longest = std::max(longest, r.strings.empty() ? 0 : r.strings[0].size());
        }
        at = step->end;
        if (step->caughtUp) {
            break;
        }
    }
    // The megabyte line is a record; the garbage, the line without fields and the line beyond
    // the longest record are skipped; the torn last line waits for its end.
    EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(longest, megabyte.size());
    // The reader is not left inside the over-long line once it has caught up.
    EXPECT_FALSE(at.inLongLine);

    // The writer that comes next ends the torn line first; the records after it are read.
    AppendEvent(path, EventType::kError, "S", {"next"}, 1700000000);
    // The append ends the torn tail first, which is then dropped as a line that is not a record,
    // so only "next" is read.
    auto step = ReadEventStep(path, at, 65536);
    ASSERT_TRUE(step);
    ASSERT_EQ(step->records.size(), 1u);
    EXPECT_EQ(step->records[0].strings[0], "next");
}

// A pipe fails at once instead of waiting for a writer to open it, and a directory fails as well.
TEST(EventLogSteps, APipeOrADirectoryInTheLogsPlaceCannotBeRead) {
    TempRoot root;
    std::string fifo = root.Path("FIFO.EVT");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReadEventStep(fifo, {}, 4096));  // at once, no writer needed
    EXPECT_FALSE(ReadEventStep(root.path(), {}, 4096));
}

}  // namespace
}  // namespace platform
