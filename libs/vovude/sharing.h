// Borrowing a modem from the gateway service. The service holds
// "<private data>ModemReservations/<file-safe name>.RSV" under an exclusive lock while it uses a
// modem. A borrower takes that lock at once when nobody holds it; otherwise it leaves a request
// beside it, "<file-safe name>.<pid>-<serial>.ASK", which it holds under an exclusive lock while
// it waits. The service, seeing a held request, closes the modem and lets go of its lock; the
// borrower takes the lock, removes its request and keeps the lock (and its descriptor, never
// inherited by child processes) until it gives the modem back. The service takes the modem again
// once its lock is free and no held request is left. A request nobody holds (its borrower died)
// counts for nothing and is removed by whoever meets it. docs/gateway-sim.md states the rule for
// the service's side.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vovude {

struct Reservation;  // owned by the library until ReleaseModem

// Takes the reservation lock of `modem`, asking the service for it and polling without blocking
// for at most `waitSeconds` (on the injectable clock). Null when the service did not let go in
// time, the name is empty or the reservation file cannot be opened; no request stays behind
// either way. `waited` (may be null) receives the whole seconds spent waiting.
Reservation* AllocateModem(const std::string& modem, int waitSeconds, uint32_t* waited);
// Gives the modem back: unlocks and closes the reservation and frees it. Null is ignored.
void ReleaseModem(Reservation* reservation);

// ---- The rule both sides keep -------------------------------------------------------------------

// privateData + "ModemReservations/".
std::string ReservationDirectory(const std::string& privateData);
// The reservation file of `modem`: the directory above + file-safe name + ".RSV".
std::string ReservationPath(const std::string& privateData, std::string_view modem);
// The request file name of a borrower: file-safe name + "." + pid + "-" + serial + ".ASK".
std::string RequestName(std::string_view modem, long pid, unsigned serial);
// The process ids of the borrowers that ask for `modem` now (requests held by their borrower).
// Requests that nobody holds any more are deleted on the way.
std::vector<long> PendingRequests(const std::string& privateData, std::string_view modem);

}  // namespace vovude
