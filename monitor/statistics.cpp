// The statistics lines and the counter sources of monitor/statistics.h.
#include "monitor/statistics.h"

namespace monitor {
namespace {

// Indexed by month minus one; MonthName checks the range before it reads from here.
constexpr const char* kMonthNames[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};

// The entry of a day in the 366-day layout.
std::size_t EntryOf(int year, int month, int day) {
    // DayOfYear counts from 1 and the counter file's entries from 0, so January 1 is entry 0 and
    // every day reads the entry one below its day of the year.
    return static_cast<std::size_t>(DayOfYear(CalendarDate{year, month, day}) - 1);
}

}  // namespace

CounterSource ConnectionCounterSource(const DataPaths& paths, std::string title) {
    // The lambda keeps its own copies of the paths and the title, so the source stays usable after
    // the caller's values are gone. A year whose file ReadCounterFile cannot read yields nullopt,
    // and ReadStatistics skips that year.
    return [paths, title = std::move(title)](int year) -> std::optional<CounterFile> {
        CounterFile counts;
        if (!ReadCounterFile(ConnectionCounterPath(paths, title, year), &counts)) {
            return std::nullopt;
        }
        return counts;
    };
}

const char* MonthName(int month) {
    return month >= 1 && month <= 12 ? kMonthNames[month - 1] : "";
}

int MonthLength(int year, int month) {
    static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Returning 0 here means the day loops of AppendYearLines and MonthDailyCounts run no times
    // for a month outside 1 ... 12.
    if (month < 1 || month > 12) {
        return 0;
    }
    return kLengths[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// A month's day lines come first, then its TOTAL line. For February 2012 with 5 messages on the
// 29th, the list gets "February 29, 2012\t5 messages" and then "   TOTAL - February 2012\t5
// messages". A month whose days are all zero adds nothing.
void AppendYearLines(int year, const CounterFile& counts, std::vector<StatisticsLine>* lines) {
    const std::string yearText = std::to_string(year);
    for (int month = 1; month <= 12; ++month) {
        const std::string name = MonthName(month);
        uint64_t total = 0;
        for (int day = 1; day <= MonthLength(year, month); ++day) {
            const uint32_t n = counts[EntryOf(year, month, day)];
            if (n == 0) {
                continue;
            }
            total += n;
            lines->push_back({name + " " + std::to_string(day) + ", " + yearText + "\t" +
                                  std::to_string(n) + " messages",
                              year, month, day});
        }
        if (total != 0) {
            lines->push_back(
                {"   TOTAL - " + name + " " + yearText + "\t" + std::to_string(total) + " messages",
                 year, month, 0});
        }
    }
}

Statistics ReadStatistics(const CounterSource& source, int currentYear) {
    Statistics s;
    for (int year = kFirstStatisticsYear; year <= currentYear; ++year) {
        // An empty source yields no years, so the result is then empty.
        std::optional<CounterFile> counts = source ? source(year) : std::nullopt;
        if (!counts) {
            continue;
        }
        AppendYearLines(year, *counts, &s.lines);
        s.years.emplace(year, *counts);
    }
    return s;
}

std::vector<uint32_t> MonthDailyCounts(const Statistics& statistics, int year, int month) {
    std::vector<uint32_t> out;
    auto it = statistics.years.find(year);
    if (it == statistics.years.end()) {
        return out;
    }
    for (int day = 1; day <= MonthLength(year, month); ++day) {
        out.push_back(it->second[EntryOf(year, month, day)]);
    }
    return out;
}

}  // namespace monitor
