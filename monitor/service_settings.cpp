// The web-port warning latch of the Service page; see service_settings.h.
#include "monitor/service_settings.h"

namespace monitor {

bool WebPortWarningDue(bool gatewayActive, const std::optional<service::GatewayStatus>& block,
                       bool* latch) {
    if (!gatewayActive || *latch || !block) {
        return false;
    }
    if (block->webPortInUse) {
        *latch = true;
    }
    return *latch;
}

}  // namespace monitor
