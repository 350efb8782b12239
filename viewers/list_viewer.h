// The dialog the three message viewers share: a header text, a report list in virtual mode (it
// asks the viewer's RowTable for each visible cell) and "View", "Delete" and "Close". Each viewer
// (queue_viewer.h, received_sms_viewer.h, received_mms_viewer.h) gives its texts, directory, scan
// and actions; everything else, the sorting, the minute's refresh, the selection kept by key, the
// deletes, is here.
//
// The refresh scans on a worker thread into a private list, which is sorted there too and swapped
// in on the dialog's thread, so the window never waits for the directory. The opening scan runs on
// the dialog's thread under the wait cursor.
#pragma once

#include <functional>
#include <string>

#include "monitor/counters.h"
#include "platform/clock.h"
#include "platform/ui/form.h"
#include "viewers/list_viewer_settings.h"
#include "viewers/message_file.h"
#include "viewers/row_table.h"

namespace viewers {

// What the viewers are given by whoever opens them.
struct ViewerServices {
    monitor::DataPaths paths;  // where the queue and received-message directories are resolved
    // Opens a file with the desktop's associated program (xdg-open), not waited for.
    std::function<bool(const std::string& path)> openFile;
    // Starts the system text editor on a file, not waited for; empty when the editor is the
    // associated program itself (then openFile stands for it).
    std::function<bool(const std::string& path)> openInEditor;
    Gsm7Converter gsm7 = nullptr;  // the support library's GSM 7-bit converter
    // The clock of the DeleteRetryThreads; null: the process-wide clock at the time of the delete.
    const platform::TimeSource* retryClock = nullptr;
};

// Opens `path` in the text editor as the services say.
bool OpenInEditor(const ViewerServices& services, const std::string& path);

// One viewer.
struct ListViewerKind {
    const ListViewerText* text = nullptr;
    std::function<std::string()> directory;  // resolved at each use, ending in "/"
    std::function<ScanResult(const std::string& directory)> scan;
    // "View" on the file `directory` + key of the first selected row.
    std::function<void(platform::Form* f, const std::string& path)> view;
    // "Delete" of one row, by its key.
    std::function<void(const std::string& directory, const std::string& key)> remove;
};

// Runs the viewer modally over `table`, which keeps its rows and sort state from one opening to
// the next. Returns when "Close" (or Escape) ends it.
int RunListViewer(platform::Form* owner, const ListViewerKind& kind, RowTable& table);

// The dialog's template for `text` (the template "DIALOG_QUEUE" with the viewer's own title).
platform::FormTemplate ListViewerTemplate(const ListViewerText& text);

// Tests and the scenario runner: a refresh waits for its scan to end before it returns, so that
// virtual time sees the new list at once. Off by default.
void SetScansAwaited(bool awaited);

}  // namespace viewers
