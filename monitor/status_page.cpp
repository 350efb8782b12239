// The Status page over the UI API; see status_page.h. The reading and the texts are plain logic in
// status_settings.h; this file lays the page out, moves a view into its controls with the
// change-only rule and colours, and hands its clicks to the shared service controls.
#include "monitor/status_page.h"

#include <map>
#include <memory>

#include "app/pagekit/page.h"
#include "monitor/text_control.h"
#include "platform/clock.h"
#include "platform/ui/builder.h"

namespace monitor {
namespace {

using platform::ControlKind;
using platform::Form;
using platform::FormEvent;
using platform::FormEventType;

// Each group names the label, the Run checkbox and the two buttons of one service row. The
// template lays them out by these ids, and ShowServiceButtons and OnClick address them the same
// way.
constexpr ServiceControlIds kGatewayIds{kStatusGatewayLabel, kStatusGatewayRun, kStatusGatewayStart,
                                        kStatusGatewayStop};
constexpr ServiceControlIds kMmscIds{kStatusMmscLabel, kStatusMmscRun, kStatusMmscStart,
                                     kStatusMmscStop};

// What the page keeps between ticks: the colours it has given and the checkbox-busy flag.
struct StatusState {
    app::PageServices services;
    StatusPageOptions options;
    // Each red flag holds the colour last given to its group. It is compared with the view's wish,
    // so colours are set only when they change.
    bool redQueue = false;
    bool redConnections = false;
    bool redGateway = false;
    bool redMmsc = false;
    // True only while a Run checkbox click is being handled; ShowServiceButtons receives it on
    // every refresh.
    bool checkboxBusy = false;
    bool painted = false;  // the colours have been given once
};

// The state of each Status page shown, for its refresh.
std::map<Form*, std::shared_ptr<StatusState>>& Pages() {
    // Init adds a page's form here and Close removes it. RefreshStatusPage looks its state up
    // here, so a form never initialised, or already closed, is not refreshed.
    static std::map<Form*, std::shared_ptr<StatusState>> pages;
    return pages;
}

// An edit control would show CR LF as two line ends; the details keep their text with LF only,
// so that the change-only rule compares like with like.
std::string ShownLines(std::string text) {
    // Only a CR directly followed by LF is dropped; a lone CR stays. For example, "a\r\nb\r"
    // becomes "a\nb\r".
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out += text[i];
    }
    return out;
}

// Gives the controls of a coloured group the colour of `red` when it differs from `*applied`.
int Colour(Form* f, std::initializer_list<int> ids, bool red, bool* applied, bool force) {
    // With `force` the comparison is skipped, so the first paint gives every group its colour even
    // when it matches the initial false. The return value, 1 when colours were set, adds to the
    // change count.
    if (!force && red == *applied) {
        return 0;
    }
    *applied = red;
    for (int id : ids) {
        if (red) {
            platform::SetTextColor(f, id, kStatusRed);
        } else {
            platform::ResetTextColor(f, id);
        }
    }
    return 1;
}

int ApplyView(Form* f, StatusState& st, const StatusView& v) {
    int changes = 0;
    // Only the first ApplyView of a page forces colours; later calls apply a colour only when it
    // changes.
    bool force = !st.painted;
    st.painted = true;

    changes += SetTextIfChanged(f, kStatusConnectionValue, v.connectionValue);
    changes += SetTextIfChanged(f, kStatusConnectionDetails, ShownLines(v.connectionDetails));
    changes += Colour(f, {kStatusConnectionLabel, kStatusConnectionValue, kStatusConnectionDetails},
                      v.redConnections, &st.redConnections, force);

    changes += SetTextIfChanged(f, kStatusGatewayText, v.gatewayLine);
    changes += Colour(f, {kStatusGatewayText}, v.redGateway, &st.redGateway, force);
    // When the MMSC line is unknown, its text and colour are left as they were, not cleared.
    if (v.mmscLineKnown) {
        changes += SetTextIfChanged(f, kStatusMmscText, v.mmscLine);
        changes += Colour(f, {kStatusMmscText}, v.redMmsc, &st.redMmsc, force);
    }

    changes += SetTextIfChanged(f, kStatusQueueValue, v.queueValue);
    changes += Colour(f, {kStatusQueueLabel, kStatusQueueValue}, v.redQueue, &st.redQueue, force);

    // Each counter row has three cells, under the template's Today, Last 7 and Last 30 heads.
    for (int row = 0; row < kCounterRowCount; ++row) {
        for (int column = 0; column < 3; ++column) {
            changes += SetTextIfChanged(f, CounterCellId(row, column), v.cells[row][column]);
        }
    }

    for (int id : {kStatusSmppLabel, kStatusSmppValue, kStatusSmppView}) {
        // The enabled state is set only where it differs, and each of the three controls that
        // changes counts once.
        if (platform::IsEnabled(f, id) != v.smppEnabled) {
            platform::SetEnabled(f, id, v.smppEnabled);
            ++changes;
        }
    }
    changes += SetTextIfChanged(f, kStatusSmppValue, v.smppValue);

    changes += ShowServiceButtons(f, kGatewayIds, v.gatewayButtons, st.checkboxBusy);
    changes += ShowServiceButtons(f, kMmscIds, v.mmscButtons, st.checkboxBusy);
    return changes;
}

// Every tick reads the state anew. It takes the paths from the page services, today's local date,
// the cached queue size, and the MMSC queries of a binding made for this refresh alone. The result
// is the number of control changes ApplyView made.
int Refresh(Form* f, StatusState& st) {
    StatusSources sources;
    sources.paths.programData = st.services.places.programData;
    sources.paths.privateData = st.services.places.privateData;
    sources.paths.configFile = st.services.places.ZizodIni();
    sources.today = LocalDate(platform::WallSeconds());
    sources.queueSize = CachedQueueSize();
    MmscQueryBinding mmsc(st.options.actions.libraryDirectory);
    sources.mmsc = mmsc.queries();
    StatusReading reading = ReadStatus(sources);
    return ApplyView(f, st, ComputeStatusView(reading));
}

void ViewLogFiles(Form* f, const StatusState& st) {
    platform::OpenFileRequest request;
    // The file dialog's filters are copied from kLogFilters in order, and the dialog opens in the
    // log folder.
    for (const LogFilter& filter : kLogFilters) {
        request.filters.push_back({filter.label, filter.pattern});
    }
    request.folder = st.services.places.logs;
    std::string path;
    // A cancelled dialog, an empty path or an unset openFile service means nothing is opened.
    if (platform::ChooseFileToOpen(f, request, &path) && !path.empty() && st.services.openFile) {
        st.services.openFile(path);
    }
}

// Runs a dialog of another page when it has landed.
void Open(Form* f, const std::function<int(Form*)>& dialog) {
    if (dialog) {
        dialog(f);
    }
}

// The queue, SMPP, event-log and alert buttons run dialogs of other pages through the dialog
// table; through Open, an unset entry does nothing.
void OnClick(Form* f, StatusState& st, int id) {
    const ServiceActions& actions = st.options.actions;
    const app::DialogTable& dialogs = st.services.dialogs;
    switch (id) {
        case kStatusGatewayRun:
        case kStatusMmscRun: {
            // While the click is handled (its questions are open), the refresh leaves the boxes
            // alone; the next refresh puts them back in line with the services.
            st.checkboxBusy = true;
            if (id == kStatusGatewayRun) {
                ClickGatewayRun(f, id, actions);
            } else {
                ClickMmscRun(f, id, actions);
            }
            st.checkboxBusy = false;
            break;
        }
        // The Start and Stop buttons hand the service code the id of their row's Run checkbox, not
        // their own.
        case kStatusGatewayStart:
            ClickGatewayStart(f, kStatusGatewayRun, actions);
            break;
        case kStatusGatewayStop:
            ClickGatewayStop(f, kStatusGatewayRun);
            break;
        case kStatusMmscStart:
            ClickMmscStart(f, kStatusMmscRun, actions);
            break;
        case kStatusMmscStop:
            ClickMmscStop(f, kStatusMmscRun, actions);
            break;
        case kStatusQueueView:
            Open(f, dialogs.outboundQueue);
            break;
        case kStatusSmppView:
            Open(f, dialogs.smppClients);
            break;
        case kStatusViewLogs:
            ViewLogFiles(f, st);
            break;
        case kStatusEventLog:
            Open(f, dialogs.eventLog);
            break;
        case kStatusManageAlerts:
            Open(f, dialogs.emailAlerts);
            break;
        default:
            break;
    }
}

}  // namespace

