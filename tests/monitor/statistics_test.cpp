// The lines of the Statistics dialog in a table of cases (leap days, the last entry of a year,
// TOTAL lines, month sums past 32 bits), the years a source is asked for, and the counter files
// of a connection as they lie on disk: file-safe names, short and long files, a directory and a
// pipe where a file should be.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "monitor/statistics.h"
#include "tests/support/temp_root.h"

namespace {

using monitor::CounterFile;
using monitor::StatisticsLine;

// Starts from a value-initialised CounterFile, so every day not named in `entries` counts zero and
// gives no line; the cases below rely on that to get lines only for the days they list.
CounterFile Counts(const std::map<std::size_t, uint32_t>& entries) {
    CounterFile c{};
    for (const auto& [k, v] : entries) {
        c[k] = v;
    }
    return c;
}

// Keeps only each line's text, so a whole year's lines compare as one vector and a failure prints
// the lists side by side.
std::vector<std::string> Texts(const std::vector<StatisticsLine>& lines) {
    std::vector<std::string> out;
    for (const StatisticsLine& l : lines) {
        out.push_back(l.text);
    }
    return out;
}

// Little-endian bytes of counts, as the gateway writes them.
std::string Bytes(const std::vector<uint32_t>& counts) {
    // Each count becomes four bytes, lowest first: Bytes({5}) is 05 00 00 00, and n counts make a
    // file of 4n bytes.
    std::string b;
    for (uint32_t v : counts) {
        for (int i = 0; i < 4; ++i) {
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }
    return b;
}

// `what` names the case in a failure message, `entries` maps a day index of the year to its count,
// and `lines` is the exact text expected in order.
struct YearCase {
    const char* what;
    int year;
    std::map<std::size_t, uint32_t> entries;
    std::vector<std::string> lines;
};

TEST(StatisticsLines, OneYearInATableOfCases) {
    // Entry k is day k+1 of the year. Entry 59 is day 60: after 31 January days that is 29
    // February when February has 29 days, and 1 March when it has 28. The last case expects 2100
    // to be treated as a leap year, and the 32-bit case expects 0xFFFFFFFF + 1 = 4294967296 in the
    // total.
    const YearCase cases[] = {
        {"no traffic, no lines", 2013, {}, {}},
        {"the first day",
         2013,
         {{0, 7}},
         {"January 1, 2013\t7 messages", "   TOTAL - January 2013\t7 messages"}},
        {"entry 59 of a leap year is 29 February",
         2012,
         {{59, 5}},
         {"February 29, 2012\t5 messages", "   TOTAL - February 2012\t5 messages"}},
        {"entry 59 of a common year is 1 March",
         2013,
         {{59, 5}},
         {"March 1, 2013\t5 messages", "   TOTAL - March 2013\t5 messages"}},
        {"the February total includes the leap day",
         2012,
         {{58, 2}, {59, 3}, {60, 4}},
         {"February 28, 2012\t2 messages", "February 29, 2012\t3 messages",
          "   TOTAL - February 2012\t5 messages", "March 1, 2012\t4 messages",
          "   TOTAL - March 2012\t4 messages"}},
        {"entry 364 ends a common year",
         2013,
         {{364, 9}},
         {"December 31, 2013\t9 messages", "   TOTAL - December 2013\t9 messages"}},
        {"entry 364 of a leap year is 30 December",
         2012,
         {{364, 9}},
         {"December 30, 2012\t9 messages", "   TOTAL - December 2012\t9 messages"}},
        {"entry 365 ends a leap year",
         2012,
         {{365, 4}},
         {"December 31, 2012\t4 messages", "   TOTAL - December 2012\t4 messages"}},
        {"entry 365 is not used in a common year", 2013, {{365, 4}}, {}},
        {"three days of a month, then its total",
         2013,
         {{31, 1}, {40, 20}, {58, 300}},
         {"February 1, 2013\t1 messages", "February 10, 2013\t20 messages",
          "February 28, 2013\t300 messages", "   TOTAL - February 2013\t321 messages"}},
        {"a month total does not wrap at 32 bits",
         2013,
         {{0, 0xFFFFFFFFu}, {1, 1}},
         {"January 1, 2013\t4294967295 messages", "January 2, 2013\t1 messages",
          "   TOTAL - January 2013\t4294967296 messages"}},
        {"a century year follows the divisible-by-4 rule",
         2100,
         {{59, 1}},
         {"February 29, 2100\t1 messages", "   TOTAL - February 2100\t1 messages"}},
    };
    for (const YearCase& c : cases) {
        // A fresh vector for each case, because AppendYearLines adds to what is already there.
        std::vector<StatisticsLine> lines;
        monitor::AppendYearLines(c.year, Counts(c.entries), &lines);
        EXPECT_EQ(Texts(lines), c.lines) << c.what;
    }
}

TEST(StatisticsLines, LinesKnowTheirDayAndMonth) {
    std::vector<StatisticsLine> lines;
    monitor::AppendYearLines(2012, Counts({{59, 5}}), &lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].year, 2012);
    EXPECT_EQ(lines[0].month, 2);
    EXPECT_EQ(lines[0].day, 29);
    EXPECT_EQ(lines[1].month, 2);
    // A TOTAL line carries its month with day 0, which tells it apart from a day line.
    EXPECT_EQ(lines[1].day, 0);  // a TOTAL line
}

TEST(StatisticsLines, MonthLengthsAndNames) {
    EXPECT_EQ(monitor::MonthLength(2012, 2), 29);
    EXPECT_EQ(monitor::MonthLength(2013, 2), 28);
    EXPECT_EQ(monitor::MonthLength(2013, 4), 30);
    EXPECT_EQ(monitor::MonthLength(2013, 12), 31);
    // Months outside 1 to 12 give length 0, and MonthName(13) gives an empty string instead of
    // failing.
    EXPECT_EQ(monitor::MonthLength(2013, 0), 0);
    EXPECT_EQ(monitor::MonthLength(2013, 13), 0);
    EXPECT_STREQ(monitor::MonthName(1), "January");
    EXPECT_STREQ(monitor::MonthName(9), "September");
    EXPECT_STREQ(monitor::MonthName(13), "");
}

TEST(StatisticsRead, AsksEachYearFrom2000OnceAndKeepsCalendarOrder) {
    std::vector<int> asked;
    // Records each year asked for. It answers with a file for 2005, 2012 and 2013 only, so those
    // three make up s.years even though 2005 has no traffic.
    monitor::CounterSource source = [&asked](int year) -> std::optional<CounterFile> {
        asked.push_back(year);
        if (year == 2012) {
            return Counts({{59, 5}});
        }
        if (year == 2013) {
            return Counts({{0, 1}, {59, 2}});
        }
        if (year == 2005) {
            return Counts({});  // a file without traffic: no lines, but its year is known
        }
        return std::nullopt;
    };
    monitor::Statistics s = monitor::ReadStatistics(source, 2013);
    // Years 2000 to 2013 inclusive are 14 calls, asked in rising order.
    ASSERT_EQ(asked.size(), 14u);
    EXPECT_EQ(asked.front(), 2000);
    EXPECT_EQ(asked.back(), 2013);
    EXPECT_EQ(Texts(s.lines),
              (std::vector<std::string>{
                  "February 29, 2012\t5 messages", "   TOTAL - February 2012\t5 messages",
                  "January 1, 2013\t1 messages", "   TOTAL - January 2013\t1 messages",
                  "March 1, 2013\t2 messages", "   TOTAL - March 2013\t2 messages"}));
    EXPECT_EQ(s.years.size(), 3u);
    // The daily counts of a month have its length in days, so index 28 is the 29th. A year without
    // a file gives an empty vector.
    EXPECT_EQ(monitor::MonthDailyCounts(s, 2012, 2).size(), 29u);
    EXPECT_EQ(monitor::MonthDailyCounts(s, 2012, 2)[28], 5u);
    EXPECT_EQ(monitor::MonthDailyCounts(s, 2013, 3)[0], 2u);
    EXPECT_TRUE(monitor::MonthDailyCounts(s, 2011, 3).empty());
}

TEST(StatisticsRead, NothingBefore2000) {
    int calls = 0;
    monitor::CounterSource source = [&calls](int) -> std::optional<CounterFile> {
        ++calls;
        return Counts({{0, 1}});
    };
    // A current year before 2000 leaves no year to ask for, so the source is never called. A null
    // source also gives no lines.
    EXPECT_TRUE(monitor::ReadStatistics(source, 1999).lines.empty());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(monitor::ReadStatistics(nullptr, 2013).lines.empty());
}

TEST(ConnectionCounterSource, ReadsTheFileSafeNamesOfTheTitle) {
    testsupport::TempRoot root;
    monitor::DataPaths paths;
    // The trailing slash is needed because the counter file's name is appended directly to this
    // path.
    paths.privateData = root.path() + "/";
    std::string full(monitor::kCounterFileSize, '\0');
    // A full-size zero file with only entry 59 set, at byte 59 × 4 = 236.
    full.replace(59 * 4, 4, Bytes({5}));
    root.Write("SMPP - smsc.example.net-2775-2012.CTR", full);
    root.Write("a-b-c-2013.CTR", Bytes({3}));

    // The ":" of the title is written as "-" in the file name, so this title reads "SMPP -
    // smsc.example.net-2775-<year>.CTR". There is no 2013 file for it, so that year is absent.
    auto smpp = monitor::ConnectionCounterSource(paths, "SMPP - smsc.example.net:2775");
    ASSERT_TRUE(smpp(2012).has_value());
    EXPECT_EQ((*smpp(2012))[59], 5u);
    EXPECT_FALSE(smpp(2013).has_value());
    // "/" and "\" are also written as "-": "a/b\c" reads "a-b-c-2013.CTR", a 4-byte file whose
    // only entry is 0.
    auto slashes = monitor::ConnectionCounterSource(paths, "a/b\\c");
    ASSERT_TRUE(slashes(2013).has_value());
    EXPECT_EQ((*slashes(2013))[0], 3u);
}

TEST(ConnectionCounterSource, ShortLongAndFalseFiles) {
    testsupport::TempRoot root;
    monitor::DataPaths paths;
    paths.privateData = root.path() + "/";
    const std::string title = "COM1:";
    // 100 bytes: 25 entries, the rest zero.
    std::vector<uint32_t> first(25, 1);
    // 25 counts of 1 are 100 bytes. The days from 26 January onwards read as zero.
    root.Write("COM1--2010.CTR", Bytes(first));
    // 2,000 bytes: what lies past 1,464 bytes is not a day.
    std::vector<uint32_t> longer(500, 0);
    // 366 entries end at byte 366 × 4 = 1464, so entries 366 and 499 lie past the day entries and
    // are never counted. Entry 365 is day 366, which 2011 does not have.
    longer[365] = 8;
    longer[366] = 99;
    longer[499] = 99;
    root.Write("COM1--2011.CTR", Bytes(longer));
    // A directory and a pipe under a counter file's name read as absent (and the pipe never
    // stalls the reader).
    ASSERT_EQ(::mkdir(root.Path("COM1--2012.CTR").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(root.Path("COM1--2013.CTR").c_str(), 0644), 0);

    monitor::Statistics s =
        monitor::ReadStatistics(monitor::ConnectionCounterSource(paths, title), 2013);
    // 2010 and 2011 are known years because their files were read, even though 2011 gives no
    // lines. The directory and the pipe leave 2012 and 2013 unknown.
    EXPECT_EQ(s.years.count(2010), 1u);
    EXPECT_EQ(s.years.count(2011), 1u);
    EXPECT_EQ(s.years.count(2012), 0u);
    EXPECT_EQ(s.years.count(2013), 0u);
    std::vector<std::string> texts = Texts(s.lines);
    // 25 day lines of January 2010 plus its TOTAL line of 25 messages make 26, with nothing from
    // 2011.
    ASSERT_EQ(texts.size(), 26u);
    EXPECT_EQ(texts[0], "January 1, 2010\t1 messages");
    EXPECT_EQ(texts[24], "January 25, 2010\t1 messages");
    EXPECT_EQ(texts[25], "   TOTAL - January 2010\t25 messages");
    // 2011 is a common year: its only count sits in the unused entry 365.
}

}  // namespace
