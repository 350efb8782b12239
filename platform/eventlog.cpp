// The application event log file of platform/eventlog.h.
#include "platform/eventlog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/dirs.h"
#include "platform/fd_io.h"
#include "platform/replace_file.h"
#include "platform/safe_open.h"

namespace platform {
namespace {

constexpr std::string_view kHeader = "#EVT1\t";

struct TypeName {
    EventType type;
    std::string_view name;
};
constexpr TypeName kTypeNames[] = {
    {EventType::kError, "Error"},
    {EventType::kWarning, "Warning"},
    {EventType::kInformation, "Information"},
    {EventType::kAuditSuccess, "AuditSuccess"},
    {EventType::kAuditFailure, "AuditFailure"},
};

void Escape(std::string_view text, std::string& out) {
    for (char c : text) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
    }
    return out;
}

template <typename T>
bool ParseNumber(std::string_view text, T* value) {
    if (text.empty()) {
        return false;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// The header's first number, when `line` is a header.
std::optional<uint32_t> HeaderFirst(std::string_view line) {
    uint32_t first = 0;
    if (line.substr(0, kHeader.size()) == kHeader &&
        ParseNumber(line.substr(kHeader.size()), &first) && first > 0) {
        return first;
    }
    return std::nullopt;
}

// The whole file; nothing when it exists but cannot be read, "" when it is missing.
std::optional<std::string> ReadAll(const std::string& path) {
    // Non-blocking and type-checked: a pipe in the log's place must not freeze the viewer.
    std::string text;
    if (!ReadRegularFile(path, kMaxLogFileBytes, &text)) {
        return errno == ENOENT ? std::optional<std::string>("") : std::nullopt;
    }
    return text;
}

// The complete lines of the last 64 KiB of the open log of `size` bytes.
std::string TailLines(int fd, off_t size) {
    constexpr off_t kTail = 65536;
    off_t from = size > kTail ? size - kTail : 0;
    std::string text(static_cast<std::size_t>(size - from), '\0');
    ssize_t n = ::pread(fd, text.data(), text.size(), from);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    std::size_t first = from > 0 ? text.find('\n') : std::string::npos;
    // A partial first line would read as a header or a record with a cut number.
    return first == std::string::npos ? (from > 0 ? std::string() : text) : text.substr(first + 1);
}

// Walks the complete lines of a log text, calling onRecord for every record until it returns
// false; returns the header's first number (1 without a header).
template <typename Fn>
uint32_t WalkLog(std::string_view text, Fn&& onRecord) {
    uint32_t first = 1;
    std::size_t start = 0;
    bool atTop = true;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            break;  // still being written
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (atTop) {
            atTop = false;
            if (auto header = HeaderFirst(line)) {
                first = *header;
                continue;
            }
        }
        if (auto record = ParseEventLine(line)) {
            if (!onRecord(*record)) {
                break;
            }
        }
    }
    return first;
}

// Opens the log for writing under an exclusive lock, following a clear that replaced the file
// while this process waited for the lock. -1 on failure.
int OpenLocked(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        MakeDirectories(path.substr(0, slash));
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Never through a dangling link, never a pipe or device: those cannot be written to.
        int fd = OpenOrCreateRegularFile(path, O_RDWR | O_APPEND, 0664);
        if (fd < 0) {
            return -1;
        }
        struct stat held, named;
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 &&
            ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev) {
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

// The number the next record gets: one above the last record, else the header's first number.
uint32_t NextNumber(std::string_view text) {
    uint32_t last = 0;
    uint32_t first = WalkLog(text, [&](const EventRecord& r) {
        last = r.recordNumber;
        return true;
    });
    return last ? last + 1 : first;
}

}  // namespace

std::string_view EventTypeName(EventType type) {
    for (const auto& t : kTypeNames) {
        if (t.type == type) {
            return t.name;
        }
    }
    return "Information";
}

std::string ApplicationEventLogPath() {
    return DataRoot() + "/Logs/APPLICATION.EVT";
}

std::string FormatEventLine(const EventRecord& record) {
    std::string line = std::to_string(record.recordNumber) + '\t' +
                       std::to_string(static_cast<long long>(record.timeGenerated)) + '\t' +
                       std::string(EventTypeName(record.type)) + '\t';
    Escape(record.source, line);
    for (const auto& s : record.strings) {
        line += '\t';
        Escape(s, line);
    }
    line += '\n';
    return line;
}

std::optional<EventRecord> ParseEventLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    std::vector<std::string_view> fields = SplitTabs(line);
    EventRecord record;
    long long when = 0;
    if (fields.size() < 4 || !ParseNumber(fields[0], &record.recordNumber) ||
        record.recordNumber == 0 || !ParseNumber(fields[1], &when)) {
        return std::nullopt;
    }
    record.timeGenerated = static_cast<std::time_t>(when);
    bool known = false;
    for (const auto& t : kTypeNames) {
        if (t.name == fields[2]) {
            record.type = t.type;
            known = true;
        }
    }
    if (!known) {
        return std::nullopt;
    }
    record.source = Unescape(fields[3]);
    for (std::size_t i = 4; i < fields.size(); ++i) {
        record.strings.push_back(Unescape(fields[i]));
    }
    return record;
}

uint32_t AppendEvent(const std::string& path, EventType type, std::string_view source,
                     const std::vector<std::string>& strings, std::time_t when) {
    int fd = OpenLocked(path);
    if (fd < 0) {
        return 0;
    }
    auto text = ReadAll(path);
    uint32_t number = 0;
    if (text) {
        EventRecord record;
        record.recordNumber = NextNumber(*text);
        record.timeGenerated = when;
        record.type = type;
        record.source = std::string(source);
        record.strings = strings;
        std::string line = FormatEventLine(record);
        // A line left unfinished by a writer that died is closed first, so that it stays one
        // unreadable line instead of swallowing this record.
        if (!text->empty() && text->back() != '\n') {
            line.insert(line.begin(), '\n');
        }
        if (WriteAllFd(fd, line)) {
            number = record.recordNumber;
        }
    }
    ::close(fd);
    return number;
}

std::optional<EventLogSpan> EventLogInfo(const std::string& path) {
    auto text = ReadAll(path);
    if (!text) {
        return std::nullopt;
    }
    EventLogSpan span;
    uint32_t oldest = 0;
    uint32_t first = WalkLog(*text, [&](const EventRecord& r) {
        if (span.count++ == 0) {
            oldest = r.recordNumber;
        }
        return true;
    });
    span.oldest = span.count ? oldest : first;
    return span;
}

std::optional<std::vector<EventRecord>> ReadEvents(const std::string& path, uint32_t from,
                                                   std::size_t maxRecords) {
    auto text = ReadAll(path);
    if (!text) {
        return std::nullopt;
    }
    std::vector<EventRecord> records;
    WalkLog(*text, [&](EventRecord& r) {
        if (records.size() >= maxRecords) {
            return false;
        }
        if (r.recordNumber >= from) {
            records.push_back(std::move(r));
        }
        return true;
    });
    return records;
}

bool ClearEventLog(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        MakeDirectories(path.substr(0, slash));
    }
    ReplaceOptions options;
    options.newFileMode = 0664;
    return ReplaceFile(
        path,
        [](const CurrentFile& current, std::string* content) {
            std::string text;
            if (current.fd >= 0 && !ReadAllFd(current.fd, &text, kMaxLogFileBytes)) {
                if (errno != EFBIG) {
                    return ReplaceAction::kFail;
                }
                // A log too large to read is still cleared: its last records give the number.
                text = TailLines(current.fd, current.st.st_size);
            }
            *content = std::string(kHeader) + std::to_string(NextNumber(text)) + '\n';
            return ReplaceAction::kWrite;
        },
        options);
}

