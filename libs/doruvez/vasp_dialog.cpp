// The VASP connection dialog over the UI API; see vasp_dialog.h.
#include "libs/doruvez/vasp_dialog.h"

#include "app/pagekit/page.h"
#include "config/text.h"
#include "platform/ui/builder.h"

namespace doruvez {

// The name's limit of 200 is the same as ValidVaspName's cap.
platform::FormTemplate VaspTemplate() {
    using platform::ControlKind;
    platform::FormBuilder b("DIALOG_VASP", "VASP Connection");
    b.Field("&Name:", kVaspName, ControlKind::Edit, {.width = 30, .limit = 200}).Row();
    b.Field("&Protocol:", kVaspProtocol, ControlKind::DropDownList).Row();
    b.Field("&URL:", kVaspUrl, ControlKind::Edit, {.width = 40, .limit = 255}).Row();
    b.Field("&Login:", kVaspLogin, ControlKind::Edit, {.limit = 100}).Row();
    b.Field("Pass&word:", kVaspPassword, ControlKind::Password, {.limit = 100}).Row();
    b.DefaultButton(platform::IDOK, "OK").Button(platform::IDCANCEL, "Cancel");
    return b.Build();
}

int RunVaspDialog(platform::Form* owner, Vasp* vasp, bool isNew,
                  const std::vector<std::string>& taken) {
    // `*vasp` is written only after CheckVasp passes, so Cancel or a failed check leaves the
    // caller's copy as it was.
    auto handler = [vasp, isNew, &taken](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        switch (e.type) {
            case FormEventType::Init: {
                platform::SetText(f, kVaspName, vasp->name);
                // The name is the folder of the VASP's messages: it stays once the VASP exists.
                platform::SetEnabled(f, kVaspName, isNew);
                // Matching is case-insensitive, so a stored "mm7" counts as offered and is not
                // added again; a stored "SOAP" is appended as a fourth entry and selected.
                bool offered = false;
                for (const std::string& p : kVaspProtocols) {
                    platform::ListAdd(f, kVaspProtocol, p);
                    offered = offered || config::EqualNoCase(p, vasp->protocol);
                }
                if (!offered && !vasp->protocol.empty()) {
                    platform::ListAdd(f, kVaspProtocol, vasp->protocol);  // kept as stored
                }
                // An empty protocol selects MM7; when the stored text is not found in the list,
                // the first entry is selected.
                int chosen = platform::ListFind(f, kVaspProtocol,
                                                vasp->protocol.empty() ? "MM7" : vasp->protocol);
                platform::ListSelect(f, kVaspProtocol, chosen < 0 ? 0 : chosen);
                platform::SetText(f, kVaspUrl, vasp->url);
                platform::SetText(f, kVaspLogin, vasp->login);
                platform::SetText(f, kVaspPassword, vasp->password);
                // An existing connection's name field is disabled, so focus starts on the URL.
                platform::SetFocus(f, isNew ? kVaspName : kVaspUrl);
                return platform::kAllow;
            }
            case FormEventType::Command:
                // Only button clicks are acted on; every other notification is passed through.
                if (e.notify != platform::Notify::Clicked) {
                    return platform::kAllow;
                }
                if (e.id == platform::IDCANCEL) {
                    platform::EndDialog(f, platform::IDCANCEL);
                } else if (e.id == platform::IDOK) {
                    if (!app::CheckFieldTexts(f,
                                              {kVaspName, kVaspUrl, kVaspLogin, kVaspPassword})) {
                        return platform::kAllow;
                    }
                    Vasp edited;
                    // An existing connection keeps the name from `*vasp`, not from the disabled
                    // control.
                    edited.name = isNew ? platform::GetText(f, kVaspName) : vasp->name;
                    // The name and URL are trimmed on the right, so "Acme " and "Acme" name the
                    // same folder; login and password are kept as typed.
                    config::TrimRight(edited.name);
                    edited.protocol = platform::GetText(f, kVaspProtocol);
                    edited.url = platform::GetText(f, kVaspUrl);
                    config::TrimRight(edited.url);
                    edited.login = platform::GetText(f, kVaspLogin);
                    edited.password = platform::GetText(f, kVaspPassword);
                    // `isNew` is passed as `checkName`: only a new connection's name is checked
                    // for validity and duplicates.
                    if (auto error = CheckVasp(edited, taken, isNew)) {
                        platform::ShowMessageBox(f, error->message, platform::MbIcon::Error);
                        platform::SetFocus(f, error->control);
                        return platform::kAllow;
                    }
                    *vasp = std::move(edited);
                    platform::EndDialog(f, platform::IDOK);
                }
                return platform::kAllow;
            default:
                return platform::kAllow;
        }
    };
    return platform::RunDialog(owner, VaspTemplate(), handler);
}

}  // namespace doruvez
