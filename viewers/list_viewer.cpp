// The message viewers' shared dialog; see list_viewer.h.
#include "viewers/list_viewer.h"

#include <atomic>
#include <memory>
#include <new>
#include <thread>

#include "monitor/text_control.h"
#include "platform/ui/builder.h"
#include "platform/ui/wait_cursor.h"

namespace viewers {
namespace {

constexpr int kRefreshTimer = 1;
constexpr uint32_t kRefreshMs = 60000;
constexpr int kPollTimer = 2;  // looks for the end of a refresh's scan
constexpr uint32_t kPollMs = 100;

std::atomic<bool> g_awaited{false};

// A refresh's scan on its worker thread. Shared with the thread, so that a dialog closed in the
// middle of a scan simply leaves the result to be freed when the thread ends.
struct ScanJob {
    std::atomic<bool> done{false};
    ScanResult result;
    int sortedBy = 0;
    bool failed = false;  // no memory for the new list
};

ScanResult ScanOrEmpty(const ListViewerKind& kind, const std::string& dir, bool* failed) {
    try {
        return kind.scan(dir);
    } catch (const std::bad_alloc&) {
        *failed = true;
        return {};
    }
}

struct Session {
    Session(const ListViewerKind& k, RowTable& t) : kind(k), table(t) {}
    const ListViewerKind& kind;
    RowTable& table;
    std::shared_ptr<ScanJob> job;  // the refresh in progress, if any
};

std::vector<int> Selected(platform::Form* f) {
    return platform::ReportSelectedRows(f, kViewerList);
}

void SetHeader(platform::Form* f, const Session& s, uint64_t fileCount) {
    monitor::SetTextIfChanged(f, kViewerHeader, ViewerHeaderText(*s.kind.text, fileCount));
}

// The key of the first selected row; "" when none is selected.
std::string FirstSelectedKey(platform::Form* f, const Session& s) {
    std::vector<int> rows = Selected(f);
    return rows.empty() ? std::string() : s.table.Key(rows.front());
}

// After a re-sort or a new list: the row of `key` selected, focused and shown; with no such row
// (or no key), the list scrolled to the top.
void RestoreSelection(platform::Form* f, const Session& s, const std::string& key) {
    platform::ReportClearSelection(f, kViewerList);
    std::optional<int> row = key.empty() ? std::nullopt : s.table.FindKey(key);
    if (row) {
        platform::ReportSelect(f, kViewerList, *row);
        platform::ReportEnsureVisible(f, kViewerList, *row);
    } else {
        platform::ReportEnsureVisible(f, kViewerList, 0);
    }
}

void ShowRows(platform::Form* f, const Session& s) {
    platform::ReportSetRowCount(f, kViewerList, static_cast<int>(s.table.Count()));
    platform::ReportRedraw(f, kViewerList);
}

void Open(platform::Form* f, Session& s) {
    const ListViewerText& text = *s.kind.text;
    platform::SetFormCaption(f, text.title);
    std::vector<platform::ReportColumn> columns;
    std::vector<int> widths = ColumnWidths(text.heads.size());
    for (std::size_t i = 0; i < text.heads.size(); ++i) {
        columns.push_back({text.heads[i], widths[i]});
    }
    platform::ReportSetColumns(f, kViewerList, columns);
    {
        platform::WaitCursor wait;
        bool failed = false;  // no memory for the list: it opens empty
        // long operation
        s.table.Replace(ScanOrEmpty(s.kind, s.kind.directory(), &failed));
    }
    s.table.SortBy(text.openingSort);
    RowTable* table = &s.table;
    platform::ReportSetSource(f, kViewerList,
                              [table](int row, int column) { return table->Cell(row, column); });
    ShowRows(f, s);
    platform::ReportClearSelection(f, kViewerList);
    platform::ReportEnsureVisible(f, kViewerList, 0);
    SetHeader(f, s, s.table.FileCount());
    platform::SetTimer(f, kRefreshTimer, kRefreshMs);
}

// The end of a refresh's scan, on the dialog's thread.
void FinishRefresh(platform::Form* f, Session& s) {
    platform::KillTimer(f, kPollTimer);
    std::shared_ptr<ScanJob> job = std::move(s.job);
    if (!job || job->failed) {
        return;  // no memory for a new list: the tick is skipped
    }
    const uint64_t fileCount = job->result.fileCount;
    if (Selected(f).size() < 2) {
        const std::string key = FirstSelectedKey(f, s);
        const int state = s.table.SortState();
        if (job->sortedBy != state) {
            SortRows(job->result.rows, state);  // a column was clicked meanwhile
        }
        s.table.Replace(std::move(job->result));
        ShowRows(f, s);
        RestoreSelection(f, s, key);
    }
    // A multiple selection made meanwhile is kept, and the new list thrown away.
    SetHeader(f, s, fileCount);
}

void Refresh(platform::Form* f, Session& s) {
    if (Selected(f).size() >= 2 || s.job) {
        return;  // a selection being prepared for "Delete" is not lost; one scan at a time
    }
    auto job = std::make_shared<ScanJob>();
    job->sortedBy = s.table.SortState();
    s.job = job;
    std::thread worker([job, scan = s.kind.scan, dir = s.kind.directory()] {
        try {
            job->result = scan(dir);
            SortRows(job->result.rows, job->sortedBy);
        } catch (const std::bad_alloc&) {
            job->result = {};
            job->failed = true;
        }
        job->done = true;
    });
    if (g_awaited) {
        worker.join();
        FinishRefresh(f, s);
        return;
    }
    worker.detach();
    platform::SetTimer(f, kPollTimer, kPollMs);
}

void ColumnClick(platform::Form* f, Session& s, int column) {
    if (s.table.Count() == 0 || column < 0) {
        return;
    }
    const std::string key = FirstSelectedKey(f, s);
    s.table.Click(column + 1);
    platform::ReportRedraw(f, kViewerList);
    RestoreSelection(f, s, key);
}

void View(platform::Form* f, Session& s) {
    const std::string key = FirstSelectedKey(f, s);
    if (key.empty() || !s.kind.view) {
        return;
    }
    s.kind.view(f, s.kind.directory() + key);
}

void Delete(platform::Form* f, Session& s) {
    // The keys are taken before the question: a refresh may swap the list while it is asked.
    std::vector<std::string> keys = s.table.Keys(Selected(f));
    if (keys.empty()) {
        return;
    }
    if (platform::ShowMessageBox(f, DeleteQuestion(keys.size()), platform::MbIcon::Question,
                                 platform::MbButtons::YesNo) != platform::IDYES) {
        return;
    }
    const std::string dir = s.kind.directory();
    for (const std::string& key : keys) {
        s.kind.remove(dir, key);
    }
    s.table.RemoveKeys(keys);
    platform::ReportClearSelection(f, kViewerList);
    ShowRows(f, s);
}

}  // namespace

bool OpenInEditor(const ViewerServices& services, const std::string& path) {
    if (services.openInEditor) {
        return services.openInEditor(path);
    }
    return services.openFile && services.openFile(path);
}

platform::FormTemplate ListViewerTemplate(const ListViewerText& text) {
    platform::FormBuilder b(kListViewerTemplate, text.title);
    b.Label(kViewerHeader, text.headerLead, {.span = 4}).Row();
    b.Add(platform::ControlKind::ReportList, kViewerList, {},
          {.span = 4, .width = kListWidthChars, .height = kListHeightLines, .multiSelect = true})
        .Row();
    b.Button(kViewerView, "View", {.width = 10})
        .Button(kViewerDelete, "Delete", {.width = 10})
        .Skip()
        .Button(platform::IDCANCEL, "Close", {.width = 10});
    return b.Build();
}

int RunListViewer(platform::Form* owner, const ListViewerKind& kind, RowTable& table) {
    auto session = std::make_shared<Session>(kind, table);
    auto handler = [session](platform::Form* f, const platform::FormEvent& e) -> int {
        Session& s = *session;
        using platform::FormEventType;
        using platform::Notify;
        switch (e.type) {
            case FormEventType::Init:
                Open(f, s);
                break;
            case FormEventType::Timer:
                if (e.id == kRefreshTimer) {
                    Refresh(f, s);
                } else if (e.id == kPollTimer && s.job && s.job->done) {
                    FinishRefresh(f, s);
                }
                break;
            case FormEventType::Command:
                if (e.id == platform::IDCANCEL && e.notify == Notify::Clicked) {
                    platform::EndDialog(f, platform::IDCANCEL);
                } else if (e.id == kViewerView && e.notify == Notify::Clicked) {
                    View(f, s);
                } else if (e.id == kViewerDelete && e.notify == Notify::Clicked) {
                    Delete(f, s);
                } else if (e.id == kViewerList) {
                    if (e.notify == Notify::DoubleClicked || e.notify == Notify::Enter) {
                        View(f, s);
                    } else if (e.notify == Notify::Delete) {
                        Delete(f, s);
                    } else if (e.notify == Notify::ColumnClick) {
                        ColumnClick(f, s, e.index);
                    }
                }
                break;
            case FormEventType::Close:
                // A scan still running ends on its own; its result goes with it.
                s.job.reset();
                break;
            default:
                break;
        }
        return platform::kAllow;
    };
    return platform::RunDialog(owner, ListViewerTemplate(*kind.text), handler);
}

void SetScansAwaited(bool awaited) {
    g_awaited = awaited;
}

}  // namespace viewers
