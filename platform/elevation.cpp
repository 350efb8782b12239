// The elevated re-run of platform/elevation.h.
#include "platform/elevation.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <string_view>

#include "platform/spawn.h"

namespace platform {

std::string ElevatedProgramPath(const std::string& ownExecutable) {
    constexpr std::string_view kDeleted = " (deleted)";
    // The size check keeps a path that is nothing but the suffix from matching; when no regular
    // file stands at the stripped path, the deleted path is handed on unchanged.
    if (ownExecutable.size() > kDeleted.size() &&
        ownExecutable.compare(ownExecutable.size() - kDeleted.size(), kDeleted.size(), kDeleted) ==
            0) {
        std::string replaced = ownExecutable.substr(0, ownExecutable.size() - kDeleted.size());
        struct stat st;
        if (::stat(replaced.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            return replaced;
        }
    }
    return ownExecutable;
}

bool ElevationAvailable() {
    return !FindOnPath("pkexec").empty();
}

bool RunElevated(const std::string& argument, uint32_t timeoutMs, bool* finished, int* exitStatus) {
    // The outputs are set first so that every early return leaves finished false and the status
    // -1.
    if (finished) {
        *finished = false;
    }
    if (exitStatus) {
        *exitStatus = -1;
    }
    std::string pkexec = FindOnPath("pkexec");
    std::string self = ElevatedProgramPath(OwnExecutablePath());
    if (pkexec.empty() || self.empty()) {
        return false;
    }
    pid_t pid = SpawnChild({pkexec, self, argument}, SpawnOptions{});
    if (pid < 0) {
        return false;
    }
    int status = 0;
    // On a timeout the call still returns true, with finished left false, and the child is reaped
    // later instead of blocking the console.
    if (!WaitChild(pid, timeoutMs, &status)) {
        ReapChildLater(pid);
        return true;
    }
    if (finished) {
        *finished = true;
    }
    // A child ended by a signal fails WIFEXITED, so the exit status stays -1.
    if (exitStatus && status != -1 && WIFEXITED(status)) {
        *exitStatus = WEXITSTATUS(status);
    }
    return true;
}

}  // namespace platform
