// The test alert through the MMSC service; see alert_test.h.
#include "monitor/alert_test.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "app/plugins/plugin_libraries.h"
#include "platform/replace_file.h"

namespace monitor {
namespace {

// The MMSC service may pick a file up as soon as it sees it, and must never find half a message:
// the atomic replace step writes it whole before it appears under its name.
bool WriteWhole(const std::string& folder, const std::string& name, const std::string& text) {
    return platform::ReplaceFileContent(folder + name, text, 0644);
}

}  // namespace

AlertTestOutcome QueueMmscTestAlerts(platform::Form* owner, const AlertTestRequest& request,
                                     const std::string& libraryDirectory,
                                     const std::string& programData, std::time_t now) {
    AlertTestOutcome out;
    bool ready = false;
    {
        // Bound for the two queries only.
        app::ScopedMmscBinding mmsc(libraryDirectory,
                                    {"IsMMSCServiceActive", "IsMMSCServiceInstalled"});
        ready = mmsc.bound() && mmsc.calls().IsMMSCServiceInstalled() != 0 &&
                mmsc.calls().IsMMSCServiceActive() != 0;
    }
    if (!ready) {
        out.message = kMmscNotActive;
        out.transcript =
            "The MMSC service is not installed and active (or its library is missing)\n";
        return out;
    }
    const std::string folder = programData + kMmscOutFolder + "/";
    unsigned n = 0;
    for (const std::string& recipient : SplitRecipients(request.recipients)) {
        ++n;
        const std::string name = "ALERTTEST" + std::to_string(n) + ".RFC";
        mkdir(folder.c_str(), 0755);  // an existing folder is fine; a failure shows below
        if (!WriteWhole(folder, name, MmscTestMessage(request.sender, recipient, now))) {
            out.message = folder + name;
            out.caption = kUnableToCreateFile;
            out.transcript += "Could not create " + folder + name + "\n";
            return out;
        }
        out.transcript += "Queued " + folder + name + " for " + recipient + "\n";
        platform::ShowMessageBox(platform::MessageBoxRequest{
            .owner = owner, .text = kMmscQueued, .icon = platform::MbIcon::Information});
    }
    out.ok = true;
    return out;
}

}  // namespace monitor
