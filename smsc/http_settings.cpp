// HTTP connection settings; see http_settings.h.
#include "smsc/http_settings.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>

#include "config/text.h"
#include "platform/file_scan.h"
#include "platform/ini.h"

namespace smsc {
namespace {

constexpr std::string_view kHttpScheme = "http://";
constexpr std::string_view kHttpsScheme = "https://";
constexpr std::size_t kHostLimit = 249;  // what the connect helper uses of a host text

// The size check comes first, so a text shorter than the prefix fails instead of being compared as
// a cut-off slice.
bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           config::EqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Leading white space is skipped by SkipWhite, trailing white space removed by TrimRight.
std::string Trimmed(std::string_view text) {
    std::string s(config::SkipWhite(text));
    config::TrimRight(s);
    return s;
}

// Letter case ignored first, so that "acme" and "Acme" sit together; the exact order breaks ties.
bool NameBefore(const std::string& a, const std::string& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        int x = std::tolower(static_cast<unsigned char>(a[i]));
        int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) {
            return x < y;
        }
    }
    // When one name is a prefix of the other, letter case ignored, the shorter one comes first:
    // "ab" before "ABC". Names of equal length fall back to the exact byte order, so "Acme" comes
    // before "acme".
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// A directory name that may stand for a server type: it cannot lead out of its folder and an
// entry can carry it.
bool UsableTypeName(std::string_view name) {
    // A leading "." rejects ".", ".." and hidden names. The NUL check matters because the name
    // later becomes part of a C string path, where a NUL would cut it short.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && config::IsSafeFieldText(name);
}

std::string RealPath(const std::string& path) {
    // realpath with a null buffer allocates the result, which is freed once it is copied. A
    // missing file or broken link gives an empty string, which callers treat as failure.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) {
        return {};
    }
    std::string out(real);
    ::free(real);
    return out;
}

// The TEMPLATE.INI of `name` in `folder` (ending in "/"): a regular file whose real path lies in
// the folder's real path, so that a link cannot make the dialog read a file elsewhere.
std::optional<std::string> TemplateIn(const std::string& folder, std::string_view name) {
    if (folder.empty() || !UsableTypeName(name)) {
        return std::nullopt;
    }
    // The path is built from the unresolved folder. The resolved form is used only for the
    // containment test, and the unresolved one is what gets returned.
    std::string path = folder + std::string(name) + "/" + kTemplateFile;
    std::string real = RealPath(path);
    std::string base = RealPath(folder);
    // realpath drops the folder's trailing "/", so "/" is appended before comparing. Otherwise
    // "/x/HTTPSMSC2/a/TEMPLATE.INI" would pass as lying in "/x/HTTPSMSC".
    if (real.empty() || base.empty() || real.compare(0, base.size() + 1, base + "/") != 0) {
        return std::nullopt;
    }
    std::string head;
    // Used only as a probe that the file opens as a regular file; the text read is discarded.
    if (!platform::ReadFileHead(real, 0, &head)) {
        return std::nullopt;  // not a regular file, or it cannot be opened
    }
    return path;
}

std::string Folder(const std::string& directory) {
    // An empty directory gives an empty folder, which TemplateIn and TypesIn treat as holding no
    // types.
    return directory.empty() ? std::string() : directory + kTemplateFolder + "/";
}

std::vector<std::string> TypesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (folder.empty()) {
        return names;
    }
    // Only subdirectories whose TEMPLATE.INI passes TemplateIn are listed, so every listed name
    // can later be resolved by ServerTemplatePath.
    platform::ListDirectory(folder, [&](std::string_view name, platform::EntryType type) {
        if (type == platform::EntryType::kDirectory && TemplateIn(folder, name)) {
            names.emplace_back(name);
        }
    });
    std::sort(names.begin(), names.end(), NameBefore);
    return names;
}

// A key present with an empty value counts as absent, so the matching ServerTemplate member stays
// empty and the dialog leaves its control alone.
std::optional<std::string> SendKey(std::string_view text, const char* key) {
    std::optional<std::string> v = platform::IniParseAndRead(text, "Send", key);
    if (v && v->empty()) {
        return std::nullopt;
    }
    return v;
}

config::Shown TextShown(const std::string& stored) {
    return {.text = stored};
}

}  // namespace

// ---- Server types -------------------------------------------------------------------------------