// Rows run top to bottom: the two service rows, the connection status with its multi-line details,
// the column heads, the queue and SMPP rows, one row per counter, then the three buttons. The
// heads skip the label column so they sit over the three counter cells.
platform::FormTemplate StatusTemplate() {
    platform::FormBuilder b("DIALOG_STATUS");
    auto serviceRow = [&b](const ServiceControlIds& ids, const char* label, int textId) {
        b.Label(ids.label, label)
            .Check(ids.run, "Run as a service")
            .Label(textId, "", {.span = 2, .width = 34, .height = 2})
            .Button(ids.start, "Start", {.width = 8})
            .Button(ids.stop, "Stop", {.width = 8})
            .Row();
    };
    serviceRow(kGatewayIds, "SMS Gateway Service:", kStatusGatewayText);
    serviceRow(kMmscIds, "MMSC Service:", kStatusMmscText);
    b.Label(kStatusConnectionLabel, "SMSC/MMSC Status:")
        .Label(kStatusConnectionValue, "", {.span = 5})
        .Row();
    b.Add(ControlKind::MultiLineText, kStatusConnectionDetails, "", {.span = 6, .height = 5}).Row();
    b.Skip()
        .Label(kStatusHeadToday, "Today")
        .Label(kStatusHeadLast7, "Last 7")
        .Label(kStatusHeadLast30, "Last 30")
        .Row();
    b.Label(kStatusQueueLabel, "Outbound SMS Queue:")
        .Label(kStatusQueueValue, "")
        .Skip(2)
        .Button(kStatusQueueView, "View", {.width = 8})
        .Row();
    b.Label(kStatusSmppLabel, "SMPP Client Connections:")
        .Label(kStatusSmppValue, "")
        .Skip(2)
        .Button(kStatusSmppView, "View", {.width = 8})
        .Row();
    for (int row = 0; row < kCounterRowCount; ++row) {
        b.Label(CounterLabelId(row), kCounterRows[row].label);
        for (int column = 0; column < 3; ++column) {
            b.Label(CounterCellId(row, column), "", {.width = 8});
        }
        b.Row();
    }
    b.Button(kStatusViewLogs, "View Log Files")
        .Button(kStatusEventLog, "Event Log")
        .Button(kStatusManageAlerts, "Manage Alerts");
    return b.Build();
}

