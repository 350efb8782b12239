// The 2-Way page over the UI API; see twoway_page.h.
#include "web/twoway_page.h"

#include <memory>

#include "app/pagekit/page.h"
#include "app/pagekit/settings_form.h"
#include "app/plugins/plugin_libraries.h"
#include "config/charsets.h"
#include "config/text.h"
#include "monitor/counters.h"
#include "platform/dirs.h"
#include "platform/ui/builder.h"
#include "platform/ui/wait_cursor.h"
#include "service/service_control.h"
#include "web/php_cgi.h"
#include "web/twoway_settings.h"

namespace web {
namespace {

using platform::Form;

// State of one page shared by all its event calls: the handler in MakeTwoWayPage holds it through
// a shared_ptr.
struct TwoWayState {
    app::PageServices services;
    config::SettingsPlace place;
    // True only while LoadPage runs in the Init event; OnCommand ignores every notification
    // meanwhile, so filling the controls neither marks the configuration changed nor resets
    // editIndex.
    bool initialising = false;
    int editIndex = -1;  // the command table entry being edited, -1 for none
};

// The controls that follow "Process Received SMS Messages".
constexpr int kCommandControls[] = {
    kCommandsLabel, kCommands,        kEditCommand, kRemoveCommand, kAddCommand,
    kPrefixLabel,   kPrefix,          kPhonesLabel, kPhones,        kCommandLabel,
    kCommand,       kReturnsResponse, kReceiveMms,
};

// Finds the settings row bound to `control` by a linear scan; a control the table lacks silently
// gets the first row, so callers pass only controls that have rows.
const config::SettingRow& RowOf(int control) {
    for (const config::SettingRow& row : TwoWaySettingsTable()) {
        if (row.control == control) {
            return row;
        }
    }
    return TwoWaySettingsTable().front();
}

void EnableMmsUrl(Form* f, bool enabled) {
    platform::SetEnabled(f, kMmsUrlLabel, enabled);
    platform::SetEnabled(f, kMmsUrl, enabled);
}

// The MMS URL follows both switches: with the command controls enabled but Receive MMS unticked,
// the URL label and field stay disabled.
void EnableCommandControls(Form* f, bool enabled) {
    for (int id : kCommandControls) {
        platform::SetEnabled(f, id, enabled);
    }
    EnableMmsUrl(f, enabled && platform::IsChecked(f, kReceiveMms));
}

std::string PhpDirectory(const app::DataPlaces& places) {
    return monitor::ResolvePHPDir(
        monitor::DataPaths{places.programData, places.privateData, places.ZizodIni()});
}

// The wait cursor lasts for the scope of the call; the search uses the default limits of
// FindPhpCgi, so it is the bounded one.
PhpCgiSearch SearchPhp(const TwoWayState& st) {
    platform::WaitCursor wait;
    return FindPhpCgi(st.services.programSearch);  // long operation
}

// PHP shown as enabled: the remote-access box may be ticked, the PHP directory exists (created
// at once, even if the page is cancelled later) and the PHP line says where scripts go.
void ShowPhpEnabled(Form* f, const TwoWayState& st) {
    platform::SetEnabled(f, kPhpRemote, true);
    const std::string dir = PhpDirectory(st.services.places);
    platform::MakeDirectories(dir);
    platform::SetText(f, kPhpLine, PhpLine(dir));
}

// Leaves editIndex alone; callers that end an edit reset it themselves.
void ClearEditor(Form* f) {
    for (int id : {kPrefix, kPhones, kCommand}) {
        platform::SetText(f, id, "");
    }
    platform::SetChecked(f, kReturnsResponse, false);
}

// The entries in the list box's current order, which is its sorted order since the template makes
// the list sorted.
std::vector<std::string> Entries(Form* f) {
    std::vector<std::string> items;
    const int n = platform::ListCount(f, kCommands);
    for (int i = 0; i < n; ++i) {
        items.push_back(platform::ListItemText(f, kCommands, i));
    }
    return items;
}

// Nothing happens with no selection or a failed delete. Afterwards the entry above the removed one
// is selected: removing index 3 selects 2, removing 0 selects the new first entry, and an emptied
// list keeps no selection.
void DeleteEntry(Form* f, int at) {
    if (at < 0 || !platform::ListDelete(f, kCommands, at)) {
        return;
    }
    if (platform::ListCount(f, kCommands) > 0) {
        platform::ListSelect(f, kCommands, at > 0 ? at - 1 : 0);
    }
}

// Order matters: the charset list is filled before the stored charset is shown, and Receive MMS is
// set before EnableCommandControls, which reads it to enable the URL.
void LoadPage(Form* f, TwoWayState& st) {
    // Without program information the View buttons stay visible.
    const bool statusPage = !st.services.program || st.services.program->statusPageEnabled;
    platform::SetVisible(f, kViewSms, statusPage);
    platform::SetVisible(f, kViewMms, statusPage);

    platform::ListAdd(f, kCharset, kDefaultCharsetItem);
    for (const std::string& name : config::MimeCharsetNames()) {
        platform::ListAdd(f, kCharset, name);
    }
    app::ShowRow(f, RowOf(kCharset), config::LoadRow(RowOf(kCharset), st.place));

    const bool receive = config::LoadRow(RowOf(kReceiveSms), st.place).checked;
    platform::SetChecked(f, kReceiveSms, receive);
    for (const std::string& entry : LoadCommands(st.place.iniPath)) {
        platform::ListAdd(f, kCommands, entry);
    }
    platform::ListSelect(f, kCommands, platform::ListCount(f, kCommands) > 0 ? 0 : -1);
    // MMS counts as on only when SMS processing is on too, whatever the file holds.
    platform::SetChecked(f, kReceiveMms,
                         receive && config::LoadRow(RowOf(kReceiveMms), st.place).checked);
    EnableCommandControls(f, receive);
    app::ShowRow(f, RowOf(kMmsUrl), config::LoadRow(RowOf(kMmsUrl), st.place));

    bool php = config::LoadRow(RowOf(kPhpEnable), st.place).checked;
    // A stored "Yes" with no php-cgi to be found shows unticked; the search runs only when the
    // stored value is on.
    if (php && !SearchPhp(st).found) {
        php = false;  // the next apply writes "No"
    }
    platform::SetChecked(f, kPhpEnable, php);
    // Remote access starts disabled and ShowPhpEnabled enables it only when PHP stays on; its
    // stored tick is shown either way.
    platform::SetEnabled(f, kPhpRemote, false);
    if (php) {
        ShowPhpEnabled(f, st);
    }
    app::ShowRow(f, RowOf(kPhpRemote), config::LoadRow(RowOf(kPhpRemote), st.place));
}

void EditCommand(Form* f, TwoWayState& st) {
    const int at = platform::ListSelection(f, kCommands);
    if (at < 0) {
        return;
    }
    // Remembered before the fields load so that Add later asks whether to replace this entry.
    st.editIndex = at;
    ClearEditor(f);
    const CommandFields fields = SplitCommand(platform::ListItemText(f, kCommands, at));
    platform::SetText(f, kPrefix, fields.prefix);
    platform::SetText(f, kCommand, fields.command);
    platform::SetChecked(f, kReturnsResponse, fields.returnsResponse);
    platform::SetText(f, kPhones, fields.phones);
}

// Requires the binding, then the function, then a nonzero answer; the && order keeps an unbound
// library or missing function from being called.
bool AskMmscActive(const app::ScopedMmscBinding& mmsc) {
    return mmsc.bound() && mmsc.calls().IsMMSCServiceActive &&
           mmsc.calls().IsMMSCServiceActive() != 0;
}

// The MMSC library is bound for this one question and released at once; a missing library or
// name counts as not active.
bool MmscServiceActive(const TwoWayState& st) {
    // A configured plug-in directory is used when set; otherwise the binding is made from the
    // function name alone.
    if (st.services.libs && !st.services.libs->directory.empty()) {
        return AskMmscActive(
            app::ScopedMmscBinding(st.services.libs->directory, {"IsMMSCServiceActive"}));
    }
    return AskMmscActive(app::ScopedMmscBinding({"IsMMSCServiceActive"}));
}

// "Add": the checks, the replace question, then the new entry.
void AddCommand(Form* f, TwoWayState& st) {
    // Every refusal shows its message and puts the focus back on the command field for correction.
    auto refuse = [f](const std::string& message, platform::MbIcon icon) {
        platform::ShowMessageBox(f, message, icon);
        platform::SetFocus(f, kCommand);
    };
    // Each field becomes part of one INI line whose fields are TAB-separated.
    if (!app::CheckFieldTexts(f, {kPrefix, kCommand, kPhones})) {
        return;
    }
    const std::string command = platform::GetText(f, kCommand);
    const bool response = platform::IsChecked(f, kReturnsResponse);
    MailContext mail;
    // Given as callables, so the MMSC INI read and the library binding happen only if CheckCommand
    // calls them; they capture st by reference and are used only during this call.
    mail.relayHost = [&st] {
        return platform::IniGetString(st.services.places.MmscIni(), "MMSC", "RelayHost", "", 500);
    };
    mail.mmscActive = [&st] { return MmscServiceActive(st); };
    const CommandCheck check = CheckCommand(command, response, mail);
    // Hard errors refuse the entry; the two mail warnings let the user go on with OK and stop on
    // anything else.
    switch (check.verdict) {
        case CommandVerdict::kAccept:
            break;
        case CommandVerdict::kRequired:
            return refuse(kFieldRequired, platform::MbIcon::Error);
        case CommandVerdict::kNoReplacement:
            return refuse(kReplacementStrings, platform::MbIcon::Error);
        case CommandVerdict::kInvalidFormat:
            return refuse(kInvalidFormat, platform::MbIcon::Error);
        case CommandVerdict::kProgramMissing:
            return refuse(ProgramMissingMessage(check.programTried), platform::MbIcon::Error);
        case CommandVerdict::kMailNoRelay:
        case CommandVerdict::kMailMmscInactive: {
            const char* warning = check.verdict == CommandVerdict::kMailNoRelay
                                      ? kMailNoRelayWarning
                                      : kMailMmscInactiveWarning;
            if (platform::ShowMessageBox(f, warning, platform::MbIcon::Warning,
                                         platform::MbButtons::OkCancel) != platform::IDOK) {
                platform::SetFocus(f, kCommand);
                return;
            }
            break;
        }
    }
    CommandFields fields;
    fields.prefix = platform::GetText(f, kPrefix);
    if (fields.prefix.empty()) {
        // assign(1, '*'): assigning the literal trips a false -Wrestrict alarm of GCC 12.
        fields.prefix.assign(1, '*');
    }
    fields.command = command;
    fields.returnsResponse = response;
    fields.phones = platform::GetText(f, kPhones);

    // A new entry that matches an existing prefix and phone list replaces it only on Yes; No and
    // Cancel both leave the list alone. When editing, Yes deletes the edited entry, No keeps it
    // and adds the new one as well, and Cancel keeps the edit going.
    if (st.editIndex < 0) {
        const int same = FindSameCommand(Entries(f), fields.prefix, fields.phones);
        if (same >= 0) {
            if (platform::ShowMessageBox(f, kReplaceQuestion, platform::MbIcon::Warning,
                                         platform::MbButtons::YesNoCancel) != platform::IDYES) {
                platform::SetFocus(f, kCommand);
                return;
            }
            platform::ListDelete(f, kCommands, same);
        }
    } else {
        const int answer = platform::ShowMessageBox(f, kReplaceQuestion, platform::MbIcon::Warning,
                                                    platform::MbButtons::YesNoCancel);
        if (answer == platform::IDCANCEL) {
            platform::SetFocus(f, kCommand);
            return;
        }
        if (answer == platform::IDYES) {
            platform::ListDelete(f, kCommands, st.editIndex);
        }
        // Any answer but Cancel ends the edit.
        st.editIndex = -1;
    }
    // ListAdd gives the new entry's place in the sorted list, so that index is the one selected.
    platform::ListSelect(f, kCommands, platform::ListAdd(f, kCommands, JoinCommand(fields)));
    ClearEditor(f);
    // Marked only once the list really changed; every refusal above returns first.
    platform::MarkConfigurationChanged(f);
}

void TogglePhp(Form* f, TwoWayState& st) {
    // Marked first, so even a toggle that the failed search reverts leaves the page changed.
    platform::MarkConfigurationChanged(f);
    if (!platform::IsChecked(f, kPhpEnable)) {
        // Unticking clears the PHP line and disables remote access but leaves its tick as it was.
        platform::SetText(f, kPhpLine, "");
        platform::SetEnabled(f, kPhpRemote, false);
        return;
    }
    const PhpCgiSearch php = SearchPhp(st);
    if (!php.found) {
        // When php-cgi is not found the tick is undone before the error message appears.
        platform::SetChecked(f, kPhpEnable, false);
        platform::ShowMessageBox(f, php.message, platform::MbIcon::Error);
        return;
    }
    ShowPhpEnabled(f, st);
}

int Apply(Form* f, TwoWayState& st) {
    // The URL is checked before anything is read or written; a failure refuses the apply.
    if (!app::CheckFieldTexts(f, {kMmsUrl})) {
        return platform::kRefuse;
    }
    // The field shows what is stored: the scheme counts against its 260 characters.
    platform::SetText(f, kMmsUrl,
                      WithUrlScheme(platform::GetText(f, kMmsUrl)).substr(0, kMmsUrlLimit));
    // Read from the file before the batch is written, so the restart question comes only when PHP
    // is ticked and the file did not already hold a yes value.
    const bool phpSwitchedOn =
        platform::IsChecked(f, kPhpEnable) &&
        !config::IsYes(platform::IniGetString(st.place.iniPath, "ZIZOD", "PHPEnable", "", 500));

    const config::SettingsTable& table = TwoWaySettingsTable();
    std::vector<config::SavedSetting> values =
        SaveTwoWayRows(app::ReadSettings(f, table), st.place);
    // ReceiveSMS, ReceiveMMS, the URL and both PHP keys; the command table; the charset.
    const config::SavedSetting charset = values.back();
    values.pop_back();
    platform::IniBatch batch;
    config::AddToBatch(batch, values);
    RewriteCommands(batch, st.place.iniPath, Entries(f));
    config::AddToBatch(batch, {charset});
    if (!platform::IniApply(st.place.iniPath, batch)) {
        // A failed write returns RefuseUnsaved's result and skips the restart question.
        return app::RefuseUnsaved(f, st.place.iniPath);
    }
    if (phpSwitchedOn && platform::ShowMessageBox(f, kRestartForPhp, platform::MbIcon::Question,
                                                  platform::MbButtons::YesNo) == platform::IDYES) {
        // The page's restart hook wins when provided; otherwise the service is restarted directly.
        if (st.services.restartService) {
            st.services.restartService();
        } else {
            service::RestartSMSService(false);
        }
    }
    return platform::kAllow;
}

void OnCommand(Form* f, TwoWayState& st, const platform::FormEvent& e) {
    using platform::Notify;
    if (st.initialising) {
        return;
    }
    if (e.id == kCommands) {
        if (e.notify == Notify::SelectionChanged) {
            // A new selection abandons any edit in progress, so Add afterwards adds instead of
            // replacing; a double click starts editing the selected entry.
            st.editIndex = -1;
        } else if (e.notify == Notify::DoubleClicked) {
            EditCommand(f, st);
        }
        return;
    }
    if (e.id == kMmsUrl && e.notify == Notify::TextChanged) {
        platform::MarkConfigurationChanged(f);
        return;
    }
    if (e.id == kCharset && e.notify == Notify::SelectionChanged) {
        platform::MarkConfigurationChanged(f);
        return;
    }
    // Everything below reacts only to clicks.
    if (e.notify != Notify::Clicked) {
        return;
    }
    switch (e.id) {
        case kReceiveSms: {
            platform::MarkConfigurationChanged(f);
            const bool on = platform::IsChecked(f, kReceiveSms);
            // Unticking SMS also unticks MMS, keeping the rule LoadPage applies: MMS only with
            // SMS.
            if (!on) {
                platform::SetChecked(f, kReceiveMms, false);
            }
            EnableCommandControls(f, on);
            break;
        }
        case kReceiveMms:
            platform::MarkConfigurationChanged(f);
            EnableMmsUrl(f, platform::IsChecked(f, kReceiveMms));
            break;
        case kPhpRemote:
            platform::MarkConfigurationChanged(f);
            break;
        case kPhpEnable:
            TogglePhp(f, st);
            break;
        case kEditCommand:
            EditCommand(f, st);
            break;
        case kRemoveCommand:
            st.editIndex = -1;
            platform::MarkConfigurationChanged(f);
            DeleteEntry(f, platform::ListSelection(f, kCommands));
            break;
        // Reset clears the editor and ends an edit without marking the page changed, since the
        // list is untouched.
        case kResetCommand:
            st.editIndex = -1;
            ClearEditor(f);
            break;
        case kAddCommand:
            AddCommand(f, st);
            break;
        case kViewSms:
            // The viewers are optional services; with none provided the button does nothing.
            if (st.services.dialogs.receivedSms) {
                st.services.dialogs.receivedSms(f);
            }
            break;
        case kViewMms:
            if (st.services.dialogs.receivedMms) {
                st.services.dialogs.receivedMms(f);
            }
            break;
        default:
            break;
    }
}

}  // namespace

// The URL field's limit is kMmsUrlLimit, the same length Apply cuts the stored URL to.
platform::FormTemplate TwoWayTemplate() {
    using platform::ControlKind;
    platform::FormBuilder b("DIALOG_2WAY");
    b.Check(kReceiveSms, "&Process Received SMS Messages", {.span = 3})
        .Button(kViewSms, "View", {.width = 10})
        .Row();
    b.Label(kCommandsLabel, "Received SMS Command &Table", {.span = 4}).Row();
    // Tab stops at 50 and 300 dialog units, a quarter of a character each.
    b.Add(ControlKind::ListBox, kCommands, {},
          {.span = 4, .height = 6, .sorted = true, .tabStops = {50, 300}})
        .Row();
    b.Skip(2).Button(kEditCommand, "&Edit").Button(kRemoveCommand, "Remo&ve").Row();
    b.Label(kPrefixLabel, "SMS Command Pre&fix:").Edit(kPrefix, {.width = 12});
    b.Label(kPhonesLabel, "Receive Phone &Number(s):").Edit(kPhones, {.width = 16}).Row();
    b.Label(kCommandLabel, "Command to E&xecute:").Edit(kCommand, {.span = 3}).Row();
    b.Check(kReturnsResponse, "Command &returns response text", {.span = 2})
        .Button(kAddCommand, "&Add")
        .Button(kResetCommand, "Re&set")
        .Row();
    b.Check(kReceiveMms, "Process received &MMS Messages", {.span = 3})
        .Button(kViewMms, "View", {.width = 10})
        .Row();
    b.Label(kMmsUrlLabel, "&HTTP Post URL for MMS:")
        .Edit(kMmsUrl, {.span = 3, .limit = static_cast<int>(kMmsUrlLimit)})
        .Row();
    b.Label(kCharsetLabel, "&Character Set:")
        .Add(ControlKind::DropDownList, kCharset, {}, {.width = 22})
        .Row();
    b.Check(kPhpEnable, "Enable &Local PHP Processing", {.span = 4}).Row();
    // Empty until ShowPhpEnabled writes where scripts go.
    b.Label(kPhpLine, "", {.span = 4}).Row();
    b.Check(kPhpRemote, "Allow External &Web Access to PHP Scripts", {.span = 4});
    return b.Build();
}

platform::SheetPage MakeTwoWayPage(const app::PageServices& services) {
    // The state lives in a shared_ptr captured by the handler, so every event call sees the same
    // editIndex and flags.
    auto st = std::make_shared<TwoWayState>();
    st->services = services;
    // The page's settings are read and written in section ZIZOD of the file ZizodIni() names.
    st->place = config::SettingsPlace{services.places.ZizodIni(), "ZIZOD"};
    auto own = [st](Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        switch (e.type) {
            case FormEventType::Init:
                st->initialising = true;
                LoadPage(f, *st);
                st->initialising = false;
                return platform::kAllow;
            case FormEventType::SetActive:
                // Coming back to the page abandons any edit in progress.
                st->editIndex = -1;
                return platform::kAllow;
            case FormEventType::Command:
                OnCommand(f, *st, e);
                return platform::kAllow;
            case FormEventType::Apply:
                // Apply's kAllow or kRefuse goes back to the console page as the handler's result.
                return Apply(f, *st);
            default:
                return platform::kAllow;
        }
    };
    return app::ConsolePage(kTwoWayTabTitle, TwoWayTemplate(), own, {.applyClearsChanged = true});
}

}  // namespace web
