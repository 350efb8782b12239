// Modem connection settings; see modem_settings.h.
#include "smsc/modem_settings.h"

#include "config/text.h"

namespace smsc {
namespace {

// The three stored values line up, in order, with the three consecutive SMS Access buttons
// Default, GSM and GPRS, so an empty stored value selects Default.
const config::Codec kAccessCodec = config::RadioCodec({"", "GSM", "GPRS"}, 0);

}  // namespace

// The stored name is shown unchanged as the list's text; only reading back from the list filters
// anything.
const config::Codec kLocalUserCodec{
    config::ShownAs::Choice,
    [](const std::string& stored) { return config::Shown{.text = stored}; },
    [](const config::Shown& s) -> std::optional<std::string> {
        // The comparison with "(disabled)" is exact, so only that spelling and the empty selection
        // give no value; any other text is saved as a name.
        if (s.text.empty() || s.text == kLocalUserDisabled) {
            return std::nullopt;
        }
        return s.text;
    },
    false};

// The PIN is a secret like a password: a change of letter case alone is a change.
const config::SettingsTable kModemSettings{
    // control            key                   codec                  fallback  section  inherit
    {kModemPhoneNumber, "PhoneNumber", &config::kText},
    {kModemPin, "PIN", &config::kCasedText},
    {kModemAccessDefault, "SMSAccess", &kAccessCodec},
    {kModemLocalUser, "RouteLocal", &kLocalUserCodec},
    {kModemReceiveSms, "ReceiveSMS", &config::kYesNo, "", nullptr, "ZIZOD"},
    {kModemReceiveMms, "ReceiveMMS", &config::kYesNo, "No", nullptr, "ZIZOD"},
    {kModemReboot, "RebootOnModemError", &config::kYesOrEmpty, "No", nullptr, "ZIZOD"},
};

// The positions here are the indices StorageIndex returns; both "Direct" entries share `ReceiveTo`
// and differ only in `AllowPhase2Plus`, while the first three write an empty `AllowPhase2Plus`.
const StorageEntry kStorageEntries[kStorageEntryCount] = {
    {"Default", "", ""},
    {"Device Memory", "ME", ""},
    {"SIM Card", "SM", ""},
    {"Direct to Modem", "Direct", "No"},
    {"Direct to Modem - Phase 2+", "Direct", "Yes"},
};

// An empty `ReceiveTo` means index 0 whatever the second key holds. For example, ("direct", "Yes")
// gives 4, ("Direct", "") gives 3 and ("XY", "Yes") gives -1.
int StorageIndex(std::string_view receiveTo, std::string_view allowPhase2Plus) {
    if (receiveTo.empty()) {
        return 0;
    }
    if (config::EqualNoCase(receiveTo, "ME")) {
        return 1;
    }
    if (config::EqualNoCase(receiveTo, "SM")) {
        return 2;
    }
    if (config::EqualNoCase(receiveTo, "Direct")) {
        return config::IsYes(allowPhase2Plus) ? 4 : 3;
    }
    return -1;
}

ModemValues LoadModemValues(const std::string& iniPath, std::string_view entry) {
    ModemValues v;
    const std::string_view title = config::EntryTitle(entry);
    // An entry without title gets one blank Shown per table row; radio rows get choice 0 so
    // Default is selected, while storage and routing keep their struct defaults.
    if (title.empty()) {
        for (const config::SettingRow& row : kModemSettings) {
            v.rows.push_back(row.codec->shownAs == config::ShownAs::Radio
                                 ? config::Shown{.choice = 0}
                                 : config::Shown{});
        }
        return v;
    }
    config::SettingsPlace place = config::EntryPlace(iniPath, entry);
    for (const config::SettingRow& row : kModemSettings) {
        v.rows.push_back(config::LoadRow(row, place));
    }
    // The keys outside the table (`RouteName`, the storage pair and the routing keys) are read
    // here rather than through LoadRow.
    EntryValues values(iniPath, entry);
    v.routeName = values.Get("RouteName");
    // An empty stored name shows the title, the counterpart of BuildModemResult storing a name
    // equal to the title as empty.
    if (v.routeName.empty()) {
        v.routeName.assign(title);
    }
    std::string receiveTo = values.Get("ReceiveTo");
    std::string phase2 = values.Get("AllowPhase2Plus");
    v.storage.index = StorageIndex(receiveTo, phase2);
    // A `ReceiveTo` the list cannot show keeps both raw strings, so that saving writes the pair
    // back unchanged.
    if (v.storage.index < 0) {
        v.storage.keptReceiveTo = receiveTo;
        v.storage.keptPhase2Plus = phase2;
    }
    v.routing = LoadRouting(values);
    return v;
}

config::ConnectionEntry BuildModemResult(const std::string& iniPath, std::string_view title,
                                         const ModemValues& values) {
    // The section as stored now; every AppendIfChanged compares against it so that unchanged keys
    // are left out of the result.
    const StoredSection stored(iniPath, title);
    config::ConnectionEntry entry(title);
    // A route name left equal to the title is stored as none; one differing only in letter case
    // is kept as typed.
    AppendIfChanged(entry, stored, "RouteName", values.routeName == title ? "" : values.routeName,
                    true);

    config::SettingsPlace place{iniPath, config::ConnectionSectionName(title)};
    std::vector<config::SavedSetting> saved = config::SaveRows(kModemSettings, values.rows, place);
    // A row vector shorter than the table counts as SMS reception off, which then forces MMS to
    // "No".
    const bool receiveSms =
        values.rows.size() > kRowReceiveSms && values.rows[kRowReceiveSms].checked;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        std::string value = saved[i].value.value_or(std::string());
        // For example, with ReceiveSMS unchecked and ReceiveMMS checked, "No" is written for
        // ReceiveMMS.
        if (i == kRowReceiveMms && !receiveSms) {
            value = "No";  // MMS arrive only with SMS reception on
        }
        AppendIfChanged(entry, stored, saved[i].key, value, saved[i].matchCase);
    }

    // The kept pair is the starting value and is replaced for a valid index: index 4 gives
    // "Direct" and "Yes", while -1 writes the unknown stored pair back as it was.
    std::string receiveTo = values.storage.keptReceiveTo;
    std::string phase2 = values.storage.keptPhase2Plus;
    if (values.storage.index >= 0 && values.storage.index < kStorageEntryCount) {
        receiveTo = kStorageEntries[values.storage.index].receiveTo;
        phase2 = kStorageEntries[values.storage.index].allowPhase2Plus;
    }
    // Passing false makes these keys compare without regard to letter case.
    AppendIfChanged(entry, stored, "ReceiveTo", receiveTo, false);
    AppendIfChanged(entry, stored, "AllowPhase2Plus", phase2, false);
    AppendRoutingResult(entry, values.routing, stored);
    return entry;
}

}  // namespace smsc
