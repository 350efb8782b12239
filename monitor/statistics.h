// The lines of the "Statistics" dialog: one line per day with traffic and a TOTAL line per month
// with traffic, for every year from 2000 to the current one, read from yearly counter files of
// the 366-day layout. Where the counts come from is a counter source: a connection's counter
// files here, a user's quota files in users/credits.h. Plain logic, no windowing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/form_ids.h"
#include "monitor/counters.h"

namespace monitor {

// The dialog's controls: the list of lines, the caption of the chart and the chart.
enum StatisticsId : int {
    kStatisticsList = config::kStatisticsIds,
    kStatisticsMonth,
    kStatisticsChart,
};

// The counts of one year, or nothing when that year has no file (missing, a directory, a pipe).
using CounterSource = std::function<std::optional<CounterFile>(int year)>;

// A connection's counter files: privateData + file-safe title + "-" + year + ".CTR".
CounterSource ConnectionCounterSource(const DataPaths& paths, std::string title);

// The first year the dialog looks at.
inline constexpr int kFirstStatisticsYear = 2000;

// "January" ... "December" for 1 ... 12; "" otherwise.
const char* MonthName(int month);
// Days of a month, February with 29 in years divisible by 4 (the counter files' rule); 0 outside
// 1 ... 12.
int MonthLength(int year, int month);

// One line of the list and the day it stands for.
struct StatisticsLine {
    std::string text;  // "February 29, 2012\t5 messages", "   TOTAL - February 2012\t5 messages"
    int year = 0;
    int month = 0;  // 1 ... 12
    int day = 0;    // 1 ... 31; 0 on a TOTAL line
};

// What the dialog shows: the counts of every year that has a file, and the lines made of them.
struct Statistics {
    std::map<int, CounterFile> years;
    std::vector<StatisticsLine> lines;
};

// Appends the lines of one year: for each day with a non-zero count "%s %u, %d\t%u messages"
// (month name, day, year, count), and after each month with traffic
// "   TOTAL - %s %d\t%u messages" (month name, year, the month's sum). The last entry (365) counts
// only in a leap year. Month sums are 64-bit, so that they never wrap round.
void AppendYearLines(int year, const CounterFile& counts, std::vector<StatisticsLine>* lines);

// Reads the years from 2000 to `currentYear` from `source` (each once) and makes their lines in
// calendar order. Nothing before 2000 is ever looked at.
Statistics ReadStatistics(const CounterSource& source, int currentYear);

// The counts of the days of a month (one per day, from the 1st), for the chart beside the list;
// empty when that year has no counts.
std::vector<uint32_t> MonthDailyCounts(const Statistics& statistics, int year, int month);

}  // namespace monitor
