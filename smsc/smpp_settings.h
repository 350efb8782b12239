// The settings of an SMPP connection as the SMPP Connection dialog edits them: the control ids,
// the settings table of the keys that are one control each, loading from the entry the dialog was
// opened with, the advanced text it carries for SMPP Advanced Configuration Options, the session
// settings its test reads, and building its result entry. Plain logic; smpp_dialog moves the
// values in and out of the controls, smpp_check runs the test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/connections.h"
#include "config/settings_table.h"
#include "smsc/direct_settings.h"
#include "smsc/routing_group.h"

namespace smsc {

enum SmppConnectionId : int {
    kSmppUseSsl = kDirectOwnIds,  // "Use SSL/TLS", shown only when TLS is available
    kSmppVersionLabel,
    kSmppV33,  // "v3.3" and "v3.4" follow each other
    kSmppV34,
    kSmppAddressRange,
    kSmppSystemType,
    kSmppAdvanced,  // "Advanced Settings"
};

inline constexpr const char* kSmppCaption = "SMPP Connection";
inline constexpr const char* kSmppOkMessage = "SMPP Connection OK";
// The advanced text of a new connection, or of an entry of another kind.
inline constexpr const char* kNewSmppAdvancedText = "SMPP - TBD\tLongSMSAlt=Yes";
// A test of an SMPP connection on a machine without the SMPP library.
inline constexpr const char* kSmppLibraryMissing =
    "The SMPP library (ROVIVEZ.DLL) is not available, so the connection cannot be "
    "tested.\r\n\r\nSave connection?";

// The keys that are one control each, in the order the result lists them (`RouteName` comes
// before them, the routing group after them).
extern const config::SettingsTable kSmppSettings;
enum SmppRow : std::size_t {
    kSmppRowVersion,
    kSmppRowUser,
    kSmppRowPassword,
    kSmppRowAddressRange,
    kSmppRowSystemType,
    kSmppRowSenderAddress,
    kSmppRowSenderOverride,
    kSmppRowReceive,
    kSmppRowRouteLocal,
    kSmppRowReceiveMms,
    kSmppRowUseSsl,
};

// "Allow Sender Address Override" as stored: ticked when true or empty (the sender address decides
// the rest, SenderOverrideShown).
extern const config::Codec kSenderOverrideCodec;

// The keys that travel in the advanced text between the two dialogs.
extern const std::vector<std::string_view> kSmppCarriedKeys;
bool IsSmppCarriedKey(std::string_view key);

// Everything the dialog shows.
struct SmppValues {
    std::string routeName;            // the stored name, or the title when none
    std::string host;                 // from the title
    std::string port;                 // the port field: empty for none
    std::vector<config::Shown> rows;  // kSmppSettings, in table order
    RoutingSettings routing;
};

// The values of `opening` (an SMPP entry, else a new connection) in the file `iniPath`: each from
// the entry's pending settings, else the connection's section, cut to 499 characters.
SmppValues LoadSmppValues(const std::string& iniPath, const DirectOpening& opening);

// The advanced text the dialog starts with: the opening title followed by those pending settings
// of the entry whose keys are carried; "SMPP - TBD\tLongSMSAlt=Yes" for a new connection. A bare
// title after the test marker carries itself as `SaveRoute`.
std::string InitialAdvancedText(const DirectOpening& opening);

// The result: the new title, then every setting whose new value differs from the value stored in
// the new title's section, in the order `RouteName` (letter case counts), the table's keys (as
// their codecs say: case counts for the user name, password, address range, system type and
// sender address), `RoutePrefOnly`, "Route1" to "Route10000"; finally everything after the first
// TAB of the advanced text. `tlsAvailable` false saves `UseSSL` as "No".
config::ConnectionEntry BuildSmppResult(const std::string& iniPath, std::string_view title,
                                        const SmppValues& values, bool tlsAvailable,
                                        std::string_view advancedText);

// ---- What the test reads -------------------------------------------------------------------

// "local[:remote]": a missing part counts as 0.
struct PortPair {
    unsigned long local = 0;
    unsigned long remote = 0;
};
PortPair ParsePortPair(std::string_view text);

// A session count as the advanced dialog keeps it: its number after blanks, 1 when the text is
// empty or does not start with a digit.
unsigned long SessionCount(std::string_view text);

struct SmppSessionSettings {
    bool transceiver = false;
    unsigned long transmitterCount = 1;
    unsigned long receiverCount = 1;
    PortPair senderPort;
    PortPair receiverPort;
    std::string bindTon;  // at most 49 characters
    std::string bindNpi;
};
// From the advanced text's pending settings, else from the section of `openingTitle`.
SmppSessionSettings ReadSmppSessionSettings(const std::string& iniPath,
                                            std::string_view advancedText,
                                            std::string_view openingTitle);

}  // namespace smsc
