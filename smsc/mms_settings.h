// The MMS settings of one connection as the "MMS Settings" dialog edits them: the control ids, the
// stored keys with their read and write rules, the choice lists (network connections, modems, MM7
// VASPs, local users) and the GPRS connection test over the WAP/GPRS library. Plain logic; the
// dialog (mms_settings_dialog.h) moves the values in and out of its controls and writes ZIZOD.INI
// itself when OK is pressed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/plugins/plugin_libraries.h"
#include "config/form_ids.h"
#include "platform/ini.h"
#include "platform/ui/message_box.h"

namespace smsc {

enum MmsSettingsId : int {
    kMmsUrl = config::kFormIds,  // "MMS Server URL:"
    kMmsRoutingGroup,            // "MMSC Routing for Recieved Messages:"
    kMmsRouteInbox,              // the four radio buttons follow each other
    kMmsRouteMm7,
    kMmsRouteEmail,
    kMmsRouteUser,
    kMmsVaspList,
    kMmsEmailAddress,
    kMmsUserList,
    kMmsUseDial,  // "Use Specific Network Connection (GPRS Modem)"
    kMmsLookup,   // "&Lookup Operator Settings"
    kMmsConnectionLabel,
    kMmsConnection,  // "Network Connection:"
    kMmsProxyLabel,
    kMmsProxy,  // "MMS Proxy Address:"
    kMmsModemNote,
    kMmsModemLabel,
    kMmsModem,  // "Modem Used:"
    kMmsTest,   // "Test Connection"
    kMmsApnLabel,
    kMmsApn,  // "MMS APN:"
    kMmsLoginLabel,
    kMmsLogin,  // "Login Name:"
    kMmsPasswordLabel,
    kMmsPassword,  // "Password:"
};

// ---- Texts -------------------------------------------------------------------------------------

inline constexpr const char* kMmsNoModem = "(none)";
inline constexpr const char* kMmsModemPrefix = "Modem: ";
inline constexpr const char* kLocalUserPrefix = "localuser:";
inline constexpr const char* kMmsFieldRequired = "Field is required!";
inline constexpr const char* kMmsTestInProgress =
    "Connection test in progress.\r\n\r\nPlease be patient...";
// Adapted: there are no modem drivers here; a modem reached through a telephony line (a link under
// /dev/serial/by-id) stands where the Windows modem driver stood.
inline constexpr const char* kMmsComPortWarning =
    "Warning:  Receiving MMS messages will usually not work when connecting directly to a COM port "
    "without a telephony modem.\r\n\r\nFor best results, please make sure this modem is listed "
    "under /dev/serial/by-id as a telephony modem.  Then define the modem to ZelmoSMS using the "
    "named telephony modem instead of a direct COM port reference.\r\n\r\nIf your modem is not "
    "listed there, check its USB or serial connection and the system's device rules.\r\n\r\n"
    "Continue defining MMS Settings using this modem as a direct COM port reference?";
// Adapted: the rights are asked for by polkit here.
inline constexpr const char* kMmsElevationQuestion =
    "Administrator rights may be required to configure the network connection.\r\n\r\nIf you "
    "continue, polkit might ask you to confirm that you will allow this application to assume "
    "administrator rights to perform this task.\r\n\r\nDo you wish to continue?";
inline constexpr const char* kMmsModemInUse = "Unable to allocate modem, modem in use by ZelmoSMS";
inline constexpr const char* kMmsNotResponding =
    "Warning:  Modem is not responding to GPRS commands.  Testing will continue.";
inline constexpr const char* kMmsNotRespondingProperly =
    "Warning:  Modem is not responding properly to GPRS commands.  Testing will continue.";
inline constexpr const char* kMmsRebootQuestion =
    "ZelmoSMS has updated your modem driver settings to enable GPRS connectivity.\r\n\r\nYour "
    "system must be rebooted to apply these updates.\r\n\r\nDo you wish to reboot now?";
inline constexpr const char* kMmsRestartSystem = "Please restart your system before continuing";
inline constexpr const char* kMmsTestOk = "Connection Test OK!";
inline constexpr const char* kMmsNoWapGateway = "Unable to connect to WAP Gateway";
inline constexpr const char* kMmsConnectionFailed = "Connection Failed";
// Ours: an APN goes into the modem's AT commands inside quotes.
inline constexpr const char* kMmsBadApn =
    "The MMS APN cannot contain quotation marks or control characters";

// Stored values are read with buffers of 500 characters; the test's fields with 250.
inline constexpr std::size_t kMmsValueLimit = 499;
inline constexpr std::size_t kMmsTestFieldLimit = 249;
// The whole failure message of the test.
inline constexpr std::size_t kMmsMessageLimit = 499;
// The modem reservation's waiting limit for the test.
inline constexpr int kMmsAllocateWait = 30;

// ---- The stored keys ---------------------------------------------------------------------------

// The keys of a connection's section as stored (each cut to kMmsValueLimit).
struct MmsStored {
    std::string url;         // MMSURL
    std::string routing;     // MMSRouting
    std::string useDial;     // UseDial (default "No")
    std::string proxy;       // WAPGatewayIP
    std::string connection;  // DialUpProfile
    std::string modem;       // UseModem
    std::string apn;         // APN
    std::string login;       // APNLogin
    std::string password;    // APNPass
};
MmsStored ReadMmsStored(const std::string& iniPath, std::string_view title);

enum class MmsRoute { kInbox, kMm7, kEmail, kLocalUser };

// How a stored MMSRouting reads back: the radio button and the value its control shows.
// "localuser:" (any letter case) followed by a name of `users` (any letter case) is that user;
// another "localuser:" value is the inbox (the user no longer receives messages: dropped on
// purpose). A value with "@" is an e-mail address. Any other non-empty value is an MM7 VASP: the
// equal entry of `vasps` (any letter case) when there is one, else the value as stored (shown as an
// extra entry and kept). Empty: the inbox.
struct MmsRouting {
    MmsRoute route = MmsRoute::kInbox;
    std::string value;  // the VASP, the address or the user
};
MmsRouting ReadRouting(std::string_view stored, const std::vector<std::string>& vasps,
                       const std::vector<std::string>& users);
// The value to write: empty for the inbox, for MM7 or a local user without a choice, and for an
// address without "@"; "localuser:" and the name for a user.
std::string RoutingValue(const MmsRouting& routing);

// The dialog's values on OK.
struct MmsSettings {
    std::string url;
    MmsRouting routing;
    bool useDial = false;
    std::string proxy;
    std::string connection;  // the selected entry; "" for none
    std::string modem;       // the selected entry; "" or "(none)" for none
    std::string apn;
    std::string login;
    std::string password;
};

// The MMS server URL to store: a leading "http://" (any letter case) removed.
std::string UrlValue(std::string_view field);
// The proxy to store: trailing blanks and control characters removed; a dotted IPv4 address (also
// before a ":port") in normal form ("010.000.000.001" is "10.0.0.1").
std::string ProxyValue(std::string_view field);
// Empty when the APN can go into an AT command; else kMmsBadApn.
std::string CheckApn(std::string_view apn);

// The writes of OK, in order: MMSURL, MMSRouting, UseDial, then the six GPRS keys (with UseDial
// "Yes") or their deletion. An empty value deletes its key.
platform::IniBatch MmsSettingsBatch(std::string_view title, const MmsSettings& s);

// ---- The choice lists --------------------------------------------------------------------------

// "Modem Used:": "(none)", the telephony modems and `configured` (the serial modem titles)
// sorted without regard to letter case, then "COM<n>:" for each of `ports` not listed yet.
std::vector<std::string> ModemChoices(const std::vector<std::string>& telephony,
                                      const std::vector<std::string>& configured,
                                      const std::vector<unsigned>& ports);
// The configured modems addressed as serial ports: the "Modem%u" values of section ZIZOD from
// Modem1 up to the first empty one that begin with "COM" (any letter case) and hold ":".
std::vector<std::string> ConfiguredSerialModems(const std::string& iniPath);
// The whole "Modem Used:" scan of this host: telephony lines, configured modems, serial ports
// (opens ports: blocks for a moment).
std::vector<std::string> ScanModemChoices(const std::string& iniPath);

// The MM7 VASPs: every subdirectory of `vaspConfigDir` + "VASPOUT/" not starting with "." whose
// VASP.INI says Protocol=MM7 (any letter case) in section VASP, in name order.
std::vector<std::string> Mm7Vasps(const std::string& vaspConfigDir);

// One account as the local-user list judges it.
struct MmsUser {
    std::string name;
    bool acceptsReceived = false;
    bool smtpLogin = false;
    bool webLogin = false;
};
// "" first, then every account that accepts received messages and may log in by SMTP or to the
// web interface; nothing at all when `users` is nullptr (the user file could not be opened).
std::vector<std::string> MmsUserChoices(const std::vector<MmsUser>* users);
// The same from the support library's user file.
std::vector<std::string> ReadMmsUserChoices();

// ---- The GPRS connection test ------------------------------------------------------------------

struct GprsTestInput {
    std::string connection;  // the selected network connection ("" for none)
    std::string proxy;
    std::string apn;
    std::string login;
    std::string password;
    std::string modem;  // the selected "Modem Used:" entry ("", "(none)" or a modem)
};

// What the test's fields say before anything is dialled: a problem with its focus, or the values
// to test (each cut to kMmsTestFieldLimit, "http://" taken off the proxy).
struct GprsFieldCheck {
    std::string message;  // "" when the fields are fine
    int focus = 0;
    GprsTestInput values;
};
GprsFieldCheck CheckGprsTestFields(const GprsTestInput& fields);

// The box that ends a test; an empty text ends it without one.
struct GprsOutcome {
    std::string message;
    platform::MbIcon icon = platform::MbIcon::None;
};

// From the modem reservation to the result: reserves the modem (30 s), checks the APN's PDP
// context on a "Modem: " connection, dials and hangs up, releases the modem and tells the result.
// The warnings and the reboot question on the way are shown here (ShowMessageBox with `owner`);
// `requestReboot` asks the system to reboot (false when it could not). A modem reserved is always
// given back, also when a reboot was asked for.
GprsOutcome RunGprsTest(platform::Form* owner, const app::GprsEntryPoints& gprs,
                        const GprsTestInput& values, const std::function<bool()>& requestReboot);

// "systemctl reboot" (argument vector, no shell); true when it was accepted.
bool RequestSystemReboot();

}  // namespace smsc
