// The Web page's settings; see web_settings.h.
#include "web/web_settings.h"

#include <cstdint>

#include "config/text.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/net.h"

namespace web {
namespace {

using config::SavedSetting;
using config::Shown;

// The address list: "(all available)" stands for no IPAddress key at all.
const config::Codec kIpAddressCodec{
    config::ShownAs::Choice,
    [](const std::string& stored) {
        // Loading: an empty stored IPAddress is shown as the "(all available)" choice, so the list
        // always has an item selected.
        return Shown{.text = stored.empty() ? std::string(kAllAvailable) : stored};
    },
    [](const Shown& s) -> std::optional<std::string> {
        // Saving: an empty text or the "(all available)" item gives no value, which is how an
        // address bound to all interfaces is written as no IPAddress key.
        if (s.text.empty() || s.text == kAllAvailable) {
            return std::nullopt;
        }
        return s.text;
    },
    false};

// Indexes into WebSettingsTable, shown and the saved rows, so the order must match the table entry
// for entry. kRowCount (11) sizes the vectors, and a new table row needs an enumerator at the same
// place.
enum Row : std::size_t {
    kRowAuth,
    kRowMenu,
    kRowMms,
    kRowMmWap,
    kRowAdvOptions,
    kRowWebPort,
    kRowWebPortSsl,
    kRowSslRedirect,
    kRowIpAddress,
    kRowSmppPort,
    kRowSmppPortSsl,
    kRowCount
};

// The decimal value of the text, cut to 32 bits.
uint32_t NumberOf(const std::string& text) {
    return static_cast<uint32_t>(config::DecimalValue(text));
}

}  // namespace

// Built once on the first call. LoadRow and SaveRows walk it by index, so its order is the Row
// order.
const config::SettingsTable& WebSettingsTable() {
    static const config::SettingsTable kTable{
        // control          key                    codec                      fallback
        {kWebAuth, "WebAuth", &config::kYesNo, "No"},
        {kWebMenu, "WebMenu", &config::kYesNo, "Yes"},
        {kEnableMms, "WebDisableMMS", &config::kInvertedYes, ""},
        {kEnableMmWap, "WebDisableMMWAP", &config::kInvertedYes, ""},
        {kEnableAdvOptions, "WebDisableAdvOption", &config::kInvertedYes, ""},
        {kWebPort, "WebPort", &config::kNumberOrEmpty, "8800"},
        {kWebPortSsl, "WebPortSSL", &config::kNumberOrDelete, ""},
        {kSslRedirect, "SSLRedirect", &config::kYesOrDelete, "No"},
        {kIpAddress, "IPAddress", &kIpAddressCodec, ""},
        {kSmppPort, "SMPPPort", &config::kNumberOrDelete, ""},
        {kSmppPortSsl, "SMPPPortSSL", &config::kNumberOrDelete, ""},
    };
    return kTable;
}

// Each row is first loaded with its own codec and fallback, and then the cross-row rules overwrite
// fields. The TLS port is cleared before it is tested, so a stored WebPortSSL without a
// certificate never removes the WebPort default.
std::vector<Shown> LoadWebShown(const config::SettingsPlace& place, const WebFlags& flags) {
    const config::SettingsTable& table = WebSettingsTable();
    std::vector<Shown> shown(kRowCount);
    for (std::size_t i = 0; i < kRowCount; ++i) {
        shown[i] = config::LoadRow(table[i], place);
    }
    if (!flags.certificatePresent) {
        shown[kRowWebPortSsl] = Shown{};
    }
    // A TLS web port that was read means the web interface may have no plain port: a missing
    // WebPort then stays empty instead of taking the default.
    if (!shown[kRowWebPortSsl].text.empty()) {
        // A copy keeps the shared table's "8800" fallback intact. Example: WebPortSSL=443 and no
        // WebPort key makes the web port field empty instead of showing 8800.
        config::SettingRow webPort = table[kRowWebPort];
        webPort.fallback = "";
        shown[kRowWebPort] = config::LoadRow(webPort, place);
    }
    // This comes after the WebPort reload because the redirect depends on the final web port text.
    if (!flags.certificatePresent || shown[kRowWebPort].text.empty()) {
        shown[kRowSslRedirect] = Shown{};
    }
    if (!flags.sslAvailable) {
        shown[kRowSmppPortSsl] = Shown{};
    }
    return shown;
}

// A vector shorter than the table reads as disabled instead of being indexed past its end.
// SMPPPort 0 with SMPPPortSSL 2776 is enabled only when TLS is available.
bool SmppServerEnabled(const std::vector<Shown>& shown, const WebFlags& flags) {
    if (shown.size() < kRowCount) {
        return false;
    }
    return NumberOf(shown[kRowSmppPort].text) != 0 ||
           (flags.sslAvailable && NumberOf(shown[kRowSmppPortSsl].text) != 0);
}

// SaveRows encodes each row with its codec, and the overrides below then reset values so that
// those keys are deleted.
std::vector<SavedSetting> SaveWebRows(const std::vector<Shown>& shown, const WebFlags& flags,
                                      bool smppEnabled, const config::SettingsPlace& place) {
    std::vector<SavedSetting> out = config::SaveRows(WebSettingsTable(), shown, place);
    if (out.size() < kRowCount) {
        return out;
    }
    if (!flags.certificatePresent) {
        out[kRowWebPortSsl].value.reset();
    }
    // This relies on the reset above: whenever the TLS web port ends with no value, SSLRedirect is
    // dropped too.
    if (!out[kRowWebPortSsl].value) {
        out[kRowSslRedirect].value.reset();
    }
    if (!smppEnabled) {
        out[kRowSmppPort].value.reset();
    }
    if (!smppEnabled || !flags.sslAvailable) {
        out[kRowSmppPortSsl].value.reset();
    }
    return out;
}

// ---- Ports
// ---------------------------------------------------------------------------------------

std::optional<uint16_t> PortFieldValue(std::string_view text) {
    // Only spaces are trimmed. A tab makes the field invalid.
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    // A blank field means "no port" (0), which is kept apart from the invalid case. A typed "0" is
    // refused below.
    if (text.empty()) {
        return 0;
    }
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint32_t>(c - '0');
        // Tested after every digit, so a long run of digits stops early instead of overflowing.
        // For "99999", 9999*10+9 exceeds 65535 at the fifth digit.
        if (value > 65535) {
            return std::nullopt;
        }
    }
    if (value == 0) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

std::optional<Refusal> CheckWebApply(const WebApplyFields& fields, const WebFlags& flags,
                                     const std::function<int()>& userCount) {
    // A field that is not a port would be stored as the C library's conversion of it ("-1" as
    // 4294967295), so it is refused before anything else looks at the numbers.
    struct Field {
        const std::string* text;
        int control;
        bool shown;
    };
    const Field portFields[] = {
        {&fields.webPort, kWebPort, true},
        {&fields.webPortSsl, kWebPortSsl, flags.certificatePresent},
        {&fields.smppPort, kSmppPort, true},
        {&fields.smppPortSsl, kSmppPortSsl, flags.sslAvailable},
    };
    // Fields the flags hide stay 0, which the checks below treat as unused.
    uint16_t value[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!portFields[i].shown) {
            continue;
        }
        std::optional<uint16_t> v = PortFieldValue(*portFields[i].text);
        if (!v) {
            return Refusal{kInvalidPort, portFields[i].control};
        }
        value[i] = *v;
    }
    const uint16_t w = value[0], s = value[1], m = value[2], t = value[3];
    if (w == 0 && s == 0) {
        return Refusal{kPortRequired, kWebPort};
    }
    // Reached only when one of the two is non-zero, so equality means the same real port, for
    // example 8800 twice. The focus goes to the TLS field.
    if (w == s) {
        return Refusal{kPortsUnique, kWebPortSsl};
    }
    // An SMPP port of 0 is off and never clashes.
    if (m != 0 && (m == w || m == s)) {
        return Refusal{kPortsUnique, kSmppPort};
    }
    if (t != 0 && (t == w || t == s || t == m)) {
        return Refusal{kPortsUnique, kSmppPortSsl};
    }
    // The && means userCount runs only when authentication is ticked. An empty function counts as
    // no users.
    if (fields.authentication && (!userCount || userCount() <= 0)) {
        return Refusal{kNoUsers, kWebAuth};
    }
    return std::nullopt;
}

