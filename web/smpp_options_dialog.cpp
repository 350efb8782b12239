// The SMPP server options dialog over the UI API; see smpp_options_dialog.h.
#include "web/smpp_options_dialog.h"

#include "app/pagekit/page.h"
#include "app/pagekit/settings_form.h"
#include "platform/ui/builder.h"
#include "web/smpp_options_settings.h"

namespace web {

// Each Row() closes one line of the form; the two edit fields take at most 10 characters, and the
// enquire-link field has its "seconds" label beside it.
platform::FormTemplate SmppOptionsTemplate() {
    using platform::ControlKind;
    platform::FormBuilder b("DIALOG_SMPPSERVEROPTIONS", "SMPP Server Configuration Options");
    b.Check(kUseTlv, "Use &TLV parameters for port numbers and segmentation", {.span = 3}).Row();
    b.Field("SMSC &Character Set:", kSmscCharset, ControlKind::DropDownList, {.span = 2}).Row();
    b.Field("&Enquire Link Timeout:", kEnquireLink, ControlKind::Edit, {.width = 8, .limit = 10})
        .Label(kEnquireLinkUnit, "seconds")
        .Row();
    b.Field("&Max Connections Per Client:", kMaxConnections, ControlKind::Edit,
            {.width = 8, .limit = 10})
        .Row();
    b.Skip(1).DefaultButton(platform::IDOK, "OK").Button(platform::IDCANCEL, "Cancel");
    return b.Build();
}

int RunSmppOptionsDialog(platform::Form* owner, const std::string& iniPath) {
    // The table rows are read and written in section ZIZOD; the charset keys go to section SMPP
    // through their own functions.
    const config::SettingsPlace place{iniPath, "ZIZOD"};
    auto handler = [place](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        if (e.type == FormEventType::Init) {
            for (const std::string& item : SmscCharsetItems()) {
                platform::ListAdd(f, kSmscCharset, item);
            }
            const std::string item = LoadSmscCharsetItem(place.iniPath);
            // A stored charset the list does not offer is not found and is added as an extra item,
            // so there is always an item to select and OK writes the stored value back unchanged.
            int at = platform::ListFind(f, kSmscCharset, item, false, true);
            if (at < 0) {
                at = platform::ListAdd(f, kSmscCharset, item);
            }
            platform::ListSelect(f, kSmscCharset, at);
            app::ShowSettings(f, SmppOptionsTable(), place);
            return platform::kAllow;
        }
        // Only button clicks act; every other event is allowed through untouched.
        if (e.type != FormEventType::Command || e.notify != platform::Notify::Clicked) {
            return platform::kAllow;
        }
        if (e.id == platform::IDCANCEL) {
            platform::EndDialog(f, platform::IDCANCEL);
        } else if (e.id == platform::IDOK) {
            // A field that fails its check leaves the dialog open and writes nothing.
            if (!app::CheckSettingFields(f, SmppOptionsTable())) {
                return platform::kAllow;
            }
            // The table rows and both charset keys go into one batch written by a single IniApply;
            // if that fails the dialog stays open.
            platform::IniBatch batch;
            config::AddToBatch(batch,
                               config::SaveRows(SmppOptionsTable(),
                                                app::ReadSettings(f, SmppOptionsTable()), place));
            // With no selection the item is empty, which gives no value for either charset key,
            // the same as the Default item.
            const int at = platform::ListSelection(f, kSmscCharset);
            config::AddToBatch(
                batch, SmscCharsetSettings(at < 0 ? std::string()
                                                  : platform::ListItemText(f, kSmscCharset, at)));
            if (!platform::IniApply(place.iniPath, batch)) {
                app::RefuseUnsaved(f, place.iniPath);
                return platform::kAllow;
            }
            platform::EndDialog(f, platform::IDOK);
        }
        return platform::kAllow;
    };
    return platform::RunDialog(owner, SmppOptionsTemplate(), handler);
}

}  // namespace web
