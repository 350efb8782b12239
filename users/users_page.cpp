// The SMS Users page over the UI API; see users_page.h.
#include "users/users_page.h"

#include <memory>

#include "app/pagekit/page.h"
#include "app/pagekit/settings_form.h"
#include "libs/zozeziv/user_file.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/ui/builder.h"
#include "users/accounts.h"
#include "users/credits.h"
#include "users/edit_user_dialog.h"
#include "users/users_settings.h"

namespace users {
namespace {

using platform::ControlKind;

// What the page keeps for its life.
struct UsersPage {
    // A copy of the services the page was made with, used for the statistics dialog.
    app::PageServices services;
    std::string iniPath;
    std::string usersDir;
    std::string filePath;
    uint32_t file = 0;  // the user file, open for reading and writing; 0 when it did not open
    UserList list;
    // True only during Init, so the text changes Init itself causes do not mark the configuration
    // changed.
    bool initialising = false;
    // The user file is damaged or of another format: the list stays empty and no user is changed
    // until it is repaired or removed. Said once per page.
    bool troubled = false;
    // Set on the first announcement and never cleared in this file, so the trouble message is
    // shown at most once in the page's life.
    bool announced = false;

    // Closes the file only when Close has not already closed it and set file to 0.
    ~UsersPage() {
        if (file) {
            SMSCloseUserFile(file);
        }
    }
};

// The limits box enables the day and month fields with their labels; the queues box enables the
// threshold and its label.
void ApplyEnabling(platform::Form* f) {
    const bool limits = platform::IsChecked(f, kUsersLimits);
    for (int id : {kUsersDayLabel, kUsersDay, kUsersMonthLabel, kUsersMonth}) {
        platform::SetEnabled(f, id, limits);
    }
    const bool queues = platform::IsChecked(f, kUsersQueues);
    platform::SetEnabled(f, kUsersThresholdLabel, queues);
    platform::SetEnabled(f, kUsersThreshold, queues);
}

// The row count anew, nothing cached, the visible rows drawn again.
void Refresh(platform::Form* f, UsersPage& p) {
    // The cache is dropped before the count is taken, so the redraw reads each visible row from
    // the file again.
    p.list.Forget();
    platform::ReportSetRowCount(f, kUsersList, p.list.Count());
    platform::ReportRedraw(f, kUsersList);
}

// Looks at the user file again: opens it when it was not open, and decides whether it is in
// trouble; the first time it is, keeps a copy and says so (true then).
bool CheckUserFile(platform::Form* f, UsersPage& p) {
    // After Close sets file to 0, the next check opens the file again.
    if (!p.file) {
        SMSOpenUserFile(&p.file, ZOZEZIV_USERS_READWRITE);
    }
    const bool was = p.troubled;
    // Worked out anew on each call, so a repaired file is noticed on the next check.
    p.troubled = UserFileInTrouble(p.file, p.filePath);
    // While in trouble the list is attached to 0, so Count is 0 and the list shows empty;
    // attaching only on a change keeps the cache otherwise.
    if (p.list.file() != (p.troubled ? 0 : p.file)) {
        p.list.Attach(p.troubled ? 0 : p.file);
    }
    // A redraw only when the trouble state flipped, so the users appear or vanish with it.
    if (was != p.troubled) {
        Refresh(f, p);  // the users appear, or go, with the file's trouble
    }
    // Returns true only on the call that shows the announcement.
    if (p.troubled && !p.announced) {
        p.announced = true;
        platform::ShowMessageBox(f, AnnounceUserFileTrouble(p.filePath), platform::MbIcon::Error);
        return true;
    }
    return false;
}

// The refusal of a change while the user file is in trouble; false then.
bool MayChange(platform::Form* f, UsersPage& p) {
    // The refusal is skipped when CheckUserFile has just announced the trouble, so one attempt
    // shows one message.
    const bool announced = CheckUserFile(f, p);
    if (p.troubled) {
        if (!announced) {
            platform::ShowMessageBox(f, UserFileRefusal(p.filePath), platform::MbIcon::Error);
        }
        return false;
    }
    return true;
}

// The first of the selected rows, or -1 when none is selected.
int FirstSelected(platform::Form* f) {
    std::vector<int> rows = platform::ReportSelectedRows(f, kUsersList);
    return rows.empty() ? -1 : rows.front();
}

// Only the two paths are set; the rest of the options keep their defaults, so the name stays
// editable.
EditUserOptions DialogOptions(const UsersPage& p) {
    return EditUserOptions{.iniPath = p.iniPath, .usersDir = p.usersDir};
}

// MayChange comes before Read so that the list is attached to the file as it is now.
void Edit(platform::Form* f, UsersPage& p) {
    const int row = FirstSelected(f);
    UserRecord former;
    if (row < 0 || !MayChange(f, p) || !p.list.Read(row, &former)) {
        return;
    }
    // The dialog changes only the copy; former is kept so StoreEditedUser can tell a rename.
    UserRecord edited = former;
    if (!RunEditUserDialog(f, &edited, p.file, DialogOptions(p))) {
        return;
    }
    UsersOutcome outcome = StoreEditedUser(p.file, former, edited, p.usersDir, p.iniPath);
    if (!outcome.ok) {
        platform::ShowMessageBox(f, outcome.message, platform::MbIcon::Error);
    }
    // Redrawn even after a failure, since part of the change may have been made.
    Refresh(f, p);
}

void Add(platform::Form* f, UsersPage& p) {
    if (!MayChange(f, p)) {
        return;
    }
    UserRecord added = zozeziv::EmptyUserRecord();
    if (!RunEditUserDialog(f, &added, p.file, DialogOptions(p))) {
        return;
    }
    // A new user is stored straight in the file; no user directory or ini entry is touched here.
    if (!SMSAddUser(p.file, zozeziv::RecordBytes(added))) {
        platform::ShowMessageBox(f,
                                 "The user " + std::string(zozeziv::UserName(added)) +
                                     " could not be stored in the user file.",
                                 platform::MbIcon::Error);
    }
    Refresh(f, p);
}

void Delete(platform::Form* f, UsersPage& p) {
    std::vector<int> rows = platform::ReportSelectedRows(f, kUsersList);
    if (rows.empty() || !MayChange(f, p)) {
        return;
    }
    // The names, taken now: rows are places in the file, which another console or the web
    // interface may change while the question is shown.
    std::vector<std::string> names;
    // Rows that cannot be read are skipped, so names may hold fewer entries than the row count the
    // question shows.
    for (int row : rows) {
        UserRecord r;
        if (p.list.Read(row, &r)) {
            names.emplace_back(zozeziv::UserName(r));
        }
    }
    if (platform::ShowMessageBox(f, DeleteQuestion(rows.size()), platform::MbIcon::Question,
                                 platform::MbButtons::YesNo) != platform::IDYES) {
        return;
    }
    UsersOutcome outcome = DeleteUsersByName(p.file, names, p.usersDir, p.iniPath);
    if (!outcome.ok) {
        platform::ShowMessageBox(f, outcome.message, platform::MbIcon::Error);
    }
    // The selection is cleared because the rows it named may now hold other users.
    platform::ReportClearSelection(f, kUsersList);
    Refresh(f, p);
}

// No MayChange here: the action only reads, and while the file is in trouble the detached list
// makes Read fail.
void Stats(platform::Form* f, UsersPage& p) {
    const int row = FirstSelected(f);
    UserRecord r;
    if (row < 0 || !p.list.Read(row, &r) || !p.services.dialogs.userStatistics) {
        return;
    }
    p.services.dialogs.userStatistics(f, std::string(zozeziv::UserName(r)));
}

// -1 from the list leaves the selection as it was; otherwise only the found row is selected and
// scrolled into view.
void Jump(platform::Form* f, UsersPage& p, const std::string& typed) {
    const int row = p.list.Jump(typed);
    if (row < 0) {
        return;
    }
    platform::ReportClearSelection(f, kUsersList);
    platform::ReportSelect(f, kUsersList, row);
    platform::ReportEnsureVisible(f, kUsersList, row);
}

// usersDir and filePath are set before CheckUserFile because the check uses filePath.
void Init(platform::Form* f, const std::shared_ptr<UsersPage>& page) {
    UsersPage& p = *page;
    p.initialising = true;
    p.list.Forget();
    p.usersDir = UsersDirectory(p.iniPath);
    p.filePath = zozeziv::UserFilePath();
    CheckUserFile(f, p);
    // The legacy web login is moved in only for an open, untroubled file with zero records.
    if (!p.troubled && p.file && SMSGetRecordCount(p.file) == 0) {
        MigrateLegacyWebLogin(p.file, p.iniPath);
    }
    platform::ReportSetColumns(f, kUsersList, {{"", 0}, {"", 0}});
    // The list asks for cells for as long as it lives: it keeps the page's state alive with it.
    platform::ReportSetSource(f, kUsersList,
                              [page](int row, int column) { return page->list.Cell(row, column); });
    // The count is read after the source is set, so the list can ask for cells at once.
    platform::ReportSetRowCount(f, kUsersList, p.list.Count());
    // The first row is selected only when there is one.
    if (p.list.Count() > 0) {
        platform::ReportSelect(f, kUsersList, 0);
    }
    platform::SetFocus(f, kUsersList);
    // The settings are shown from the [ZIZOD] section of the ini file.
    app::ShowSettings(f, kUsersSettings, config::SettingsPlace{p.iniPath, "ZIZOD"});
    // The limits box comes from both stored limits, not from a key of its own.
    platform::SetChecked(f, kUsersLimits, LimitsBoxTicked(p.iniPath));
    ApplyEnabling(f);
    p.initialising = false;
}

// The limits and threshold rows take their box's state as checked, so a cleared box saves nothing
// for them; kUsersQueues keeps the state it was read with.
int Apply(platform::Form* f, const UsersPage& p) {
    const config::SettingsPlace place{p.iniPath, "ZIZOD"};
    std::vector<config::Shown> shown = app::ReadSettings(f, kUsersSettings);
    // shown is indexed in the order of kUsersSettings, so shown[i] belongs to kUsersSettings[i].
    for (std::size_t i = 0; i < kUsersSettings.size(); ++i) {
        for (const UsersCompanion& c : kUsersCompanions) {
            if (c.field == kUsersSettings[i].control) {
                shown[i].checked = platform::IsChecked(f, c.box);
            }
        }
    }
    platform::IniBatch batch;
    config::AddToBatch(batch, config::SaveRows(kUsersSettings, shown, place));
    // A failed write returns RefuseUnsaved's answer instead of kAllow.
    if (!platform::IniApply(place.iniPath, batch)) {
        return app::RefuseUnsaved(f, place.iniPath);
    }
    return platform::kAllow;
}

void Command(platform::Form* f, UsersPage& p, const platform::FormEvent& e) {
    using platform::Notify;
    // Each list notification is handled here and never falls through to the button handling below.
    if (e.id == kUsersList) {
        switch (e.notify) {
            case Notify::Enter:
            case Notify::DoubleClicked:
                Edit(f, p);
                break;
            case Notify::Insert:
                Add(f, p);
                break;
            case Notify::Delete:
                Delete(f, p);
                break;
            case Notify::TypedText:
                Jump(f, p, e.text);
                break;
            default:
                break;
        }
        return;
    }
    if (e.notify == Notify::TextChanged) {
        // The threshold is applied with the rest, but typing in it alone marks nothing.
        if ((e.id == kUsersDay || e.id == kUsersMonth) && !p.initialising) {
            // Only day and month mark a change, and only outside Init.
            platform::MarkConfigurationChanged(f);
        }
        return;
    }
    if (e.notify != Notify::Clicked) {
        return;
    }
    switch (e.id) {
        case kUsersStats:
            Stats(f, p);
            break;
        case kUsersEdit:
            Edit(f, p);
            break;
        case kUsersAdd:
            Add(f, p);
            break;
        case kUsersDelete:
            Delete(f, p);
            break;
        // Either box marks the page changed and updates which fields are enabled.
        case kUsersLimits:
        case kUsersQueues:
            platform::MarkConfigurationChanged(f);
            ApplyEnabling(f);
            break;
        default:
            break;
    }
}

}  // namespace

platform::FormTemplate UsersTemplate() {
    // A multi-select report list, a row of four buttons, then the limits box and fields, then the
    // queues box and threshold field.
    platform::FormBuilder b("DIALOG_USERS");
    b.Add(ControlKind::ReportList, kUsersList, {},
          {.span = 4, .width = 64, .height = 12, .multiSelect = true})
        .Row();
    b.Button(kUsersStats, "&Stats")
        .Button(kUsersEdit, "&Edit")
        .Button(kUsersAdd, "&Add")
        .Button(kUsersDelete, "&Delete")
        .Row();
    b.Check(kUsersLimits, "Enable &message sending limits on user accounts", {.span = 4}).Row();
    b.Label(kUsersDayLabel, "Max Messages per &Day:")
        .Edit(kUsersDay, {.width = 10})
        .Label(kUsersMonthLabel, "Max Messages per M&onth:")
        .Edit(kUsersMonth, {.width = 10})
        .Row();
    b.Check(kUsersQueues, "Se&parate outbound message queues for each user", {.span = 4}).Row();
    b.Label(kUsersThresholdLabel, "User Queue Size &Threshold:")
        .Edit(kUsersThreshold, {.width = 10});
    return b.Build();
}

platform::SheetPage MakeUsersPage(const app::PageServices& services) {
    // Shared by the event handler and, after Init, the list's cell source, so the page state lives
    // as long as either.
    auto p = std::make_shared<UsersPage>();
    p->services = services;
    p->iniPath = services.places.ZizodIni();
    auto own = [p](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        switch (e.type) {
            case FormEventType::Init:
                Init(f, p);
                return platform::kAllow;
            case FormEventType::SetActive:
                // The gateway or another console may have changed the file meanwhile.
                CheckUserFile(f, *p);
                // CheckUserFile may already have refreshed; this refresh also covers changes made
                // while the trouble state stayed the same.
                Refresh(f, *p);
                return platform::kAllow;
            case FormEventType::Command:
                Command(f, *p, e);
                return platform::kAllow;
            case FormEventType::Apply:
                return Apply(f, *p);
            case FormEventType::Close:
                // The file is closed and the list detached here, so the destructor finds 0 and
                // does not close it again.
                if (p->file) {
                    SMSCloseUserFile(p->file);
                    p->file = 0;
                    p->list.Attach(0);
                }
                return platform::kAllow;
            default:
                return platform::kAllow;
        }
    };
    // applyClearsChanged is set in the page options given to ConsolePage.
    return app::ConsolePage(kUsersTabTitle, UsersTemplate(), own, {.applyClearsChanged = true});
}

}  // namespace users
