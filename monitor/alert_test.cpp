// The test alert through the MMSC service; see alert_test.h.
#include "monitor/alert_test.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app/plugins/plugin_libraries.h"
#include "platform/fd_io.h"

namespace monitor {
namespace {

// Writes `path` whole before it appears under its name: the MMSC service may pick a file up as
// soon as it sees it, and must never find half a message. The text goes into a hidden file
// beside it first, which is then renamed over the name.
bool WriteWhole(const std::string& folder, const std::string& name, const std::string& text) {
    std::string temporary = folder + "." + name + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = fchmod(fd, 0644) == 0 && platform::WriteAllFd(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), (folder + name).c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
    }
    return ok;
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
