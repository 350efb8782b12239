// The SMSC page's test of a modem connection: the modem is borrowed from the running gateway
// service through the modem-sharing library, or tested directly when the service is not active,
// or tested while the service is stopped (after the operator agreed). The blocking work is one
// plain function that returns what happened; the page asks its questions before and shows the
// outcome after it.
#pragma once

#include <string>

#include "app/plugins/plugin_libraries.h"
#include "platform/ui/form.h"

namespace smsc {

// How the modem is reached for the test.
enum class ModemTestRoute {
    kBorrow,       // the modem-sharing library lends it (the service may be running)
    kDirect,       // the service is not active: the port is free to take
    kStopService,  // the service must be stopped for the test and started again afterwards
};
ModemTestRoute ChooseModemTestRoute(bool sharingLibraryBound, bool serviceActive);

inline constexpr const char* kStopServiceQuestion =
    "Service must be temporarily stopped to permit the connection to be tested.\r\n\r\nContinue?";
inline constexpr const char* kModemInUseMessage =
    "Modem is in use by the ZelmoSMS service.\r\n\r\nPlease try again later.";
inline constexpr const char* kModemFailedMessage =
    "Modem is not functioning properly.  It will be removed from the selected list.";
// How long ModemAllocate may wait for the service to give the modem up.
inline constexpr int kModemAllocateWait = 60;

struct ModemTestRequest {
    platform::Form* owner = nullptr;  // of the modem test's own boxes
    std::string title;
    std::string pin;
    ModemTestRoute route = ModemTestRoute::kDirect;
    const app::GprsEntryPoints* sharing = nullptr;  // kBorrow: the bound library
    std::string configFile;                         // ZIZOD.INI, for IP modems
    bool oldModemHandler = false;
};

struct ModemTestOutcome {
    bool passed = false;
    bool inUse = false;      // the service would not lend the modem: nothing was tested
    std::string message;     // what the page shows: the "in use" or the "not functioning" text
    std::string details;     // who holds the port, when the test could not open it
    std::string transcript;  // each step, one a line
};

// Runs the test of `request` and everything around it (borrowing and giving back the modem, or
// stopping and starting the service), with the wait cursor where the steps wait. The modem
// test's own messages are shown on the way; the outcome's message is left to the caller.
ModemTestOutcome RunModemTest(const ModemTestRequest& request);

// The details shown with the "not functioning" box: who holds the modem's port.
std::string ModemFailureDetails(const ModemTestOutcome& outcome);

}  // namespace smsc