const BuiltInServerType kServerTypes[kBuiltInServerTypes] = {
    {kCustomType, "", "", -1},
    {"Zelmo SMS", "/?PhoneNumber=@@PhoneNumber@@&Text=@@Text@@",
     "/?PhoneNumber=@@PhoneNumber@@&Binary=1&Data=@@Data@@&UDH=@@UDH@@&pid=@@pid@@&dcs=@@dcs@@", 1},
    {"BT Ignite",
     "/IgniteSolns/sms-bin/"
     "wapper.pl?user=@@UserName@@&pass=@@Password@@&number=@@PhoneNumber@@&message=@@Text@@",
     "/IgniteSolns/sms-bin/"
     "wapper.pl?user=@@UserName@@&pass=@@Password@@&number=@@PhoneNumber@@&binary=1&message=@@UDH@@"
     "@@Data@@",
     0},
};

std::vector<std::string> ListFileServerTypes(const TemplatePlaces& places) {
    std::vector<std::string> out = TypesIn(Folder(places.privateData));
    // The count is taken before any program-folder names are appended, so each program name is
    // compared only with the private-data names.
    const std::size_t own = out.size();
    for (std::string& name : TypesIn(Folder(places.program))) {
        bool listed = false;
        for (std::size_t i = 0; i < own && !listed; ++i) {
            listed = config::EqualNoCase(out[i], name);
        }
        if (!listed) {
            out.push_back(std::move(name));
        }
    }
    return out;
}

std::optional<std::string> ServerTemplatePath(const TemplatePlaces& places, std::string_view name) {
    // A private-data template hides a program template of the same name.
    if (auto path = TemplateIn(Folder(places.privateData), name)) {
        return path;
    }
    return TemplateIn(Folder(places.program), name);
}

std::optional<ServerTemplate> ReadServerTemplate(const std::string& path) {
    std::string text;
    // At most kTemplateFileBytes are read; a longer file is parsed only up to that point.
    if (!platform::ReadFileHead(path, kTemplateFileBytes, &text)) {
        return std::nullopt;
    }
    ServerTemplate t;
    // The URL is built only when HostName has a value; UseSSL, HostPort and RootURL alone set
    // nothing.
    if (auto host = SendKey(text, "HostName")) {
        t.url = BuildServerUrl(config::IsYes(SendKey(text, "UseSSL").value_or("")), *host,
                               config::DecimalValue(SendKey(text, "HostPort").value_or("")),
                               SendKey(text, "RootURL").value_or(""));
    }
    t.userName = SendKey(text, "UserName");
    t.password = SendKey(text, "Password");
    // An absent key gives no value, leaving the box as it is. For the inverted keys the result is
    // flipped: LongTextAsText "Yes" gives an unticked box.
    auto box = [&](const char* key, bool inverted) -> std::optional<bool> {
        if (auto v = SendKey(text, key)) {
            return config::IsYes(*v) != inverted;
        }
        return std::nullopt;
    };
    t.useAuth = box("HTTPUseAuth", false);
    t.removePlus = box("RemovePlus", false);
    t.sendLong = box("SendLongMessage", false);
    t.proxy = SendKey(text, "HTTPProxy");
    t.senderAddress = SendKey(text, "SenderAddress");
    // Only a non-empty value replaces the default of true.
    if (auto v = SendKey(text, "SenderAddressOverride")) {
        t.senderOverride = config::IsYes(*v);
    }
    t.threadCount = SendKey(text, "ThreadCount");
    t.longTextAsTextBox = box("LongTextAsText", true);
    t.unicodeAsTextBox = box("UnicodeAsText", true);
    t.charset = SendKey(text, "Charset");
    return t;
}

// ---- The server URL -----------------------------------------------------------------------------

void SplitServerHostPort(std::string_view text, std::string* host, long* port) {
    *port = 0;
    if (!text.empty() && text.front() == '[') {
        std::size_t close = text.find(']');
        // Without a closing "]" the whole text is the host and the port stays 0.
        if (close == std::string_view::npos) {
            host->assign(text);
            return;
        }
        // The host keeps its brackets. Anything after "]" that does not start with ":" is ignored.
        host->assign(text.substr(0, close + 1));
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && rest.front() == ':') {
            *port = config::DecimalValue(rest.substr(1));
        }
        return;
    }
    // The ":" is searched for after the last "@", so "user:pass@gw:81" gives host "user:pass@gw"
    // and port 81. With no ":" the whole text is the host.
    std::size_t at = text.rfind('@');
    std::size_t colon = text.find(':', at == std::string_view::npos ? 0 : at + 1);
    host->assign(text.substr(0, colon));
    if (colon != std::string_view::npos) {
        *port = config::DecimalValue(text.substr(colon + 1));
    }
}

