// Directories, counter files, the outbound queue count and last-error files of monitor/counters.h.
#include "monitor/counters.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "config/connections.h"
#include "config/text.h"
#include "libs/zozeziv/support_dirs.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/clock.h"
#include "platform/dirs.h"
#include "platform/file_scan.h"
#include "platform/ini.h"

namespace monitor {
namespace {

constexpr std::string_view kZizod = "ZIZOD";
constexpr std::size_t kErrorBytes = 250;
constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

std::atomic<uint32_t> g_cachedQueueSize{0};

// Appends '/' only when it is missing, so paths can be joined by plain concatenation; an empty
// string stays empty and does not become "/".
std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

// CacheQSize is read straight from paths.configFile, not through the support library. It counts as
// set only when config::IsYes accepts the value, so a missing key, which gives "", leaves it
// unset.
bool CacheQSizeSet(const DataPaths& paths) {
    return config::IsYes(platform::IniGetString(paths.configFile, kZizod, "CacheQSize", "", 500));
}

// Converts the signed day index to an array index; every caller in this file passes 0 to 365.
uint32_t Entry(const CounterFile& counts, int index) {
    return counts[static_cast<std::size_t>(index)];
}

// Sums `days` entries from entry `from` backwards, stopping after entry 0.
uint32_t SumBackwards(const CounterFile& counts, int from, int days) {
    uint32_t sum = 0;
    // The loop stops at entry 0 even when days are left. For example, from 2 with days 7 sums
    // entries 2, 1 and 0 only, and ReadDailyCounter takes the remaining 4 days from the previous
    // year's file.
    for (int i = from; i >= 0 && days > 0; --i, --days) {
        sum += Entry(counts, i);
    }
    return sum;
}

// The size check keeps substr in range; a name that is exactly ".REQ" counts too.
bool EndsWithReq(std::string_view name) {
    return name.size() >= 4 && config::EqualNoCase(name.substr(name.size() - 4), ".REQ");
}

uint32_t CountRequestFiles(const std::string& dir) {
    uint32_t count = 0;
    // Only plain files directly in `dir` are counted; subdirectories are not descended into.
    platform::ListDirectory(dir, [&](std::string_view name, platform::EntryType type) {
        if (type == platform::EntryType::kFile && EndsWithReq(name)) {
            ++count;
        }
    });
    return count;
}

std::string ReadErrorFile(const std::string& path) {
    std::string text;
    // Reads at most kErrorBytes (250) bytes. The resize below then drops everything from the first
    // NUL, so "link down\0xyz" becomes "link down".
    platform::ReadFileHead(path, kErrorBytes, &text);
    text.resize(std::strlen(text.c_str()));  // the text ends at the first NUL
    return text;
}

}  // namespace

DataPaths CurrentDataPaths() {
    DataPaths paths;
    paths.programData = zozeziv::SupportDirectory(GetProgramDataDirectory);
    paths.privateData = zozeziv::SupportDirectory(GetPrivateDataDirectory);
    // The file name is appended directly, because programData already ends in "/".
    paths.configFile = paths.programData + "ZIZOD.INI";
    return paths;
}

// ---- Directories -----------------------------------------------------------------------------

std::string ResolveQDir(const DataPaths& paths, std::string_view route) {
    // An empty value selects the default directory under programData, which is created on demand.
    std::string dir = platform::IniGetString(paths.configFile, kZizod, "QDir", "", 260);
    if (dir.empty()) {
        dir = paths.programData + "Q";
        if (!platform::IsDirectory(dir)) {
            platform::MakeDirectories(dir);
        }
    }
    // The slash is normalised before the route is appended, so dir + name below is a child path
    // whether or not QDir ended in '/'.
    dir = WithSlash(std::move(dir));
    // Without a route the queue directory itself is returned, even when creating the default
    // failed.
    if (route.empty()) {
        return dir;
    }
    // The route is made file-safe first, so a route such as "a/b" maps to the single directory
    // "a-b" rather than to a nested path.
    std::string sub = dir + FileSafeName(route);
    // Two attempts, as the service may be creating or removing the directory at the same moment.
    // Only the route's own directory is made: a configured queue directory that is missing (a
    // typing error, a volume not mounted) is not created behind the operator's back; the route
    // then falls back to it like any route whose directory cannot be made. Nor is anything made
    // relative to the working directory (a relative QDir).
    for (int attempt = 0; attempt < 2 && sub[0] == '/' && !platform::IsDirectory(sub); ++attempt) {
        ::mkdir(sub.c_str(), 0775);
    }
    // The check is made once more after the attempts, so a directory that appeared in the meantime
    // is used. Otherwise the route falls back to the queue directory, which already ends in '/'.
    return platform::IsDirectory(sub) ? sub + "/" : dir;
}

std::string ResolveSmsInDir(const DataPaths& paths) {
    std::string dir = zozeziv::SupportIniValue(kZizod, "SmsInDir", 260);
    // This is read through the support library rather than from configFile. Unlike the Q and
    // MMS-IN defaults, the default SMS-IN directory is not created here.
    return dir.empty() ? paths.programData + "SMS-IN/" : WithSlash(std::move(dir));
}

std::string ResolveMMSDir(const DataPaths& paths) {
    std::string dir = zozeziv::SupportIniValue(kZizod, "MMSDir", 260);
    // Only the default MMS-IN directory is created when missing; a configured MMSDir is used as
    // given, whether or not it exists.
    if (dir.empty()) {
        dir = paths.programData + "MMS-IN";
        if (!platform::IsDirectory(dir)) {
            platform::MakeDirectories(dir);
        }
    }
    return WithSlash(std::move(dir));
}

std::string ResolvePHPDir(const DataPaths& paths) {
    std::string dir = zozeziv::SupportIniValue(kZizod, "PHPDir", 260);
    // The default already carries its '/', so only a configured value goes through WithSlash;
    // nothing is created.
    return dir.empty() ? paths.programData + "PHP/" : WithSlash(std::move(dir));
}

// ---- Daily counter files ---------------------------------------------------------------------

CalendarDate LocalDate(std::time_t when) {
    struct tm tm {};
    localtime_r(&when, &tm);
    // tm_year counts from 1900 and tm_mon from 0; for example, tm_year 124 with tm_mon 1 gives
    // 2024, month 2.
    return CalendarDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

bool IsLeapYear(int year) {
    return year % 4 == 0;
}

int DayOfYear(const CalendarDate& date) {
    // The month is clamped so the table index stays in range, and the result is clamped so it
    // always names an entry of a CounterFile. For example, 2024-03-01 gives 1 + 59 + 1 = 61, and
    // 2023-03-01 gives 60.
    int month = date.month < 1 ? 1 : (date.month > 12 ? 12 : date.month);
    int day = date.day + kDaysBefore[month - 1];
    if (IsLeapYear(date.year) && month > 2) {
        ++day;
    }
    return day < 1 ? 1 : (day > 366 ? 366 : day);
}

bool ReadCounterFile(const std::string& path, CounterFile* counts) {
    // The counts are zeroed first, so a failed read leaves all zeros and a short read leaves zeros
    // after the last byte present.
    counts->fill(0);
    std::string bytes;
    if (!platform::ReadFileHead(path, kCounterFileSize, &bytes)) {
        return false;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // Each value is built from four bytes, lowest byte first. A final partial group uses only the
    // bytes present, so trailing bytes 01 02 give 0x0201. k stays below kCounterDays as long as no
    // more than kCounterFileSize bytes come back.
    for (std::size_t k = 0; k * 4 < bytes.size(); ++k) {
        uint32_t v = 0;
        for (std::size_t i = 0; i < 4 && k * 4 + i < bytes.size(); ++i) {
            v |= uint32_t{b[k * 4 + i]} << (8 * i);
        }
        (*counts)[k] = v;
    }
    return true;
}

std::string GatewayCounterPath(const DataPaths& paths, std::string_view name, int year) {
    return paths.privateData + "STATS/" + std::string(name) + "-" + std::to_string(year) + ".CTR";
}

std::string QueueCounterPath(const DataPaths& paths, std::string_view name) {
    return paths.privateData + "STATS/" + std::string(name) + ".CTR";
}

std::string ConnectionCounterPath(const DataPaths& paths, std::string_view title, int year) {
    return paths.privateData + FileSafeName(title) + "-" + std::to_string(year) + ".CTR";
}

DailyCounts ReadDailyCounter(const DataPaths& paths, std::string_view name,
                             const CalendarDate& today) {
    DailyCounts result;
    const bool queueCounter =
        name.find("SMS") != std::string_view::npos && name.find("QSIZE") != std::string_view::npos;
    const int d = queueCounter ? 1 : DayOfYear(today);
    CounterFile counts;
    if (ReadCounterFile(queueCounter ? QueueCounterPath(paths, name)
                                     : GatewayCounterPath(paths, name, today.year),
                        &counts)) {
        // Entry d - 1 is today, and both sums include today, walking back through this year's file
        // only. On 3 January (d = 3), last7 sums entries 2, 1 and 0, and the other 4 days come
        // from last year below.
        result.today = Entry(counts, d - 1);
        result.last7 = SumBackwards(counts, d - 1, 7);
        result.last30 = SumBackwards(counts, d - 1, 30);
    }
    if (queueCounter) {
        return result;
    }
    // The first days of a year continue with the last days of the year before.
    const int previous = today.year - 1;
    // This is the index of 31 December in the previous year's file: 365 when that year has 366
    // days, 364 otherwise, by the same divisible-by-4 rule as DayOfYear.
    const int lastEntry = IsLeapYear(previous) ? 365 : 364;
    // The tail of last year is added even when this year's file could not be read. With d = 3 it
    // adds 4 entries counting down from lastEntry.
    if (d < 7 && ReadCounterFile(GatewayCounterPath(paths, name, previous), &counts)) {
        result.last7 += SumBackwards(counts, lastEntry, 7 - d);
    }
    // The file is read again here because the 7-day branch is skipped from day 7 on, while the
    // 30-day branch still needs the file up to day 29.
    if (d < 30 && ReadCounterFile(GatewayCounterPath(paths, name, previous), &counts)) {
        result.last30 += SumBackwards(counts, lastEntry, 30 - d);
    }
    return result;
}

// ---- Outbound queue --------------------------------------------------------------------------

uint32_t CountOutboundQueue(const DataPaths& paths) {
    // The setting is read on every call, so a change to CacheQSize affects the next count.
    const bool cached = CacheQSizeSet(paths);
    uint32_t total = 0;
    if (cached) {
        CounterFile counts;
        // With the cached figure, the SMS part is the first entry of the year-less SMSQSIZE
        // counter rather than a file count.
        if (ReadCounterFile(QueueCounterPath(paths, "SMSQSIZE"), &counts)) {
            total = counts[0];
        }
    }
    // The plain queue directory is used, with no route, and it is created when it is the default
    // and missing.
    const std::string qdir = ResolveQDir(paths);
    std::vector<std::string> routes;
    bool listed =
        platform::ListDirectory(qdir, [&](std::string_view name, platform::EntryType type) {
            if (type != platform::EntryType::kDirectory || name == "." || name == "..") {
                return;
            }
            // With CacheQSize, only directories whose names begin with "MMSQ__" (case ignored) are
            // still counted file by file.
            if (cached && !(name.size() >= 6 && config::EqualNoCase(name.substr(0, 6), "MMSQ__"))) {
                return;
            }
            routes.emplace_back(name.substr(0, 260));
        });
    // A queue directory that cannot be listed yields only the cached figure, which is 0 without
    // CacheQSize.
    if (!listed) {
        return total;
    }
    // The queue directory itself stands for the route with no name; with CacheQSize the cached
    // count replaces it, like every route other than the MMS queues.
    if (!cached) {
        total += CountRequestFiles(qdir);
    }
    for (const std::string& route : routes) {
        // The listed directory itself: a name that is not file-safe (possible here, not where the
        // service was born) must not make a count create a directory of the file-safe name.
        total += CountRequestFiles(qdir + route + "/");
    }
    return total;
}

uint32_t CachedQueueSize() {
    // Relaxed ordering is used because only this single value is shared; no other data is ordered
    // by it.
    return g_cachedQueueSize.load(std::memory_order_relaxed);
}

void SetCachedQueueSize(uint32_t size) {
    g_cachedQueueSize.store(size, std::memory_order_relaxed);
}

QueueSizeRefresh BeginQueueSizeRefresh(const DataPaths& paths) {
    QueueSizeRefresh refresh;
    refresh.paths = paths;
    // The period is fixed here, so a later change to CacheQSize only takes effect with a new
    // BeginQueueSizeRefresh.
    refresh.periodSeconds = CacheQSizeSet(paths) ? 3 : 10;
    // With period 10, any clock reading of 10 or more makes the first pass due.
    refresh.lastRefresh = 0;
    return refresh;
}

bool RunQueueSizeRefresh(QueueSizeRefresh& refresh) {
    std::time_t now = platform::WallSeconds();
    // A clock set back counts as due, so that the count does not freeze until time catches up.
    if (now >= refresh.lastRefresh && now - refresh.lastRefresh < refresh.periodSeconds) {
        return false;
    }
    // The count runs on the caller's thread. The time is taken before counting, so periods are
    // measured from start to start.
    SetCachedQueueSize(CountOutboundQueue(refresh.paths));
    refresh.lastRefresh = now;
    return true;
}

// ---- Last-error files ------------------------------------------------------------------------

std::string ReadConnectionError(const DataPaths& paths, std::string_view title) {
    return ReadErrorFile(paths.privateData + FileSafeName(title) + ".ERR");
}

std::string ReadMmscRouteError(const DataPaths& paths, std::string_view route) {
    // The prefix is joined before FileSafeName, so a ':', '/' or '\' in the route is replaced too.
    return ReadErrorFile(paths.privateData + FileSafeName("MMSCROUTE--" + std::string(route)) +
                         ".ERR");
}

std::string ConnectionErrorLines(const DataPaths& paths, std::size_t titleSize,
                                 std::size_t capacity) {
    std::string text;
    for (const std::string& title : config::ReadConnectionTitles(titleSize)) {
        std::string error = ReadConnectionError(paths, title);
        // A title whose error file is absent or empty adds no line.
        if (error.empty()) {
            continue;
        }
        std::string display = config::RouteDisplayName(title);
        config::AppendBounded(text, display, capacity);
        // The title in parentheses is added only when the display name differs beyond letter case;
        // a display name "Main" for the title "MAIN" shows no parentheses.
        if (!config::EqualNoCase(display, title)) {
            config::AppendBounded(text, " (", capacity);
            config::AppendBounded(text, title, capacity);
            config::AppendBounded(text, ")", capacity);
        }
        config::AppendBounded(text, " : ", capacity);
        config::AppendBounded(text, error, capacity);
        config::AppendBounded(text, "\r\n", capacity);
    }
    return text;
}

// ---- MMSC routes and SMPP clients ------------------------------------------------------------

std::string ResolveVaspConfigDir(const DataPaths& paths) {
    std::string buffer(260, '\0');
    MMSCIniGetProfileString("MMSC", "VASPConfigDir", "", buffer.data(), 260);
    // The buffer starts all NUL and is cut at the first NUL, so a lookup that writes nothing
    // leaves it empty.
    buffer.resize(std::strlen(buffer.c_str()));
    if (buffer.empty()) {
        // The program data directory already ends in "/", so it is returned as it is.
        return paths.programData;
    }
    return WithSlash(std::move(buffer));
}

std::vector<std::string> ListMmscRoutes(const std::string& vaspConfigDir) {
    std::vector<std::string> routes;
    platform::ListDirectory(
        vaspConfigDir + "VASPOUT/", [&](std::string_view name, platform::EntryType type) {
            // Only directories count as routes; ".", ".." and every other name beginning with '.'
            // are skipped.
            if (type == platform::EntryType::kDirectory && !name.empty() && name[0] != '.') {
                routes.emplace_back(name.substr(0, 260));
            }
        });
    // A directory listing comes in no particular order; the operator reads routes by name.
    std::sort(routes.begin(), routes.end());
    return routes;
}

void AppendMmscRouteErrorLines(const DataPaths& paths, const std::string& vaspConfigDir,
                               std::string& text, std::size_t capacity) {
    for (const std::string& route : ListMmscRoutes(vaspConfigDir)) {
        // The error file is looked up in privateData, not in the VASP configuration directory.
        std::string error = ReadMmscRouteError(paths, route);
        if (error.empty()) {
            continue;
        }
        config::AppendBounded(text, "MMSC Route ", capacity);
        config::AppendBounded(text, route, capacity);
        config::AppendBounded(text, " : ", capacity);
        config::AppendBounded(text, error, capacity);
        config::AppendBounded(text, "\r\n", capacity);
    }
}

uint32_t CountSmppClientFlags(const DataPaths& paths) {
    uint32_t count = 0;
    platform::ListDirectory(paths.privateData + "SMPPData/ActiveUsers/",
                            [&](std::string_view name, platform::EntryType type) {
                                if (type == platform::EntryType::kFile && name.size() >= 4 &&
                                    config::EqualNoCase(name.substr(name.size() - 4), ".FLG")) {
                                    ++count;
                                }
                            });
    return count;
}

}  // namespace monitor
