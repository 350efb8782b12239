// The SMSC page's plain logic; see smsc_settings.h.
#include "smsc/smsc_settings.h"

#include "config/connections.h"

namespace smsc {

std::string QueueLine(uint32_t queueSize) {
    // A zero queue reads "Empty" instead of "0 messages".
    if (queueSize == 0) {
        return "Outbound Message Queue:  Empty";
    }
    // The plural starts at two: 1 gives "1 message", 2 gives "2 messages".
    return "Outbound Message Queue:  " + std::to_string(queueSize) + " message" +
           (queueSize > 1 ? "s" : "");
}

SmscStatus ComputeSmscStatus(uint32_t queueSize, bool serviceUp, const monitor::DataPaths& paths) {
    SmscStatus s;
    s.queue = QueueLine(queueSize);
    // With the service down, no error files are read and `errors` stays empty.
    if (!serviceUp) {
        s.state = "SMSC Status:  Service is NOT active";
        return s;
    }
    s.errors = monitor::ConnectionErrorLines(paths, 1024, 32768);
    // Any error line at all makes the state ERROR.
    s.state = s.errors.empty() ? "SMSC Status:  All Connections OK" : "SMSC Status:  ERROR";
    return s;
}

std::string_view DisplayColumn(std::string_view item) {
    // Without a TAB, find returns npos and substr keeps the whole item; "Modem1\tX" gives
    // "Modem1".
    return item.substr(0, item.find('\t'));
}

std::string ModemItemPin(std::string_view item) {
    std::string pin = config::ReadEntrySetting(config::StripDisplayColumn(item), "PIN", 20);
    return pin;
}

std::string ResultItem(std::string_view result) {
    return config::MakeConnectionListItem(result);
}

bool ResultReplaces(std::string_view item, std::string_view newItem) {
    // This is a byte comparison, so "abc" against "ABC" counts as a replacement.
    return item != newItem;
}

}  // namespace smsc
