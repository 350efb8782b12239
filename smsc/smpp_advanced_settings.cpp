// SMPP advanced settings; see smpp_advanced_settings.h.
#include "smsc/smpp_advanced_settings.h"

#include "config/connections.h"
#include "config/text.h"
#include "smsc/direct_settings.h"
#include "smsc/entry_values.h"

namespace smsc {
namespace {

// Compares a prefix ignoring letter case. A text shorter than the prefix is false before substr is
// reached, so for example "SM" never matches "SMPP - ".
bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           config::EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// Clamps the decimal value at 0 and prints it: "-3" gives "0" and "12" gives "12".
std::string NumberText(std::string_view text) {
    long n = config::DecimalValue(text);
    return std::to_string(n < 0 ? 0 : n);
}

}  // namespace

// The check box is inverted relative to the key. Ticked saves "No", which is not a yes when
// loaded, so it shows ticked again.
const config::Codec kLongSmsAltCodec{
    config::ShownAs::Check,
    [](const std::string& stored) { return config::Shown{.checked = !config::IsYes(stored)}; },
    [](const config::Shown& s) -> std::optional<std::string> { return s.checked ? "No" : "Yes"; },
    false};

// An empty stored value shows "58". BuildSmppAdvancedResult also counts an empty stored KeepAlive
// as "58", so leaving the default adds nothing to the result.
const config::Codec kKeepAliveCodec{
    config::ShownAs::Text,
    [](const std::string& stored) {
        return config::Shown{.text = stored.empty() ? kDefaultKeepAlive : stored};
    },
    [](const config::Shown& s) -> std::optional<std::string> { return s.text; }, false};

// The count is saved as its number, with "1" saved as empty. For example, "03" saves "3", "1"
// saves "", and "0" saves "0".
const config::Codec kSessionCountCodec{
    config::ShownAs::Text,
    [](const std::string& stored) { return config::Shown{.text = stored.empty() ? "1" : stored}; },
    [](const config::Shown& s) -> std::optional<std::string> {
        std::string n = NumberText(s.text);
        return n == "1" ? std::string() : n;
    },
    false};

// The row order must match SmppAdvancedRow. LoadSmppAdvancedValues pushes rows in table order, and
// SavedAdvancedSettings indexes them by that enum.
const config::SettingsTable kSmppAdvancedSettings{
    // control              key                        codec
    {kAdvWdp, "WDPAdaptation", &config::kYesOrEmpty},
    {kAdvUseTlv, "UseTLV", &config::kYesOrEmpty},
    {kAdvUseDataSm, "UseDataSM", &config::kYesOrEmpty},
    {kAdvTransceiver, "ReceiveSingleConnection", &config::kYesOrEmpty},
    {kAdvGsmPack, "GSMPack", &config::kYesOrEmpty},
    {kAdvLongSms, "LongSMSAlt", &kLongSmsAltCodec},
    {kAdvSourceTon, "SourceTON", &config::kText},
    {kAdvSourceNpi, "SourceNPI", &config::kText},
    {kAdvDestTon, "DestTON", &config::kText},
    {kAdvDestNpi, "DestNPI", &config::kText},
    {kAdvBindTon, "BindTON", &config::kText},
    {kAdvBindNpi, "BindNPI", &config::kText},
    {kAdvKeepAlive, "KeepAlive", &kKeepAliveCodec},
    {kAdvTransmitterCount, "TransmitterCount", &kSessionCountCodec},
    {kAdvReceiverCount, "ReceiverCount", &kSessionCountCodec},
};

// The array index is the drop-down selection. Two entries share "iso-8859-1" and differ only in
// `latinDefault`, which is saved as SMSCCharsetDefault.
const CharsetChoice kCharsetChoices[kCharsetChoiceCount] = {
    {"Default", "", false},
    {"IA5 (GSM)", "IA5", false},
    {"iso-8859-1 (Latin)", "iso-8859-1", false},
    {"iso-8859-1 as Default", "iso-8859-1", true},
    {"iso-8859-15 (Latin-9)", "iso-8859-15", false},
    {"Roman8", "Roman8", false},
    {"Telstra ASCII 437", "Telstra", false},
};

// The search starts at 1, so "Default" is only the fallback. The second key decides only between
// the two iso-8859-1 entries. For example, ("ISO-8859-1", "Yes") gives 3, ("Roman8", "Yes") gives
// 5, and an unknown charset gives 0.
int CharsetIndex(std::string_view charset, std::string_view latinDefault) {
    for (int i = 1; i < kCharsetChoiceCount; ++i) {
        const CharsetChoice& c = kCharsetChoices[i];
        if (config::EqualNoCase(charset, c.charset) &&
            (std::string_view(c.charset) != "iso-8859-1" ||
             c.latinDefault == config::IsYes(latinDefault))) {
            return i;
        }
    }
    return 0;
}

// When the text lacks the SMPP prefix, the view stays empty and each row gets its codec's load of
// "". That yields the defaults, such as keep-alive "58" and session counts "1".
SmppAdvancedValues LoadSmppAdvancedValues(const std::string& iniPath, std::string_view text) {
    SmppAdvancedValues v;
    const bool load = StartsNoCase(text, config::kSmppPrefix);
    const std::string view = load ? StoredView(text) : std::string();
    config::SettingsPlace place = config::EntryPlace(iniPath, view);
    place.size = kLoadedValueSize;
    for (const config::SettingRow& row : kSmppAdvancedSettings) {
        v.rows.push_back(load ? config::LoadRow(row, place) : row.codec->load(""));
    }
    EntryValues values(iniPath, view, kLoadedValueSize);
    // Returns empty when nothing is loaded. A value of kLoadedValueSize characters or more is cut
    // to one less than kLoadedValueSize.
    auto get = [&](std::string_view key) {
        std::string s = load ? values.Get(key) : std::string();
        if (s.size() >= kLoadedValueSize) {
            s.resize(kLoadedValueSize - 1);
        }
        return s;
    };
    // EMS is ticked only when a service type is stored. When it is empty, the field still shows
    // "WEMT", ready for when the box is ticked.
    const std::string ems = get("EMSServiceType");
    v.ems = !ems.empty();
    v.serviceType = ems.empty() ? kDefaultServiceType : ems;
    v.reRouteStored = get("ReRouteReceived");
    v.reRoute = !v.reRouteStored.empty();
    v.charset = CharsetIndex(get("SMSCCharset"), get("SMSCCharsetDefault"));
    // Async is on when the window's number is non-zero, and the field then shows the clean number.
    // Otherwise the raw stored text is shown as it was, for example "0".
    const std::string window = get("WindowSize");
    v.async = config::DecimalValue(window) != 0;
    v.windowSize = v.async ? NumberText(window) : window;
    return v;
}

// Shown rows are first saved in table order; a missing row, or a codec save giving nothing,
// becomes empty. The output order then differs from the table: three flags, re-route, EMS, the
// other rows, the character set pair, and the window.
std::vector<std::pair<std::string, std::string>> SavedAdvancedSettings(
    const SmppAdvancedValues& v) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < kSmppAdvancedSettings.size(); ++i) {
        const config::SettingRow& row = kSmppAdvancedSettings[i];
        rows.push_back(i < v.rows.size() ? row.codec->save(v.rows[i]).value_or(std::string())
                                         : std::string());
    }
    auto key = [](SmppAdvancedRow r) { return std::string(kSmppAdvancedSettings[r].key); };
    const CharsetChoice& charset =
        kCharsetChoices[v.charset >= 0 && v.charset < kCharsetChoiceCount ? v.charset : 0];
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back(key(kAdvRowWdp), rows[kAdvRowWdp]);
    out.emplace_back(key(kAdvRowUseTlv), rows[kAdvRowUseTlv]);
    out.emplace_back(key(kAdvRowUseDataSm), rows[kAdvRowUseDataSm]);
    // Ticked with nothing stored gives "Yes". Ticked with a stored text gives that text unchanged.
    // Unticked gives empty.
    out.emplace_back("ReRouteReceived",
                     v.reRoute ? (v.reRouteStored.empty() ? "Yes" : v.reRouteStored) : "");
    out.emplace_back("EMSServiceType", v.ems ? v.serviceType : "");
    for (SmppAdvancedRow r :
         {kAdvRowTransceiver, kAdvRowGsmPack, kAdvRowLongSms, kAdvRowSourceTon, kAdvRowSourceNpi,
          kAdvRowDestTon, kAdvRowDestNpi, kAdvRowBindTon, kAdvRowBindNpi, kAdvRowKeepAlive,
          kAdvRowTransmitterCount, kAdvRowReceiverCount}) {
        out.emplace_back(key(r), rows[r]);
    }
    out.emplace_back("SMSCCharset", charset.charset);
    out.emplace_back("SMSCCharsetDefault", charset.latinDefault ? "Yes" : "");
    // The window is saved only while async is on, as its number (for example "05" gives "5").
    // Otherwise it is saved empty.
    out.emplace_back("WindowSize", v.async ? NumberText(v.windowSize) : "");
    return out;
}

