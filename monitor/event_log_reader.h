// The event log viewer's plain logic: the line it shows for an event, and the reader that keeps
// the list up with the application event log (platform/eventlog.h). The reader reads forwards from
// where it stopped, in steps of a bounded number of bytes and for a bounded time per refresh, so a
// log of any size never freezes the window: what is left is read by the next refresh, which the
// viewer then runs at once. No windowing here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/eventlog.h"

namespace monitor {

inline constexpr const char* kEventSource = "ZelmoSMS";
// The list holds at most this many lines; it refuses more.
inline constexpr std::size_t kEventLineCap = 100000;
// One read of the log, the buffer of the classic event log reader.
inline constexpr std::size_t kEventStepBytes = 131072;
// A refresh reads for at most about this long (injectable clock) and this many bytes.
inline constexpr uint64_t kEventRefreshMs = 200;
inline constexpr std::size_t kEventRefreshBytes = 16u << 20;
// A message longer than this is shown cut (at a character boundary): a line of megabytes is no
// line an operator reads, and it would be laid out on every paint.
inline constexpr std::size_t kEventShownMessageBytes = 4096;

// "%04d-%02d-%02d %02d:%02d:%02d - " in local time (empty when the time cannot be converted), then
// "Error: ", "Warning: " or "Info: " (every other type), then the first message string.
std::string EventLine(const platform::EventRecord& record);

struct EventLogReader {
    uint32_t nextRecord = 0;  // 0: from the oldest record on
    platform::EventLogPosition position;
    std::vector<std::string> lines;  // oldest first; the list shows them newest first
    std::size_t cap = kEventLineCap;
};

struct EventRefresh {
    bool opened = false;    // false: the log exists but could not be read
    bool full = false;      // the list refused a line; that event is read again next time
    bool caughtUp = false;  // everything written so far has been read
    std::size_t added = 0;  // lines added
};

// Reads on from where the reader stands: events of the source "ZelmoSMS" (letter case ignored)
// become lines, others only advance the next record number. Stops when caught up, when the list is
// full, or after `budgetMs` (platform clock) or `budgetBytes` bytes of reading.
EventRefresh RefreshEventLog(EventLogReader& reader, const std::string& path,
                             uint64_t budgetMs = kEventRefreshMs,
                             std::size_t budgetBytes = kEventRefreshBytes);

// After the log was cleared: an empty list, reading from the oldest record of the new log.
void ResetEventLog(EventLogReader& reader);

}  // namespace monitor