platform::SheetPage MakeStatusPage(const app::PageServices& services) {
    StatusPageOptions options;
    // Without bound libraries, the MMSC library's directory is empty.
    options.actions.libraryDirectory = services.libs ? services.libs->directory : std::string();
    return MakeStatusPage(services, std::move(options));
}

platform::SheetPage MakeStatusPage(const app::PageServices& services, StatusPageOptions options) {
    auto st = std::make_shared<StatusState>();
    st->services = services;
    st->options = std::move(options);
    // Init registers the page and refreshes at once, so the controls are filled before the first
    // one-second tick. Timers other than kStatusTimer and commands other than clicks are ignored,
    // and every event is allowed.
    auto own = [st](Form* f, const FormEvent& e) -> int {
        switch (e.type) {
            case FormEventType::Init:
                Pages()[f] = st;
                platform::SetTimer(f, kStatusTimer, kStatusPeriodMs);
                Refresh(f, *st);
                return platform::kAllow;
            case FormEventType::Timer:
                if (e.id == kStatusTimer) {
                    Refresh(f, *st);
                }
                return platform::kAllow;
            case FormEventType::Command:
                if (e.notify == platform::Notify::Clicked) {
                    OnClick(f, *st, e.id);
                }
                return platform::kAllow;
            case FormEventType::Close:
                // Removing the entry keeps RefreshStatusPage from reaching this form after it
                // closes.
                Pages().erase(f);
                return platform::kAllow;
            default:
                return platform::kAllow;
        }
    };
    // Apply stores nothing here but clears ConfigurationChanged, as the console's own pages do.
    return app::ConsolePage("Service", StatusTemplate(), own, {.applyClearsChanged = true});
}

// A form not in the page map gets no refresh, and the call returns 0 changes.
int RefreshStatusPage(Form* page) {
    auto it = Pages().find(page);
    return it == Pages().end() ? 0 : Refresh(page, *it->second);
}

}  // namespace monitor