// Only saved values that differ from the stored section, ignoring letter case, are appended after
// the title. A value equal to the stored one is left out of the result.
std::string BuildSmppAdvancedResult(const std::string& iniPath, std::string_view text,
                                    const SmppAdvancedValues& values) {
    const std::string_view title = config::EntryTitle(text);
    const StoredSection stored(iniPath, ComparisonTitle(title, config::EntrySettings(text)));
    std::string result(title);
    for (const auto& [key, value] : SavedAdvancedSettings(values)) {
        std::string now = stored.Get(key);
        // Matches kKeepAliveCodec, so an untouched "58" against an empty stored value is not
        // appended, while "60" would be.
        if (key == "KeepAlive" && now.empty()) {
            now = kDefaultKeepAlive;
        }
        if (!config::EqualNoCase(now, value)) {
            config::AppendSetting(result, key, value);
        }
    }
    const std::string_view settings = config::EntrySettings(text);
    // Carried keys are copied from the incoming settings as they came, without comparing them to
    // stored values. Keys absent from the text are not added.
    for (const char* carried : {"SenderPort", "ReceiverPort", "SaveRoute"}) {
        if (auto v = config::FindEntryValue(settings, carried)) {
            config::AppendSetting(result, carried, *v);
        }
    }
    return result;
}

// Examples: "" gives "1", "  12" gives "12", "   " gives nothing because nothing follows the
// blanks, and "-1" gives nothing because '-' is not a digit.
std::optional<std::string> SessionCountField(std::string_view text) {
    if (text.empty()) {
        return std::string("1");
    }
    std::string_view rest = config::SkipBlanks(text);
    if (rest.empty() || rest.front() < '0' || rest.front() > '9') {
        return std::nullopt;
    }
    return NumberText(rest);
}

}  // namespace smsc
