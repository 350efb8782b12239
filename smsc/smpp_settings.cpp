// SMPP connection settings; see smpp_settings.h.
#include "smsc/smpp_settings.h"

#include "config/text.h"
#include "smsc/modem_settings.h"

namespace smsc {
namespace {

const config::Codec kVersionCodec = config::RadioCodec({"v3.3", "v3.4"}, 1);

// Keeps at most `size - 1` characters: Cut("abcdef", 4) gives "abc"; with size 50, as for BindTON,
// at most 49 characters survive.
std::string Cut(std::string_view text, std::size_t size) {
    return std::string(text.substr(0, std::min(text.size(), size - 1)));
}

}  // namespace

const config::Codec kSenderOverrideCodec{
    config::ShownAs::Check,
    [](const std::string& stored) {
        // An empty stored value counts as ticked, as does any value IsYes accepts; on saving, the
        // box becomes "Yes" or "No".
        return config::Shown{.checked = stored.empty() || config::IsYes(stored)};
    },
    [](const config::Shown& s) -> std::optional<std::string> { return s.checked ? "Yes" : "No"; },
    false};

// Names, passwords and addresses: a change of letter case alone is a change (a password changed
// from "secret" to "Secret" has to reach the gateway).
const config::SettingsTable kSmppSettings{
    // control              key                      codec
    {kSmppV33, "SMPPVersion", &kVersionCodec},
    {kDirectUser, "UserName", &config::kCasedText},
    {kDirectPassword, "Password", &config::kCasedText},
    {kSmppAddressRange, "AddressRange", &config::kCasedText},
    {kSmppSystemType, "SystemType", &config::kCasedText},
    {kDirectSenderAddress, "SenderAddress", &config::kCasedText},
    {kDirectSenderOverride, "SenderAddressOverride", &kSenderOverrideCodec},
    {kDirectReceive, "Receive", &config::kYesNo},
    {kDirectLocalUser, "RouteLocal", &kLocalUserCodec},
    {kDirectReceiveMms, "ReceiveMMS", &config::kYesNo},
    {kSmppUseSsl, "UseSSL", &config::kYesNo},
};

// Only these keys pass from an entry's pending settings into the initial advanced text;
// IsSmppCarriedKey matches them regardless of letter case.
const std::vector<std::string_view> kSmppCarriedKeys{
    "WDPAdaptation",
    "UseTLV",
    "UseDataSM",
    "ReRouteReceived",
    "EMSServiceType",
    "ReceiveSingleConnection",
    "GSMPack",
    "LongSMSAlt",
    "SourceTON",
    "SourceNPI",
    "DestTON",
    "DestNPI",
    "BindTON",
    "BindNPI",
    "KeepAlive",
    "SenderPort",
    "ReceiverPort",
    "SMSCCharset",
    "SMSCCharsetDefault",
    "WindowSize",
    "TransmitterCount",
    "ReceiverCount",
    "SaveRoute",
};

// A linear search ignoring case: "usetlv" matches "UseTLV".
bool IsSmppCarriedKey(std::string_view key) {
    for (std::string_view k : kSmppCarriedKeys) {
        if (config::EqualNoCase(k, key)) {
            return true;
        }
    }
    return false;
}

SmppValues LoadSmppValues(const std::string& iniPath, const DirectOpening& opening) {
    SmppValues v;
    // A new connection: every row loads as if stored empty, then v3.4 is chosen and the sender
    // override ticked.
    if (opening.entry.empty()) {
        for (const config::SettingRow& row : kSmppSettings) {
            v.rows.push_back(row.codec->load(""));
        }
        v.rows[kSmppRowVersion].choice = 1;
        v.rows[kSmppRowSenderOverride].checked = true;
        return v;
    }
    const std::string view = StoredView(opening.entry);
    config::SettingsPlace place = config::EntryPlace(iniPath, view);
    // Each value read from the entry's view is limited to kLoadedValueSize.
    place.size = kLoadedValueSize;
    for (const config::SettingRow& row : kSmppSettings) {
        v.rows.push_back(config::LoadRow(row, place));
    }
    const std::string sender = v.rows[kSmppRowSenderAddress].text;
    // An empty sender address always shows the override ticked, whatever was stored for it.
    if (sender.empty()) {
        v.rows[kSmppRowSenderOverride].checked = true;
    }
    EntryValues values(iniPath, view, kLoadedValueSize);
    v.routeName = values.Get("RouteName");
    // A missing route name shows the title instead; BuildSmppResult undoes this by storing ""
    // while the name still equals the title.
    if (v.routeName.empty()) {
        v.routeName = opening.title;
    }
    // Host and port come from the title, not from stored keys.
    HostPort hp = TitleHostPort(opening.title, config::ConnectionKind::kSmpp);
    v.host = hp.host;
    v.port = PortFieldText(hp.port);
    v.routing = LoadRouting(values);
    return v;
}

std::string InitialAdvancedText(const DirectOpening& opening) {
    if (opening.entry.empty()) {
        return kNewSmppAdvancedText;
    }
    std::string text = opening.title;
    std::string_view settings = config::EntrySettings(opening.entry);
    // A test marker on an entry without pending settings carries the opening title under
    // kSaveRouteKey instead of copying settings.
    if (opening.test && settings.empty()) {
        config::AppendSetting(text, config::kSaveRouteKey, opening.title);
        return text;
    }
    // Each item starts after a TAB: pending "\tUseTLV=Yes\tPassword=x\tjunk" keeps only
    // "UseTLV=Yes", since Password is not carried and "junk" has no '='.
    while (!settings.empty()) {
        settings.remove_prefix(1);  // the TAB
        std::size_t end = settings.find('\t');
        std::string_view item = settings.substr(0, end);
        // With no further TAB the view is emptied, ending the loop after the last item.
        settings = end == std::string_view::npos ? std::string_view() : settings.substr(end);
        std::size_t eq = item.find('=');
        if (eq != std::string_view::npos && IsSmppCarriedKey(item.substr(0, eq))) {
            text += '\t';
            text += item;
        }
    }
    return text;
}

// The switch below picks rows by index, so it depends on SaveRows returning one saved setting per
// table row in SmppRow order; reordering kSmppSettings without SmppRow misplaces these overrides.
config::ConnectionEntry BuildSmppResult(const std::string& iniPath, std::string_view title,
                                        const SmppValues& values, bool tlsAvailable,
                                        std::string_view advancedText) {
    // Compared with what the section will hold after the save step's copy.
    const StoredSection stored(iniPath,
                               ComparisonTitle(title, config::EntrySettings(advancedText)));
    config::ConnectionEntry entry(title);
    // A route name left equal to the title is stored as none; one differing only in letter case
    // is kept as typed.
    AppendIfChanged(entry, stored, "RouteName", values.routeName == title ? "" : values.routeName,
                    true);
    config::SettingsPlace place{iniPath, config::ConnectionSectionName(title)};
    std::vector<config::SavedSetting> saved = config::SaveRows(kSmppSettings, values.rows, place);
    // Bounds-checked so a short rows vector reads as unticked rather than past its end.
    const auto checked = [&](SmppRow row) {
        return values.rows.size() > row && values.rows[row].checked;
    };
    const bool receive = checked(kSmppRowReceive);
    const std::string sender =
        values.rows.size() > kSmppRowSenderAddress ? values.rows[kSmppRowSenderAddress].text : "";
    for (std::size_t i = 0; i < saved.size(); ++i) {
        std::string value = saved[i].value.value_or(std::string());
        switch (i) {
            case kSmppRowSenderOverride:
                // The stored override depends on the sender address as well as on the box.
                value = SenderOverrideSaved(sender, checked(kSmppRowSenderOverride));
                break;
            case kSmppRowRouteLocal:
                if (!receive) {
                    value.clear();  // local delivery only of what is received
                }
                break;
            case kSmppRowReceiveMms:
                // "Yes" only when receiving and ticked: Receive unticked with ReceiveMMS ticked
                // saves "No".
                value = receive && checked(kSmppRowReceiveMms) ? "Yes" : "No";
                break;
            case kSmppRowUseSsl:
                if (!tlsAvailable) {
                    value = "No";
                }
                break;
            default:
                break;
        }
        // Each value, overridden or not, is added only when it differs from the stored section,
        // with the codec's letter-case rule.
        AppendIfChanged(entry, stored, saved[i].key, value, saved[i].matchCase);
    }
    AppendRoutingResult(entry, values.routing, stored);
    // The advanced text's settings come last, after the routing group.
    entry += config::EntrySettings(advancedText);
    return entry;
}

// "2775:6000" gives local 2775 and remote 6000; "2775" leaves remote 0; a negative part becomes 0.
PortPair ParsePortPair(std::string_view text) {
    PortPair p;
    std::size_t colon = text.find(':');
    auto number = [](std::string_view part) {
        long n = config::DecimalValue(part);
        return n < 0 ? 0ul : static_cast<unsigned long>(n);
    };
    p.local = number(text.substr(0, colon));
    if (colon != std::string_view::npos) {
        p.remote = number(text.substr(colon + 1));
    }
    return p;
}

unsigned long SessionCount(std::string_view text) {
    text = config::SkipBlanks(text);
    // "  3" gives 3; "" and "x" give 1; "0" gives 0, since it starts with a digit.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return 1;
    }
    return static_cast<unsigned long>(config::DecimalValue(text));
}

