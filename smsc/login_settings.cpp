// UCP/EMI and CIMD2 connection settings; see login_settings.h.
#include "smsc/login_settings.h"

#include "config/text.h"
#include "smsc/modem_settings.h"
#include "smsc/smpp_settings.h"

namespace smsc {

// Shows the stored text unchanged. Saving takes the decimal value and writes "" for zero or less:
// "0" and "-5" are stored empty, "25" as "25".
const config::Codec kNumberFieldCodec{
    config::ShownAs::Text, [](const std::string& stored) { return config::Shown{.text = stored}; },
    [](const config::Shown& s) -> std::optional<std::string> {
        long n = config::DecimalValue(s.text);
        return n <= 0 ? std::string() : std::to_string(n);
    },
    false};

// Each row ties a control to its key and codec. Row order fixes the order of LoginValues::rows and
// of SaveRows' results, which BuildLoginResult indexes together.
const config::SettingsTable kUcpSettings{
    // control              key                      codec
    {kDirectUser, "UserName", &config::kCasedText},
    {kDirectPassword, "Password", &config::kCasedText},
    {kDirectReceive, "Receive", &config::kYesNo},
    {kDirectReceiveMms, "ReceiveMMS", &config::kYesNo},
    {kUcpLocalPort, "LocalPort", &kNumberFieldCodec},
    {kUcpReceivePort, "ReceivePort", &kNumberFieldCodec},
    {kDirectLocalUser, "RouteLocal", &kLocalUserCodec},
    {kLoginKeepAlive, "KeepAlive", &kNumberFieldCodec},
    {kDirectSenderAddress, "SenderAddress", &config::kCasedText},
    {kDirectSenderOverride, "SenderAddressOverride", &kSenderOverrideCodec},
};

// CIMD has no local or receive port and adds the sender prefix. Its row order differs from UCP,
// but lookups go by control id through RowOf and table[i].control.
const config::SettingsTable kCimdSettings{
    {kDirectUser, "UserName", &config::kCasedText},
    {kDirectPassword, "Password", &config::kCasedText},
    {kDirectReceive, "Receive", &config::kYesNo},
    {kDirectLocalUser, "RouteLocal", &kLocalUserCodec},
    {kDirectReceiveMms, "ReceiveMMS", &config::kYesNo},
    {kLoginKeepAlive, "KeepAlive", &kNumberFieldCodec},
    {kCimdSenderPrefix, "SenderPrefix", &config::kCasedText},
    {kDirectSenderAddress, "SenderAddress", &config::kCasedText},
    {kDirectSenderOverride, "SenderAddressOverride", &kSenderOverrideCodec},
};

// Any kind other than kCimd gets the UCP table.
const config::SettingsTable& LoginSettings(config::ConnectionKind kind) {
    return kind == config::ConnectionKind::kCimd ? kCimdSettings : kUcpSettings;
}

namespace {

// The row of `control` in `table`, or nothing.
const config::Shown* RowOf(const config::SettingsTable& table,
                           const std::vector<config::Shown>& rows, int control) {
    // Stops at the shorter of table and rows, so a short rows vector yields null rather than
    // reading past its end.
    for (std::size_t i = 0; i < table.size() && i < rows.size(); ++i) {
        if (table[i].control == control) {
            return &rows[i];
        }
    }
    return nullptr;
}

}  // namespace

LoginValues LoadLoginValues(const std::string& iniPath, config::ConnectionKind kind,
                            const DirectOpening& opening) {
    const config::SettingsTable& table = LoginSettings(kind);
    LoginValues v;
    // A new connection: each row takes its codec's value for an empty stored string. Route name,
    // host, port and routing keep their defaults.
    if (opening.entry.empty()) {
        for (const config::SettingRow& row : table) {
            v.rows.push_back(row.codec->load(""));
        }
        return v;
    }
    const std::string view = StoredView(opening.entry);
    config::SettingsPlace place = config::EntryPlace(iniPath, view);
    place.size = kLoadedValueSize;
    for (const config::SettingRow& row : table) {
        v.rows.push_back(config::LoadRow(row, place));
    }
    EntryValues values(iniPath, view, kLoadedValueSize);
    v.routeName = values.Get("RouteName");
    // A route name never stored falls back to the title.
    if (v.routeName.empty()) {
        v.routeName = opening.title;
    }
    // Host and port are taken from the entry's title, not from its section.
    HostPort hp = TitleHostPort(opening.title, kind);
    v.host = hp.host;
    v.port = PortFieldText(hp.port);
    v.routing = LoadRouting(values);
    return v;
}

config::ConnectionEntry BuildLoginResult(const std::string& iniPath, config::ConnectionKind kind,
                                         std::string_view title, const LoginValues& values,
                                         std::string_view storedTitle) {
    const config::SettingsTable& table = LoginSettings(kind);
    // Compared with what the section will hold after the save step's copy.
    const StoredSection stored(iniPath, storedTitle.empty() ? title : storedTitle);
    config::ConnectionEntry entry(title);
    // A route name equal to the title is saved as "". That matches the load step, which restores
    // an empty name from the title.
    AppendIfChanged(entry, stored, "RouteName", values.routeName == title ? "" : values.routeName,
                    true);
    // Rows are saved against the section of the new title, while changes are judged against the
    // stored section built above.
    config::SettingsPlace place{iniPath, config::ConnectionSectionName(title)};
    std::vector<config::SavedSetting> saved = config::SaveRows(table, values.rows, place);
    const config::Shown* receiveRow = RowOf(table, values.rows, kDirectReceive);
    const config::Shown* mmsRow = RowOf(table, values.rows, kDirectReceiveMms);
    const config::Shown* senderRow = RowOf(table, values.rows, kDirectSenderAddress);
    const config::Shown* overrideRow = RowOf(table, values.rows, kDirectSenderOverride);
    const bool receive = receiveRow && receiveRow->checked;
    // saved is indexed together with table, so this relies on SaveRows giving one entry per table
    // row, in order.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        std::string value = saved[i].value.value_or(std::string());
        switch (table[i].control) {
            case kDirectSenderOverride:
                // The override value is built from the sender text and the override tick together,
                // not from its own row alone.
                value = SenderOverrideSaved(senderRow ? senderRow->text : "",
                                            overrideRow && overrideRow->checked);
                break;
            case kDirectLocalUser:
            case kUcpReceivePort:
                if (!receive) {
                    value.clear();  // only of what is received
                }
                break;
            case kDirectReceiveMms:
                // MMS reception is saved as "Yes" only when both Receive and ReceiveMMS are
                // ticked, so unticking Receive also turns it off.
                value = receive && mmsRow && mmsRow->checked ? "Yes" : "No";
                break;
            default:
                break;
        }
        AppendIfChanged(entry, stored, saved[i].key, value, saved[i].matchCase);
    }
    AppendRoutingResult(entry, values.routing, stored);
    // When settings were read from a stored title, that title is added under kSaveRouteKey for the
    // save step's copy.
    if (!storedTitle.empty()) {
        config::AppendSetting(entry, config::kSaveRouteKey, storedTitle);
    }
    return entry;
}

}  // namespace smsc