ServerUrl ParseServerUrl(std::string_view typed) {
    ServerUrl u;
    std::string text = Trimmed(typed);
    std::string_view rest = text;
    if (StartsNoCase(rest, kHttpScheme)) {
        rest.remove_prefix(kHttpScheme.size());
    } else if (StartsNoCase(rest, kHttpsScheme)) {
        rest.remove_prefix(kHttpsScheme.size());
        u.ssl = true;
    }
    std::size_t slash = rest.find('/');
    if (slash != std::string_view::npos) {
        // The root URL excludes the separating "/" and is cut to kRootUrlLimit characters.
        u.rootUrl.assign(rest.substr(slash + 1, kRootUrlLimit));
    }
    // With no "/" the substr takes everything that is left, so the whole remainder is host[:port].
    SplitServerHostPort(rest.substr(0, slash), &u.host, &u.port);
    if (u.port == 0) {
        u.port = u.ssl ? 443 : 80;
    }
    return u;
}

std::string BuildServerUrl(bool ssl, std::string_view host, long port, std::string_view rootUrl) {
    std::string url(ssl ? kHttpsScheme : kHttpScheme);
    url.append(host);
    if (port != 0 && port != (ssl ? 443 : 80)) {
        url += ":" + std::to_string(port);
    }
    url += "/";
    // Every leading "/" is removed: "//send" becomes "send". A root URL of only slashes gives
    // npos, which the min turns into the full size, leaving it empty.
    rootUrl.remove_prefix(std::min(rootUrl.find_first_not_of('/'), rootUrl.size()));
    url.append(rootUrl);
    return url;
}

// ---- Checks -------------------------------------------------------------------------------------

TemplateCheck CheckTemplates(std::string_view text, std::string_view binary) {
    // True when any one of the placeholders occurs, letter case ignored.
    auto has = [](std::string_view t, std::initializer_list<const char*> any) {
        for (const char* p : any) {
            if (config::FindNoCase(t, p)) {
                return true;
            }
        }
        return false;
    };
    // Returns the first failing message for one template, or null when both of its required
    // placeholders are present.
    auto common = [&](std::string_view t) -> const char* {
        if (t.empty()) {
            return kFieldRequired;
        }
        if (!has(t, {"@@PhoneNumber@@"})) {
            return kNeedsPhoneNumber;
        }
        if (!has(t, {"@@Text@@", "@@Data@@", "@@DataBin@@"})) {
            return kNeedsData;
        }
        return nullptr;
    };
    if (const char* m = common(text)) {
        return {m, kHttpTemplateText};
    }
    if (const char* m = common(binary)) {
        return {m, kHttpTemplateBinary};
    }
    // The UDH requirement applies to the binary template only. "@@DataBin@@" satisfies both this
    // check and the data check.
    if (!has(binary, {"@@UDH@@", "@@UDHBin@@", "@@DataBin@@"})) {
        return {kNeedsUdh, kHttpTemplateBinary};
    }
    return {};
}

bool IsConnectableHost(std::string_view host) {
    std::size_t hash = host.find('#');
    // An empty suffix passes, because all_of is true on an empty range: "gw#" is accepted and
    // "gw#x" is rejected.
    if (hash != std::string_view::npos && !AllDigits(host.substr(hash + 1))) {
        return false;
    }
    std::string_view name = host.substr(0, hash);
    // The length limit counts only the part before "#".
    return !name.empty() && name.size() <= kHostLimit &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
           });
}

// ---- The settings table -------------------------------------------------------------------------

const config::Codec kServerTypeCodec{
    config::ShownAs::Choice,
    [](const std::string& stored) {
        // An empty stored type shows "Custom". Saving an empty choice stores "Custom", so a saved
        // entry always names a type.
        return config::Shown{.text = stored.empty() ? kCustomType : stored};
    },
    [](const config::Shown& s) -> std::optional<std::string> {
        return s.text.empty() ? std::string(kCustomType) : s.text;
    },
    false};

