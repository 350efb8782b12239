// The connection type chooser; see connection_type_dialog.h.
#include "smsc/connection_type_dialog.h"

#include "platform/ui/builder.h"
#include "smsc/smsc_settings.h"

namespace smsc {

// Five radio buttons, one per row, in the order the returned choice numbers them, followed by OK
// (the default button) and Cancel.
platform::FormTemplate ConnectionTypeTemplate() {
    platform::FormBuilder b("DIALOG_SMSCTYPE", "SMSC Connection Type");
    b.Radio(kChooseModem, "&GSM Phone or Modem", 1, {.span = 2}).Row();
    b.Radio(kChooseSmpp, "&SMPP over TCP/IP", 1, {.span = 2}).Row();
    b.Radio(kChooseHttp, "&HTTP over TCP/IP", 1, {.span = 2}).Row();
    b.Radio(kChooseUcp, "&UCP/EMI over TCP/IP", 1, {.span = 2}).Row();
    b.Radio(kChooseCimd, "&CIMD2 over TCP/IP", 1, {.span = 2}).Row();
    b.DefaultButton(platform::IDOK, "OK").Button(platform::IDCANCEL, "Cancel");
    return b.Build();
}

int RunConnectionTypeDialog(platform::Form* owner, const app::PluginLibraries& libs) {
    auto handler = [&libs](platform::Form* f, const platform::FormEvent& e) -> int {
        if (e.type == platform::FormEventType::Init) {
            // Modem starts ticked, so pressing OK without a click yields 0.
            platform::SetChecked(f, kChooseModem, true);
            platform::SetVisible(f, kChooseUcp, libs.ucpLib.bound());
            platform::SetVisible(f, kChooseCimd, libs.cimdLib.bound());
        } else if (e.type == platform::FormEventType::Command &&
                   e.notify == platform::Notify::Clicked) {
            if (e.id == platform::IDOK) {
                int choice = -1;
                // The loop assumes kChooseModem to kChooseCimd are consecutive ids in the
                // template's order, so that id - kChooseModem gives the chooser's number.
                for (int id = kChooseModem; id <= kChooseCimd; ++id) {
                    // A hidden choice does not count even if it is ticked, so UCP/EMI or CIMD2 can
                    // never be returned while its library is unbound. If several are ticked, the
                    // last one wins.
                    if (platform::IsChecked(f, id) && platform::IsVisible(f, id)) {
                        choice = id - kChooseModem;
                    }
                }
                // Returns -1 when no visible choice is ticked, the same value as Cancel.
                platform::EndDialog(f, choice);
            } else if (e.id == platform::IDCANCEL) {
                platform::EndDialog(f, -1);
            }
        }
        return platform::kAllow;
    };
    return platform::RunDialog(owner, ConnectionTypeTemplate(), handler);
}

}  // namespace smsc