int CountUserRecords() {
    uint32_t handle = 0;
    // 0 when the file cannot be opened. Otherwise the handle is closed after the count is taken.
    if (!SMSOpenUserFile(&handle, ZOZEZIV_USERS_READ)) {
        return 0;
    }
    int count = SMSGetRecordCount(handle);
    SMSCloseUserFile(handle);
    return count;
}

// ---- Address restrictions
// ------------------------------------------------------------------------

bool NormalizeAddressPattern(std::string& text) {
    // Trailing blanks are cut in place before any check, so a refused text still loses them.
    config::TrimRight(text);
    std::string_view rest = config::SkipBlanks(std::string_view(text));
    // Parts grow digit by digit; a part far beyond 255 is held at a value that stays out of
    // range, so a long run of digits cannot overflow.
    constexpr int kOutOfRange = 100000;
    // Parts never reached stay 0, so "10.1" gives 10.1.0.0.
    int parts[4] = {0, 0, 0, 0};
    int at = 0;
    for (char c : rest) {
        if (c == '.') {
            // A fourth dot would select a fifth part, so it fails.
            if (++at > 3) {
                return false;
            }
        } else if (c >= '0' && c <= '9') {
            int& p = parts[at];
            p = p * 10 + (c - '0');
            // A '*' stores -1, and a digit after it gives a negative value: "*5" becomes -5, which
            // is refused below. A '*' after digits replaces them, so "12*" becomes "*".
            if (p > kOutOfRange || p < -kOutOfRange) {
                p = kOutOfRange;
            }
        } else if (c == '*') {
            parts[at] = -1;
        } else {
            return false;
        }
    }
    std::string canonical;
    for (int i = 0; i < 4; ++i) {
        if (parts[i] != -1 && (parts[i] < 0 || parts[i] > 255)) {
            return false;
        }
        if (i > 0) {
            canonical += '.';
        }
        canonical += parts[i] == -1 ? std::string("*") : std::to_string(parts[i]);
    }
    text = canonical;
    return true;
}

