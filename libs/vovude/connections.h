// The network connections the GPRS test can use: the host's mobile broadband connections
// (NetworkManager, asked through nmcli) and one "Modem: NAME" entry per modem the console knows
// (its telephony lines and the serial-port modems of its connection list). Also the nmcli runner
// and the parser of nmcli's terse output, which the dial shares.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vovude {

// The prefix of an entry that stands for a modem used directly (letter case ignored on input).
inline constexpr std::string_view kModemPrefix = "Modem: ";
// The modem name of a "Modem: NAME" entry; false for any other connection name.
bool ModemOfEntry(std::string_view connection, std::string* modem);

// ---- nmcli ------------------------------------------------------------------------------------

// nmcli's exit statuses the library tells apart.
inline constexpr int kNmcliTimeout = 3;
inline constexpr int kNmcliActivationFailed = 4;
inline constexpr int kNmcliNotRunning = 8;
inline constexpr int kNmcliNotFound = 10;

// Runs "nmcli ARGS..." (found on PATH, started without a shell) for at most `timeoutMs` of real
// time and collects what it writes. Its exit status, or -1 when it could not be started (not
// installed) or had to be killed.
int RunNmcli(const std::vector<std::string>& args, uint32_t timeoutMs, std::string* output);

// The fields of one line of nmcli's terse output with escaping on ("-t -e yes"): fields are
// separated by ":", and a backslash takes the next character literally ("\:" is a colon, "\\"
// a backslash).
std::vector<std::string> SplitTerse(std::string_view line);

// The "name:value" lines of "nmcli -t -e yes connection show id NAME" as a map by name (the
// first of repeated names wins); lines that are not such pairs are skipped.
std::map<std::string, std::string> ParseProperties(std::string_view output);

// The mobile broadband ("gsm" and "cdma") connections in the order nmcli lists them. Empty when
// nmcli is missing or fails.
std::vector<std::string> MobileBroadbandConnections();

// The properties of the NetworkManager connection `name` with its secrets; nmcli's status (0 when
// it answered, -1 when it could not be run).
int ConnectionProperties(const std::string& name, std::map<std::string, std::string>* properties);

// "gsm" or "cdma": the setting that holds the user name and password of a connection.
std::string BroadbandSetting(const std::map<std::string, std::string>& properties);

// ---- The connection list and its entries -------------------------------------------------------

// The modems the console knows: the telephony lines, then the serial-port modems of the
// connection list (keys Modem1, Modem2 ... of section ZIZOD up to the first empty one, values
// beginning "COM" and holding ":"), each once (letter case ignored).
std::vector<std::string> KnownModems();

// The mobile broadband connections, then "Modem: NAME" for each known modem; an entry whose name
// equals one before it (letter case ignored) is left out.
std::vector<std::string> ListConnections();

// The user name and password kept with `name`; false when no such connection is known. A
// "Modem: " entry is known and has none.
bool ConnectionCredentials(const std::string& name, std::string* user, std::string* password);

// The modem `name` uses: the name after "Modem: ", or for a NetworkManager connection the modem of
// its device (see ModemOfDevice); "" when none is known.
std::string ConnectionModem(const std::string& name);

// The console's name of the modem on device `device` (such as "ttyUSB2"): the telephony line
// whose link leads to it, else the "COMn:" port mapped to it, else the device name itself.
std::string ModemOfDevice(const std::string& device);

}  // namespace vovude
