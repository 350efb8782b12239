// The settings of the Web page: the gateway's web interface and SMPP server ports, the address the
// web interface binds to, its menu, authentication and optional features (section ZIZOD), and the
// lists of client addresses that may or may not reach the servers (section IPRestrictions). Plain
// logic: the control ids, the settings table with the rules that tie its rows together, the
// address patterns, the apply checks and the web interface's own address. The page is
// web_page.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/form_ids.h"
#include "config/settings_table.h"
#include "platform/ini.h"

namespace web {

enum WebId : int {
    kWebPortLabel = config::kFormIds,
    kWebPort,
    kWebPortSslLabel,
    kWebPortSsl,
    kSslRedirect,
    kIpAddressLabel,
    kIpAddress,
    kWebMenu,
    kWebAuth,
    kEnableMms,
    kEnableMmWap,
    kEnableAdvOptions,
    kAccessWeb,
    kSmppGroup,
    kEnableSmpp,
    kSmppPortLabel,
    kSmppPort,
    kSmppPortSslLabel,
    kSmppPortSsl,
    kSmppOptions,
    kRestrictionsGroup,
    kAllowedAddress,
    kAllowedAdd,
    kAllowedRemove,
    kBlockedAddress,
    kBlockedAdd,
    kBlockedRemove,
    // The two lists have no label of their own; scenarios name them by these fixed ids.
    kAllowedList = config::kFormIds + 50,
    kBlockedList = config::kFormIds + 51,
};

// The two program-wide values that decide which TLS fields the page has.
struct WebFlags {
    bool sslAvailable = false;        // the SMPP TLS port exists
    bool certificatePresent = false;  // the web TLS port and "SSL Redirect only" exist
};

inline constexpr const char* kAllAvailable = "(all available)";
inline constexpr std::size_t kMaxListedAddresses = 100;  // addresses offered after the first item

// The keys of section ZIZOD in the order apply writes them. Rows whose rules depend on each other
// or on the flags (the TLS ports, "SSL Redirect only", the SMPP ports) are adjusted by
// LoadWebShown and SaveWebRows; the table alone says key, control, codec and default.
const config::SettingsTable& WebSettingsTable();

// The control states of the table's rows, loaded from `place` with the page's rules: the web TLS
// port only with a certificate, the default "8800" of the web port only when no TLS web port was
// read, "SSL Redirect only" only with a certificate and a web port, the SMPP TLS port only when
// TLS is available.
std::vector<config::Shown> LoadWebShown(const config::SettingsPlace& place, const WebFlags& flags);
// "Enable SMPP Server" as loaded: a non-zero SMPP port, or (with TLS) a non-zero SMPP TLS port.
bool SmppServerEnabled(const std::vector<config::Shown>& shown, const WebFlags& flags);
// The values apply writes, in table order: the TLS web port deleted without a certificate,
// "SSLRedirect" only beside a TLS web port, the SMPP ports deleted while the server is disabled
// (the TLS one also without TLS).
std::vector<config::SavedSetting> SaveWebRows(const std::vector<config::Shown>& shown,
                                              const WebFlags& flags, bool smppEnabled,
                                              const config::SettingsPlace& place);

// ---- Ports
// ---------------------------------------------------------------------------------------

// A port field: 0 when empty (or blank), the number when it is one from 1 to 65535 with nothing
// but blanks around it; nothing otherwise ("abc", "99999", "-1", "0", "12ab").
std::optional<uint16_t> PortFieldValue(std::string_view text);

// The port fields as typed, and what apply needs to know beside them.
struct WebApplyFields {
    std::string webPort, webPortSsl, smppPort, smppPortSsl;
    bool authentication = false;
};
struct Refusal {
    std::string message;
    int control = 0;  // the field that gets the focus
};
inline constexpr const char* kInvalidPort = "Invalid Port Number";
inline constexpr const char* kPortRequired =
    "A port number is required to enable the web interface";
inline constexpr const char* kPortsUnique = "Port numbers must be unique";
inline constexpr const char* kNoUsers =
    "No SMS Users are defined.  To enable authentication for the web interface, please define a "
    "user account on the SMS Users dialog.";
// Apply's checks in order; nothing when apply may write. `userCount` is asked only when
// authentication is ticked. The fields of a TLS port the flags hide are not looked at.
std::optional<Refusal> CheckWebApply(const WebApplyFields& fields, const WebFlags& flags,
                                     const std::function<int()>& userCount);
// The number of accounts in the user file, opened for reading; 0 when it cannot be opened.
int CountUserRecords();

// ---- Address restrictions
// ------------------------------------------------------------------------

inline constexpr const char* kRestrictionsSection = "IPRestrictions";
inline constexpr std::size_t kAddressLimit = 149;  // characters of one pattern or host name
inline constexpr int kListScanMisses = 50;         // missing keys that end a scan of a list

// True when `text` is an address pattern: four dot-separated parts, each a decimal number from 0
// to 255 or "*"; missing parts count as 0 ("10.1" is 10.1.0.0). The text is then rewritten in
// canonical form. False otherwise, the text having lost its trailing blanks.
bool NormalizeAddressPattern(std::string& text);

// "Allowed%u" or "Blocked%u" (`prefix`) of section IPRestrictions in increasing number; the scan
// ends after 50 missing or empty keys in all.
std::vector<std::string> LoadAddressList(const std::string& iniPath, std::string_view prefix);
// Deletes every stored `prefix`%u key (scanning upwards until 50 missing keys in all), then
// writes `entries` as `prefix`1, `prefix`2 ... in order.
void RewriteAddressList(platform::IniBatch& batch, const std::string& iniPath,
                        std::string_view prefix, const std::vector<std::string>& entries);

// The question asked before a resolved host name goes into a list ("allowed" or "blocked").
std::string ResolvedQuestion(const std::string& name, const std::string& address,
                             std::string_view listName);
std::string NotResolvedMessage(const std::string& name);
// The first IPv4 address of a host name through platform::Net(), in dotted form.
std::optional<std::string> ResolveHostName(const std::string& name);

// ---- The web interface's address
// -----------------------------------------------------------------

inline constexpr const char* kServiceNotActive = "ZelmoSMS Service is not active";
// What "Access Web Interface" opens, from the stored keys: "http://%s:%u/" with IPAddress (or
// 127.0.0.1 when it is empty) and WebPort (default "8800", 8800 when 0); "https://%s:%u/" with
// WebPortSSL when the web interface has only a TLS port (WebPort empty or 0, or missing beside a
// TLS port).
std::string WebInterfaceUrl(const std::string& iniPath);

}  // namespace web
