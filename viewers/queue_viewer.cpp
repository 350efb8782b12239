// The Outbound SMS Queue viewer; see queue_viewer.h.
#include "viewers/queue_viewer.h"

#include "viewers/message_delete.h"
#include "viewers/message_scans.h"

namespace viewers {

// The queue directory is resolved from the copied paths each time the viewer asks for it, not when
// the kind is built.
ListViewerKind OutboundQueueKind(const ViewerServices& services) {
    ListViewerKind k;
    k.text = &OutboundQueueText();
    k.directory = [paths = services.paths] { return monitor::ResolveQDir(paths); };
    k.scan = [](const std::string& dir) { return ScanOutboundQueue(dir); };
    // The services are copied into the lambda, so it stays usable after the caller's object is
    // gone.
    k.view = [services](platform::Form*, const std::string& path) {
        OpenInEditor(services, path);  // a failed start is not reported
    };
    // When no retry clock is supplied, deletion uses a default-constructed platform::Clock.
    k.remove = [clock = services.retryClock](const std::string& dir, const std::string& key) {
        DeleteMessageFile(dir, key, clock ? *clock : platform::Clock());
    };
    return k;
}

int RunOutboundQueueViewer(platform::Form* owner, const ViewerServices& services, RowTable& table) {
    return RunListViewer(owner, OutboundQueueKind(services), table);
}

}  // namespace viewers
