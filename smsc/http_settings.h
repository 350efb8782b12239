// The settings of an HTTP connection as the "HTTP Connection" dialog edits them: the control ids,
// the settings table of the keys that are one control each, the server types (three built in, the
// others described by TEMPLATE.INI files under "HTTPSMSC"), the server URL taken apart and put
// together again, the checks of OK and the dialog's result. Plain logic; the dialog
// (http_dialog.h) moves the values in and out of its controls and runs the connection test
// (http_test.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/connections.h"
#include "config/form_ids.h"
#include "config/settings_table.h"
#include "smsc/routing_group.h"

namespace smsc {

enum HttpConnectionId : int {
    kHttpRouteName = config::kFormIds,
    kHttpUrlLabel,
    kHttpUrl,  // "Server URL Path:"
    kHttpServerTypeLabel,
    kHttpServerType,
    kHttpTextLabel,
    kHttpTemplateText,  // "URL Template Text:"
    kHttpBinaryLabel,
    kHttpTemplateBinary,  // "URL Template Binary:"
    kHttpUserNameLabel,
    kHttpUserName,
    kHttpPasswordLabel,
    kHttpPassword,
    kHttpUseAuth,  // "Send login credentials using HTTP Authorization headers"
    kHttpUseProxy,
    kHttpProxyLabel,
    kHttpProxy,  // "Proxy Server:"
    kHttpSenderLabel,
    kHttpSenderAddress,
    kHttpSenderOverride,  // "Allow Sender Address Override"
    kHttpRemovePlus,
    kHttpSendLong,
    kHttpLongTextAsText,  // inverted
    kHttpUnicodeAsText,   // inverted
    kHttpCharsetLabel,
    kHttpCharset,
    kHttpThreadCountLabel,
    kHttpThreadCount,  // "Max Connections:"
};

inline constexpr const char* kHttpCaption = "HTTP Connection";
// Field limits of the dialog (characters).
inline constexpr int kUrlLimit = 8191;
inline constexpr int kCredentialLimit = 149;
inline constexpr int kTemplateLimit = 499;
inline constexpr int kProxyLimit = 499;
inline constexpr std::size_t kRootUrlLimit = 249;

// ---- Messages -----------------------------------------------------------------------------------

inline constexpr const char* kFieldRequired = "Field is required";
inline constexpr const char* kNeedsPhoneNumber = "Template must contain @@PhoneNumber@@ parameter!";
inline constexpr const char* kNeedsData =
    "Template must contain @@Text@@ or @@Data@@ or @@DataBin@@ parameter!";
inline constexpr const char* kNeedsUdh = "Template must contain @@UDH@@ or @@UDHBin@@ parameter!";
inline constexpr const char* kGeneralSocketError = "General socket error";
inline constexpr const char* kNoProxyConnect = "Unable to connect to proxy server %s:%u";
inline constexpr const char* kNoServerConnect = "Unable to connect to server %s:%u";
inline constexpr const char* kNoTlsNegotiation =
    "Unable to negotiate SSL/TLS connection with server\r\n\r\n%s";
inline constexpr const char* kHttpConnectionOk =
    "HTTP Connection OK.\r\nSend a test message to verify proper configuration.";

// ---- Server types -------------------------------------------------------------------------------

struct BuiltInServerType {
    const char* name;
    const char* text;    // the text template chosen with the type ("" for Custom: cleared)
    const char* binary;  // the binary template
    int useAuth;         // the authorization box: 1 checked, 0 unchecked, -1 left as it is
};
inline constexpr std::size_t kBuiltInServerTypes = 3;
extern const BuiltInServerType kServerTypes[kBuiltInServerTypes];
inline constexpr const char* kCustomType = "Custom";

// Where the file-described server types live: the private-data directory and the real program
// directory, each ending in "/"; the types are the subdirectories of their "HTTPSMSC" folders.
struct TemplatePlaces {
    std::string privateData;
    std::string program;
};
inline constexpr const char* kTemplateFolder = "HTTPSMSC";
inline constexpr const char* kTemplateFile = "TEMPLATE.INI";

// The file-described server types: the subdirectories of the private-data directory's "HTTPSMSC"
// folder that hold a TEMPLATE.INI, then those of the program directory's whose names are not
// listed yet (letter case ignored); each folder's names in alphabetical order, letter case
// ignored. Names starting with "." and names holding a TAB or a line break (which an entry could
// not carry) are skipped.
std::vector<std::string> ListFileServerTypes(const TemplatePlaces& places);

// The TEMPLATE.INI of the server type `name`: the private-data directory's when it is there, else
// the program directory's; nothing when neither exists or when `name` could lead out of the
// "HTTPSMSC" folders (empty, ".", "..", a "/", a dot name, or a link that resolves elsewhere).
std::optional<std::string> ServerTemplatePath(const TemplatePlaces& places, std::string_view name);

// What a TEMPLATE.INI's section "Send" sets: each member is present when its key is there and not
// empty. The URL is built from `HostName`, `HostPort`, `UseSSL` and `RootURL` when `HostName` is
// not empty.
struct ServerTemplate {
    std::optional<std::string> url;
    std::optional<std::string> userName;
    std::optional<std::string> password;
    std::optional<bool> useAuth;  // the check boxes of the same keys: IsYes
    std::optional<bool> removePlus;
    std::optional<bool> sendLong;
    std::optional<std::string> proxy;  // absent: "Use HTTP Proxy" unchecked, proxy disabled
    std::optional<std::string> senderAddress;
    bool senderOverride = true;  // with the sender address; an empty override counts as "Yes"
    std::optional<std::string> threadCount;
    std::optional<bool> longTextAsTextBox;  // the inverted boxes: ticked when the key is not true
    std::optional<bool> unicodeAsTextBox;
    std::optional<std::string> charset;
};
// A TEMPLATE.INI read is bounded: the first 64 KiB are parsed, the rest ignored.
inline constexpr std::size_t kTemplateFileBytes = 65536;
// The template in the file at `path`; nothing when it cannot be read (the file disappeared since
// the list was filled). A file that is no INI file at all gives an empty template.
std::optional<ServerTemplate> ReadServerTemplate(const std::string& path);

// ---- The server URL -----------------------------------------------------------------------------

// "Server URL Path:" taken apart. `port` keeps what was typed (0 or missing becomes the scheme's
// default), so that a port beyond 65535 is reported, not wrapped round.
struct ServerUrl {
    bool ssl = false;
    std::string host;
    long port = 80;
    std::string rootUrl;  // at most 249 characters
};

// Splits "host[:port]": the host up to the first ":" and the decimal value after it (0 when
// missing). Two forms that would otherwise give a host nobody typed keep the host whole: a
// bracketed address ("[::1]:80" is "[::1]" and 80) and a host with credentials in front
// ("user:pass@gw:81" is "user:pass@gw" and 81); neither can be connected to.
void SplitServerHostPort(std::string_view text, std::string* host, long* port);

// Leading and trailing white space removed; a leading "http://" or "https://" (letter case
// ignored) stripped, the second setting SSL; split at the first "/" into host[:port] and the root
// URL; a missing or zero port is 443 with SSL, else 80.
ServerUrl ParseServerUrl(std::string_view text);
// "https://" or "http://", the host, ":" and the port unless it is 0 or the scheme's default, "/",
// and the root URL without its leading "/".
std::string BuildServerUrl(bool ssl, std::string_view host, long port, std::string_view rootUrl);

// ---- Checks -------------------------------------------------------------------------------------

// The template checks of OK (searches ignore letter case): the text template, then the binary
// one. `message` is empty when both pass; `focus` names the field.
struct TemplateCheck {
    std::string message;
    int focus = 0;
};
TemplateCheck CheckTemplates(std::string_view text, std::string_view binary);

// Whether the connection test may hand `host` (as typed, a "#n" suffix allowed) to the resolver:
// not empty, at most 249 characters without the suffix, and only letters, digits, ".", "-" and
// "_". Anything else (an address in brackets, credentials, blanks) could not be connected to, or
// would be cut and connect somewhere else.
bool IsConnectableHost(std::string_view host);

// ---- The settings table, loading and the result -------------------------------------------------

// The inverted box "Use 7-bit binary encoding for long text messages" and its sibling, and the
// other rows that behave unusually.
extern const config::Codec kServerTypeCodec;   // a list item; empty shows "Custom"
extern const config::Codec kOverrideCodec;     // "Yes"/"No"; empty counts as "Yes"
extern const config::Codec kCharsetCodec;      // empty shows "utf-8", "utf-8" is stored empty
extern const config::Codec kThreadCountCodec;  // decimal; 0 or not a number is 1

// The keys that are one control each, in the order of the result (`RouteName` and `RootURL` come
// before them, `UseSSL` after `SenderAddressOverride`, `HTTPProxy` after `SendLongMessage`, the
// routing group last).
extern const config::SettingsTable kHttpSettings;
enum HttpRow : std::size_t {
    kRowUserName,
    kRowPassword,
    kRowTemplateText,
    kRowTemplateBinary,
    kRowServerType,
    kRowUseAuth,
    kRowSenderAddress,
    kRowSenderOverride,
    kRowRemovePlus,
    kRowSendLong,
    kRowThreadCount,
    kRowLongTextAsText,
    kRowUnicodeAsText,
    kRowCharset,
    kHttpRowCount
};

// Everything the dialog shows.
struct HttpValues {
    std::string routeName;            // the stored name, or the title when none
    std::string url;                  // "Server URL Path:"
    std::vector<config::Shown> rows;  // kHttpSettings, in table order
    bool useProxy = false;
    std::string proxy;
    RoutingSettings routing;
};

// The values of an entry (without "TEST:") in the file `iniPath`: each from the entry's pending
// settings, else the connection's section, else the fallback. An entry that is not an HTTP
// connection (Add) gives the dialog's start values.
HttpValues LoadHttpValues(const std::string& iniPath, std::string_view entry);

// What OK needs besides the fields: the title the dialog was opened with and the SMSC page's list.
struct HttpOkContext {
    std::string openedTitle;
    const std::vector<std::string>* listItems = nullptr;
};

// The connection test's input, as OK's checks leave it.
struct HttpTestRequest {
    std::string host;  // as typed
    long port = 80;
    bool ssl = false;
    bool useProxy = false;
    std::string proxy;  // "host[:port]"
};

// What the selected server type does with the templates: a built-in type's are checked and
// stored; a file-described type's count as empty (not checked, stored empty); a stored type that
// the list does not offer (its folder is gone) is kept with the templates as they were loaded,
// unchecked.
enum class TemplateUse { kBuiltIn, kFile, kKept };
// Where the server type at `index` of the list stands, the list holding `listed` types of its own
// (the built-ins and the file-described ones; a kept stored type comes after them).
TemplateUse TemplateUseOf(int index, std::size_t listed);

// The checks of OK, steps 1 to 5 (the TAB and line-break check of the fields comes before), on
// the values read from the dialog.
struct HttpOkCheck {
    std::string message;  // empty: every check passed
    int focus = 0;
    std::string title;        // "HTTP - %s:%u", unique within the list
    std::string openedTitle;  // the title the dialog was opened with
    ServerUrl url;
    HttpTestRequest test;
};
HttpOkCheck CheckHttpOk(const HttpValues& values, TemplateUse use, const HttpOkContext& context);

// The dialog's result: the title, then every setting whose new value differs from the value
// stored in the title's section now (a route name equal to the new title or to the title the
// dialog was opened with is none: the field shows the title when no name is stored, and a changed
// server would otherwise keep its old title as its name) (letter case ignored, except for
// `RouteName` and the cased rows), in the order `RouteName`, `RootURL`, `UserName`, `Password`,
// `TemplateText`, `TemplateBinary`, `ServerType`, `HTTPUseAuth`, `SenderAddress`,
// `SenderAddressOverride`, `UseSSL`, `RemovePlus`, `SendLongMessage`, `HTTPProxy`, `ThreadCount`,
// `LongTextAsText`, `UnicodeAsText`, `Charset`, `RoutePrefOnly`, "Route1" to "Route10000". The
// templates of a file-described type are empty. Pending settings of the entry the dialog was opened
// with are not carried.
config::ConnectionEntry BuildHttpResult(const std::string& iniPath, const HttpOkCheck& check,
                                        const HttpValues& values, TemplateUse use);

}  // namespace smsc
