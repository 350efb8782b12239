// The Received SMS viewer; see received_sms_viewer.h.
#include "viewers/received_sms_viewer.h"

#include "viewers/message_delete.h"
#include "viewers/message_scans.h"

namespace viewers {

ListViewerKind ReceivedSmsKind(const ViewerServices& services) {
    ListViewerKind k;
    k.text = &ReceivedSmsText();
    k.directory = [paths = services.paths] { return monitor::ResolveSmsInDir(paths); };
    // The GSM 7-bit converter is copied into the scan lambda, so the scan holds its own copy
    // wherever it runs.
    k.scan = [gsm7 = services.gsm7](const std::string& dir) { return ScanReceivedSms(dir, gsm7); };
    k.view = [services](platform::Form*, const std::string& path) {
        // The associated program, and the text editor beside it; results are not checked.
        if (services.openFile) {
            services.openFile(path);
        }
        if (services.openInEditor) {
            services.openInEditor(path);
        }
    };
    // When no retry clock is supplied, deletion uses a default-constructed platform::Clock, as in
    // the queue viewer.
    k.remove = [clock = services.retryClock](const std::string& dir, const std::string& key) {
        DeleteMessageFile(dir, key, clock ? *clock : platform::Clock());
    };
    return k;
}

int RunReceivedSmsViewer(platform::Form* owner, const ViewerServices& services, RowTable& table) {
    return RunListViewer(owner, ReceivedSmsKind(services), table);
}

}  // namespace viewers
