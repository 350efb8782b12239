// Borrowing a modem from the gateway service (see sharing.h).
#include "libs/vovude/sharing.h"

namespace vovude {

Reservation* AllocateModem(const std::string&, int, uint32_t* waited) {
    if (waited) {
        *waited = 0;
    }
    return nullptr;
}

void ReleaseModem(Reservation*) {}

}  // namespace vovude
