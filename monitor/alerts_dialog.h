// The "E-Mail System Alerts" dialog (DIALOG_ALERT): who gets the gateway's alert mails, through
// which SMTP server, for which kinds of events and from which queue size, and a test message sent
// with what the fields hold. Opened by the Status and Service pages; writes its keys on OK.
#pragma once

#include "app/pagekit/page_services.h"
#include "platform/ui/form.h"

namespace monitor {

inline constexpr const char* kAlertsCaption = "E-Mail System Alerts";
inline constexpr const char* kFieldRequired = "Field is required";
inline constexpr const char* kWarningsNeeded =
    "Warning alerts must be enabled to support queue size alerts";

platform::FormTemplate AlertsTemplate();

// Runs the dialog: 1 after OK (settings written to ZIZOD.INI), 0 after Cancel (nothing written).
int RunAlertsDialog(platform::Form* owner, const app::PageServices& services);

}  // namespace monitor
