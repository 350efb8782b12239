// The SMPP Connection dialog; see smpp_dialog.h.
#include "smsc/smpp_dialog.h"

#include "app/pagekit/page.h"
#include "app/pagekit/settings_form.h"
#include "config/text.h"
#include "platform/ui/builder.h"
#include "smsc/direct_form.h"
#include "smsc/smpp_advanced_dialog.h"
#include "smsc/smpp_check.h"
#include "smsc/smpp_settings.h"

namespace smsc {
namespace {

using platform::ControlKind;

// Fills the controls from `v`; the loop stops at the shorter of the settings table and `v.rows`,
// so a short rows vector leaves the remaining setting controls as they were.
void ShowValues(platform::Form* f, const SmppValues& v) {
    platform::SetText(f, kDirectRouteName, v.routeName);
    platform::SetText(f, kDirectHost, v.host);
    platform::SetText(f, kDirectPort, v.port);
    for (std::size_t i = 0; i < kSmppSettings.size() && i < v.rows.size(); ++i) {
        app::ShowRow(f, kSmppSettings[i], v.rows[i]);
    }
    ShowRouting(f, v.routing);
}

// Reads the controls back in the shape ShowValues takes; the host text passes through
// HostFieldValue, and the port stays as typed text, parsed only in Ok.
SmppValues ReadValues(platform::Form* f) {
    SmppValues v;
    v.routeName = platform::GetText(f, kDirectRouteName);
    v.host = HostFieldValue(platform::GetText(f, kDirectHost));
    v.port = platform::GetText(f, kDirectPort);
    v.rows = app::ReadSettings(f, kSmppSettings);
    v.routing = ReadRouting(f);
    return v;
}

// What the dialog keeps between its events.
struct SmppDialogState {
    // Must outlive the dialog: services() dereferences it, and its `services` pointer, on every
    // call.
    const ConnectionDialogContext* context = nullptr;
    std::string iniPath;
    DirectOpening opening;
    // Starts as InitialAdvancedText and is replaced only when the advanced dialog returns 1; both
    // the test's session settings and the result entry read it.
    std::string advancedText;
    // The caller's buffer; only a successful Ok writes it, so Cancel leaves it untouched.
    std::string* buffer = nullptr;

