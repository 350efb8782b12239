// The test alert of the "E-Mail System Alerts" dialog: through the configured SMTP server (see
// smtp.h), or, without a server, as ready-made message files for the MMSC service, which sends
// them when it runs. Plain logic; the boxes met on the way ("Message queued for sending") are
// shown as they come, the last one is left to the caller in the outcome.
#pragma once

#include <ctime>
#include <string>

#include "monitor/smtp.h"
#include "platform/ui/message_box.h"

namespace monitor {

inline constexpr const char* kMmscNotActive =
    "If an SMTP Server is not defined, e-mail alerts can only be sent when the MMSC Service is "
    "active";
inline constexpr const char* kMmscOutFolder = "MMSCOUT";
inline constexpr const char* kMmscQueued = "Message queued for sending";
inline constexpr const char* kUnableToCreateFile = "Unable to create file";

// The test through the MMSC service: the MMSC library (in `libraryDirectory`) must say that the
// service is installed and active; then each recipient gets "ALERTTEST<n>.RFC" in "MMSCOUT" of
// `programData` (a folder ending in "/"), each followed by a "Message queued for sending" box
// (owned by `owner`).
AlertTestOutcome QueueMmscTestAlerts(platform::Form* owner, const AlertTestRequest& request,
                                     const std::string& libraryDirectory,
                                     const std::string& programData, std::time_t now);

}  // namespace monitor