std::optional<EventLogStep> ReadEventStep(const std::string& path, const EventLogPosition& from,
                                          std::size_t maxBytes) {
    EventLogStep step;
    // O_NONBLOCK: a pipe put in the log's place must not hold the reader up.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT) {
            return std::nullopt;
        }
        step.caughtUp = true;
        return step;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    EventLogPosition at = from;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (at.device != static_cast<uint64_t>(st.st_dev) ||
        at.inode != static_cast<uint64_t>(st.st_ino) || at.offset > size) {
        at = EventLogPosition{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), 0,
                              false};
    }
    step.start = at;
    maxBytes = std::max<std::size_t>(maxBytes, 4096);

    // Reads `count` bytes at `offset` into `out` (fewer at the end of the file).
    auto readAt = [fd](uint64_t offset, std::size_t count, std::string& out) {
        out.resize(count);
        std::size_t got = 0;
        while (got < count) {
            ssize_t n =
                ::pread(fd, out.data() + got, count - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        out.resize(got);
    };

    // One read of `maxBytes` per step; its complete lines are taken, a partial last line is read
    // again by the next step.
    std::string buffer;
    bool torn = false;
    if (at.offset < size) {
        readAt(at.offset, static_cast<std::size_t>(std::min<uint64_t>(maxBytes, size - at.offset)),
               buffer);
    }
    std::size_t pos = 0;
    if (!buffer.empty() && at.inLongLine) {
        std::size_t nl = buffer.find('\n');
        pos = nl == std::string::npos ? buffer.size() : nl + 1;
        at.inLongLine = nl == std::string::npos;
    }
    const bool skipping = at.inLongLine;
    bool progressed = pos > 0;
    while (!skipping) {
        std::size_t nl = buffer.find('\n', pos);
        if (nl == std::string::npos) {
            break;
        }
        std::string_view line(buffer.data() + pos, nl - pos);
        pos = nl + 1;
        progressed = true;
        // The header is only ever the first line; anywhere else it does not parse either.
        if (auto record = ParseEventLine(line)) {
            step.records.push_back(std::move(*record));
            EventLogPosition after = at;
            after.offset = at.offset + pos;
            step.after.push_back(after);
        }
    }
    if (!progressed && !buffer.empty()) {
        // No line ends within the read: one line longer than a step. Look further for its end,
        // as far as a record may reach; a longer line is skipped whole, in later steps.
        std::string more;
        uint64_t scanned = at.offset + buffer.size();
        std::size_t found = std::string::npos;
        while (found == std::string::npos && scanned < size &&
               scanned - at.offset < kMaxEventLineBytes) {
            readAt(scanned,
                   static_cast<std::size_t>(std::min<uint64_t>(
                       {static_cast<uint64_t>(maxBytes), size - scanned,
                        static_cast<uint64_t>(kMaxEventLineBytes) - (scanned - at.offset)})),
                   more);
            if (more.empty()) {
                break;
            }
            if (std::size_t nl = more.find('\n'); nl != std::string::npos) {
                found = static_cast<std::size_t>(scanned - at.offset) + nl;
            }
            buffer += more;
            scanned += more.size();
        }
        if (found != std::string::npos) {
            pos = found + 1;
            if (auto record = ParseEventLine(std::string_view(buffer.data(), found))) {
                step.records.push_back(std::move(*record));
                EventLogPosition after = at;
                after.offset = at.offset + pos;
                step.after.push_back(after);
            }
        } else if (scanned - at.offset >= kMaxEventLineBytes) {
            pos = static_cast<std::size_t>(scanned - at.offset);
            at.inLongLine = true;
        } else {
            torn = true;  // the last line is still being written
        }
    } else if (progressed && pos < buffer.size() && at.offset + buffer.size() >= size) {
        torn = true;  // the complete lines are read; what follows is still being written
    }
    at.offset += pos;
    ::close(fd);
    step.end = at;
    step.caughtUp = torn || at.offset >= size;
    return step;
}

}  // namespace platform
