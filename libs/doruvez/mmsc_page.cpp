// The MMSC page over the UI API; see mmsc_page.h. Settings and checks are plain logic in
// mmsc_settings.h; this file lays the page out and keeps the VASP edits until apply.
#include "libs/doruvez/mmsc_page.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "app/pagekit/page.h"
#include "app/pagekit/settings_form.h"
#include "app/plugins/binding.h"
#include "app/plugins/plugin_libraries.h"
#include "config/text.h"
#include "libs/doruvez/mmsc_settings.h"
#include "libs/doruvez/vasp_dialog.h"
#include "libs/zozeziv/support_dirs.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/ui/builder.h"

namespace doruvez {
namespace {

using platform::ControlKind;
using platform::Form;
using platform::FormEvent;
using platform::FormEventType;

// The page's event handler shares one PageState through a shared_ptr. It keeps the VASP additions,
// edits and removals between events until Apply writes them.
struct PageState {
    MmscPageOptions options;
    std::string vaspDir;  // the VASP directory in effect (the one last stored)
    std::vector<Vasp> vasps;
    // These are positions in vasps, so removing an entry shifts every later index down by one.
    std::vector<std::size_t> dirty;    // indexes of vasps to write on apply
    std::vector<std::string> removed;  // names to remove on apply
    bool httpsShown = false;

    std::string IniPath() const { return options.programData + "MMSC.INI"; }
    config::SettingsPlace Place() const { return {IniPath(), kMmscSection}; }
};

// The VASP directory that MMSC.INI names now: VASPConfigDir, else the program data directory.
std::string StoredVaspDir(const PageState& st) {
    // At most 260 characters are read. A directory given without a trailing "/" gets one, so it
    // can be compared with the stored directory and joined with file names.
    std::string dir = platform::IniGetString(st.IniPath(), kMmscSection, "VASPConfigDir", "", 260);
    if (dir.empty()) {
        return st.options.programData;
    }
    return dir.back() == '/' ? dir : dir + "/";
}

void FillVaspList(Form* f, const PageState& st) {
    platform::ListClear(f, kMmscVaspList);
    for (const Vasp& v : st.vasps) {
        platform::ListAdd(f, kMmscVaspList, VaspListLine(v));
    }
    // Edit and Remove work on the selected entry, so they are enabled only while the list holds
    // entries.
    bool any = !st.vasps.empty();
    platform::SetEnabled(f, kMmscVaspEdit, any);
    platform::SetEnabled(f, kMmscVaspRemove, any);
}

// Reloading drops any pending edits and removals. It runs at Init, and after an Apply that changed
// the directory.
void LoadVaspList(Form* f, PageState& st) {
    st.vaspDir = StoredVaspDir(st);
    st.vasps = LoadVasps(st.vaspDir);
    st.dirty.clear();
    st.removed.clear();
    FillVaspList(f, st);
    if (!st.vasps.empty()) {
        platform::ListSelect(f, kMmscVaspList, 0);
    }
}

void ShowHttps(Form* f, PageState& st) {
    // An empty serverCertificatePresent callback hides the HTTPS port. The result is stored in
    // httpsShown because Apply checks and stores the TLS settings only while the port is shown.
    bool shown = st.options.serverCertificatePresent && st.options.serverCertificatePresent();
    st.httpsShown = shown;
    platform::SetVisible(f, kMmscHttpsLabel, shown);
    platform::SetVisible(f, kMmscHttpsPort, shown);
}

// These are the names a new or edited VASP may not take: every entry except the one at skip, plus
// removals not yet applied. AddVasp passes vasps.size(), which matches no index, so every current
// name is excluded.
std::vector<std::string> NamesBut(const PageState& st, std::size_t skip) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < st.vasps.size(); ++i) {
        if (i != skip) {
            names.push_back(st.vasps[i].name);
        }
    }
    // A name removed but not yet applied is still a folder until the apply.
    for (const std::string& r : st.removed) {
        names.push_back(r);
    }
    return names;
}

void MarkDirty(PageState& st, std::size_t index) {
    // Each index is kept only once, so Apply saves each changed entry a single time.
    if (std::find(st.dirty.begin(), st.dirty.end(), index) == st.dirty.end()) {
        st.dirty.push_back(index);
    }
}

void AddVasp(Form* f, PageState& st) {
    Vasp v;
    // The dialog fills a fresh local Vasp; if it is cancelled, nothing in the state changes.
    if (RunVaspDialog(f, &v, true, NamesBut(st, st.vasps.size())) != platform::IDOK) {
        return;
    }
    st.vasps.push_back(std::move(v));
    MarkDirty(st, st.vasps.size() - 1);
    FillVaspList(f, st);
    platform::ListSelect(f, kMmscVaspList, static_cast<int>(st.vasps.size() - 1));
    platform::MarkConfigurationChanged(f);
}

