// The modems of the Add Modem dialog; see modem_ports.h.
#include "smsc/modem_ports.h"

#include "config/connections.h"
#include "config/text.h"
#include "modem/modem.h"
#include "platform/serial_port.h"

namespace smsc {

std::vector<unsigned> ProbeSerialPorts(const std::function<bool(unsigned)>& opens) {
    std::vector<unsigned> found;
    // Ports 1 to kHighestPort are tried in order. A port that fails at or below kAlwaysProbedPorts
    // is skipped, while the first failure above it ends the scan.
    for (unsigned n = 1; n <= kHighestPort; ++n) {
        if (opens(n)) {
            found.push_back(n);
        } else if (n > kAlwaysProbedPorts) {
            break;
        }
    }
    return found;
}

bool SerialPortOpens(unsigned n) {
    // The modem title form is tried first, then the \\.\COMn device name; a port that opens is
    // closed at once.
    for (const std::string& name :
         {config::SerialModemTitle(n), "\\\\.\\COM" + std::to_string(n)}) {
        int fd = platform::SerialOpen(name);
        if (fd >= 0) {
            platform::LinkClose(fd);
            return true;
        }
    }
    return false;
}

std::vector<std::string> AvailableModems(const std::vector<std::string>& telephony,
                                         const std::vector<unsigned>& ports,
                                         const std::vector<std::string>& listItems) {
    // Telephony modems come first, then serial ports in probe order. A name is dropped when any
    // list item's title equals it in any letter case; duplicates between the two sources stay.
    std::vector<std::string> all = telephony;
    for (unsigned n : ports) {
        all.push_back(config::SerialModemTitle(n));
    }
    std::vector<std::string> offered;
    for (std::string& name : all) {
        bool configured = false;
        for (const std::string& item : listItems) {
            configured = configured || config::EqualNoCase(config::ItemTitle(item), name);
        }
        if (!configured) {
            offered.push_back(std::move(name));
        }
    }
    return offered;
}

std::vector<std::string> ScanModems(const std::vector<std::string>& listItems) {
    std::vector<std::string> telephony;
    modem::ListTelephonyModems(telephony);
    // The serial ports are probed anew on each call.
    return AvailableModems(telephony, ProbeSerialPorts(SerialPortOpens), listItems);
}

}  // namespace smsc
