// The Received SMS viewer: the SMS messages in the gateway's received-SMS directory, those waiting
// to be processed (".IN", ".REC") and those received (".SMS"), with their text decoded. Opened by
// the 2-Way page's "View" beside "Process Received SMS Messages".
#pragma once

#include "platform/ui/form.h"
#include "viewers/list_viewer.h"

namespace viewers {

// The viewer as ListViewerKind: the received-SMS directory, ScanReceivedSms, "View" opening the
// file with its associated program and in the text editor (once, when the editor is the
// associated program itself), DeleteMessageFile for "Delete".
ListViewerKind ReceivedSmsKind(const ViewerServices& services);

// Runs the viewer over `table` (made with ReceivedSmsText().initialSortState, kept for the run).
int RunReceivedSmsViewer(platform::Form* owner, const ViewerServices& services, RowTable& table);

}  // namespace viewers
