// The SMSC connections page as plain logic: its control ids, the texts of its status lines and
// how they are computed, and the rules the page applies to its list items. No windowing here; the
// page (smsc_page.h) shows the results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/form_ids.h"
#include "monitor/counters.h"

namespace smsc {

enum SmscPageId : int {
    kSmscListLabel = config::kFormIds,  // "SMSC Connections:"
    kSmscList,
    kSmscProperties,
    kSmscTest,
    kSmscRemove,
    kSmscAdd,
    kSmscStats,
    kSmscNoConnections,  // the explanation shown while the list is empty
    kSmscQueueLine,
    kSmscStateLine,
    kSmscErrorLines,
};

// The connection type chooser (DIALOG_SMSCTYPE): five buttons in the order of their numbers.
enum ChooserId : int {
    kChooseModem = config::kFormIds,
    kChooseSmpp,
    kChooseHttp,
    kChooseUcp,
    kChooseCimd,
};

inline constexpr const char* kNoConnectionsText =
    "No SMSC connections are currently defined.  Please select the button below to define an "
    "SMS-compatible modem or direct SMSC connection.";
inline constexpr const char* kLeaveEmptyQuestion =
    "No SMSC connections or modems are defined.  SMS Gateway will be inactive.\r\n\r\nContinue?";
inline constexpr const char* kNoSelectionMessage = "No connection selected";
inline constexpr const char* kRemoveQuestion = "Remove connection from the selected list?";

// The status lines refresh at most every 3 seconds, on a timer of one second.
inline constexpr uint32_t kStatusTimerMs = 1000;
inline constexpr long kStatusPeriodSeconds = 3;

// "Outbound Message Queue:  Empty", or "...:  %u message" with "s" from two on.
std::string QueueLine(uint32_t queueSize);

struct SmscStatus {
    std::string queue;
    std::string state;   // "SMSC Status:  ..."
    std::string errors;  // one line per connection with an error, each ending in CR LF
};
// The three lines: the queue, and, when the service is installed and active, the connections'
// error lines (read from their ".ERR" files) or "All Connections OK"; otherwise "Service is NOT
// active" and no error lines.
SmscStatus ComputeSmscStatus(uint32_t queueSize, bool serviceUp, const monitor::DataPaths& paths);

// The display column of a list item: the text before its first TAB.
std::string_view DisplayColumn(std::string_view item);
// The PIN a modem item is tested with: its pending `PIN`, else the stored one, at most 19
// characters.
std::string ModemItemPin(std::string_view item);
// The item a dialog's accepted result makes, and whether it replaces `item` (any difference,
// letter case included, for every kind).
std::string ResultItem(std::string_view result);
bool ResultReplaces(std::string_view item, std::string_view newItem);

}  // namespace smsc
