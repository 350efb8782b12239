// The SMPP Client Connections dialog over the UI API; see smpp_clients_dialog.h.
#include "users/smpp_clients_dialog.h"

#include <memory>

#include "libs/zozeziv/user_file.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/clock.h"
#include "platform/ui/builder.h"
#include "platform/ui/long_operation.h"
#include "users/accounts.h"
#include "users/credits.h"
#include "users/edit_user_dialog.h"
#include "users/smpp_clients.h"

namespace users {
namespace {

using platform::ControlKind;

// Control ids for this dialog, counting up by one from config::kFormIds; the template and the
// event handler both use them, so they must stay in step.
enum SmppClientsId : int {
    kClientsGroup = config::kFormIds,
    kClientsList,
    kClientsStats,
    kClientsEdit,
    kClientsSuspend,
    kClientsDetails,
};
// The timer id set on Init and killed on Close; kRefreshMs of 5000 makes Refresh run every 5
// seconds while the dialog is open.
constexpr int kRefreshTimer = 1;
constexpr uint32_t kRefreshMs = 5000;

// Shown only when Suspend both disabled the login and reset the credit without a problem; a credit
// problem shows its own warning text instead.
constexpr const char* kSuspended =
    "SMPP access disabled for account.\r\nCredit balance for account reset.\r\n\r\nNo more "
    "messages may be submitted by this user, but it may take up to 60 seconds to complete "
    "disconnection.\r\n\r\nTo re-enable account, edit user from SMS Users page.";

// The user file opened for one button, closed when the object ends.
struct OpenUserFile {
    // 0 when the open failed, and the destructor then has nothing to close; callers test it before
    // each use.
    uint32_t handle = 0;
    // The result of the open is not checked here; a failed open leaves handle at 0.
    OpenUserFile() { SMSOpenUserFile(&handle, ZOZEZIV_USERS_READWRITE); }
    ~OpenUserFile() {
        if (handle) {
            SMSCloseUserFile(handle);
        }
    }
    // Copying is removed because two copies would both close the same handle.
    OpenUserFile(const OpenUserFile&) = delete;
    OpenUserFile& operator=(const OpenUserFile&) = delete;
};

// The three paths one dialog needs, worked out once so that each refresh and button press does not
// derive them again.
struct Places {
    std::string iniPath;
    std::string usersDir;
    std::string flagDir;
};

// The users directory is derived from the ZIZOD ini path and the flag directory from the private
// data place, so both follow the services given.
Places PlacesOf(const app::PageServices& services) {
    Places p;
    p.iniPath = services.places.ZizodIni();
    p.usersDir = UsersDirectory(p.iniPath);
    p.flagDir = FlagDirectory(services.places.privateData);
    return p;
}

// A flag file's user name as the user file spells it (the user directory is named so), or as it
// stands when the file holds no such user.
std::string Spelling(const std::string& user) {
    // Opens its own read-only handle rather than needing the read/write one; when that open fails
    // the name comes back as given.
    uint32_t file = 0;
    if (!SMSOpenUserFile(&file, ZOZEZIV_USERS_READ)) {
        return user;
    }
    UserRecord r;
    // When found, the record's own spelling is returned, so the quota files are looked up in a
    // directory named as the user file names the user.
    std::string spelled = FindUser(file, user, &r) ? std::string(zozeziv::UserName(r)) : user;
    SMSCloseUserFile(file);
    return spelled;
}

// False, after saying so, when the user file cannot be changed as it is.
bool Changeable(platform::Form* f, uint32_t file) {
    // True only for a non-zero handle whose file is not in trouble; a zero handle with no trouble
    // reported returns false without a message.
    const std::string path = zozeziv::UserFilePath();
    if (file && !UserFileInTrouble(file, path)) {
        return true;
    }
    // The trouble test is made again here to decide whether a refusal is shown at all.
    if (UserFileInTrouble(file, path)) {
        platform::ShowMessageBox(f, UserFileRefusal(path), platform::MbIcon::Error);
    }
    return false;
}

// An empty name when no row is selected (index below 0); otherwise EntryUser takes the user out of
// the row's text.
std::string SelectedUser(platform::Form* f) {
    int i = platform::ListSelection(f, kClientsList);
    return i < 0 ? std::string() : EntryUser(platform::ListItemText(f, kClientsList, i));
}

// Drops every carriage return, so "a\r\nb" becomes "a\nb"; the text is taken by value and a new
// string is built.
std::string ForDisplay(std::string text) {
    std::string out;
    for (char c : text) {
        if (c != '\r') {
            out.push_back(c);
        }
    }
    return out;
}

// An empty selection clears the details box; otherwise today's quota, by the local date of the
// wall clock, is read under the user file's spelling while the flag files are looked up under the
// name as listed.
void ShowDetails(platform::Form* f, const Places& p) {
    const std::string user = SelectedUser(f);
    std::string text;
    if (!user.empty()) {
        UserQuota quota =
            ReadUserQuota(p.usersDir, Spelling(user), LocalDate(platform::WallSeconds()));
        text = ConnectionDetails(quota, p.flagDir, user);
    }
    platform::SetTextIfChanged(f, kClientsDetails, ForDisplay(text));
}

// The selection is remembered by user name, not by row, because the changes below can move rows.
void Refresh(platform::Form* f, const Places& p) {
    const std::string remembered = SelectedUser(f);
    std::vector<std::string> entries;
    for (int i = 0, n = platform::ListCount(f, kClientsList); i < n; ++i) {
        entries.push_back(platform::ListItemText(f, kClientsList, i));
    }
    // The list's current texts are compared with the users the flag directory shows now; no
    // changes means nothing is touched, not even the details box.
    std::vector<ListChange> changes = MergeConnectedUsers(entries, ScanConnectedUsers(p.flagDir));
    if (changes.empty()) {
        return;
    }
    for (const ListChange& c : changes) {
        switch (c.kind) {
            // A replace is a delete and an insert at the same index, so the row keeps its place.
            case ListChange::kReplace:
                platform::ListDelete(f, kClientsList, c.index);
                platform::ListInsert(f, kClientsList, c.index, c.text);
                break;
            case ListChange::kRemove:
                platform::ListDelete(f, kClientsList, c.index);
                break;
            case ListChange::kAdd:
                platform::ListAdd(f, kClientsList, c.text);
                break;
        }
    }
    // The remembered user is found again as the row beginning with its name and a tab, so "bob"
    // matches "bob\t..." but not "bobby\t..."; with no remembered user the index is -1.
    int keep = remembered.empty()
                   ? -1
                   : platform::ListFind(f, kClientsList, remembered + "\t", /*prefix=*/true);
    platform::ListSelect(f, kClientsList, keep);
    ShowDetails(f, p);
}

// Order matters: the login is disabled and written back first, and only then is the credit reset,
// so a failed write leaves the credit alone.
void Suspend(platform::Form* f, const Places& p) {
    const std::string user = SelectedUser(f);
    if (user.empty()) {
        return;
    }
    // Held for the whole call, so the user file is closed on each of the early returns below.
    OpenUserFile file;
    UserRecord r;
    if (!file.handle || !Changeable(f, file.handle) || !FindUser(file.handle, user, &r)) {
        return;
    }
    zozeziv::SetSmppLoginEnabled(r, false);
    if (!SMSAddUser(file.handle, zozeziv::RecordBytes(r))) {
        platform::ShowMessageBox(f,
                                 "SMPP access could not be disabled: the user file could not be "
                                 "written.",
                                 platform::MbIcon::Error);
        return;
    }
    // The credit reset uses the name as the record spells it, not as the list shows it.
    const std::string spelled(zozeziv::UserName(r));
    CreditProblem problem = CreditProblem::kNone;
    // The gateway may hold the credit file for up to a minute: a long operation.
    platform::RunLongOperation(f, [&] {
        problem = ResetCredit(p.usersDir, spelled);
        return 0;
    });
    // Login disabled but credit not reset: a warning built from the problem's text rather than
    // kSuspended.
    if (problem != CreditProblem::kNone) {
        platform::ShowMessageBox(f,
                                 "SMPP access disabled for account.\r\n" +
                                     CreditProblemText(problem, spelled) +
                                     "\r\n\r\nTo re-enable account, edit user from SMS Users page.",
                                 platform::MbIcon::Warning);
        return;
    }
    platform::ShowMessageBox(f, kSuspended, platform::MbIcon::Information);
}

}  // namespace

// An empty *user starts from an empty record; a named user must be found in the file, else 0 with
// no message.
int EditUserByName(platform::Form* owner, const app::PageServices& services, std::string* user) {
    Places p = PlacesOf(services);
    OpenUserFile file;
    if (!file.handle || !Changeable(owner, file.handle)) {
        return 0;
    }
    UserRecord r = zozeziv::EmptyUserRecord();
    if (!user->empty() && !FindUser(file.handle, *user, &r)) {
        return 0;
    }
    const std::string name(zozeziv::UserName(r));
    // A name taken from a found record makes the name field read only; a new account's name stays
    // editable.
    EditUserOptions options{p.iniPath, p.usersDir, /*nameReadOnly=*/!name.empty()};
    if (!RunEditUserDialog(owner, &r, file.handle, options)) {
        return 0;
    }
    if (!name.empty()) {
        zozeziv::SetUserName(r, name);  // the name it was opened with, whatever the dialog held
    }
    // On a failed store *user is left unchanged and 0 is returned.
    if (!SMSAddUser(file.handle, zozeziv::RecordBytes(r))) {
        platform::ShowMessageBox(owner,
                                 "The user " + std::string(zozeziv::UserName(r)) +
                                     " could not be stored in the user file.",
                                 platform::MbIcon::Error);
        return 0;
    }
    *user = std::string(zozeziv::UserName(r));
    // Only this path writes *user, with the name the stored record holds.
    return 1;
}

// A group holding the sorted connection list, a row of three buttons and the details box, with OK
// below the group.
platform::FormTemplate SmppClientsTemplate() {
    platform::FormBuilder b("DIALOG_SMPPCLIENTS", "SMPP Client Connections");
    b.Group(kClientsGroup, "Active Connections", [](platform::FormBuilder& g) {
         // One tab stop at 100 dialog units, a quarter of an average character each.
         g.Add(ControlKind::ListBox, kClientsList, {},
               {.span = 3, .width = 44, .height = 10, .sorted = true, .tabStops = {100}})
             .Row();
         // The three buttons share one row under the list.
         g.Button(kClientsStats, "User &Stats")
             .Button(kClientsEdit, "&Edit User")
             .Button(kClientsSuspend, "S&uspend User")
             .Row();
         // Spans the same three columns as the list above it.
         g.Add(ControlKind::MultiLineText, kClientsDetails, {}, {.span = 3, .height = 7});
     }).Row();
    // Only OK is a button; IDCANCEL still reaches the handler and ends the dialog with 0.
    b.DefaultButton(platform::IDOK, "OK");
    return b.Build();
}

int RunSmppClientsDialog(platform::Form* owner, const app::PageServices& services) {
    // Copied into shared pointers that the handler captures by value, so the services and paths
    // stay alive for as long as the handler does.
    auto s = std::make_shared<app::PageServices>(services);
    auto places = std::make_shared<Places>(PlacesOf(services));
    auto handler = [s, places](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        const Places& p = *places;
        switch (e.type) {
            case FormEventType::Init:
                // The timer is set before the first Refresh; Close kills it.
                platform::SetTimer(f, kRefreshTimer, kRefreshMs);
                Refresh(f, p);
                return platform::kAllow;
            case FormEventType::Timer:
                Refresh(f, p);
                return platform::kAllow;
            case FormEventType::Close:
                platform::KillTimer(f, kRefreshTimer);
                return platform::kAllow;
            case FormEventType::Command:
                break;
            default:
                return platform::kAllow;
        }
        // A new selection only redraws the details; the list is not rescanned until the next timer
        // tick.
        if (e.id == kClientsList && e.notify == platform::Notify::SelectionChanged) {
            ShowDetails(f, p);
            return platform::kAllow;
        }
        if (e.notify != platform::Notify::Clicked) {
            return platform::kAllow;
        }
        // Read once before the switch; Suspend reads the selection again itself.
        const std::string user = SelectedUser(f);
        switch (e.id) {
            case kClientsStats:
                // The statistics dialog is optional in the services; it gets the user file's
                // spelling of the name.
                if (!user.empty() && s->dialogs.userStatistics) {
                    s->dialogs.userStatistics(f, Spelling(user));
                }
                break;
            case kClientsEdit:
                if (!user.empty()) {
                    // A copy, since EditUserByName may rewrite the name; the result is not used
                    // and the list is not rebuilt here.
                    std::string name = user;
                    EditUserByName(f, *s, &name);
                }
                break;
            case kClientsSuspend:
                Suspend(f, p);
                break;
            // The value given to EndDialog becomes RunDialog's result: 1 for OK, 0 for Cancel.
            case platform::IDOK:
                platform::EndDialog(f, 1);
                break;
            case platform::IDCANCEL:
                platform::EndDialog(f, 0);
                break;
            default:
                break;
        }
        return platform::kAllow;
    };
    return platform::RunDialog(owner, SmppClientsTemplate(), handler);
}

}  // namespace users
