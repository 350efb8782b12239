// Borrowing a modem from the gateway service: the service holds
// "<private data>ModemReservations/<file-safe name>.RSV" under an exclusive lock while it uses a
// modem; a borrower leaves a request the service sees, waits for the lock and keeps it while it
// uses the modem.
#pragma once

#include <cstdint>
#include <string>

namespace vovude {

struct Reservation;  // owned by the library until ReleaseModem

// Null when the service did not let go within `waitSeconds`.
Reservation* AllocateModem(const std::string& modem, int waitSeconds, uint32_t* waited);
void ReleaseModem(Reservation* reservation);

}  // namespace vovude
