// The UCP/EMI and CIMD2 Connection dialogs' handler; see login_dialog.h.
#include "smsc/login_dialog.h"

#include "app/pagekit/settings_form.h"
#include "smsc/direct_form.h"
#include "smsc/login_check.h"
#include "smsc/login_settings.h"

namespace smsc {
namespace {

// Shared by the handler lambda and Ok for one run of the dialog. context and buffer point at the
// caller's objects, which outlive RunDialog.
struct LoginDialogState {
    const ConnectionDialogContext* context = nullptr;
    config::ConnectionKind kind = config::ConnectionKind::kUcp;
    std::string iniPath;
    DirectOpening opening;
    // The section the settings were read from. BuildLoginResult judges changes against it and,
    // when it is not empty, records it under kSaveRouteKey.
    std::string storedTitle;
    std::string* buffer = nullptr;

    bool ucp() const { return kind == config::ConnectionKind::kUcp; }
    const config::SettingsTable& table() const { return LoginSettings(kind); }
    const app::PageServices& services() const { return *context->services; }
};

// Rows are paired with the kind's table by index, stopping at the shorter. LoadLoginValues fills
// them in table order.
void ShowValues(platform::Form* f, const LoginDialogState& s, const LoginValues& v) {
    platform::SetText(f, kDirectRouteName, v.routeName);
    platform::SetText(f, kDirectHost, v.host);
    platform::SetText(f, kDirectPort, v.port);
    for (std::size_t i = 0; i < s.table().size() && i < v.rows.size(); ++i) {
        app::ShowRow(f, s.table()[i], v.rows[i]);
    }
    ShowRouting(f, v.routing);
}

LoginValues ReadValues(platform::Form* f, const LoginDialogState& s) {
    LoginValues v;
    v.routeName = platform::GetText(f, kDirectRouteName);
    v.host = HostFieldValue(platform::GetText(f, kDirectHost));
    v.port = platform::GetText(f, kDirectPort);
    v.rows = app::ReadSettings(f, s.table());
    v.routing = ReadRouting(f);
    return v;
}

// Only the UCP dialog has a receive port, so only it hands that label and field to
// UpdateDirectEnabling as extra controls.
void UpdateEnabling(platform::Form* f, const LoginDialogState& s) {
    if (s.ucp()) {
        UpdateDirectEnabling(f, {kUcpReceivePortLabel, kUcpReceivePort});
    } else {
        UpdateDirectEnabling(f);
    }
}

// Step 3 of OK: the receive port only while receiving, then the local port.
bool CheckOwnPorts(platform::Form* f) {
    // The receive port is checked only while Receive is ticked. The local port is checked only
    // when that check found nothing, so one problem is reported at a time.
    FieldProblem p;
    if (platform::IsChecked(f, kDirectReceive)) {
        p = CheckOptionalPort(platform::GetText(f, kUcpReceivePort), kUcpReceivePort);
    }
    if (p.ok()) {
        p = CheckOptionalPort(platform::GetText(f, kUcpLocalPort), kUcpLocalPort);
    }
    if (!p.ok()) {
        platform::ShowMessageBox(f, p.message, platform::MbIcon::Error);
        platform::SetFocus(f, p.focus);
    }
    return p.ok();
}

// The steps run in order: shared field checks, the unique title, the UCP ports, then the test.
// Only when TestBeforeSaving returns true is the result written to the buffer and the dialog ended
// with 1.
void Ok(platform::Form* f, LoginDialogState& s) {
    const bool fields =
        s.ucp() ? CheckDirectFields(
                      f, {kDirectRouteName, kDirectHost, kDirectPort, kDirectUser, kDirectPassword,
                          kUcpLocalPort, kDirectSenderAddress, kLoginKeepAlive, kUcpReceivePort})
                : CheckDirectFields(
                      f, {kDirectRouteName, kDirectHost, kDirectPort, kDirectUser, kDirectPassword,
                          kCimdSenderPrefix, kDirectSenderAddress, kLoginKeepAlive});
    if (!fields) {
        return;
    }
    const LoginValues values = ReadValues(f, s);
    // A port that does not parse gives 0. CheckDirectFields has already looked at the port field
    // by now.
    const unsigned port = PortNumber(values.port).value_or(0);
    // Used when the context has no list, so MakeUniqueTitle always gets one.
    static const std::vector<std::string> kNoItems;
    const std::string title =
        config::MakeUniqueTitle(s.kind, values.host, port, s.opening.title,
                                s.context->listItems ? *s.context->listItems : kNoItems);
    if (s.ucp() && !CheckOwnPorts(f)) {
        return;
    }
    LoginTestRequest request;
    // The test connects to the host part of the unique title rather than the typed host. A "#n"
    // suffix therefore reaches the test, as LoginTestRequest expects.
    request.host = TitleHostPort(title, s.kind).host;
    request.port = port;
    if (s.ucp()) {
        // A local port that does not parse is sent as 0, which RunLoginTest treats as no local
        // binding.
        request.localPort = PortNumber(platform::GetText(f, kUcpLocalPort)).value_or(0);
    }
    request.user = platform::GetText(f, kDirectUser);
    request.password = platform::GetText(f, kDirectPassword);
    const app::PluginLibraries* libs = s.services().libs;
    // Captures request and libs by reference. Both live until TestBeforeSaving returns, and the
    // lambda only picks the protocol's runner.
    auto test = [&] {
        return s.ucp() ? RunUcpTest(request, &libs->ucp) : RunCimdTest(request, &libs->cimd);
    };
    if (!TestBeforeSaving(f, s.services(), s.opening.empty, test)) {
        return;
    }
    *s.buffer = BuildLoginResult(s.iniPath, s.kind, title, values, s.storedTitle);
    platform::EndDialog(f, 1);
}

}  // namespace

int RunLoginConnectionDialog(const ConnectionDialogContext& context, std::string* buffer,
                             config::ConnectionKind kind, const platform::FormTemplate& form) {
    // libs may be null. That is treated like an unbound library, and -1 is returned before any
    // window is shown.
    const app::PluginLibraries* libs = context.services->libs;
    const bool bound = libs && (kind == config::ConnectionKind::kUcp ? libs->ucpLib.bound()
                                                                     : libs->cimdLib.bound());
    if (!bound) {
        return -1;
    }
    LoginDialogState s;
    s.context = &context;
    s.kind = kind;
    s.iniPath = context.services->places.ZizodIni();
    s.opening = ReadOpening(*buffer, kind);
    s.storedTitle = StoredSettingsTitle(s.opening);
    s.buffer = buffer;
    // Captures s by reference. s lives in this frame until RunDialog returns.
    auto handler = [&s](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        if (e.type == FormEventType::Init) {
            FillLocalUserList(f);
            ShowValues(f, s, LoadLoginValues(s.iniPath, s.kind, s.opening));
            UpdateEnabling(f, s);
            platform::SetFocus(f, kDirectRouteName);
            // When the dialog is opened to test, OK's checks and test run at once on the loaded
            // values. They may end the dialog before the user acts.
            if (s.opening.test) {
                Ok(f, s);
            }
            return platform::kAllow;
        }
        if (e.type != FormEventType::Command) {
            return platform::kAllow;
        }
        // Routing-list commands are tried first, so their ids never reach the switch below.
        if (HandleRoutingCommand(f, e, kRouteListLimit)) {
            return platform::kAllow;
        }
        // The sender address affects enabling, so enabling is refreshed on each text change, not
        // only on clicks.
        if (e.id == kDirectSenderAddress && e.notify == platform::Notify::TextChanged) {
            UpdateEnabling(f, s);
            return platform::kAllow;
        }
        if (e.notify != platform::Notify::Clicked) {
            return platform::kAllow;
        }
        switch (e.id) {
            case kDirectReceive:
            case kDirectReceiveMms:
                UpdateEnabling(f, s);
                break;
            case kDirectMmsSettings:
                OpenMmsSettings(f, s.services(), s.storedTitle);
                break;
            case platform::IDOK:
                Ok(f, s);
                break;
            case platform::IDCANCEL:
                platform::EndDialog(f, 0);
                break;
            default:
                break;
        }
        return platform::kAllow;
    };
    return platform::RunDialog(context.owner, form, handler);
}

}  // namespace smsc