SmppSessionSettings ReadSmppSessionSettings(const std::string& iniPath,
                                            std::string_view advancedText,
                                            std::string_view openingTitle) {
    // Pending settings of the advanced text win over the stored section; with no comparison title
    // an empty StoredSection is used instead of reading a section.
    const std::string_view pending = config::EntrySettings(advancedText);
    const std::string storedTitle = ComparisonTitle(openingTitle, pending);
    const StoredSection stored =
        storedTitle.empty() ? StoredSection() : StoredSection(iniPath, storedTitle);
    auto get = [&](std::string_view key, std::size_t size) {
        if (auto v = config::FindEntryValue(pending, key)) {
            return Cut(*v, size);
        }
        return Cut(stored.Get(key), size);
    };
    SmppSessionSettings s;
    s.transceiver = config::IsYes(get("ReceiveSingleConnection", kLoadedValueSize));
    s.transmitterCount = SessionCount(get("TransmitterCount", kLoadedValueSize));
    s.receiverCount = SessionCount(get("ReceiverCount", kLoadedValueSize));
    s.senderPort = ParsePortPair(get("SenderPort", kLoadedValueSize));
    s.receiverPort = ParsePortPair(get("ReceiverPort", kLoadedValueSize));
    // BindTON and BindNPI keep at most 49 characters.
    s.bindTon = get("BindTON", 50);
    s.bindNpi = get("BindNPI", 50);
    return s;
}

}  // namespace smsc
