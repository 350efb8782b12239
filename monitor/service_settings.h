// The Service page's plain logic: its control ids, its one message and the web-port warning latch
// that keeps the timer from showing that message more than once. No windowing here.
#pragma once

#include <optional>

#include "config/form_ids.h"
#include "service/status_block.h"

namespace monitor {

enum ServicePageId : int {
    kServiceGroup = config::kFormIds,
    kServiceGatewayLabel,
    kServiceGatewayRun,
    kServiceGatewayStart,
    kServiceGatewayStop,
    kServiceMmscLabel,
    kServiceMmscRun,
    kServiceMmscStart,
    kServiceMmscStop,
    kServiceEventLog,
    kServiceManageAlerts,
};

inline constexpr const char* kWebPortWarning =
    "Gateway is not active.  Port number for web interface in use by another "
    "application.\r\n\r\nPlease change the port number on the Web page of this dialog.";

// One tick of the web-port warning: while the gateway is active and the latch is clear, a block
// whose web port byte is set sets the latch, and the warning is due exactly then. The latch is set
// before the warning shows, so ticks that come while it is open show no second one; it is cleared
// only by a click on the gateway's "Run as a service" box.
bool WebPortWarningDue(bool gatewayActive, const std::optional<service::GatewayStatus>& block,
                       bool* latch);

}  // namespace monitor
