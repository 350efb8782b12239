// The Service page (tab "Service", the first page when StatusDialogEnabled is off): the service
// controls of the gateway and the MMSC without the Status page's figures, a one-time warning when
// the gateway found its web port in use, and the "Event Log" and "Manage Alerts" buttons.
#pragma once

#include "app/pagekit/page_services.h"
#include "monitor/service_controls.h"
#include "platform/ui/sheet.h"

namespace monitor {

inline constexpr int kServiceTimer = 1;
inline constexpr uint32_t kServicePeriodMs = 1000;

struct ServicePageOptions {
    ServiceActions actions;
};

platform::FormTemplate ServiceTemplate();
platform::SheetPage MakeServicePage(const app::PageServices& services);
platform::SheetPage MakeServicePage(const app::PageServices& services, ServicePageOptions options);

}  // namespace monitor
