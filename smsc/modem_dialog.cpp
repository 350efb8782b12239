// The Modem Connection dialog; see modem_dialog.h.
#include "smsc/modem_dialog.h"

#include "app/pagekit/page.h"
#include "app/pagekit/settings_form.h"
#include "platform/ui/builder.h"
#include "smsc/local_users.h"

namespace smsc {
namespace {

using platform::ControlKind;

// Reception switches its dependants on and off; MMS settings need both switches.
void UpdateEnabling(platform::Form* f) {
    // With SMS off, the storage, local-user and MMS controls are all disabled, and so is the MMS
    // settings button even if MMS is still checked.
    const bool sms = platform::IsChecked(f, kModemReceiveSms);
    const bool mms = platform::IsChecked(f, kModemReceiveMms);
    for (int id : {kModemStorageLabel, kModemStorage, kModemReceiveMms, kModemLocalUserLabel,
                   kModemLocalUser}) {
        platform::SetEnabled(f, id, sms);
    }
    platform::SetEnabled(f, kModemMmsSettings, sms && mms);
}

void ShowValues(platform::Form* f, const ModemValues& v) {
    platform::SetText(f, kModemRouteName, v.routeName);
    // Rows are shown in pairs up to the shorter of kModemSettings and the loaded rows; extra rows
    // on either side are skipped.
    for (std::size_t i = 0; i < kModemSettings.size() && i < v.rows.size(); ++i) {
        app::ShowRow(f, kModemSettings[i], v.rows[i]);
    }
    // A negative index marks a stored storage that matches no entry of kStorageEntries.
    if (v.storage.index >= 0) {
        platform::ListSelect(f, kModemStorage, v.storage.index);
    } else {
        // A storage the list does not offer is shown as it is stored, and kept.
        platform::ListSelect(f, kModemStorage,
                             platform::ListAdd(f, kModemStorage, v.storage.keptReceiveTo));
    }
    ShowRouting(f, v.routing);
}

// Indexes below kStorageEntryCount are list entries; the entry ShowValues appended sits at
// kStorageEntryCount, and choosing it keeps the loaded storage unchanged. With no selection (-1)
// the default storage stays.
ModemValues ReadValues(platform::Form* f, const ModemValues& loaded) {
    ModemValues v;
    v.routeName = platform::GetText(f, kModemRouteName);
    v.rows = app::ReadSettings(f, kModemSettings);
    int at = platform::ListSelection(f, kModemStorage);
    if (at >= 0 && at < kStorageEntryCount) {
        v.storage.index = at;
    } else if (at >= kStorageEntryCount) {
        v.storage = loaded.storage;  // the kept entry
    }
    v.routing = ReadRouting(f);
    return v;
}

}  // namespace

platform::FormTemplate ModemConnectionTemplate() {
    platform::FormBuilder b("DIALOG_ROUTING", "Modem Connection");
    b.Field("ZelmoSMS &Route Name:", kModemRouteName, ControlKind::Edit, {.span = 3, .width = 30})
        .Row();
    b.Field("P&hone Number:", kModemPhoneNumber, ControlKind::Edit, {.span = 3}).Row();
    b.Field("Modem P&IN:", kModemPin, ControlKind::Edit, {.span = 3, .limit = kPinLimit}).Row();
    b.Label(kModemAccessLabel, "SMS Access:")
        .Radio(kModemAccessDefault, "Default", 1)
        .Radio(kModemAccessGsm, "GSM", 1)
        .Radio(kModemAccessGprs, "GPRS", 1)
        .Row();
    b.Check(kModemReceiveSms, "Receive &SMS Messages", {.span = 4}).Row();
    b.Label(kModemStorageLabel, "SMS Message S&torage:")
        .Add(ControlKind::DropDownList, kModemStorage, {}, {.span = 3})
        .Row();
    b.Label(kModemLocalUserLabel, "Route SMS to &local user:")
        .Add(ControlKind::DropDownList, kModemLocalUser, {}, {.span = 3})
        .Row();
    b.Check(kModemReceiveMms, "Receive &MMS Messages", {.span = 2})
        .Button(kModemMmsSettings, "MMS Settings", {.span = 2})
        .Row();
    b.Check(kModemReboot, "Reboot System if this modem is not accessible", {.span = 4}).Row();
    AddRoutingGroup(b, {.span = 4});
    b.Row();
    b.Skip(2).DefaultButton(platform::IDOK, "OK").Button(platform::IDCANCEL, "Cancel");
    return b.Build();
}

int RunModemConnectionDialog(const ConnectionDialogContext& context, std::string* buffer) {
    const std::string iniPath = context.services->places.ZizodIni();
    // An empty title marks a new connection; then the loaded values are not shown and only the
    // Default access radio is checked.
    const std::string title(config::EntryTitle(*buffer));
    ModemValues loaded;
    // The handler captures by reference: `loaded` is filled at Init and read again at OK, and
    // `buffer` is written only on OK.
    auto handler = [&](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        if (e.type == FormEventType::Init) {
            for (const std::string& user : LocalUserChoices()) {
                platform::ListAdd(f, kModemLocalUser, user);
            }
            for (const StorageEntry& s : kStorageEntries) {
                platform::ListAdd(f, kModemStorage, s.text);
            }
            // The first storage entry is selected before the values are shown, so a new connection
            // always has one.
            platform::ListSelect(f, kModemStorage, 0);
            loaded = LoadModemValues(iniPath, *buffer);
            if (title.empty()) {
                platform::SetChecked(f, kModemAccessDefault, true);
            } else {
                ShowValues(f, loaded);
            }
            UpdateEnabling(f);
            platform::SetFocus(f, kModemRouteName);
            return platform::kAllow;
        }
        if (e.type != FormEventType::Command) {
            return platform::kAllow;
        }
        // Routing-group commands are handled first, with the modem's list limit; everything else
        // falls through.
        if (HandleRoutingCommand(f, e, kModemRouteListLimit)) {
            return platform::kAllow;
        }
        if (e.notify != platform::Notify::Clicked) {
            return platform::kAllow;
        }
        switch (e.id) {
            case kModemReceiveSms:
            case kModemReceiveMms:
                UpdateEnabling(f);
                break;
            case kModemMmsSettings:
                // The MMS dialog opens only for a connection that already has a title and when the
                // host provides it; its result is not used here.
                if (!title.empty() && context.services->dialogs.mmsSettings) {
                    context.services->dialogs.mmsSettings(f, title);
                }
                break;
            case platform::IDOK:
                // A failing field check keeps the dialog open and leaves `buffer` untouched.
                if (!app::CheckFieldTexts(f, {kModemRouteName, kModemPhoneNumber, kModemPin})) {
                    break;
                }
                *buffer = BuildModemResult(iniPath, title, ReadValues(f, loaded));
                platform::EndDialog(f, 1);
                break;
            case platform::IDCANCEL:
                platform::EndDialog(f, 0);
                break;
            default:
                break;
        }
        return platform::kAllow;
    };
    return platform::RunDialog(context.owner, ModemConnectionTemplate(), handler);
}

}  // namespace smsc
