// The SMSC connections page; see smsc_page.h.
#include "smsc/smsc_page.h"

#include <memory>

#include "app/pagekit/page.h"
#include "config/connections.h"
#include "monitor/counters.h"
#include "monitor/text_control.h"
#include "platform/clock.h"
#include "platform/ui/builder.h"
#include "platform/ui/long_operation.h"
#include "service/service_control.h"
#include "smsc/connection_type_dialog.h"
#include "smsc/modem_check.h"
#include "smsc/smsc_settings.h"

namespace smsc {
namespace {

// Timer id of the status refresh, started on Init with kStatusTimerMs.
constexpr int kStatusTimer = 1;

struct PageState {
    app::PageServices services;
    ConnectionDialogTable dialogs;
    // Items and list box rows stay index-aligned: every add, replace, remove and Load changes both
    // at the same index, which Selected and the handlers below rely on.
    std::vector<std::string> items;  // display column, TAB, entry; the list shows the column
    // Wall-clock seconds of the last status refresh; 0 makes the next timer tick refresh.
    std::time_t lastRefresh = 0;

    // Hands the dialogs a pointer to `items` (used, for example, for unique titles); it stays
    // valid only while this state lives.
    ConnectionDialogContext Context(platform::Form* f) const {
        return ConnectionDialogContext{f, &services, &items};
    }
};

// Both modem kinds take the page's own modem test instead of a properties dialog.
bool IsModem(std::string_view title) {
    config::ConnectionKind kind = config::KindOfTitle(title);
    return kind == config::ConnectionKind::kModem || kind == config::ConnectionKind::kIpModem;
}

// With no items, the list and its item buttons hide and only the "no connections" text shows; Add
// stays visible either way.
void UpdateVisibility(platform::Form* f, const PageState& s) {
    const bool any = !s.items.empty();
    for (int id :
         {kSmscListLabel, kSmscList, kSmscProperties, kSmscTest, kSmscRemove, kSmscStats}) {
        platform::SetVisible(f, id, any);
    }
    platform::SetVisible(f, kSmscNoConnections, !any);
}

// After every change of the list: selection, visibility and the sheet's changed state.
void ListChanged(platform::Form* f, const PageState& s, int select) {
    platform::ListSelect(f, kSmscList, select);
    UpdateVisibility(f, s);
    // Every list change marks the configuration changed, so Apply saves the list.
    platform::MarkConfigurationChanged(f);
}

void AppendItem(platform::Form* f, PageState& s, std::string item) {
    platform::ListAdd(f, kSmscList, std::string(DisplayColumn(item)));
    s.items.push_back(std::move(item));
    // The new item is selected at the last index: 3 after a fourth item is added.
    ListChanged(f, s, static_cast<int>(s.items.size()) - 1);
}

void ReplaceItem(platform::Form* f, PageState& s, int at, std::string item) {
    platform::ListDelete(f, kSmscList, at);
    platform::ListInsert(f, kSmscList, at, std::string(DisplayColumn(item)));
    // Delete then insert at the same index keeps the row in place in the list box.
    s.items[static_cast<std::size_t>(at)] = std::move(item);
    ListChanged(f, s, at);
}

void RemoveItem(platform::Form* f, PageState& s, int at) {
    platform::ListDelete(f, kSmscList, at);
    s.items.erase(s.items.begin() + at);
    // -1 leaves no selection after a removal.
    ListChanged(f, s, -1);
}

// The selected item, or -1 after telling the operator that none is.
int Selected(platform::Form* f, const PageState& s) {
    // Checked against `items` as well, so a selection outside the list is reported like none.
    int at = platform::ListSelection(f, kSmscList);
    if (at < 0 || at >= static_cast<int>(s.items.size())) {
        platform::ShowMessageBox(f, kNoSelectionMessage, platform::MbIcon::Error);
        return -1;
    }
    return at;
}

// Opens `dialog` with `buffer`; an accepted result replaces the item at `at` when it differs.
void RunItemDialog(platform::Form* f, PageState& s, int at, ConnectionDialog dialog,
                   std::string buffer) {
    if (!dialog) {
        return;  // that kind's dialog is not there yet
    }
    // A cancelled dialog, or an accepted one with an empty buffer, leaves the list unchanged.
    if (dialog(s.Context(f), &buffer) != 1 || buffer.empty()) {
        return;
    }
    std::string item = ResultItem(buffer);
    // Even an accepted result replaces the item only when ResultReplaces says so, so an unchanged
    // result leaves the list and the changed mark alone.
    if (ResultReplaces(s.items[static_cast<std::size_t>(at)], item)) {
        ReplaceItem(f, s, at, std::move(item));
    }
}

void Properties(platform::Form* f, PageState& s) {
    int at = Selected(f, s);
    if (at < 0) {
        return;
    }
    // The dialog gets the entry without its display column; the kind of its title picks the
    // properties dialog.
    std::string entry(config::StripDisplayColumn(s.items[static_cast<std::size_t>(at)]));
    const KindDialogs& kind = s.dialogs.Of(config::KindOfTitle(config::EntryTitle(entry)));
    RunItemDialog(f, s, at, kind.properties, entry);
}

void TestModemItem(platform::Form* f, PageState& s, int at) {
    const std::string& item = s.items[static_cast<std::size_t>(at)];
    ModemTestRequest request;
    request.owner = f;
    request.title = std::string(config::ItemTitle(item));
    request.pin = ModemItemPin(item);
    request.configFile = s.services.places.ZizodIni();
    request.oldModemHandler = s.services.program && s.services.program->useOldModemHandler;
    // Sharing applies only when the GPRS library binds; the test then uses its entry points, and
    // the service state is not checked.
    const bool sharing = s.services.bindGprsLibrary && s.services.bindGprsLibrary();
    if (sharing) {
        request.sharing = &s.services.libs->gprs;
    }
    request.route = ChooseModemTestRoute(sharing, !sharing && service::IsSMSServiceActive() == 1);
    // Only the stop-service route asks first; any answer but Yes abandons the test.
    if (request.route == ModemTestRoute::kStopService &&
        platform::ShowMessageBox(f, kStopServiceQuestion, platform::MbIcon::Question,
                                 platform::MbButtons::YesNo) != platform::IDYES) {
        return;
    }
    // The test waits on the modem (and the service around it) for up to minutes: on a worker
    // thread, its boxes shown here in order.
    ModemTestOutcome outcome;
    platform::RunLongOperation(f, [&] {
        outcome = RunModemTest(request);
        return 0;
    });
    // A modem in use gets two error boxes, the message then the connection title, and the item
    // stays.
    if (outcome.inUse) {
        platform::ShowMessageBox(f, outcome.message, platform::MbIcon::Error);
        platform::ShowMessageBox(f, request.title, platform::MbIcon::Error);
        return;
    }
    if (outcome.passed) {
        return;
    }
    platform::MessageBoxRequest failed;
    failed.owner = f;
    failed.text = outcome.message;
    failed.icon = platform::MbIcon::Error;
    failed.buttons = platform::MbButtons::OkCancel;
    failed.details = ModemFailureDetails(outcome);
    // A failed test offers removal: OK removes the connection from the list, Cancel keeps it.
    if (platform::ShowMessageBox(failed) == platform::IDOK) {
        RemoveItem(f, s, at);
    }
}

void Test(platform::Form* f, PageState& s) {
    int at = Selected(f, s);
    if (at < 0) {
        return;
    }
    std::string_view entry = config::StripDisplayColumn(s.items[static_cast<std::size_t>(at)]);
    // Modems are tested by the page; every other kind is tested by its own properties dialog.
    if (IsModem(config::EntryTitle(entry))) {
        TestModemItem(f, s, at);
        return;
    }
    // The dialog tests the entry as the list holds it, pending edits included, so that the test
    // runs on what the operator sees and its result loses nothing that is still to be stored.
    const KindDialogs& kind = s.dialogs.Of(config::KindOfTitle(config::EntryTitle(entry)));
    // Given the test marker, the dialog tests at once; an accepted result replaces the item as
    // Properties does.
    RunItemDialog(f, s, at, kind.properties, config::MakeTestMarker(entry));
}

void Remove(platform::Form* f, PageState& s) {
    int at = Selected(f, s);
    if (at < 0) {
        return;
    }
    // The caption is the display column only: the rest of the item holds pending settings, a
    // password among them.
    platform::MessageBoxRequest r;
    r.owner = f;
    r.text = kRemoveQuestion;
    r.caption = std::string(DisplayColumn(s.items[static_cast<std::size_t>(at)]));
    r.icon = platform::MbIcon::Question;
    r.buttons = platform::MbButtons::YesNoCancel;
    // Only Yes removes; No and Cancel keep the item.
    if (platform::ShowMessageBox(r) == platform::IDYES) {
        RemoveItem(f, s, at);
    }
}

void Add(platform::Form* f, PageState& s) {
    // Without a bound SMPP library no type is asked for: Add opens the modem dialog.
    config::ConnectionKind kind = config::ConnectionKind::kModem;
    if (s.services.libs && s.services.libs->smppLib.bound()) {
        int choice = RunConnectionTypeDialog(f, *s.services.libs);
        // A cancelled or out-of-range choice adds nothing.
        if (choice < 0 || choice >= static_cast<int>(std::size(kChoiceKinds))) {
            return;
        }
        kind = kChoiceKinds[choice];
    }
    ConnectionDialog dialog = s.dialogs.Of(kind).add;
    if (!dialog) {
        return;
    }
    std::string buffer;
    // A new connection is appended and selected; a cancelled dialog or empty buffer adds nothing.
    if (dialog(s.Context(f), &buffer) == 1 && !buffer.empty()) {
        AppendItem(f, s, ResultItem(buffer));
    }
}

void Stats(platform::Form* f, PageState& s) {
    int at = Selected(f, s);
    if (at < 0) {
        return;
    }
    // The statistics dialog gets only the item's title; nothing happens when it is not provided.
    if (s.services.dialogs.connectionStatistics) {
        s.services.dialogs.connectionStatistics(
            f, std::string(config::ItemTitle(s.items[static_cast<std::size_t>(at)])));
    }
}

void RefreshStatus(platform::Form* f, PageState& s) {
    const std::time_t now = platform::WallSeconds();
    // A clock set back refreshes at once rather than waiting for the old time to come again.
    if (now - s.lastRefresh < kStatusPeriodSeconds && now >= s.lastRefresh) {
        return;
    }
    const app::DataPlaces& places = s.services.places;
    monitor::DataPaths paths{places.programData, places.privateData, places.ZizodIni()};
    // The service counts as up only when installed and active both report 1.
    const bool up = service::IsSMSServiceInstalled() == 1 && service::IsSMSServiceActive() == 1;
    SmscStatus status = ComputeSmscStatus(monitor::CachedQueueSize(), up, paths);
    monitor::SetTextIfChanged(f, kSmscQueueLine, status.queue);
    monitor::SetTextIfChanged(f, kSmscStateLine, status.state);
    monitor::SetTextIfChanged(f, kSmscErrorLines, status.errors);
    // Recorded only after a real refresh; with lastRefresh 1000 and a clock set back to 990, the
    // difference is below the period but now < lastRefresh, so it refreshes at once.
    s.lastRefresh = now;
}

void Load(platform::Form* f, PageState& s) {
    // Reloading replaces items and list rows wholesale; the first item is selected, or none when
    // empty.
    s.items = config::LoadConnectionList();
    platform::ListClear(f, kSmscList);
    for (const std::string& item : s.items) {
        platform::ListAdd(f, kSmscList, std::string(DisplayColumn(item)));
    }
    platform::ListSelect(f, kSmscList, s.items.empty() ? -1 : 0);
    UpdateVisibility(f, s);
}

}  // namespace

platform::FormTemplate SmscTemplate() {
    platform::FormBuilder b("DIALOG_SMSC");
    b.Label(kSmscListLabel, "SMSC &Connections:", {.span = 5}).Row();
    b.Add(platform::ControlKind::ListBox, kSmscList, {}, {.span = 5, .width = 60, .height = 10})
        .Row();
    b.Label(kSmscNoConnections, kNoConnectionsText, {.span = 5, .width = 60, .height = 3}).Row();
    b.Button(kSmscProperties, "&Properties")
        .Button(kSmscTest, "&Test")
        .Button(kSmscRemove, "&Remove")
        .Button(kSmscAdd, "&Add")
        .Button(kSmscStats, "&Stats")
        .Row();
    b.Label(kSmscQueueLine, "", {.span = 5}).Row();
    b.Label(kSmscStateLine, "", {.span = 5}).Row();
    b.Label(kSmscErrorLines, "", {.span = 5, .width = 60, .height = 4});
    return b.Build();
}

platform::SheetPage MakeSmscPage(const app::PageServices& services) {
    return MakeSmscPage(services, ConnectionDialogs());
}

platform::SheetPage MakeSmscPage(const app::PageServices& services,
                                 const ConnectionDialogTable& dialogs) {
    // The state lives in a shared_ptr captured by the handler, so it lasts as long as any copy of
    // the handler.
    auto s = std::make_shared<PageState>();
    s->services = services;
    s->dialogs = dialogs;
    auto own = [s](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        PageState& st = *s;
        switch (e.type) {
            case FormEventType::Init:
                // The timer starts before the list loads; the status lines stay empty until the
                // first tick refreshes them.
                platform::SetTimer(f, kStatusTimer, kStatusTimerMs);
                Load(f, st);
                return platform::kAllow;
            case FormEventType::SetActive:
                // Activating the page zeroes lastRefresh so the next tick refreshes at once.
                st.lastRefresh = 0;
                return platform::kAllow;
            case FormEventType::Timer:
                RefreshStatus(f, st);
                return platform::kAllow;
            case FormEventType::KillActive:
                // Leaving the page with no connections asks first; any answer but Yes keeps the
                // page open.
                if (st.items.empty()) {
                    platform::MessageBoxRequest r;
                    r.owner = f;
                    r.text = kLeaveEmptyQuestion;
                    r.icon = platform::MbIcon::Warning;
                    r.buttons = platform::MbButtons::YesNoCancel;
                    if (platform::ShowMessageBox(r) != platform::IDYES) {
                        return platform::kRefuse;
                    }
                }
                return platform::kAllow;
            case FormEventType::Apply: {
                const std::string ini = st.services.places.ZizodIni();
                // A failed save returns RefuseUnsaved's result instead of allowing the apply.
                if (!config::SaveConnectionList(ini, st.items)) {
                    return app::RefuseUnsaved(f, ini);
                }
                return platform::kAllow;
            }
            case FormEventType::Command:
                break;
            default:
                return platform::kAllow;
        }
        // A double-click on the list acts like Properties.
        if (e.id == kSmscList && e.notify == platform::Notify::DoubleClicked) {
            Properties(f, st);
            return platform::kAllow;
        }
        if (e.notify != platform::Notify::Clicked) {
            return platform::kAllow;
        }
        switch (e.id) {
            case kSmscProperties:
                Properties(f, st);
                break;
            case kSmscTest:
                Test(f, st);
                break;
            case kSmscRemove:
                Remove(f, st);
                break;
            case kSmscAdd:
                Add(f, st);
                break;
            case kSmscStats:
                Stats(f, st);
                break;
            default:
                break;
        }
        return platform::kAllow;
    };
    // Apply clears the changed state once the list is saved.
    return app::ConsolePage(kSmscTabTitle, SmscTemplate(), own, {.applyClearsChanged = true});
}

}  // namespace smsc