void EditVasp(Form* f, PageState& st) {
    int index = platform::ListSelection(f, kMmscVaspList);
    if (index < 0 || static_cast<std::size_t>(index) >= st.vasps.size()) {
        return;
    }
    // The dialog edits a copy, so cancelling leaves the listed entry as it was.
    Vasp v = st.vasps[static_cast<std::size_t>(index)];
    if (RunVaspDialog(f, &v, false, NamesBut(st, static_cast<std::size_t>(index))) !=
        platform::IDOK) {
        return;
    }
    st.vasps[static_cast<std::size_t>(index)] = std::move(v);
    MarkDirty(st, static_cast<std::size_t>(index));
    FillVaspList(f, st);
    platform::ListSelect(f, kMmscVaspList, index);
    platform::MarkConfigurationChanged(f);
}

void RemoveSelectedVasp(Form* f, PageState& st) {
    int index = platform::ListSelection(f, kMmscVaspList);
    if (index < 0 || static_cast<std::size_t>(index) >= st.vasps.size()) {
        return;
    }
    std::size_t i = static_cast<std::size_t>(index);
    st.removed.push_back(st.vasps[i].name);
    // Later dirty indexes move down one and the removed entry's own index is dropped. For example,
    // dirty {0, 2, 3} with entry 2 removed becomes {0, 2}.
    st.vasps.erase(st.vasps.begin() + static_cast<std::ptrdiff_t>(i));
    std::vector<std::size_t> dirty;
    for (std::size_t d : st.dirty) {
        if (d != i) {
            dirty.push_back(d > i ? d - 1 : d);
        }
    }
    st.dirty = std::move(dirty);
    FillVaspList(f, st);
    if (!st.vasps.empty()) {
        // The entry before the removed one is selected, or the new first entry when the first was
        // removed.
        platform::ListSelect(f, kMmscVaspList, index > 0 ? index - 1 : 0);
    }
    platform::MarkConfigurationChanged(f);
}

int Apply(Form* f, PageState& st) {
    // The TLS fields are checked only while the HTTPS port is shown; hidden fields never block
    // Apply.
    if (!app::CheckSettingFields(f, kMmscSettings) ||
        (st.httpsShown && !app::CheckSettingFields(f, kMmscTlsSettings))) {
        return platform::kRefuse;
    }
    MmscPorts ports;
    ports.relayHost = platform::GetText(f, kMmscRelayHost);
    ports.relayPort = platform::GetText(f, kMmscRelayPort);
    ports.http = platform::GetText(f, kMmscHttpPort);
    ports.https = platform::GetText(f, kMmscHttpsPort);
    ports.smtp = platform::GetText(f, kMmscSmtpPort);
    ports.httpsShown = st.httpsShown;
    // A port conflict shows its message and puts the focus on the control that caused it.
    if (auto error = CheckMmscPorts(ports)) {
        platform::ShowMessageBox(f, error->message, platform::MbIcon::Error);
        platform::SetFocus(f, error->control);
        return platform::kRefuse;
    }

    // The VASP connections go into the directory they were listed from; each is a file of its
    // own, so one that cannot be written holds back neither the others nor MMSC.INI.
    std::string failed;
    std::vector<std::string> stillRemoved;
    // Removals run before saves. A removal that fails stays pending so the next Apply tries it
    // again, and failed keeps only the path of the first failure.
    for (const std::string& name : st.removed) {
        if (!RemoveVasp(st.vaspDir, name)) {
            stillRemoved.push_back(name);
            if (failed.empty()) {
                failed = VaspIniPath(st.vaspDir, name);
            }
        }
    }
    st.removed = std::move(stillRemoved);
    std::vector<std::size_t> stillDirty;
    for (std::size_t i : st.dirty) {
        // A save that fails keeps its index in dirty for the next Apply. The index is still valid
        // because vasps has not changed since.
        if (!SaveVasp(st.vaspDir, st.vasps[i])) {
            stillDirty.push_back(i);
            if (failed.empty()) {
                failed = VaspIniPath(st.vaspDir, st.vasps[i].name);
            }
        }
    }
    st.dirty = std::move(stillDirty);

    // The table is copied, so adding the TLS rows leaves kMmscSettings itself unchanged.
    config::SettingsTable table = kMmscSettings;
    if (st.httpsShown) {
        table.insert(table.end(), kMmscTlsSettings.begin(), kMmscTlsSettings.end());
    }
    // The directory in effect is noted before MMSC.INI is written, so a new VASPConfigDir can be
    // detected afterwards.
    std::string before = st.vaspDir;
    int answer = app::ApplySettings(f, table, st.Place());
    // If the settings are not applied, the VASP files already written or removed above stay that
    // way.
    if (answer != platform::kAllow) {
        return answer;
    }
    // The page is refused after MMSC.INI has been saved, naming the first file that could not be
    // written; the unsaved items stay pending.
    if (!failed.empty()) {
        return app::RefuseUnsaved(f, failed);
    }
    // A new VASP directory: its connections are the ones to show now.
    if (StoredVaspDir(st) != before) {
        LoadVaspList(f, st);
    }
    return platform::kAllow;
}

