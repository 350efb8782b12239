// The Event Log viewer over the UI API; see event_log_viewer.h. The reading is plain logic in
// event_log_reader.h; the list is a report list in virtual mode, so that a hundred thousand lines
// cost only their row count until they are shown.
#include "monitor/event_log_viewer.h"

#include <memory>

#include "monitor/event_log_reader.h"
#include "platform/eventlog.h"
#include "platform/ui/builder.h"

namespace monitor {
namespace {

using platform::Form;
using platform::FormEvent;
using platform::FormEventType;

struct ViewerState {
    std::string path;
    EventLogReader reader;
    bool busy = false;        // a refresh is running (its box may be open)
    bool openFailed = false;  // "Unable to open event log" shown for this run of failures
    bool fullWarned = false;  // "Too many events" shown since the list was last emptied
    uint32_t period = 0;      // the timer's current period
};

void Arm(Form* f, ViewerState& st, uint32_t period) {
    if (st.period != period) {
        st.period = period;
        platform::SetTimer(f, kEventTimer, period);
    }
}

void Refresh(Form* f, ViewerState& st) {
    if (st.busy) {
        return;  // a tick while a box of the last refresh is open
    }
    st.busy = true;
    std::vector<int> selected = platform::ReportSelectedRows(f, kEventList);
    EventRefresh r = RefreshEventLog(st.reader, st.path);
    if (r.added > 0) {
        platform::ReportSetRowCount(f, kEventList, static_cast<int>(st.reader.lines.size()));
        // New lines go on top: the selected line keeps its selection.
        if (!selected.empty()) {
            platform::ReportSelect(f, kEventList, selected.front() + static_cast<int>(r.added));
        }
        platform::ReportRedraw(f, kEventList);
    }
    // Read on at once while a large log is being caught up with; otherwise every five seconds.
    Arm(f, st, r.opened && !r.caughtUp && !r.full ? kEventCatchUpMs : kEventPeriodMs);
    if (!r.opened) {
        // Once for a run of failures, however many ticks it lasts.
        if (!st.openFailed) {
            st.openFailed = true;
            platform::ShowMessageBox(f, kUnableToOpenEventLog, platform::MbIcon::Error);
        }
    } else {
        st.openFailed = false;
    }
    if (r.full && !st.fullWarned) {
        st.fullWarned = true;
        platform::MessageBoxRequest box;
        box.owner = f;
        box.text = kTooManyEvents;
        box.caption = "Warning";
        platform::ShowMessageBox(box);
    }
    st.busy = false;
}

void Clear(Form* f, ViewerState& st) {
    if (platform::ShowMessageBox(f, kClearQuestion, platform::MbIcon::Question,
                                 platform::MbButtons::YesNo) != platform::IDYES) {
        return;
    }
    // The log's own clear: no backup, and the numbering goes on.
    if (!platform::ClearEventLog(st.path)) {
        platform::ShowMessageBox(f, kUnableToOpenEventLog, platform::MbIcon::Error);
        return;
    }
    ResetEventLog(st.reader);
    st.fullWarned = false;
    platform::ReportClearSelection(f, kEventList);
    platform::ReportSetRowCount(f, kEventList, 0);
    Refresh(f, st);
}

}  // namespace

platform::FormTemplate EventLogTemplate() {
    platform::FormBuilder b("DIALOG_EVENTLOG", "Event Log");
    b.Add(platform::ControlKind::ReportList, kEventList, "",
          {.span = 3, .width = 100, .height = 20})
        .Row();
    b.DefaultButton(platform::IDOK, "OK", {.width = 10})
        .Button(platform::IDCANCEL, "Cancel", {.width = 10})
        .Button(kEventClear, "Clear Event Log");
    return b.Build();
}

int RunEventLogViewer(Form* owner, const std::string& path) {
    auto st = std::make_shared<ViewerState>();
    st->path = path.empty() ? platform::ApplicationEventLogPath() : path;
    auto handler = [st](Form* f, const FormEvent& e) -> int {
        switch (e.type) {
            case FormEventType::Init:
                // One column of lines, wide enough to scroll sideways over 1,000 pixels.
                platform::ReportSetColumns(f, kEventList, {{"Event", 1000}});
                platform::ReportSetSource(f, kEventList, [raw = st.get()](int row, int) {
                    const auto& lines = raw->reader.lines;
                    return row >= 0 && static_cast<std::size_t>(row) < lines.size()
                               ? lines[lines.size() - 1 - static_cast<std::size_t>(row)]
                               : std::string();
                });
                Refresh(f, *st);
                return platform::kAllow;
            case FormEventType::Timer:
                if (e.id == kEventTimer) {
                    Refresh(f, *st);
                }
                return platform::kAllow;
            case FormEventType::Command:
                if (e.notify != platform::Notify::Clicked) {
                    return platform::kAllow;
                }
                if (e.id == platform::IDOK || e.id == platform::IDCANCEL) {
                    platform::EndDialog(f, e.id);
                } else if (e.id == kEventClear) {
                    Clear(f, *st);
                }
                return platform::kAllow;
            default:
                return platform::kAllow;
        }
    };
    return platform::RunDialog(owner, EventLogTemplate(), handler);
}

}  // namespace monitor