std::vector<std::string> LoadAddressList(const std::string& iniPath, std::string_view prefix) {
    std::vector<std::string> out;
    int misses = 0;
    // Misses are counted in total, not in a row, so gaps are skipped: Allowed1 and Allowed3 are
    // both read. An empty value counts as a miss.
    for (unsigned n = 1; misses < kListScanMisses; ++n) {
        std::string value =
            platform::IniGetString(iniPath, kRestrictionsSection,
                                   std::string(prefix) + std::to_string(n), "", kAddressLimit + 1);
        if (value.empty()) {
            ++misses;
            continue;
        }
        out.push_back(std::move(value));
    }
    return out;
}

void RewriteAddressList(platform::IniBatch& batch, const std::string& iniPath,
                        std::string_view prefix, const std::vector<std::string>& entries) {
    int misses = 0;
    for (unsigned n = 1; misses < kListScanMisses; ++n) {
        const std::string key = std::string(prefix) + std::to_string(n);
        // Existing keys are found in the file, not in the batch, and their deletions are queued
        // before the new keys are set.
        if (platform::IniRead(iniPath, kRestrictionsSection, key)) {
            batch.DeleteKey(kRestrictionsSection, key);
        } else {
            ++misses;
        }
    }
    // Entries are renumbered from 1 with no gaps, whatever numbers they had before.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        batch.Set(kRestrictionsSection, std::string(prefix) + std::to_string(i + 1), entries[i]);
    }
}

std::string ResolvedQuestion(const std::string& name, const std::string& address,
                             std::string_view listName) {
    return "Host name " + name + " resolves to IP address " + address + ".\r\nAdd to " +
           std::string(listName) + " list?";
}

std::string NotResolvedMessage(const std::string& name) {
    return "Host name " + name + " not resolved";
}

std::optional<std::string> ResolveHostName(const std::string& name) {
    const platform::NetOps& net = platform::Net();
    std::vector<uint32_t> addresses;
    // An empty name is refused before the resolver is called. A non-zero result or an empty
    // address list both give nothing.
    if (name.empty() || net.resolve(net.ctx, name, &addresses) != 0 || addresses.empty()) {
        return std::nullopt;
    }
    // Only the first address is used, even when the name has several.
    return platform::DottedQuad(addresses.front());
}

// ---- The web interface's address
// -----------------------------------------------------------------

std::string WebInterfaceUrl(const std::string& iniPath) {
    // Kept optional to tell a missing WebPort key from one that is present but empty.
    const std::optional<std::string> webPortKey = platform::IniRead(iniPath, "ZIZOD", "WebPort");
    uint32_t tlsPort = NumberOf(platform::IniGetString(iniPath, "ZIZOD", "WebPortSSL", "", 500));
    // NumberOf can give a value that no port can take, so such a value is treated as no TLS port.
    if (tlsPort > 65535) {
        tlsPort = 0;  // no port the web interface could listen on
    }
    uint32_t port = NumberOf(webPortKey.value_or(tlsPort != 0 ? "" : "8800"));
    std::string host = platform::IniGetString(iniPath, "ZIZOD", "IPAddress", "", 500);
    if (host.empty()) {
        host = "127.0.0.1";  // bound to all addresses: the machine itself is one of them
    }
    if (port == 0 && tlsPort != 0) {
        return "https://" + host + ":" + std::to_string(tlsPort) + "/";
    }
    // WebPort 0 with no TLS port still opens http on 8800.
    if (port == 0) {
        port = 8800;
    }
    return "http://" + host + ":" + std::to_string(port) + "/";
}

}  // namespace web
