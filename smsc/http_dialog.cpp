// The HTTP Connection dialog; see http_dialog.h.
#include "smsc/http_dialog.h"

#include "app/pagekit/page.h"
#include "app/pagekit/settings_form.h"
#include "config/charsets.h"
#include "platform/ui/builder.h"
#include "platform/ui/long_operation.h"
#include "smsc/http_settings.h"
#include "smsc/http_test.h"

namespace smsc {
namespace {

using platform::ControlKind;

// Changes the dialog makes itself (choosing "Custom" after a template was typed in, filling the
// templates of a chosen type) must not be taken for the operator's. The UI layer sends no command
// for a change made through it; the counter keeps it so should a handler ever be called from
// inside such a change. Program-wide, and back at its value after each change.
int g_ownChanges = 0;
// RAII guard: every code path leaves the counter where it found it. Copying is deleted so that
// increments and decrements always pair.
struct OwnChange {
    OwnChange() { ++g_ownChanges; }
    ~OwnChange() { --g_ownChanges; }
    OwnChange(const OwnChange&) = delete;
    OwnChange& operator=(const OwnChange&) = delete;
};

// Lives in RunHttpConnectionDialog's frame; the handler captures it by reference for the whole
// dialog.
struct DialogState {
    const ConnectionDialogContext* context = nullptr;
    std::string* buffer = nullptr;
    std::string iniPath;
    TemplatePlaces places;
    std::string entry;        // without "TEST:"
    std::string openedTitle;  // empty when adding
    bool testMode = false;
    // Set in Init to the server-type list's count right after the built-in and file types are
    // added; SelectedUse passes it with the selection to TemplateUseOf.
    std::size_t listed = 0;  // the server types the list offers of its own
    HttpValues loaded;
};

// Returns null when no libraries are given, the TLS library is unbound, its sslInitSession entry
// point is missing, or the program reports SSL unavailable.
const app::TlsEntryPoints* UsableTls(const app::PageServices& services) {
    if (!services.libs || !services.libs->tlsLib.bound() || !services.libs->tls.sslInitSession) {
        return nullptr;
    }
    if (services.program && !services.program->sslAvailable) {
        return nullptr;  // the library did not start
    }
    return &services.libs->tls;
}

void ShowTemplates(platform::Form* f, bool shown) {
    for (int id : {kHttpTextLabel, kHttpTemplateText, kHttpBinaryLabel, kHttpTemplateBinary}) {
        platform::SetVisible(f, id, shown);
    }
}

void EnableProxy(platform::Form* f, bool on) {
    platform::SetEnabled(f, kHttpProxyLabel, on);
    platform::SetEnabled(f, kHttpProxy, on);
}

// Enabled only while a sender address is typed. Unlike the direct dialogs, the tick is left as it
// is.
void EnableOverride(platform::Form* f) {
    platform::SetEnabled(f, kHttpSenderOverride, !platform::GetText(f, kHttpSenderAddress).empty());
}

// Selects `text` in a drop-down, adding it as an extra entry when the list does not offer it.
void SelectOrAdd(platform::Form* f, int id, const std::string& text) {
    // A negative index means the text is not in the list; the index ListAdd returns is then
    // selected.
    int at = platform::ListFind(f, id, text);
    if (at < 0) {
        at = platform::ListAdd(f, id, text);
    }
    platform::ListSelect(f, id, at);
}

void ShowValues(platform::Form* f, const HttpValues& v) {
    // Holds the guard while setting texts, so template-field changes made here are not taken as
    // typing that would switch the type to "Custom".
    OwnChange own;
    platform::SetText(f, kHttpRouteName, v.routeName);
    platform::SetText(f, kHttpUrl, v.url);
    // Bounded by both sizes: when there are fewer rows than settings, the remaining controls keep
    // what they show.
    for (std::size_t i = 0; i < kHttpSettings.size() && i < v.rows.size(); ++i) {
        app::ShowRow(f, kHttpSettings[i], v.rows[i]);
    }
    platform::SetChecked(f, kHttpUseProxy, v.useProxy);
    platform::SetText(f, kHttpProxy, v.proxy);
    ShowRouting(f, v.routing);
}

HttpValues ReadValues(platform::Form* f) {
    HttpValues v;
    v.routeName = platform::GetText(f, kHttpRouteName);
    v.url = platform::GetText(f, kHttpUrl);
    v.rows = app::ReadSettings(f, kHttpSettings);
    v.useProxy = platform::IsChecked(f, kHttpUseProxy);
    v.proxy = platform::GetText(f, kHttpProxy);
    v.routing = ReadRouting(f);
    return v;
}

TemplateUse SelectedUse(platform::Form* f, const DialogState& s) {
    return TemplateUseOf(platform::ListSelection(f, kHttpServerType), s.listed);
}

// A file-described type's TEMPLATE.INI into the controls. A file that disappeared since the list
// was filled acts as an empty one: only the proxy is switched off.
void ApplyServerTemplate(platform::Form* f, const ServerTemplate& t) {
    OwnChange own;
    // A value the template lacks leaves its control untouched; the proxy is the exception and is
    // always set, ticked exactly when the template has one.
    auto text = [f](int id, const std::optional<std::string>& v) {
        if (v) {
            platform::SetText(f, id, *v);
        }
    };
    auto box = [f](int id, std::optional<bool> v) {
        if (v) {
            platform::SetChecked(f, id, *v);
        }
    };
    text(kHttpUrl, t.url);
    text(kHttpUserName, t.userName);
    text(kHttpPassword, t.password);
    box(kHttpUseAuth, t.useAuth);
    box(kHttpRemovePlus, t.removePlus);
    box(kHttpSendLong, t.sendLong);
    platform::SetChecked(f, kHttpUseProxy, t.proxy.has_value());
    text(kHttpProxy, t.proxy);
    EnableProxy(f, t.proxy.has_value());
    // The sender override tick is applied only together with a sender address.
    if (t.senderAddress) {
        platform::SetText(f, kHttpSenderAddress, *t.senderAddress);
        platform::SetChecked(f, kHttpSenderOverride, t.senderOverride);
        EnableOverride(f);
    }
    text(kHttpThreadCount, t.threadCount);
    box(kHttpLongTextAsText, t.longTextAsTextBox);
    box(kHttpUnicodeAsText, t.unicodeAsTextBox);
    if (t.charset) {
        SelectOrAdd(f, kHttpCharset, *t.charset);
    }
}

// The operator chose a server type.
void ServerTypeChosen(platform::Form* f, const DialogState& s) {
    // at is -1 when nothing is selected; the built-in path clamps it to the first type.
    const int at = platform::ListSelection(f, kHttpServerType);
    if (SelectedUse(f, s) != TemplateUse::kBuiltIn) {
        const std::string name = platform::ListItemText(f, kHttpServerType, at);
        std::optional<ServerTemplate> t;
        // When the path lookup finds nothing or the file is unreadable, an empty ServerTemplate is
        // applied, which only switches the proxy off.
        if (std::optional<std::string> path = ServerTemplatePath(s.places, name)) {
            t = ReadServerTemplate(*path);
        }
        ApplyServerTemplate(f, t.value_or(ServerTemplate{}));
        ShowTemplates(f, false);
        return;
    }
    OwnChange own;
    const BuiltInServerType& type = kServerTypes[at < 0 ? 0 : at];
    platform::SetText(f, kHttpTemplateText, type.text);
    platform::SetText(f, kHttpTemplateBinary, type.binary);
    // A negative useAuth leaves the box as it is; 1 ticks it and 0 clears it.
    if (type.useAuth >= 0) {
        platform::SetChecked(f, kHttpUseAuth, type.useAuth == 1);
    }
    ShowTemplates(f, true);
}

void Init(platform::Form* f, DialogState& s) {
    {
        OwnChange own;
        for (const BuiltInServerType& type : kServerTypes) {
            platform::ListAdd(f, kHttpServerType, type.name);
        }
        for (const std::string& name : ListFileServerTypes(s.places)) {
            platform::ListAdd(f, kHttpServerType, name);
        }
        s.listed = static_cast<std::size_t>(platform::ListCount(f, kHttpServerType));
        for (const std::string& name : config::MimeCharsetNames()) {
            platform::ListAdd(f, kHttpCharset, name);
        }
    }
    s.loaded = LoadHttpValues(s.iniPath, s.entry);
    ShowValues(f, s.loaded);
    EnableProxy(f, s.loaded.useProxy);
    EnableOverride(f);
    // The template fields are visible only while a built-in type is selected.
    ShowTemplates(f, SelectedUse(f, s) == TemplateUse::kBuiltIn);
    platform::SetFocus(f, kHttpRouteName);
}

void Ok(platform::Form* f, DialogState& s) {
    const TemplateUse use = SelectedUse(f, s);
    // Each failed check returns with the dialog still open; the check itself has shown the
    // problem.
    if (!app::CheckFieldTexts(f, {kHttpRouteName, kHttpUrl, kHttpUserName, kHttpPassword,
                                  kHttpProxy, kHttpSenderAddress, kHttpThreadCount})) {
        return;
    }
    // A file-described type's templates are not stored: what its hidden fields hold does not count.
    if (use != TemplateUse::kFile &&
        !app::CheckFieldTexts(f, {kHttpTemplateText, kHttpTemplateBinary})) {
        return;
    }
    HttpValues values = ReadValues(f);
    // The opened title and the page's list items let the check keep the title unique while still
    // allowing the connection's own title.
    HttpOkCheck check = CheckHttpOk(values, use, {s.openedTitle, s.context->listItems});
    if (!check.message.empty()) {
        platform::ShowMessageBox(f, check.message, platform::MbIcon::Error);
        platform::SetFocus(f, check.focus);
        return;
    }
    const app::TlsEntryPoints* tls = UsableTls(*s.context->services);
    platform::TestOutcome outcome;
    // The connect and the handshake block for as long as the peer takes: a long operation, so the
    // dialog keeps painting and takes no clicks meanwhile.
    platform::RunLongOperation(f, [&] {
        outcome = RunHttpTest(check.test, tls);
        return 0;
    });
    // The box's answer is not used: a failed test always keeps the dialog open, with no "save
    // anyway" path.
    platform::ShowTestOutcome(f, outcome);
    if (!outcome.ok) {
        platform::SetFocus(f, outcome.focus);
        return;
    }
    *s.buffer = BuildHttpResult(s.iniPath, check, values, use);
    platform::EndDialog(f, 1);
}

}  // namespace

// Each Row() closes a grid row; span and width set how many columns and characters a control
// takes, and limit caps the typed length.
platform::FormTemplate HttpConnectionTemplate() {
    platform::FormBuilder b("DIALOG_HTTP", kHttpCaption);
    b.Field("ZelmoSMS &Route Name:", kHttpRouteName, ControlKind::Edit, {.span = 3, .width = 40})
        .Row();
    b.Label(kHttpUrlLabel, "Server &URL Path:")
        .Add(ControlKind::Edit, kHttpUrl, {}, {.span = 3, .width = 56, .limit = kUrlLimit})
        .Row();
    b.Label(kHttpServerTypeLabel, "Server &Type:")
        .Add(ControlKind::DropDownList, kHttpServerType, {}, {.span = 3})
        .Row();
    b.Label(kHttpTextLabel, "URL Template T&ext:")
        .Add(ControlKind::Edit, kHttpTemplateText, {},
             {.span = 3, .width = 56, .limit = kTemplateLimit})
        .Row();
    b.Label(kHttpBinaryLabel, "URL Template &Binary:")
        .Add(ControlKind::Edit, kHttpTemplateBinary, {},
             {.span = 3, .width = 56, .limit = kTemplateLimit})
        .Row();
    b.Label(kHttpUserNameLabel, "User &Name:")
        .Add(ControlKind::Edit, kHttpUserName, {}, {.limit = kCredentialLimit})
        .Label(kHttpPasswordLabel, "&Password:")
        .Add(ControlKind::Password, kHttpPassword, {}, {.limit = kCredentialLimit})
        .Row();
    b.Skip()
        .Check(kHttpUseAuth, "Send login credentials using HTTP Authorization &headers",
               {.span = 3})
        .Row();
    b.Skip()
        .Check(kHttpUseProxy, "Use HTTP Pro&xy")
        .Label(kHttpProxyLabel, "Pr&oxy Server:")
        .Add(ControlKind::Edit, kHttpProxy, {}, {.limit = kProxyLimit})
        .Row();
    b.Label(kHttpSenderLabel, "&Sender Address:")
        .Add(ControlKind::Edit, kHttpSenderAddress)
        .Check(kHttpSenderOverride, "Allow Sender Address O&verride", {.span = 2})
        .Row();
    b.Skip().Check(kHttpRemovePlus, "Remove '+' from Recipient phone number", {.span = 3}).Row();
    b.Skip().Check(kHttpSendLong, "Send long messages without segmentation", {.span = 3}).Row();
    b.Skip()
        .Check(kHttpLongTextAsText, "Use 7-bit binary encoding for long text messages", {.span = 3})
        .Row();
    b.Skip().Check(kHttpUnicodeAsText, "Use hex encoding for Unicode messages", {.span = 3}).Row();
    b.Label(kHttpCharsetLabel, "&Character Set:")
        .Add(ControlKind::DropDownList, kHttpCharset)
        .Label(kHttpThreadCountLabel, "&Max Connections:")
        .Add(ControlKind::Edit, kHttpThreadCount, {}, {.width = 6})
        .Row();
    AddRoutingGroup(b, {.span = 4});
    b.Row();
    b.Skip(2).DefaultButton(platform::IDOK, "OK").Button(platform::IDCANCEL, "Cancel");
    return b.Build();
}

int RunHttpConnectionDialog(const ConnectionDialogContext& context, std::string* buffer) {
    DialogState s;
    s.context = &context;
    s.buffer = buffer;
    s.iniPath = context.services->places.ZizodIni();
    s.places = {context.services->places.privateData, context.services->places.program};
    // The marker is stripped so the entry is parsed the same way as for Properties; testMode makes
    // Init press OK at once.
    if (std::optional<std::string_view> marked = config::TestMarkerTitle(*buffer)) {
        s.testMode = true;
        s.entry.assign(*marked);
    } else {
        s.entry = *buffer;
    }
    // openedTitle is set only for an HTTP title, so an empty buffer or another kind's entry is
    // treated as a new connection.
    if (config::KindOfTitle(config::EntryTitle(s.entry)) == config::ConnectionKind::kHttp) {
        s.openedTitle.assign(config::EntryTitle(s.entry));
    }
    auto handler = [&s](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        using platform::Notify;
        if (e.type == FormEventType::Init) {
            Init(f, s);
            if (s.testMode) {
                // A passing test ends the dialog from Init with 1; a failing one leaves it open
                // with the failing control focused.
                Ok(f, s);  // Test: as if OK had been pressed at once
            }
            return platform::kAllow;
        }
        if (e.type != FormEventType::Command) {
            return platform::kAllow;
        }
        // Routing group commands are handled first, and the switch does not see them.
        if (HandleRoutingCommand(f, e, kRouteListLimit)) {
            return platform::kAllow;
        }
        switch (e.id) {
            case kHttpServerType:
                // A selection change made by the dialog itself (g_ownChanges above 0) does not
                // reload templates.
                if (e.notify == Notify::SelectionChanged && g_ownChanges == 0) {
                    ServerTypeChosen(f, s);
                }
                break;
            case kHttpTemplateText:
            case kHttpTemplateBinary:
                // Typing in a template makes it the operator's own: "Custom", the text kept.
                if (e.notify == Notify::TextChanged && g_ownChanges == 0 &&
                    platform::ListSelection(f, kHttpServerType) != 0) {
                    OwnChange own;
                    platform::ListSelect(f, kHttpServerType, 0);
                }
                break;
            case kHttpSenderAddress:
                if (e.notify == Notify::TextChanged) {
                    EnableOverride(f);
                }
                break;
            case kHttpUseProxy:
                if (e.notify == Notify::Clicked) {
                    EnableProxy(f, platform::IsChecked(f, kHttpUseProxy));
                }
                break;
            case platform::IDOK:
                if (e.notify == Notify::Clicked) {
                    Ok(f, s);
                }
                break;
            case platform::IDCANCEL:
                if (e.notify == Notify::Clicked) {
                    platform::EndDialog(f, 0);
                }
                break;
            default:
                break;
        }
        return platform::kAllow;
    };
    // Returns what EndDialog was given: 1 after a passing OK and 0 on Cancel.
    return platform::RunDialog(context.owner, HttpConnectionTemplate(), handler);
}

}  // namespace smsc
