// The Web page over the UI API; see web_page.h.
#include "web/web_page.h"

#include <memory>

#include "app/pagekit/page.h"
#include "app/pagekit/settings_form.h"
#include "platform/net.h"
#include "platform/ui/builder.h"
#include "platform/ui/wait_cursor.h"
#include "service/service_control.h"
#include "web/smpp_options_dialog.h"
#include "web/web_settings.h"

namespace web {
namespace {

using platform::Form;

// Kept behind a shared_ptr captured by the page's event lambda; `initialising` is true only while
// LoadPage fills the controls.
struct WebState {
    app::PageServices services;
    config::SettingsPlace place;
    bool initialising = false;
};

// Without program information both flags stay false, so the TLS fields are hidden.
WebFlags FlagsOf(const app::PageServices& s) {
    WebFlags flags;
    if (s.program) {
        flags.sslAvailable = s.program->sslAvailable;
        flags.certificatePresent = s.program->serverCertificatePresent;
    }
    return flags;
}

void ShowWebTlsFields(Form* f, bool shown) {
    for (int id : {kWebPortSslLabel, kWebPortSsl, kSslRedirect}) {
        platform::SetVisible(f, id, shown);
    }
}

// "Enable SMPP Server" enables the SMPP port, and with a certificate the SMPP TLS port.
void EnableSmppFields(Form* f, bool enabled, const WebFlags& flags) {
    platform::SetEnabled(f, kSmppPortLabel, enabled);
    platform::SetEnabled(f, kSmppPort, enabled);
    // Without a certificate the SMPP TLS fields are left as they are, so toggling SMPP never
    // enables them.
    if (flags.certificatePresent) {
        platform::SetEnabled(f, kSmppPortSslLabel, enabled);
        platform::SetEnabled(f, kSmppPortSsl, enabled);
    }
}

// "(all available)", then the machine's own IPv4 addresses. The host name of a Linux machine
// usually resolves to 127.0.1.1 alone, so the interfaces' addresses are what the web interface
// can really bind to.
void FillAddressList(Form* f) {
    // Cleared first so that filling again never lists an address twice; kMaxListedAddresses caps
    // how many interfaces are listed.
    platform::ListClear(f, kIpAddress);
    platform::ListAdd(f, kIpAddress, kAllAvailable);
    for (uint32_t address : platform::LocalIPv4Addresses(kMaxListedAddresses)) {
        platform::ListAdd(f, kIpAddress, platform::DottedQuad(address));
    }
}

void LoadPage(Form* f, WebState& st) {
    const WebFlags flags = FlagsOf(st.services);
    // The web TLS fields need a certificate, while the SMPP TLS fields need only SSL to be
    // available.
    ShowWebTlsFields(f, flags.certificatePresent);
    platform::SetVisible(f, kSmppPortSslLabel, flags.sslAvailable);
    platform::SetVisible(f, kSmppPortSsl, flags.sslAvailable);
    // The address list is filled before the rows are shown, because the IPAddress row is shown in
    // it.
    FillAddressList(f);
    const config::SettingsTable& table = WebSettingsTable();
    const std::vector<config::Shown> shown = LoadWebShown(st.place, flags);
    // Rows and shown values are paired by index, and the loop stops at the shorter of the two.
    for (std::size_t i = 0; i < table.size() && i < shown.size(); ++i) {
        app::ShowRow(f, table[i], shown[i]);
    }
    // "Enable SMPP Server" has no row of its own; its state is worked out from the shown values
    // and the flags.
    const bool smpp = SmppServerEnabled(shown, flags);
    platform::SetChecked(f, kEnableSmpp, smpp);
    if (!smpp) {
        for (int id : {kSmppPortLabel, kSmppPort, kSmppPortSslLabel, kSmppPortSsl}) {
            platform::SetEnabled(f, id, false);
        }
    }
    for (const char* prefix : {"Allowed", "Blocked"}) {
        // The first letter of the prefix picks the list: 'A' fills the allowed list, anything else
        // the blocked list.
        const int list = prefix[0] == 'A' ? kAllowedList : kBlockedList;
        for (const std::string& entry : LoadAddressList(st.place.iniPath, prefix)) {
            platform::ListAdd(f, list, entry);
        }
    }
}

// The IPAddress row as the list shows it now.
const config::SettingRow& IpAddressRow() {
    for (const config::SettingRow& row : WebSettingsTable()) {
        if (row.control == kIpAddress) {
            return row;
        }
    }
    // When no row uses kIpAddress, the first row of the table is returned instead.
    return WebSettingsTable().front();
}

bool AddressChoiceDiffers(Form* f, const WebState& st) {
    const config::SettingRow& row = IpAddressRow();
    // The current choice is encoded as apply would save it and compared with the stored value
    // using the codec's matchCase, so selecting the stored address again marks no change.
    config::SavedSetting now{"ZIZOD", row.key, row.codec->save(app::ReadRow(f, row)),
                             row.codec->matchCase};
    return config::DiffersFromStored(now, st.place);
}

// "Add" beside a list: a pattern goes in normalised, anything else is tried as a host name.
void AddAddress(Form* f, int field, int list, const char* listName) {
    // The text is cut to kAddressLimit characters; empty text or an address already listed just
    // clears the field.
    std::string text = platform::GetText(f, field).substr(0, kAddressLimit);
    if (text.empty() || platform::ListFind(f, list, text) >= 0) {
        platform::SetText(f, field, "");
        return;
    }
    // Text that NormalizeAddressPattern accepts goes in as that call leaves it; anything else has
    // to resolve to an address and be confirmed.
    if (!NormalizeAddressPattern(text)) {
        std::optional<std::string> address;
        {
            // The wait cursor lives only for this block, so it is gone before any message box
            // appears.
            platform::WaitCursor wait;
            address = ResolveHostName(text);  // long operation
        }
        // On failure the field keeps its text so the operator can correct it.
        if (!address) {
            platform::ShowMessageBox(f, NotResolvedMessage(text), platform::MbIcon::Error);
            return;
        }
        // Any answer but Yes leaves both the list and the field as they are.
        if (platform::ShowMessageBox(f, ResolvedQuestion(text, *address, listName),
                                     platform::MbIcon::Question,
                                     platform::MbButtons::YesNo) != platform::IDYES) {
            return;
        }
        text = *address;
    }
    // Checked again because the resolved address may already be listed; the lists are sorted, so
    // the index ListAdd returns is where the new item landed.
    if (platform::ListFind(f, list, text) < 0) {
        platform::ListSelect(f, list, platform::ListAdd(f, list, text));
        platform::MarkConfigurationChanged(f);
    }
    platform::SetText(f, field, "");
}

void RemoveAddress(Form* f, int list) {
    const int at = platform::ListSelection(f, list);
    if (at < 0) {
        return;
    }
    platform::ListDelete(f, list, at);
    if (platform::ListCount(f, list) > 0) {
        // Deleting item 3 selects item 2; deleting item 0 selects the new item 0.
        platform::ListSelect(f, list, at > 0 ? at - 1 : 0);
    }
    platform::MarkConfigurationChanged(f);
}

std::vector<std::string> ListItems(Form* f, int list) {
    std::vector<std::string> items;
    const int n = platform::ListCount(f, list);
    for (int i = 0; i < n; ++i) {
        items.push_back(platform::ListItemText(f, list, i));
    }
    return items;
}

// Nothing is written unless every check passes; all settings and both address lists then go into
// one batch written by a single IniApply.
int Apply(Form* f, WebState& st) {
    const WebFlags flags = FlagsOf(st.services);
    WebApplyFields fields;
    fields.webPort = platform::GetText(f, kWebPort);
    fields.webPortSsl = platform::GetText(f, kWebPortSsl);
    fields.smppPort = platform::GetText(f, kSmppPort);
    fields.smppPortSsl = platform::GetText(f, kSmppPortSsl);
    fields.authentication = platform::IsChecked(f, kWebAuth);
    if (std::optional<Refusal> refusal = CheckWebApply(fields, flags, CountUserRecords)) {
        platform::ShowMessageBox(f, refusal->message, platform::MbIcon::Error);
        // Focus moves to the control the refusal names, and kRefuse keeps the sheet from applying.
        platform::SetFocus(f, refusal->control);
        return platform::kRefuse;
    }
    platform::IniBatch batch;
    config::AddToBatch(batch, SaveWebRows(app::ReadSettings(f, WebSettingsTable()), flags,
                                          platform::IsChecked(f, kEnableSmpp), st.place));
    RewriteAddressList(batch, st.place.iniPath, "Allowed", ListItems(f, kAllowedList));
    RewriteAddressList(batch, st.place.iniPath, "Blocked", ListItems(f, kBlockedList));
    // A failed write refuses through RefuseUnsaved.
    if (!platform::IniApply(st.place.iniPath, batch)) {
        return app::RefuseUnsaved(f, st.place.iniPath);
    }
    return platform::kAllow;
}

void AccessWebInterface(Form* f, const WebState& st) {
    const auto& active = st.services.serviceActive;
    // A serviceActive callback, when one is given, takes the place of service::IsSMSServiceActive.
    if (!(active ? active() : service::IsSMSServiceActive())) {
        platform::ShowMessageBox(f, kServiceNotActive, platform::MbIcon::Error);
        return;
    }
    // Without an openFile callback the button does nothing after the service check.
    if (st.services.openFile) {
        st.services.openFile(WebInterfaceUrl(st.place.iniPath));
    }
}

void OnCommand(Form* f, WebState& st, const platform::FormEvent& e) {
    using platform::Notify;
    // Notifications raised while LoadPage fills the controls are ignored, so loading never marks
    // the configuration changed.
    if (st.initialising) {
        return;
    }
    switch (e.id) {
        case kWebPort:
        case kWebPortSsl:
        case kSmppPort:
        case kSmppPortSsl:
            // Edit fields count as changed on TextChanged and check boxes on Clicked; other
            // notifications from them are ignored.
            if (e.notify == Notify::TextChanged) {
                platform::MarkConfigurationChanged(f);
            }
            return;
        case kSslRedirect:
        case kWebMenu:
        case kWebAuth:
        case kEnableMms:
        case kEnableMmWap:
        case kEnableAdvOptions:
            if (e.notify == Notify::Clicked) {
                platform::MarkConfigurationChanged(f);
            }
            return;
        case kEnableSmpp:
            if (e.notify == Notify::Clicked) {
                EnableSmppFields(f, platform::IsChecked(f, kEnableSmpp), FlagsOf(st.services));
                platform::MarkConfigurationChanged(f);
            }
            return;
        case kIpAddress:
            // A new selection marks a change only when it differs from the stored value.
            if (e.notify == Notify::SelectionChanged && AddressChoiceDiffers(f, st)) {
                platform::MarkConfigurationChanged(f);
            }
            return;
        default:
            break;
    }
    // The remaining ids are buttons, so only clicks are handled below.
    if (e.notify != Notify::Clicked) {
        return;
    }
    switch (e.id) {
        case kAllowedAdd:
            AddAddress(f, kAllowedAddress, kAllowedList, "allowed");
            break;
        case kBlockedAdd:
            AddAddress(f, kBlockedAddress, kBlockedList, "blocked");
            break;
        case kAllowedRemove:
            RemoveAddress(f, kAllowedList);
            break;
        case kBlockedRemove:
            RemoveAddress(f, kBlockedList);
            break;
        case kAccessWeb:
            AccessWebInterface(f, st);
            break;
        case kSmppOptions:
            RunSmppOptionsDialog(f, st.place.iniPath);
            break;
        default:
            break;
    }
}

}  // namespace

platform::FormTemplate WebTemplate() {
    using platform::ControlKind;
    using platform::FormBuilder;
    // Rows are built left to right and ended by Row(); Skip leaves cells empty and span widens a
    // control across several cells.
    FormBuilder b("DIALOG_WEB");
    b.Label(kWebPortLabel, "&Port number for web interface:").Edit(kWebPort, {.width = 8});
    b.Label(kWebPortSslLabel, "SS&L port number for web interface:")
        .Edit(kWebPortSsl, {.width = 8})
        .Row();
    b.Skip(2).Check(kSslRedirect, "SSL &Redirect only", {.span = 2}).Row();
    b.Label(kIpAddressLabel, "&IP Address for web interface:")
        .Add(ControlKind::DropDownList, kIpAddress, {}, {.span = 3})
        .Row();
    b.Check(kWebMenu, "Enable &menu driven web interface", {.span = 4}).Row();
    b.Check(kWebAuth, "Require &Authentication for web interface", {.span = 4}).Row();
    b.Check(kEnableMms, "Enable MM&S in web interface", {.span = 4}).Row();
    b.Check(kEnableMmWap, "Enable &Web Linked Multimedia in web interface", {.span = 4}).Row();
    b.Check(kEnableAdvOptions, "Enable &Developer Options in web interface", {.span = 4}).Row();
    b.Button(kAccessWeb, "Access Web Interface").Row();
    b.Group(
         kSmppGroup, "SMPP Server",
         [](FormBuilder& g) {
             g.Check(kEnableSmpp, "&Enable SMPP Server", {.span = 2})
                 .Skip(1)
                 .Button(kSmppOptions, "SMPP &Options")
                 .Row();
             g.Label(kSmppPortLabel, "Port &number for SMPP Server:").Edit(kSmppPort, {.width = 8});
             g.Label(kSmppPortSslLabel, "SSL port number for SMPP Ser&ver:")
                 .Edit(kSmppPortSsl, {.width = 8});
         },
         {.span = 4})
        .Row();
    b.Group(
        kRestrictionsGroup, "IP Address Restrictions:",
        [](FormBuilder& g) {
            g.Label("Allo&wed:").Edit(kAllowedAddress, {.limit = static_cast<int>(kAddressLimit)});
            g.Button(kAllowedAdd, "Add");
            g.Label("&Blocked:").Edit(kBlockedAddress, {.limit = static_cast<int>(kAddressLimit)});
            g.Button(kBlockedAdd, "Add").Row();
            // Both lists are sorted, which is why AddAddress selects by the index ListAdd returns
            // rather than the last item.
            g.Add(ControlKind::ListBox, kAllowedList, {}, {.span = 3, .height = 6, .sorted = true});
            g.Add(ControlKind::ListBox, kBlockedList, {}, {.span = 3, .height = 6, .sorted = true})
                .Row();
            g.Skip(2).Button(kAllowedRemove, "Remove").Skip(2).Button(kBlockedRemove, "Remove");
        },
        {.span = 4});
    return b.Build();
}

platform::SheetPage MakeWebPage(const app::PageServices& services) {
    // The state is shared with the event lambda, so it lives as long as the page's handler.
    auto st = std::make_shared<WebState>();
    st->services = services;
    st->place = config::SettingsPlace{services.places.ZizodIni(), "ZIZOD"};
    auto own = [st](Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        switch (e.type) {
            case FormEventType::Init:
                // Set around LoadPage so that OnCommand ignores the notifications that loading
                // causes.
                st->initialising = true;
                LoadPage(f, *st);
                st->initialising = false;
                return platform::kAllow;
            case FormEventType::SetActive:
                // A certificate made on the SSL/TLS page since brings the web TLS fields.
                if (FlagsOf(st->services).certificatePresent) {
                    ShowWebTlsFields(f, true);
                }
                return platform::kAllow;
            case FormEventType::Command:
                OnCommand(f, *st, e);
                return platform::kAllow;
            case FormEventType::Apply:
                return Apply(f, *st);
            default:
                return platform::kAllow;
        }
    };
    return app::ConsolePage(kWebTabTitle, WebTemplate(), own, {.applyClearsChanged = true});
}

}  // namespace web
