// The Add Modem dialog; see add_modem_dialog.h.
#include "smsc/add_modem_dialog.h"

#include "app/pagekit/page.h"
#include "modem/test_modem.h"
#include "platform/ui/builder.h"
#include "platform/ui/long_operation.h"
#include "platform/ui/wait_cursor.h"
#include "smsc/modem_ports.h"
#include "smsc/modem_settings.h"

namespace smsc {

// Builds the form: the list's label and the list span two columns, the PIN edit takes at most
// kPinLimit characters, and "Test and Add Modem" is the default button beside Cancel.
platform::FormTemplate AddModemTemplate() {
    platform::FormBuilder b("DIALOG_ADDMODEM", "Add Modem");
    b.Label(kAddModemListLabel, "Select Available &Modem:", {.span = 2}).Row();
    b.Add(platform::ControlKind::ListBox, kAddModemList, {}, {.span = 2, .width = 40, .height = 8})
        .Row();
    b.Field("Modem &PIN:", kAddModemPin, platform::ControlKind::Edit, {.limit = kPinLimit}).Row();
    b.DefaultButton(kAddModemTest, "&Test and Add Modem").Button(platform::IDCANCEL, "Cancel");
    return b.Build();
}

int RunAddModemDialog(const ConnectionDialogContext& context, std::string* buffer) {
    const std::vector<std::string> noItems;
    // When the context has no list, an empty one stands in, so the scan always gets a list.
    const std::vector<std::string>& items = context.listItems ? *context.listItems : noItems;
    auto handler = [&items, buffer](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        if (e.type == FormEventType::Init) {
            std::vector<std::string> modems;
            {
                // The wait cursor covers only the scan and ends before the list is filled.
                platform::WaitCursor wait;
                modems = ScanModems(items);  // long operation
            }
            for (const std::string& m : modems) {
                platform::ListAdd(f, kAddModemList, m);
            }
            // Selects the first modem found, or none (-1) when the scan found nothing; Test then
            // does nothing until a modem is chosen.
            platform::ListSelect(f, kAddModemList, modems.empty() ? -1 : 0);
            return platform::kAllow;
        }
        if (e.type != FormEventType::Command || e.notify != platform::Notify::Clicked) {
            return platform::kAllow;
        }
        if (e.id == platform::IDCANCEL) {
            platform::EndDialog(f, 0);
        } else if (e.id == kAddModemTest) {
            int at = platform::ListSelection(f, kAddModemList);
            std::string name =
                at < 0 ? std::string() : platform::ListItemText(f, kAddModemList, at);
            // With no modem selected, or a PIN text the field check refuses, the dialog stays open
            // and nothing is tested.
            if (name.empty() || !app::CheckFieldTexts(f, {kAddModemPin})) {
                return platform::kAllow;
            }
            // The PIN is cut to kPinLimit characters even if the edit holds more.
            std::string pin = platform::GetText(f, kAddModemPin).substr(0, kPinLimit);
            // The test waits on the modem for up to minutes: on a worker thread, its boxes
            // ("Initialised modem at %u bps" ...) shown here in order.
            if (platform::RunLongOperation(
                    f, [f, name, pin] { return modem::TestModem(f, name, pin); }) == 1) {
                *buffer = name;
                // A PIN adds a setting to the entry: a modem "M" with PIN "1234" gives
                // "M\tPIN=1234"; without a PIN the entry is the bare name.
                if (!pin.empty()) {
                    config::AppendSetting(*buffer, "PIN", pin);
                }
                // The dialog ends with 1 only after the test returned 1; any other result leaves
                // it open for another try.
                platform::EndDialog(f, 1);
            }
        }
        return platform::kAllow;
    };
    // The buffer is cleared first, so a cancelled dialog leaves it empty.
    buffer->clear();
    return platform::RunDialog(context.owner, AddModemTemplate(), handler);
}

}  // namespace smsc
