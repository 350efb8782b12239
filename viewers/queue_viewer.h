// The Outbound SMS Queue viewer: every SMS waiting in the gateway's outbound queue (the queue
// directory and its route subdirectories), sorted by any column, a message's file shown in the
// text editor, messages deleted. Opened by the Status page's "View".
#pragma once

#include "platform/ui/form.h"
#include "viewers/list_viewer.h"

namespace viewers {

// The viewer as ListViewerKind: the queue directory, ScanOutboundQueue, the text editor for
// "View", DeleteMessageFile (with its retry thread) for "Delete".
ListViewerKind OutboundQueueKind(const ViewerServices& services);

// Runs the viewer over `table`, made with OutboundQueueText().initialSortState and kept for the
// whole run, so that the sort state outlives the dialog.
int RunOutboundQueueViewer(platform::Form* owner, const ViewerServices& services, RowTable& table);

}  // namespace viewers