// Binds sslServerCertExists from the TLS library for this one call, then releases the library. If
// binding fails, the certificate is counted as absent.
bool CertificateFromTlsLibrary(const std::string& directory) {
    struct Calls {
        int (*sslServerCertExists)();
    } calls{};
    const app::EntryPointName names[] = {
        {"sslServerCertExists", offsetof(Calls, sslServerCertExists), true}};
    app::LibraryHandle lib;
    if (!app::BindLibrary(directory, app::kTlsLibrary, names, 1, &calls, lib)) {
        return false;
    }
    bool present = calls.sslServerCertExists() != 0;
    app::ReleaseLibrary(names, 1, &calls, lib);
    return present;
}

}  // namespace

platform::FormTemplate MmscTemplate() {
    platform::FormBuilder b("DIALOG_MMSC");
    b.Group(
         kMmscSettingsGroup, "MMSC Settings",
         [](platform::FormBuilder& g) {
             g.Field("SMTP &Relay Host:", kMmscRelayHost, ControlKind::Edit,
                     {.width = 30, .limit = 255})
                 .Field("&Port:", kMmscRelayPort, ControlKind::Edit, {.width = 6, .limit = 5})
                 .Row();
             g.Field("&HTTP Port:", kMmscHttpPort, ControlKind::Edit, {.width = 6, .limit = 5})
                 .Row();
             g.Label(kMmscHttpsLabel, "HTTP&S Port:")
                 .Edit(kMmscHttpsPort, {.width = 6, .limit = 5})
                 .Row();
             g.Field("S&MTP Port:", kMmscSmtpPort, ControlKind::Edit, {.width = 6, .limit = 5})
                 .Row();
             g.Field("&Domain:", kMmscDomain, ControlKind::Edit, {.width = 30, .limit = 255}).Row();
             g.Field("&VASP Configuration Directory:", kMmscVaspDir, ControlKind::Edit,
                     {.span = 3, .width = 40, .limit = 259})
                 .Row();
         },
         {.span = 3})
        .Row();
    b.Group(kMmscVaspGroup, "VASP Connections",
            [](platform::FormBuilder& g) {
                g.Add(ControlKind::ListBox, kMmscVaspList, "",
                      {.span = 3, .width = 60, .height = 6, .tabStops = {80, 120}})
                    .Row();
                g.Button(kMmscVaspAdd, "&Add", {.width = 10})
                    .Button(kMmscVaspEdit, "&Edit", {.width = 10})
                    .Button(kMmscVaspRemove, "Re&move", {.width = 10});
            },
            {.span = 3});
    return b.Build();
}

platform::SheetPage MakeMmscPage(MmscPageOptions options) {
    auto st = std::make_shared<PageState>();
    st->options = std::move(options);
    // The lambda holds the shared_ptr, so the page state lives as long as the handler does.
    auto own = [st](Form* f, const FormEvent& e) -> int {
        switch (e.type) {
            case FormEventType::Init:
                app::ShowSettings(f, kMmscSettings, st->Place());
                // The TLS settings are filled in even while their port is hidden, so the stored
                // value is already there when the certificate appears and the port is shown.
                app::ShowSettings(f, kMmscTlsSettings, st->Place());
                // ShowHttps runs again on each SetActive, so a certificate created while this page
                // was away shows the HTTPS port on return.
                ShowHttps(f, *st);
                LoadVaspList(f, *st);
                return platform::kAllow;
            case FormEventType::SetActive:
                ShowHttps(f, *st);
                return platform::kAllow;
            case FormEventType::Command:
                // Notifications from the list other than a double-click are consumed here and
                // never mark the configuration changed.
                if (e.id == kMmscVaspList) {
                    if (e.notify == platform::Notify::DoubleClicked) {
                        EditVasp(f, *st);
                    }
                    return platform::kAllow;
                }
                // A text change in any edit field marks the sheet changed.
                if (e.notify == platform::Notify::TextChanged) {
                    platform::MarkConfigurationChanged(f);
                } else if (e.notify == platform::Notify::Clicked) {
                    if (e.id == kMmscVaspAdd) {
                        AddVasp(f, *st);
                    } else if (e.id == kMmscVaspEdit) {
                        EditVasp(f, *st);
                    } else if (e.id == kMmscVaspRemove) {
                        RemoveSelectedVasp(f, *st);
                    }
                }
                return platform::kAllow;
            case FormEventType::Apply:
                return Apply(f, *st);
            default:
                return platform::kAllow;
        }
    };
    platform::SheetPage page = app::ConsolePage(kMmscTabTitle, MmscTemplate(), own);
    page.help = st->options.help;
    return page;
}

MmscPageOptions ConsoleMmscPageOptions(const std::string& libraryDirectory) {
    MmscPageOptions options;
    options.programData = zozeziv::SupportDirectory(GetProgramDataDirectory);
    // The directory is captured by value. Each check binds the TLS library anew, so the answer
    // reflects the certificate files at the time of the check.
    options.serverCertificatePresent = [libraryDirectory] {
        return CertificateFromTlsLibrary(libraryDirectory);
    };
    options.help = ManualPresent();
    return options;
}

}  // namespace doruvez
