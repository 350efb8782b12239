// The direct connection dialogs' shared form code; see direct_form.h.
#include "smsc/direct_form.h"

#include "app/pagekit/page.h"
#include "service/service_control.h"
#include "smsc/direct_settings.h"
#include "smsc/local_users.h"

namespace smsc {

void FillLocalUserList(platform::Form* f) {
    for (const std::string& user : LocalUserChoices()) {
        platform::ListAdd(f, kDirectLocalUser, user);
    }
}

// Call after Init and on every change to the reception boxes or the sender address, so the
// enabling follows the current ticks.
void UpdateDirectEnabling(platform::Form* f, std::initializer_list<int> extra) {
    const bool receive = platform::IsChecked(f, kDirectReceive);
    const bool mms = platform::IsChecked(f, kDirectReceiveMms);
    for (int id : {kDirectLocalUserLabel, kDirectLocalUser, kDirectReceiveMms}) {
        platform::SetEnabled(f, id, receive);
    }
    for (int id : extra) {
        platform::SetEnabled(f, id, receive);
    }
    platform::SetEnabled(f, kDirectMmsSettings, receive && mms);
    // An empty sender address forces the override tick on and disables it. This matches
    // SenderOverrideSaved, which saves "Yes" whenever there is no address.
    const bool sender = !platform::GetText(f, kDirectSenderAddress).empty();
    if (!sender) {
        platform::SetChecked(f, kDirectSenderOverride, true);
    }
    platform::SetEnabled(f, kDirectSenderOverride, sender);
}

// The TAB and line-break check runs before the host and port, and each step returns at its first
// failure, so only one message box is shown.
bool CheckDirectFields(platform::Form* f, std::initializer_list<int> textFields) {
    if (!app::CheckFieldTexts(f, textFields)) {
        return false;
    }
    FieldProblem p =
        CheckHostAndPort(platform::GetText(f, kDirectHost), platform::GetText(f, kDirectPort));
    if (!p.ok()) {
        platform::ShowMessageBox(f, p.message, platform::MbIcon::Error);
        platform::SetFocus(f, p.focus);
        return false;
    }
    return true;
}

void OpenMmsSettings(platform::Form* f, const app::PageServices& services,
                     const std::string& storedTitle) {
    // An empty stored title means a new connection with no section yet. A null callback means the
    // MMS dialog is not available; in both cases the button does nothing.
    if (!storedTitle.empty() && services.dialogs.mmsSettings) {
        services.dialogs.mmsSettings(f, storedTitle);
    }
}

bool TestBeforeSaving(platform::Form* f, const app::PageServices& services, bool openedEmpty,
                      const std::function<platform::TestOutcome()>& test) {
    // A serviceActive callback from the services takes precedence over querying the service; only
    // the value 1 counts as active.
    const int active =
        services.serviceActive ? services.serviceActive() : service::IsSMSServiceActive();
    // Answering No, or anything but Yes, returns true without testing, so the dialog closes with
    // its result untested. Add (openedEmpty) always tests.
    if (active == 1 && !openedEmpty &&
        platform::ShowMessageBox(f, kServiceActiveQuestion, platform::MbIcon::Question,
                                 platform::MbButtons::YesNo) != platform::IDYES) {
        return true;
    }
    platform::TestOutcome outcome;
    // The lambda writes the outcome through its reference capture; its return value 0 is not used
    // here.
    platform::RunLongOperation(f, [&] {
        outcome = test();
        return 0;
    });
    const int answer = platform::ShowTestOutcome(f, outcome);
    // A Yes answer from the outcome box means the operator chose to save despite a failed test.
    if (outcome.ok || answer == platform::IDYES) {
        return true;
    }
    // A focus of 0 names no control, so the focus is left where it is.
    if (outcome.focus != 0) {
        platform::SetFocus(f, outcome.focus);
    }
    return false;
}

}  // namespace smsc
