// The Status page (tab "Service", the first page while StatusDialogEnabled holds): once a second
// it shows whether the gateway and MMSC services are installed and active and whether either
// found a port taken, the last errors of the SMSC connections and MMSC routes, the outbound
// queue, the connected SMPP clients and eleven rows of today's, the last 7 and the last 30 days'
// counters; its buttons install, remove, start and stop both services and open the log files,
// the event log, the alerts, the queue and the SMPP clients.
#pragma once

#include "app/pagekit/page_services.h"
#include "monitor/service_controls.h"
#include "platform/ui/sheet.h"

namespace monitor {

inline constexpr int kStatusTimer = 1;
inline constexpr uint32_t kStatusPeriodMs = 1000;

struct StatusPageOptions {
    ServiceActions actions;  // the whole sheet's apply; the MMSC library's directory (from libs)
};

platform::FormTemplate StatusTemplate();
platform::SheetPage MakeStatusPage(const app::PageServices& services);
platform::SheetPage MakeStatusPage(const app::PageServices& services, StatusPageOptions options);

// One refresh of a Status page's controls from the gateway's state now, as the page's timer runs
// it; the number of control changes it made (0 when nothing changed).
int RefreshStatusPage(platform::Form* page);

}  // namespace monitor
