// The Received MMS viewer; see received_mms_viewer.h.
#include "viewers/received_mms_viewer.h"

#include "viewers/message_delete.h"
#include "viewers/message_scans.h"
#include "viewers/mms_details_dialog.h"

namespace viewers {

// Each time it is asked, the directory is resolved by ResolveMMSDir, the same directory that the
// details dialog checks content paths against.
ListViewerKind ReceivedMmsKind(const ViewerServices& services) {
    ListViewerKind k;
    k.text = &ReceivedMmsText();
    k.directory = [paths = services.paths] { return monitor::ResolveMMSDir(paths); };
    k.scan = [](const std::string& dir) { return ScanReceivedMms(dir); };
    // The details dialog gets the viewer's form as its owner, and the header file's path as the
    // message to show.
    k.view = [services](platform::Form* f, const std::string& path) {
        RunMmsDetailsDialog(f, services, path);
    };
    // Unlike the SMS viewers, deletion here takes no retry clock; DeleteMmsMessage gets only the
    // directory and the key.
    k.remove = [](const std::string& dir, const std::string& key) { DeleteMmsMessage(dir, key); };
    return k;
}

int RunReceivedMmsViewer(platform::Form* owner, const ViewerServices& services, RowTable& table) {
    return RunListViewer(owner, ReceivedMmsKind(services), table);
}

}  // namespace viewers