const config::Codec kOverrideCodec{
    config::ShownAs::Check,
    [](const std::string& stored) {
        // An empty stored value shows the box ticked, matching ServerTemplate's default of true.
        return config::Shown{.checked = stored.empty() || config::IsYes(stored)};
    },
    [](const config::Shown& s) -> std::optional<std::string> { return s.checked ? "Yes" : "No"; },
    false};

const config::Codec kCharsetCodec{
    config::ShownAs::Choice,
    [](const std::string& stored) {
        return config::Shown{.text = stored.empty() ? "utf-8" : stored};
    },
    [](const config::Shown& s) -> std::optional<std::string> {
        // "utf-8" in any letter case is stored as nothing, so it is never saved explicitly.
        if (s.text.empty() || config::EqualNoCase(s.text, "utf-8")) {
            return std::nullopt;
        }
        return s.text;
    },
    false};

const config::Codec kThreadCountCodec{config::ShownAs::Text, TextShown,
                                      [](const config::Shown& s) -> std::optional<std::string> {
                                          long n = config::DecimalValue(s.text);
                                          // Zero or negative values become 1, and large values are
                                          // capped at UINT32_MAX: "0" is stored as "1".
                                          if (n <= 0) {
                                              n = 1;
                                          }
                                          return std::to_string(std::min<long>(n, UINT32_MAX));
                                      },
                                      false};

// Names, passwords, addresses and templates: a change of letter case alone is a change.
const config::SettingsTable kHttpSettings{
    // control              key                     codec                 fallback
    {kHttpUserName, "UserName", &config::kCasedText},
    {kHttpPassword, "Password", &config::kCasedText},
    {kHttpTemplateText, "TemplateText", &config::kCasedText},
    {kHttpTemplateBinary, "TemplateBinary", &config::kCasedText},
    {kHttpServerType, "ServerType", &kServerTypeCodec},
    {kHttpUseAuth, "HTTPUseAuth", &config::kYesNo},
    {kHttpSenderAddress, "SenderAddress", &config::kCasedText},
    {kHttpSenderOverride, "SenderAddressOverride", &kOverrideCodec},
    {kHttpRemovePlus, "RemovePlus", &config::kYesOrEmpty},
    {kHttpSendLong, "SendLongMessage", &config::kYesOrEmpty},
    {kHttpThreadCount, "ThreadCount", &kThreadCountCodec, "1"},
    {kHttpLongTextAsText, "LongTextAsText", &config::kInvertedYes},
    {kHttpUnicodeAsText, "UnicodeAsText", &config::kInvertedYes},
    {kHttpCharset, "Charset", &kCharsetCodec},
};

// ---- Loading and the result ---------------------------------------------------------------------

HttpValues LoadHttpValues(const std::string& iniPath, std::string_view entry) {
    HttpValues v;
    const std::string_view title = config::EntryTitle(entry);
    // A title that is not an HTTP connection (Add) gets each row's fallback through its codec
    // instead of stored values.
    if (!StartsNoCase(title, config::kHttpPrefix)) {
        for (const config::SettingRow& row : kHttpSettings) {
            v.rows.push_back(row.codec->load(row.fallback));
        }
        // A new connection starts with 7-bit encoding of long texts off.
        v.rows[kRowLongTextAsText].checked = false;
        return v;
    }
    config::SettingsPlace place = config::EntryPlace(iniPath, entry);
    place.size = kDialogValueSize;
    for (const config::SettingRow& row : kHttpSettings) {
        // Each row comes from the entry's pending settings, else the connection's section, else
        // the row's fallback.
        v.rows.push_back(config::LoadRow(row, place));
    }
    EntryValues values(iniPath, entry);
    v.routeName = values.Get("RouteName");
    if (v.routeName.empty()) {
        v.routeName.assign(title);
    }
    std::string host;
    long port = 0;
    // The title after kHttpPrefix is taken apart like a typed host[:port], so the URL reflects the
    // title rather than any stored host key.
    SplitServerHostPort(title.substr(config::kHttpPrefix.size()), &host, &port);
    v.url = BuildServerUrl(config::IsYes(values.Get("UseSSL")), host, port, values.Get("RootURL"));
    v.proxy = values.Get("HTTPProxy");
    // The proxy box is derived: ticked exactly when a proxy is stored.
    v.useProxy = !v.proxy.empty();
    v.routing = LoadRouting(values);
    return v;
}

