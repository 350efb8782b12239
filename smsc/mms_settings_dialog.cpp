// The "MMS Settings" dialog; see mms_settings_dialog.h. The keys, lists and the test's logic are in
// mms_settings.h; this file moves them in and out of the controls.
#include "smsc/mms_settings_dialog.h"

#include <array>
#include <memory>

#include "app/pagekit/page.h"
#include "config/text.h"
#include "libs/zozeziv/zozeziv.h"
#include "monitor/counters.h"
#include "platform/ui/builder.h"
#include "platform/ui/long_operation.h"
#include "platform/ui/wait_cursor.h"
#include "service/service_control.h"
#include "smsc/mms_settings.h"

namespace smsc {
namespace {

using platform::ControlKind;
using platform::Form;

// The controls that only a checked "Use Specific Network Connection (GPRS Modem)" enables, besides
// "MMS APN:" and its label, which follow their own rule.
constexpr int kGprsGroup[] = {kMmsConnectionLabel, kMmsConnection, kMmsProxyLabel,    kMmsProxy,
                              kMmsModemNote,       kMmsModemLabel, kMmsModem,         kMmsTest,
                              kMmsLoginLabel,      kMmsLogin,      kMmsPasswordLabel, kMmsPassword};

// True when `text` begins with `prefix` in any letter case; the size test runs first, so "CO"
// against "COM" gives false without taking a substring longer than the text.
bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           config::EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// A negative selection means nothing is chosen and gives an empty string, which is then stored or
// tested as an empty value.
std::string Selected(Form* f, int id) {
    int at = platform::ListSelection(f, id);
    return at < 0 ? std::string() : platform::ListItemText(f, id, at);
}

// Selects the entry equal to `text` (any letter case); a text the list does not hold is added as an
// extra entry, so that opening and confirming never drops a stored value.
void SelectOrAdd(Form* f, int id, const std::string& text) {
    int at = platform::ListFind(f, id, text);
    if (at < 0) {
        // The index that ListAdd returns is the one selected, not the list's end, because the VASP
        // and connection lists are built sorted and the new entry may land anywhere.
        at = platform::ListAdd(f, id, text);
    }
    platform::ListSelect(f, id, at);
}

// Each routing radio enables only its own value control; the inbox radio has none, so checking it
// disables all three.
void UpdateRoutingEnabling(Form* f) {
    platform::SetEnabled(f, kMmsVaspList, platform::IsChecked(f, kMmsRouteMm7));
    platform::SetEnabled(f, kMmsEmailAddress, platform::IsChecked(f, kMmsRouteEmail));
    platform::SetEnabled(f, kMmsUserList, platform::IsChecked(f, kMmsRouteUser));
}

// "MMS APN:" follows the network connection's "Modem:" rule, except right after the check box was
// clicked (or the lookup checked it), when it follows the box alone.
void UpdateGprsEnabling(Form* f, bool gprs, bool apnByConnection) {
    // The check box is usable only with the GPRS library bound, and the group needs both: with
    // `gprs` false everything stays disabled even if the box is checked.
    platform::SetEnabled(f, kMmsUseDial, gprs);
    const bool on = gprs && platform::IsChecked(f, kMmsUseDial);
    for (int id : kGprsGroup) {
        platform::SetEnabled(f, id, on);
    }
    // With the box on and `apnByConnection` true, a connection "Modem: X" enables the APN while
    // any other name disables it; with `apnByConnection` false the APN is enabled whatever the
    // connection is.
    const bool apn =
        on && (!apnByConnection || StartsNoCase(Selected(f, kMmsConnection), "Modem:"));
    platform::SetEnabled(f, kMmsApnLabel, apn);
    platform::SetEnabled(f, kMmsApn, apn);
}

void ShowRouting(Form* f, const MmsRouting& r) {
    // Starting from the inbox radio means kInbox, and any route without a value control of its
    // own, still checks exactly one radio.
    int radio = kMmsRouteInbox;
    switch (r.route) {
        case MmsRoute::kMm7:
            SelectOrAdd(f, kMmsVaspList, r.value);
            radio = kMmsRouteMm7;
            break;
        case MmsRoute::kEmail:
            platform::SetText(f, kMmsEmailAddress, r.value);
            radio = kMmsRouteEmail;
            break;
        case MmsRoute::kLocalUser:
            SelectOrAdd(f, kMmsUserList, r.value);
            radio = kMmsRouteUser;
            break;
        case MmsRoute::kInbox:
            break;
    }
    platform::SetChecked(f, radio, true);
}

MmsRouting ReadRoutingControls(Form* f) {
    // A default MmsRouting is returned when none of the three value radios is checked; the radios
    // are tested in the order MM7, e-mail, local user.
    MmsRouting r;
    if (platform::IsChecked(f, kMmsRouteMm7)) {
        r = {MmsRoute::kMm7, Selected(f, kMmsVaspList)};
    } else if (platform::IsChecked(f, kMmsRouteEmail)) {
        r = {MmsRoute::kEmail, platform::GetText(f, kMmsEmailAddress)};
    } else if (platform::IsChecked(f, kMmsRouteUser)) {
        r = {MmsRoute::kLocalUser, Selected(f, kMmsUserList)};
    }
    return r;
}

// The "Network Connection:" reaction: the connection's user and password, its modem, the APN rule.
void ConnectionChosen(Form* f, const app::GprsEntryPoints& gprs) {
    const std::string name = Selected(f, kMmsConnection);
    // The buffers are zeroed, so a connection that writes nothing reads as empty strings.
    std::array<char, app::kGprsTextBufferSize> user{}, password{}, modemName{};
    gprs.RasGetUserAndPassword(name.c_str(), user.data(), password.data());
    // Forcing the last byte to zero keeps a completely filled buffer terminated inside the array.
    user.back() = password.back() = '\0';
    // The login fields are replaced only when the connection yields a user or a password;
    // otherwise whatever the operator typed is kept.
    if (user[0] != '\0' || password[0] != '\0') {
        platform::SetText(f, kMmsLogin, user.data());
        platform::SetText(f, kMmsPassword, password.data());
    }
    gprs.RasGetModemName(name.c_str(), modemName.data());
    modemName.back() = '\0';
    // An empty modem name leaves the current choice; an unknown name is added to the list rather
    // than lost.
    if (modemName[0] != '\0') {
        SelectOrAdd(f, kMmsModem, modemName.data());
    }
    // `gprs` is passed as true because the handler calls this only when the library's entry points
    // exist.
    UpdateGprsEnabling(f, true, true);
}

void LookupOperator(Form* f, bool gprs) {
    constexpr std::size_t n = ZOZEZIV_OPERATOR_FIELD_SIZE;
    std::array<char, n> apn{}, login{}, password{}, proxy{}, url{};
    // A false return, for example when the operator cancels, leaves every control as it was.
    if (!ChooseOperatorSettings(f, apn.data(), login.data(), password.data(), proxy.data(),
                                url.data())) {
        return;
    }
    for (auto* field : {&apn, &login, &password, &proxy, &url}) {
        field->back() = '\0';
    }
    // All five fields are overwritten, including with empty strings, so values left from before do
    // not mix with the operator's set.
    platform::SetText(f, kMmsApn, apn.data());
    platform::SetText(f, kMmsLogin, login.data());
    platform::SetText(f, kMmsPassword, password.data());
    platform::SetText(f, kMmsProxy, proxy.data());
    platform::SetText(f, kMmsUrl, url.data());
    platform::SetChecked(f, kMmsUseDial, true);
    // `false` enables the APN whatever the connection, since the lookup supplies one; without the
    // GPRS library the box is checked but the group stays disabled.
    UpdateGprsEnabling(f, gprs, false);
}

void TestConnection(Form* f, const app::GprsEntryPoints& gprs, const MmsDialogHooks& hooks) {
    GprsTestInput fields;
    fields.connection = Selected(f, kMmsConnection);
    fields.proxy = platform::GetText(f, kMmsProxy);
    fields.apn = platform::GetText(f, kMmsApn);
    fields.login = platform::GetText(f, kMmsLogin);
    fields.password = platform::GetText(f, kMmsPassword);
    fields.modem = Selected(f, kMmsModem);
    const GprsFieldCheck check = CheckGprsTestFields(fields);
    // A non-empty message stops the test before anything runs, and the focus moves to the control
    // the check named.
    if (!check.message.empty()) {
        platform::ShowMessageBox(f, check.message, platform::MbIcon::Error);
        platform::SetFocus(f, check.focus);
        return;
    }
    // Only the value 1 asks the elevation question, and any answer other than Yes abandons the
    // test; any other value goes straight to the test.
    const int capable =
        hooks.elevationCapable ? hooks.elevationCapable() : service::IsElevationCapableSystem();
    if (capable == 1) {
        platform::MessageBoxRequest r;
        r.owner = f;
        r.text = kMmsElevationQuestion;
        r.icon = platform::MbIcon::Question;
        r.buttons = platform::MbButtons::YesNoCancel;
        r.taskModal = true;
        r.foreground = true;
        if (platform::ShowMessageBox(r) != platform::IDYES) {
            return;
        }
    }
    // A hook that is set replaces the real reboot request and elevation check, so the flow can run
    // without touching the system.
    std::function<bool()> reboot = hooks.requestReboot ? hooks.requestReboot : RequestSystemReboot;
    GprsOutcome outcome;
    {
        platform::NoticeBox notice(f, kMmsTestInProgress);
        // The lambda captures by reference and writes `outcome` here; its return value of 0 is not
        // used afterwards.
        platform::RunLongOperation(f, [&] {
            outcome = RunGprsTest(f, gprs, check.values, reboot);
            return 0;
        });
    }
    // An outcome with an empty message shows nothing.
    if (!outcome.message.empty()) {
        platform::ShowMessageBox(f, outcome.message, outcome.icon);
    }
}

}  // namespace

platform::FormTemplate MmsSettingsTemplate() {
    platform::FormBuilder b("DIALOG_MMSSETTINGS", "MMS Settings");
    // Every free-text edit, the e-mail address and password included, is limited to kMmsValueLimit
    // characters.
    b.Field("MMS Server URL:", kMmsUrl, ControlKind::Edit,
            {.span = 3, .width = 44, .limit = static_cast<int>(kMmsValueLimit)})
        .Row();
    // The routing radios and their value controls are built inside one group, each radio on its
    // own row next to the control it enables.
    b.Group(kMmsRoutingGroup, "MMSC Routing for Recieved Messages:",
            [](platform::FormBuilder& g) {
                g.Radio(kMmsRouteInbox, "Receive to MMS-IN Directory", 1, {.span = 2}).Row();
                g.Radio(kMmsRouteMm7, "Route via MM7", 1)
                    .Add(ControlKind::DropDownList, kMmsVaspList, {}, {.width = 30, .sorted = true})
                    .Row();
                g.Radio(kMmsRouteEmail, "Forward to E-Mail Address", 1)
                    .Edit(kMmsEmailAddress, {.limit = static_cast<int>(kMmsValueLimit)})
                    .Row();
                g.Radio(kMmsRouteUser, "Route to Local User:", 1)
                    .Add(ControlKind::DropDownList, kMmsUserList);
            },
            {.span = 4})
        .Row();
    // The lookup button shares the check box's row; at Init it is hidden when no operator list is
    // available.
    b.Check(kMmsUseDial, "Use Specific Network Connection (GPRS Modem)", {.span = 3})
        .Button(kMmsLookup, "&Lookup Operator Settings")
        .Row();
    b.Label(kMmsConnectionLabel, "Network Connection:")
        .Add(ControlKind::DropDownList, kMmsConnection, {}, {.span = 3, .sorted = true})
        .Row();
    b.Label(kMmsProxyLabel, "MMS Proxy Address:")
        .Edit(kMmsProxy, {.span = 3, .limit = static_cast<int>(kMmsValueLimit)})
        .Row();
    b.Label(kMmsModemNote,
            "If the GPRS network connection uses a modem configured for SMS use by ZelmoSMS, "
            "please specify it below.",
            {.span = 4, .width = 60, .height = 2})
        .Row();
    b.Label(kMmsModemLabel, "Modem Used:")
        .Add(ControlKind::DropDownList, kMmsModem, {}, {.span = 2})
        .Button(kMmsTest, "Test Connection")
        .Row();
    b.Label(kMmsApnLabel, "MMS APN:")
        .Edit(kMmsApn, {.span = 3, .limit = static_cast<int>(kMmsValueLimit)})
        .Row();
    b.Label(kMmsLoginLabel, "Login Name:")
        .Edit(kMmsLogin, {.limit = static_cast<int>(kMmsValueLimit)})
        .Label(kMmsPasswordLabel, "Password:")
        .Add(ControlKind::Password, kMmsPassword, {}, {.limit = static_cast<int>(kMmsValueLimit)})
        .Row();
    // OK is the default button, so Enter runs the same save path as clicking it.
    b.Skip(2).DefaultButton(platform::IDOK, "OK").Button(platform::IDCANCEL, "Cancel");
    return b.Build();
}

int RunMmsSettingsDialog(Form* owner, const app::PageServices& services, const std::string& title,
                         const MmsDialogHooks& hooks) {
    // An empty title returns 0 without opening anything.
    if (title.empty()) {
        return 0;
    }
    const std::string iniPath = services.places.ZizodIni();
    // Short-circuiting means `libs` is checked only after the bind hook exists and succeeded;
    // `entry` is null exactly when `gprs` is false.
    const bool gprs = services.bindGprsLibrary && services.bindGprsLibrary() && services.libs &&
                      services.libs->gprsLib.bound();
    const app::GprsEntryPoints* entry = gprs ? &services.libs->gprs : nullptr;
    // Set at the end of the start-up: the selections made while loading are no operator's choice.
    auto started = std::make_shared<bool>(false);

    auto handler = [=](Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        if (e.type == FormEventType::Init) {
            *started = false;
            platform::SetVisible(f, kMmsLookup, OperatorSettingsListAvailable() != 0);
            if (entry) {
                entry->RasLoadListOrComboBox(f, kMmsConnection, app::kGprsAddToList);
            }
            std::vector<std::string> modems;
            {
                platform::WaitCursor wait;
                modems = ScanModemChoices(iniPath);  // opens every serial port once
            }
            for (const std::string& m : modems) {
                platform::ListAdd(f, kMmsModem, m);
            }
            // The first scanned modem is the default until a stored or title-matched modem
            // replaces it.
            platform::ListSelect(f, kMmsModem, 0);
            const monitor::DataPaths paths{services.places.programData, services.places.privateData,
                                           iniPath};
            std::vector<std::string> vasps = Mm7Vasps(monitor::ResolveVaspConfigDir(paths));
            for (const std::string& v : vasps) {
                platform::ListAdd(f, kMmsVaspList, v);
            }
            std::vector<std::string> users = ReadMmsUserChoices();
            for (const std::string& u : users) {
                platform::ListAdd(f, kMmsUserList, u);
            }

            // Nothing is chosen until the stored values or the operator choose.
            for (int id : {kMmsConnection, kMmsVaspList, kMmsUserList}) {
                platform::ListSelect(f, id, -1);
            }
            const MmsStored stored = ReadMmsStored(iniPath, title);
            // No stored URL means the connection has no MMS settings yet. For title "COM3" the
            // code first looks for kMmsModemPrefix + "COM3" among the connections; if that is
            // missing, it shows the COM warning, and anything but Yes closes the dialog with 0
            // before the stored values are shown.
            if (stored.url.empty()) {
                int at = platform::ListFind(f, kMmsConnection, kMmsModemPrefix + title);
                if (at >= 0) {
                    platform::ListSelect(f, kMmsConnection, at);
                } else if (StartsNoCase(title, "COM")) {
                    platform::MessageBoxRequest r;
                    r.owner = f;
                    r.text = kMmsComPortWarning;
                    r.icon = platform::MbIcon::Warning;
                    r.buttons = platform::MbButtons::YesNoCancel;
                    if (platform::ShowMessageBox(r) != platform::IDYES) {
                        platform::EndDialog(f, 0);
                        return platform::kAllow;
                    }
                }
                // The modem whose name equals the title is preselected if the scan found it.
                if (int m = platform::ListFind(f, kMmsModem, title); m >= 0) {
                    platform::ListSelect(f, kMmsModem, m);
                }
            }
            // The stored values come after the preselection, so a stored connection or modem
            // replaces it, while an empty one leaves it standing.
            platform::SetText(f, kMmsUrl, stored.url);
            ShowRouting(f, ReadRouting(stored.routing, vasps, users));
            platform::SetChecked(f, kMmsUseDial, config::IsYes(stored.useDial));
            platform::SetText(f, kMmsProxy, stored.proxy);
            if (!stored.connection.empty()) {
                SelectOrAdd(f, kMmsConnection, stored.connection);
            }
            if (!stored.modem.empty()) {
                SelectOrAdd(f, kMmsModem, stored.modem);
            }
            platform::SetText(f, kMmsApn, stored.apn);
            platform::SetText(f, kMmsLogin, stored.login);
            platform::SetText(f, kMmsPassword, stored.password);
            // This runs after ShowRouting, so a stored VASP that ShowRouting added counts too;
            // with no VASP at all the MM7 radio is disabled.
            platform::SetEnabled(f, kMmsRouteMm7, platform::ListCount(f, kMmsVaspList) > 0);
            UpdateRoutingEnabling(f);
            UpdateGprsEnabling(f, gprs, true);
            *started = true;
            return platform::kAllow;
        }
        if (e.type != FormEventType::Command) {
            return platform::kAllow;
        }
        // Without the GPRS entry points, a connection change only updates the list.
        if (e.id == kMmsConnection && e.notify == platform::Notify::SelectionChanged) {
            if (*started && entry) {
                ConnectionChosen(f, *entry);
            }
            return platform::kAllow;
        }
        // Every command handled below is a click.
        if (e.notify != platform::Notify::Clicked) {
            return platform::kAllow;
        }
        switch (e.id) {
            case kMmsRouteInbox:
            case kMmsRouteMm7:
            case kMmsRouteEmail:
            case kMmsRouteUser:
                UpdateRoutingEnabling(f);
                break;
            case kMmsUseDial:
                UpdateGprsEnabling(f, gprs, false);
                break;
            case kMmsLookup:
                LookupOperator(f, gprs);
                break;
            case kMmsTest:
                // The test button does nothing without the GPRS library.
                if (entry) {
                    TestConnection(f, *entry, hooks);
                }
                break;
            case platform::IDOK: {
                // A failing field check leaves the dialog open with nothing written.
                if (!app::CheckFieldTexts(f, {kMmsUrl, kMmsEmailAddress, kMmsProxy, kMmsApn,
                                              kMmsLogin, kMmsPassword})) {
                    break;
                }
                MmsSettings s;
                s.useDial = platform::IsChecked(f, kMmsUseDial);
                s.apn = platform::GetText(f, kMmsApn);
                // The APN is checked only when the box is checked; a bad APN with the box off is
                // saved as it is.
                if (std::string bad = CheckApn(s.apn); s.useDial && !bad.empty()) {
                    platform::ShowMessageBox(f, bad, platform::MbIcon::Error);
                    platform::SetFocus(f, kMmsApn);
                    break;
                }
                s.url = platform::GetText(f, kMmsUrl);
                s.routing = ReadRoutingControls(f);
                s.proxy = platform::GetText(f, kMmsProxy);
                s.connection = Selected(f, kMmsConnection);
                s.modem = Selected(f, kMmsModem);
                s.login = platform::GetText(f, kMmsLogin);
                s.password = platform::GetText(f, kMmsPassword);
                // When the write fails, RefuseUnsaved runs and the dialog stays open, so 1 is
                // returned only after a successful write.
                if (!platform::IniApply(iniPath, MmsSettingsBatch(title, s))) {
                    app::RefuseUnsaved(f, iniPath);
                    break;
                }
                platform::EndDialog(f, 1);
                break;
            }
            case platform::IDCANCEL:
                platform::EndDialog(f, 0);
                break;
            default:
                break;
        }
        return platform::kAllow;
    };
    // The template is built afresh for each opening.
    return platform::RunDialog(owner, MmsSettingsTemplate(), handler);
}

}  // namespace smsc
