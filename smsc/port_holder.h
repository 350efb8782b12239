// Who holds a modem's port: when the modem test cannot open a modem because another program holds
// its serial device, the operator is told which process that is (its id and program name), found
// through /proc. The failure messages themselves stay as they are; this text goes with them as
// their details.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace smsc {

// The device a modem title stands for on this host: the mapped device of "COMn:", the by-id link
// of a telephony line name; empty for an IP modem.
std::string ModemDevice(const std::string& title);

struct PortHolder {
    pid_t pid = 0;
    std::string program;  // /proc/<pid>/comm; "unknown" where the console may not look
};

// The processes other than this one that hold `device`: those with an exclusive lock on it (the
// way the gateway and the console hold ports) and, when nobody has a lock, those with the device
// open. `hidden` is set when some process could not be looked into.
std::vector<PortHolder> FindPortHolders(const std::string& device, bool* hidden = nullptr);

// True when `device` is held exclusively by someone else right now (it cannot be opened, or opened
// but not locked).
bool DeviceHeld(const std::string& device);

// The details for a failed modem test of `title`: one line per holder, "COM3: (/dev/ttyS2) is
// held by process 4242 (smsgwnt)."; when the port is held but its holder cannot be seen, "... is
// held by another program (unknown)."; empty when the port is not held (or is no local device).
std::string PortHolderText(const std::string& title);

}  // namespace smsc