    const app::PageServices& services() const { return *context->services; }
    // TLS counts as available only when program information exists and reports SSL available; both
    // the checkbox's visibility and the request's `tls` flag follow it.
    bool TlsAvailable() const { return services().program && services().program->sslAvailable; }
};

// An early return leaves the dialog open, first when a field check fails, then when
// TestBeforeSaving declines; only when both pass is the result built and the dialog ended with 1.
void Ok(platform::Form* f, SmppDialogState& s) {
    if (!CheckDirectFields(
            f, {kDirectRouteName, kDirectHost, kDirectPort, kDirectUser, kDirectPassword,
                kSmppAddressRange, kSmppSystemType, kDirectSenderAddress})) {
        return;
    }
    const SmppValues values = ReadValues(f);
    // An empty or unparsable port becomes 0, both in the unique title and in the test request.
    const unsigned port = PortNumber(values.port).value_or(0);
    static const std::vector<std::string> kNoItems;
    const std::string title =
        config::MakeUniqueTitle(config::ConnectionKind::kSmpp, values.host, port, s.opening.title,
                                s.context->listItems ? *s.context->listItems : kNoItems);

    SmppTestRequest request;
    // The test uses the host part of the unique title rather than the host field, so a "#n" suffix
    // added by MakeUniqueTitle is part of it.
    request.host = TitleHostPort(title, config::ConnectionKind::kSmpp).host;
    request.port = port;
    request.tls = s.TlsAvailable() && values.rows[kSmppRowUseSsl].checked;
    // Radio choice 0 is "v3.3" and maps to 0x33; any other choice maps to 0x34.
    request.version = values.rows[kSmppRowVersion].choice == 0 ? 0x33 : 0x34;
    request.receive = values.rows[kSmppRowReceive].checked;
    // Session counts and ports are read from the current advanced text first, so advanced edits
    // not yet saved take part in the test.
    request.session = ReadSmppSessionSettings(s.iniPath, s.advancedText, s.opening.title);
    request.addressRange = values.rows[kSmppRowAddressRange].text;
    request.user = values.rows[kSmppRowUser].text;
    request.password = values.rows[kSmppRowPassword].text;
    request.systemType = values.rows[kSmppRowSystemType].text;
    request.iniPath = s.iniPath;
    const app::PluginLibraries* libs = s.services().libs;
    // An unbound library is passed as null; RunSmppTest then reports the missing SMPP library, or
    // fails a TLS handshake.
    const app::SmppEntryPoints* smpp = libs && libs->smppLib.bound() ? &libs->smpp : nullptr;
    const app::TlsEntryPoints* tls = libs && libs->tlsLib.bound() ? &libs->tls : nullptr;
    if (!TestBeforeSaving(f, s.services(), s.opening.empty,
                          [&] { return RunSmppTest(request, smpp, tls); })) {
        return;
    }
    *s.buffer = BuildSmppResult(s.iniPath, title, values, s.TlsAvailable(), s.advancedText);
    platform::EndDialog(f, 1);
}

}  // namespace

platform::FormTemplate SmppConnectionTemplate() {
    platform::FormBuilder b("DIALOG_SMPP", kSmppCaption);
    b.Field("ZelmoSMS &Route Name:", kDirectRouteName, ControlKind::Edit, {.span = 3, .width = 30})
        .Row();
    b.Field("Server &Host Name:", kDirectHost, ControlKind::Edit, {.span = 3}).Row();
    b.Field("Server &Port:", kDirectPort, ControlKind::Edit, {.width = 8})
        .Check(kSmppUseSsl, "Use SSL/T&LS", {.span = 2})
        .Row();
    b.Label(kSmppVersionLabel, "SMPP &Version:")
        .Radio(kSmppV33, "v3.3", 1)
        .Radio(kSmppV34, "v3.4", 1)
        .Row();
    b.Field("&User Name:", kDirectUser, ControlKind::Edit, {.span = 3, .limit = kNameLimit}).Row();
    b.Field("Pass&word:", kDirectPassword, ControlKind::Password, {.span = 3, .limit = kNameLimit})
        .Row();
    b.Field("Address Ran&ge:", kSmppAddressRange, ControlKind::Edit,
            {.span = 2, .limit = kNameLimit})
        .Label("(optional)")
        .Row();
    b.Field("S&ystem Type:", kSmppSystemType, ControlKind::Edit, {.span = 2, .limit = kNameLimit})
        .Label("(optional)")
        .Row();
    b.Field("Sender A&ddress:", kDirectSenderAddress, ControlKind::Edit,
            {.span = 2, .limit = kAddressLimit})
        .Label("(optional)")
        .Row();
    b.Skip().Check(kDirectSenderOverride, "Allow Sender Address &Override", {.span = 3}).Row();
    b.Check(kDirectReceive, "Receive &SMS Messages", {.span = 4}).Row();
    b.Label(kDirectLocalUserLabel, "Route SMS to Lo&cal User:")
        .Add(ControlKind::DropDownList, kDirectLocalUser, {}, {.span = 3})
        .Row();
    b.Check(kDirectReceiveMms, "Recieve &MMS Messages", {.span = 2})
        .Button(kDirectMmsSettings, "MMS Settings", {.span = 2})
        .Row();
    b.Skip(2).Button(kSmppAdvanced, "&Advanced Settings", {.span = 2}).Row();
    AddRoutingGroup(b, {.span = 4});
    b.Row();
    b.Skip(2).DefaultButton(platform::IDOK, "OK").Button(platform::IDCANCEL, "Cancel");
    return b.Build();
}

int RunSmppConnectionDialog(const ConnectionDialogContext& context, std::string* buffer) {
    SmppDialogState s;
    s.context = &context;
    s.iniPath = context.services->places.ZizodIni();
    // The opening comes from the caller's buffer: an entry, the test marker with an entry, or
    // empty for a new connection.
    s.opening = ReadOpening(*buffer, config::ConnectionKind::kSmpp);
    s.advancedText = InitialAdvancedText(s.opening);
    s.buffer = buffer;
    // Computed once from the opening and captured by value, so the MMS settings are always opened
    // with the title as it stood when the dialog opened.
    const std::string storedTitle = StoredSettingsTitle(s.opening);
    auto handler = [&s, storedTitle](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        if (e.type == FormEventType::Init) {
            FillLocalUserList(f);
            // The checkbox is hidden, not disabled, when TLS is unavailable.
            platform::SetVisible(f, kSmppUseSsl, s.TlsAvailable());
            ShowValues(f, LoadSmppValues(s.iniPath, s.opening));
            UpdateDirectEnabling(f);
            platform::SetFocus(f, kDirectRouteName);
            // With the test marker, OK runs as soon as the values are shown, so the test starts at
            // once; if it passes and saving goes ahead, the dialog closes with the result.
            if (s.opening.test) {
                Ok(f, s);
            }
            return platform::kAllow;
        }
        if (e.type != FormEventType::Command) {
            return platform::kAllow;
        }
        // Routing-group commands are tried before anything else and consume the event when
        // handled.
        if (HandleRoutingCommand(f, e, kRouteListLimit)) {
            return platform::kAllow;
        }
        // Each change of the sender address text re-runs UpdateDirectEnabling while typing, not
        // only on clicks.
        if (e.id == kDirectSenderAddress && e.notify == platform::Notify::TextChanged) {
            UpdateDirectEnabling(f);
            return platform::kAllow;
        }
        if (e.notify != platform::Notify::Clicked) {
            return platform::kAllow;
        }
        switch (e.id) {
            case kDirectReceive:
            case kDirectReceiveMms:
                UpdateDirectEnabling(f);
                break;
            case kDirectMmsSettings:
                OpenMmsSettings(f, s.services(), storedTitle);
                break;
            case kSmppAdvanced: {
                // The advanced dialog gets the current advanced text, or the caller's buffer when
                // that text is empty; its edits are kept only when it returns 1.
                std::string text = s.advancedText.empty() ? *s.buffer : s.advancedText;
                if (RunSmppAdvancedDialog(f, s.iniPath, &text) == 1) {
                    s.advancedText = text;
                }
                break;
            }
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
    return platform::RunDialog(context.owner, SmppConnectionTemplate(), handler);
}

}  // namespace smsc
