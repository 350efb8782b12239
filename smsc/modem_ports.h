// The modems the Add Modem dialog offers: the telephony service's data-modem lines, then the serial
// ports that can be opened, leaving out the modems already configured. Plain logic; the scan opens
// ports and so blocks for a moment.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace smsc {

// Ports 1 to 50 are always tried; from 51 on, the first port that cannot be opened ends the scan.
inline constexpr unsigned kAlwaysProbedPorts = 50;
// No port number goes beyond this one (COM256 is the highest port name there is), so that a port
// map answering every number cannot make the scan endless.
inline constexpr unsigned kHighestPort = 256;

// The numbers of the ports that can be opened, by the rule above; `opens(n)` tries port n.
std::vector<unsigned> ProbeSerialPorts(const std::function<bool(unsigned)>& opens);
// Tries "COM<n>:" and then "\\.\COM<n>", each opened exclusively for reading and writing and
// closed at once.
bool SerialPortOpens(unsigned n);

// The list of Add Modem: `telephony` names, then "COM<n>:" for each of `ports`, without every
// entry equal (letter case ignored) to the title of an item of the SMSC page's list.
std::vector<std::string> AvailableModems(const std::vector<std::string>& telephony,
                                         const std::vector<unsigned>& ports,
                                         const std::vector<std::string>& listItems);

// The whole scan: telephony lines and the serial ports of this host.
std::vector<std::string> ScanModems(const std::vector<std::string>& listItems);

}  // namespace smsc
