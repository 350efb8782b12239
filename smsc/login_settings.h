// The settings of UCP/EMI and CIMD2 connections as their two dialogs edit them (the dialogs differ
// in a few fields only): the control ids, one settings table per kind in the order of its result,
// loading from the entry, and building the result with the stored-settings title as `SaveRoute`.
// Plain logic; ucp_dialog and cimd_dialog move the values in and out of the controls,
// login_check runs their tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/connections.h"
#include "config/settings_table.h"
#include "smsc/direct_settings.h"
#include "smsc/routing_group.h"

namespace smsc {

enum LoginConnectionId : int {
    kLoginKeepAlive = kDirectOwnIds,  // "Keep-alive:"
    kUcpLocalPort,                    // "Local Port:"
    kUcpReceivePortLabel,
    kUcpReceivePort,    // "Receive Port:"
    kCimdSenderPrefix,  // "Sender Address Prefix:"
};

inline constexpr const char* kUcpCaption = "UCP/EMI Connection";
inline constexpr const char* kCimdCaption = "CIMD2 Connection";
inline constexpr const char* kUcpOkMessage = "UCP Connection OK";
inline constexpr const char* kCimdOkMessage = "CIMD Connection OK";

// A field loaded as the text stored and saved as its decimal number, empty for 0 or no number
// ("Local Port:", "Receive Port:", "Keep-alive:"; a keep-alive of "abc" is saved empty).
extern const config::Codec kNumberFieldCodec;

// The keys of each kind that are one control each, in the order of its result (`RouteName`
// before them; `RoutePrefOnly`, the routes and `SaveRoute` after them).
extern const config::SettingsTable kUcpSettings;
extern const config::SettingsTable kCimdSettings;
const config::SettingsTable& LoginSettings(config::ConnectionKind kind);

struct LoginValues {
    std::string routeName;            // the stored name, or the title when none
    std::string host;                 // from the title
    std::string port;                 // the port field
    std::vector<config::Shown> rows;  // the kind's table, in order
    RoutingSettings routing;
};

// The values of `opening` (an entry of `kind`, else a new connection), each from the entry's
// pending settings, else the connection's section, cut to 499 characters. A new connection shows
// "Allow Sender Address Override" ticked.
LoginValues LoadLoginValues(const std::string& iniPath, config::ConnectionKind kind,
                            const DirectOpening& opening);

// The result: the new title, then each setting that differs from the value stored in the new
// title's section, in the kind's order (letter case counts for `RouteName`, the user name,
// password, sender address and prefix), `RoutePrefOnly`, "Route1" to "Route10000", then
// "SaveRoute=" and `storedTitle` when it is not empty. `ReceivePort` is saved only while receiving;
// `RouteLocal` is empty and `ReceiveMMS` "No" when not receiving.
config::ConnectionEntry BuildLoginResult(const std::string& iniPath, config::ConnectionKind kind,
                                         std::string_view title, const LoginValues& values,
                                         std::string_view storedTitle);

}  // namespace smsc
