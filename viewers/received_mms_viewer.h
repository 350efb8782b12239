// The Received MMS viewer: the MMS messages in the gateway's received-MMS directory (a header file
// and a content directory each), with sender, recipient, time and subject; "View" opens the MMS
// Message Details dialog, "Delete" removes header and content. Opened by the 2-Way page's "View"
// beside "Process received MMS Messages".
#pragma once

#include "platform/ui/form.h"
#include "viewers/list_viewer.h"

namespace viewers {

// The viewer as ListViewerKind: the received-MMS directory, ScanReceivedMms, the details dialog
// for "View", DeleteMmsMessage for "Delete".
ListViewerKind ReceivedMmsKind(const ViewerServices& services);

// Runs the viewer over `table` (made with ReceivedMmsText().initialSortState, kept for the run).
int RunReceivedMmsViewer(platform::Form* owner, const ViewerServices& services, RowTable& table);

}  // namespace viewers