TemplateUse TemplateUseOf(int index, std::size_t listed) {
    // A negative index also falls here and counts as built-in. With listed 5, indexes 3 and 4 are
    // file types and 5 is a kept stored type.
    if (index < static_cast<int>(kBuiltInServerTypes)) {
        return TemplateUse::kBuiltIn;
    }
    return static_cast<std::size_t>(index) < listed ? TemplateUse::kFile : TemplateUse::kKept;
}

HttpOkCheck CheckHttpOk(const HttpValues& values, TemplateUse use, const HttpOkContext& context) {
    HttpOkCheck c;
    // 1. The URL.
    if (Trimmed(values.url).empty()) {
        c.message = kFieldRequired;
        c.focus = kHttpUrl;
        return c;
    }
    c.url = ParseServerUrl(values.url);
    // 2. The title, unique within the page's list.
    static const std::vector<std::string> kNoItems;
    // The port is clamped rather than cast, so a typed 70000 appears as 70000 in the title and a
    // negative port as 0. The title is set even when a later check fails.
    c.title = config::MakeUniqueTitle(
        config::ConnectionKind::kHttp, c.url.host,
        static_cast<unsigned>(std::clamp<long>(c.url.port, 0, UINT_MAX)), context.openedTitle,
        context.listItems ? *context.listItems : kNoItems);
    c.openedTitle = context.openedTitle;
    // 3. The proxy.
    if (values.useProxy && values.proxy.empty()) {
        c.message = kFieldRequired;
        c.focus = kHttpProxy;
        return c;
    }
    // 4. The templates of a built-in type.
    if (use == TemplateUse::kBuiltIn && values.rows.size() == kHttpRowCount) {
        TemplateCheck t = CheckTemplates(values.rows[kRowTemplateText].text,
                                         values.rows[kRowTemplateBinary].text);
        if (!t.message.empty()) {
            c.message = t.message;
            c.focus = t.focus;
            return c;
        }
    }
    // The test request is filled only once every check has passed. An unticked proxy is sent as
    // empty even if the field still holds text.
    c.test.host = c.url.host;
    c.test.port = c.url.port;
    c.test.ssl = c.url.ssl;
    c.test.useProxy = values.useProxy;
    c.test.proxy = values.useProxy ? values.proxy : std::string();
    return c;
}

config::ConnectionEntry BuildHttpResult(const std::string& iniPath, const HttpOkCheck& check,
                                        const HttpValues& values, TemplateUse use) {
    const std::string& title = check.title;
    // The comparison is with the section of the new title, so after a change of server every
    // setting is compared with what that title stores.
    const StoredSection stored(iniPath, title);
    config::ConnectionEntry entry(title);
    // A route name left equal to the title is stored as none; so is the old title that the field
    // showed when the server changed.
    const bool noName = values.routeName == title ||
                        (!check.openedTitle.empty() && values.routeName == check.openedTitle);
    AppendIfChanged(entry, stored, "RouteName", noName ? "" : values.routeName, true);
    AppendIfChanged(entry, stored, "RootURL", check.url.rootUrl, true);

    config::SettingsPlace place{iniPath, config::ConnectionSectionName(title)};
    std::vector<config::SavedSetting> saved = config::SaveRows(kHttpSettings, values.rows, place);
    const bool noSender =
        values.rows.size() > kRowSenderAddress && values.rows[kRowSenderAddress].text.empty();
    // The indexes of `saved` are compared with HttpRow values, so this relies on SaveRows
    // returning one setting per table row, in table order.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        std::string value = saved[i].value.value_or(std::string());
        if ((i == kRowTemplateText || i == kRowTemplateBinary) && use == TemplateUse::kFile) {
            value.clear();  // a file-described type's templates are in its file
        }
        if (i == kRowSenderOverride && noSender) {
            value = "Yes";  // without a sender address every sender may be given
        }
        AppendIfChanged(entry, stored, saved[i].key, value, saved[i].matchCase);
        // UseSSL and HTTPProxy are slotted in right after these rows to keep the key order
        // documented for the result.
        if (i == kRowSenderOverride) {
            AppendIfChanged(entry, stored, "UseSSL", check.url.ssl ? "Yes" : "No", false);
        } else if (i == kRowSendLong) {
            AppendIfChanged(entry, stored, "HTTPProxy", values.useProxy ? values.proxy : "", false);
        }
    }
    // The routing settings always come last in the entry.
    AppendRoutingResult(entry, values.routing, stored);
    return entry;
}

}  // namespace smsc
