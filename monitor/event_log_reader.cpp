// The event log viewer's lines and reader; see event_log_reader.h.
#include "monitor/event_log_reader.h"

#include <cstdio>
#include <ctime>

#include "config/text.h"
#include "platform/clock.h"

namespace monitor {
namespace {

// `text` cut to at most `size` bytes without splitting a UTF-8 character.
std::string_view CutAtCharacter(std::string_view text, std::size_t size) {
    if (text.size() <= size) {
        return text;
    }
    std::size_t end = size;
    // The cut point is moved back while the byte at it is a UTF-8 continuation byte (10xxxxxx).
    // For "abcd" followed by a three-byte character at 4 to 6, size 5 moves end to 4 and keeps
    // "abcd".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

}  // namespace

std::string EventLine(const platform::EventRecord& record) {
    std::string line;
    std::tm tm{};
    std::time_t when = record.timeGenerated;
    // When the time cannot be converted, the stamp is left out and the line begins with the type.
    if (::localtime_r(&when, &tm)) {
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d - ", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        line = stamp;
    }
    switch (record.type) {
        case platform::EventType::kError:
            line += "Error: ";
            break;
        case platform::EventType::kWarning:
            line += "Warning: ";
            break;
        default:
            line += "Info: ";
            break;
    }
    if (!record.strings.empty()) {
        line += CutAtCharacter(record.strings.front(), kEventShownMessageBytes);
    }
    return line;
}

EventRefresh RefreshEventLog(EventLogReader& reader, const std::string& path, uint64_t budgetMs,
                             std::size_t budgetBytes) {
    EventRefresh result;
    const uint64_t started = platform::TickMs();
    std::size_t bytes = 0;
    for (;;) {
        auto step = platform::ReadEventStep(path, reader.position, kEventStepBytes);
        if (!step) {
            return result;
        }
        result.opened = true;
        for (std::size_t i = 0; i < step->records.size(); ++i) {
            const platform::EventRecord& record = step->records[i];
            // A nextRecord of 0 accepts every record. Otherwise, records numbered below it were
            // handled before, and only the position moves past them.
            if (reader.nextRecord == 0 || record.recordNumber >= reader.nextRecord) {
                if (config::EqualNoCase(record.source, kEventSource)) {
                    if (reader.lines.size() >= reader.cap) {
                        // This event is read again next time, from the start of its line.
                        reader.position = i == 0 ? step->start : step->after[i - 1];
                        result.full = true;
                        return result;
                    }
                    reader.lines.push_back(EventLine(record));
                    ++result.added;
                }
                // The record number advances for every new record, whatever its source, so records
                // of other sources are not examined again.
                reader.nextRecord = record.recordNumber + 1;
            }
            // Keeping the position just past each handled record lets an early return resume at
            // the right place.
            reader.position = step->after[i];
        }
        reader.position = step->end;
        // Budgets are counted in bytes of log read, whether or not any records matched.
        bytes += static_cast<std::size_t>(step->end.offset - step->start.offset);
        if (step->caughtUp) {
            result.caughtUp = true;
            return result;
        }
        if (step->end.offset == step->start.offset && !step->end.inLongLine) {
            return result;  // a read that got nothing: try again at the next refresh
        }
        // Budgets are checked only between steps, so a step that has started always completes.
        if (bytes >= budgetBytes || platform::TickMs() - started >= budgetMs) {
            return result;
        }
    }
}

void ResetEventLog(EventLogReader& reader) {
    // Reading restarts from the oldest record; cap keeps its value.
    reader.nextRecord = 0;
    reader.position = {};
    reader.lines.clear();
}

}  // namespace monitor
