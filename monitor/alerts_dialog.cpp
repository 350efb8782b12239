// The "E-Mail System Alerts" dialog over the UI API; see alerts_dialog.h.
#include "monitor/alerts_dialog.h"

#include <memory>

#include "app/pagekit/page.h"
#include "app/pagekit/settings_form.h"
#include "monitor/alert_test.h"
#include "monitor/alerts_settings.h"
#include "monitor/smtp.h"
#include "platform/clock.h"
#include "platform/ui/builder.h"
#include "platform/ui/long_operation.h"
#include "platform/ui/wait_cursor.h"

namespace monitor {
namespace {

using platform::ControlKind;

// Every control but the enable box, OK and Cancel follows the enable box; the threshold follows
// the queue alert box as well.
void ApplyEnabling(platform::Form* f) {
    // The loop walks the AlertId values from kAlertRecipientsLabel through kAlertSendTest, so it
    // covers every control whose id sits between them in the enum, the queue box and threshold
    // included. Adding a control outside that range leaves it out of the enabling.
    const bool on = platform::IsChecked(f, kAlertEnable);
    for (int id = kAlertRecipientsLabel; id <= kAlertSendTest; ++id) {
        platform::SetEnabled(f, id, on);
    }
    // This has to follow the loop. The loop has just set the threshold and its label from `on`
    // alone, and these two calls narrow that to also need the queue box ticked.
    const bool threshold = on && platform::IsChecked(f, kAlertQueue);
    platform::SetEnabled(f, kAlertThresholdLabel, threshold);
    platform::SetEnabled(f, kAlertThreshold, threshold);
}

// shown[i] belongs to kAlertSettings[i], because LoadAlertSettings returns one entry per table row
// in order. Only check-box companions are set here: a stored recipient list ticks the enable box,
// and a non-zero threshold ticks the queue box. The port's companion is the server edit, which its
// own row already fills.
void ShowAlertSettings(platform::Form* f, const config::SettingsPlace& place) {
    std::vector<config::Shown> shown = LoadAlertSettings(place);
    for (std::size_t i = 0; i < kAlertSettings.size(); ++i) {
        app::ShowRow(f, kAlertSettings[i], shown[i]);
        for (const AlertCompanion& c : kAlertCompanions) {
            if (c.control == kAlertSettings[i].control && !c.editText) {
                platform::SetChecked(f, c.companion, shown[i].checked);
            }
        }
    }
}

// Each companion replaces the row's `checked` before saving. The recipients take the enable box,
// the threshold takes the queue box, and the port is on only while the server field holds text.
// The codecs then delete the key when `checked` is false.
std::vector<config::Shown> ReadAlertSettings(platform::Form* f) {
    std::vector<config::Shown> shown = app::ReadSettings(f, kAlertSettings);
    for (std::size_t i = 0; i < kAlertSettings.size(); ++i) {
        for (const AlertCompanion& c : kAlertCompanions) {
            if (c.control == kAlertSettings[i].control) {
                shown[i].checked = c.editText ? !platform::GetText(f, c.companion).empty()
                                              : platform::IsChecked(f, c.companion);
            }
        }
    }
    return shown;
}

// "Field is required" on the recipients, then on the sender.
bool CheckAddresses(platform::Form* f) {
    // The list order decides which field is reported and gets the focus when both are unusable.
    for (int id : {kAlertRecipients, kAlertSender}) {
        if (!AddressFieldUsable(platform::GetText(f, id))) {
            platform::ShowMessageBox(f, kFieldRequired, platform::MbIcon::Error);
            platform::SetFocus(f, id);
            return false;
        }
    }
    return true;
}

bool Ok(platform::Form* f, const config::SettingsPlace& place) {
    // The addresses are checked only while alerts are enabled. With the box cleared, the
    // recipients row is unchecked and its key is deleted instead.
    if (platform::IsChecked(f, kAlertEnable) && !CheckAddresses(f)) {
        return false;
    }
    if (!app::CheckSettingFields(f, kAlertSettings)) {
        return false;
    }
    platform::IniBatch batch;
    config::AddToBatch(batch, AlertSettingsToSave(ReadAlertSettings(f), place));
    // An empty batch writes nothing. A failed write keeps the dialog open, because returning false
    // stops EndDialog.
    if (!batch.empty() && !platform::IniApply(place.iniPath, batch)) {
        app::RefuseUnsaved(f, place.iniPath);
        return false;
    }
    return true;
}

void SendTest(platform::Form* f, const app::PageServices& services) {
    if (!CheckAddresses(f)) {
        return;
    }
    AlertTestRequest request;
    request.recipients = platform::GetText(f, kAlertRecipients);
    request.sender = platform::GetText(f, kAlertSender);
    request.server = platform::GetText(f, kAlertServer);
    // A blank, zero or non-numeric port field gives 25; for example "abc" → 25 and "587" → 587.
    request.port = TestPort(platform::GetText(f, kAlertPort));
    request.useTls = platform::IsChecked(f, kAlertUseTls);
    request.user = platform::GetText(f, kAlertUser);
    request.password = platform::GetText(f, kAlertPassword);
    // The time is taken once, so every message of one test carries the same time.
    const std::time_t now = platform::WallSeconds();
    AlertTestOutcome outcome;
    // The SMTP test gets the TLS entry points only when the libraries are present and the TLS
    // library is bound; otherwise it gets null.
    const app::TlsEntryPoints* tls =
        services.libs && services.libs->tlsLib.bound() ? &services.libs->tls : nullptr;
    // The test waits on the server or writes one file per recipient, each with its box: a long
    // operation, so the window keeps painting and takes no clicks meanwhile.
    platform::RunLongOperation(f, [&] {
        // An empty server field picks the MMSC route. Without libraries the directory is "", which
        // leaves the MMSC binding to report the service as not ready.
        if (request.server.empty()) {
            outcome = QueueMmscTestAlerts(f, request, services.libs ? services.libs->directory : "",
                                          services.places.programData, now);
        } else {
            outcome = RunSmtpTest(request, tls, now);
        }
        return 0;
    });
    // A successful MMSC run leaves `message` empty. Only the per-recipient "queued" boxes are
    // shown then, and no final box.
    if (!outcome.message.empty()) {
        platform::ShowMessageBox(platform::MessageBoxRequest{.owner = f,
                                                             .text = outcome.message,
                                                             .caption = outcome.caption,
                                                             .icon = outcome.icon,
                                                             .details = outcome.transcript});
    }
    if (outcome.focus != 0) {
        platform::SetFocus(f, outcome.focus);
    }
}

}  // namespace

platform::FormTemplate AlertsTemplate() {
    platform::FormBuilder b("DIALOG_ALERT", kAlertsCaption);
    b.Check(kAlertEnable, "&Enable E-Mail System Alerts", {.span = 2}).Row();
    b.Label(kAlertRecipientsLabel, "Send Alerts &To:").Edit(kAlertRecipients, {.width = 40}).Row();
    b.Label(kAlertSenderLabel, "Send Alerts &From:").Edit(kAlertSender, {.width = 40}).Row();
    b.Label(kAlertServerLabel, "SMTP &Server Address:").Edit(kAlertServer, {.width = 40}).Row();
    b.Label(kAlertPortLabel, "SMTP &Port:").Edit(kAlertPort, {.width = 6}).Row();
    // Skip() leaves the label column empty, so the TLS box lines up under the edits.
    b.Skip().Check(kAlertUseTls, "Use SSL/T&LS").Row();
    b.Label(kAlertUserLabel, "SMTP &User Name:").Edit(kAlertUser, {.width = 40}).Row();
    b.Label(kAlertPasswordLabel, "SMTP Pass&word:")
        .Add(ControlKind::Password, kAlertPassword, {}, {.width = 40})
        .Row();
    b.Check(kAlertInfo, "Enable &Informational Alerts", {.span = 2}).Row();
    b.Check(kAlertWarning, "Enable W&arning Alerts", {.span = 2}).Row();
    b.Check(kAlertError, "Enable E&rror Alerts", {.span = 2}).Row();
    b.Check(kAlertQueue, "Enable &Message Queue Size Alert", {.span = 2}).Row();
    b.Label(kAlertThresholdLabel, "Queue Size Alert T&hreshold:")
        .Edit(kAlertThreshold, {.width = 10})
        .Row();
    b.Button(kAlertSendTest, "Se&nd Test E-Mail Message", {.span = 2}).Row();
    b.DefaultButton(platform::IDOK, "OK").Button(platform::IDCANCEL, "Cancel");
    return b.Build();
}

int RunAlertsDialog(platform::Form* owner, const app::PageServices& services) {
    // The services are copied into a shared pointer. The handler's captures then stay valid for as
    // long as the dialog runs, whatever happens to the caller's object.
    auto s = std::make_shared<app::PageServices>(services);
    const config::SettingsPlace place = AlertPlace(services.places.ZizodIni());
    auto handler = [s, place](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        if (e.type == FormEventType::Init) {
            ShowAlertSettings(f, place);
            // This runs after ShowAlertSettings because the enabling reads the enable and queue
            // boxes that the companions have just ticked.
            ApplyEnabling(f);
            return platform::kAllow;
        }
        // Only button clicks are handled; every other event is allowed through unchanged.
        if (e.type != FormEventType::Command || e.notify != platform::Notify::Clicked) {
            return platform::kAllow;
        }
        switch (e.id) {
            case kAlertEnable:
            case kAlertQueue:
                // Turning on queue alerts while alerts are enabled also ticks warnings, because
                // queue alerts depend on them.
                if (platform::IsChecked(f, kAlertEnable) && platform::IsChecked(f, kAlertQueue)) {
                    platform::SetChecked(f, kAlertWarning, true);
                }
                ApplyEnabling(f);
                break;
            case kAlertWarning:
                // This check looks only at the queue box, not the enable box. Unticking warnings
                // is refused while the queue box is ticked, even with alerts disabled.
                if (!platform::IsChecked(f, kAlertWarning) && platform::IsChecked(f, kAlertQueue)) {
                    platform::ShowMessageBox(f, kWarningsNeeded, platform::MbIcon::Warning);
                    platform::SetChecked(f, kAlertWarning, true);
                }
                break;
            case kAlertSendTest:
                SendTest(f, *s);
                break;
            case platform::IDOK:
                // The dialog closes with 1 only after the checks and the write succeed; otherwise
                // it stays open.
                if (Ok(f, place)) {
                    platform::EndDialog(f, 1);
                }
                break;
            case platform::IDCANCEL:
                platform::EndDialog(f, 0);
                break;
            default:
                break;
        }
        return platform::kAllow;
    };
    return platform::RunDialog(owner, AlertsTemplate(), handler);
}

}  // namespace monitor
