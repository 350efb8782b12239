// The SMSC page's modem test; see modem_check.h.
#include "smsc/modem_check.h"

#include "modem/modem.h"
#include "modem/test_modem.h"
#include "platform/ui/wait_cursor.h"
#include "service/service_control.h"
#include "smsc/port_holder.h"

namespace smsc {
namespace {

void Note(ModemTestOutcome& o, const std::string& line) {
    // Each step becomes one line of the transcript.
    o.transcript += line;
    o.transcript += '\n';
}

// The modem test proper; on failure, who holds the port.
void TestTheModem(const ModemTestRequest& r, ModemTestOutcome& o) {
    // Both the config file and the handler choice are set before every test, so each request
    // carries its own.
    modem::SetModemConfigFile(r.configFile);
    modem::SetUseOldModemHandler(r.oldModemHandler);
    // Only a return of exactly 1 counts as passed.
    o.passed = modem::TestModem(r.owner, r.title, r.pin) == 1;
    Note(o, std::string("TestModem ") + r.title + (o.passed ? " passed" : " failed"));
    if (!o.passed) {
        o.message = kModemFailedMessage;
        o.details = PortHolderText(r.title);
        // The port holder's text goes into the transcript only when it is non-empty.
        if (!o.details.empty()) {
            Note(o, o.details);
        }
    }
}

}  // namespace

ModemTestRoute ChooseModemTestRoute(bool sharingLibraryBound, bool serviceActive) {
    // The sharing library wins even when the service is not active; without it, an active service
    // has to be stopped.
    if (sharingLibraryBound) {
        return ModemTestRoute::kBorrow;
    }
    return serviceActive ? ModemTestRoute::kStopService : ModemTestRoute::kDirect;
}

ModemTestOutcome RunModemTest(const ModemTestRequest& r) {
    ModemTestOutcome o;
    switch (r.route) {
        case ModemTestRoute::kBorrow: {
            void* reservation = nullptr;
            // Without a sharing library or its ModemAllocate, the reservation stays null and the
            // case is reported as "in use" with nothing tested.
            if (r.sharing && r.sharing->ModemAllocate) {
                platform::WaitCursor wait;
                uint32_t out = 0;
                reservation = r.sharing->ModemAllocate(r.title.c_str(), kModemAllocateWait, &out);
            }
            if (!reservation) {
                Note(o, "ModemAllocate " + r.title + ": in use");
                o.inUse = true;
                o.message = kModemInUseMessage;
                return o;
            }
            Note(o, "ModemAllocate " + r.title + ": lent");
            TestTheModem(r, o);
            // The modem is given back after the test whether it passed or failed.
            r.sharing->ModemRelease(reservation);
            Note(o, "ModemRelease");
            return o;
        }
        case ModemTestRoute::kDirect:
            TestTheModem(r, o);
            return o;
        case ModemTestRoute::kStopService: {
            // The wait cursor covers only the stop, and later only the start; the service is
            // started again whatever the test gave.
            platform::WaitCursor wait;
            service::StopSMSService(false);
        }
            Note(o, "StopSMSService");
            TestTheModem(r, o);
            {
                platform::WaitCursor wait;
                service::StartSMSService(false);
            }
            Note(o, "StartSMSService");
            return o;
    }
    // The listed routes all return inside the switch; this gives an empty outcome for any other
    // value.
    return o;
}

std::string ModemFailureDetails(const ModemTestOutcome& outcome) {
    return outcome.details;
}

}  // namespace smsc
