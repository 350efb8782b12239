// The Event Log viewer: a modal dialog ("Event Log") over the application event log that shows the
// events of the gateway ("ZelmoSMS"), newest first, adds new ones every five seconds and can clear
// the whole log. Opened by the "Event Log" buttons of the Status and Service pages.
#pragma once

#include <string>

#include "config/form_ids.h"
#include "platform/ui/form.h"

namespace monitor {

enum EventLogId : int {
    kEventList = config::kFormIds,
    kEventClear,
};

inline constexpr int kEventTimer = 1;
inline constexpr uint32_t kEventPeriodMs = 5000;
// The refresh that follows at once while a large log is still being read.
inline constexpr uint32_t kEventCatchUpMs = 1;

inline constexpr const char* kUnableToOpenEventLog = "Unable to open event log";
// The advice adapted to where the gateway records its events on this system.
inline constexpr const char* kTooManyEvents =
    "Too many events.  Please open the event log file APPLICATION.EVT in the log folder to view "
    "all events.";
inline constexpr const char* kClearQuestion =
    "This will clear all events from the application event log for this system, which includes "
    "events from applications other than ZelmoSMS.\r\n\r\nContinue?";

platform::FormTemplate EventLogTemplate();

// Shows the viewer over the log at `path` (the application event log when empty) until OK or
// Cancel; returns IDOK or IDCANCEL.
int RunEventLogViewer(platform::Form* owner, const std::string& path = {});

}  // namespace monitor
