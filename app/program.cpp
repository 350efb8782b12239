// Program-wide values, the manual and the recursive delete; see program.h.
#include "app/program.h"

#include <filesystem>
#include <system_error>

#include "platform/spawn.h"

namespace app {

namespace fs = std::filesystem;

// Built on first call and shared for the process; StartUp overwrites it with fresh values on each
// run.
ProgramValues& Program() {
    static ProgramValues values;
    return values;
}

// Runs xdg-open from the manual's folder: "/opt/z/zelmosms.pdf" starts in "/opt/z", and a path
// without a slash keeps the default working directory. Only a started child (pid > 0) is handed to
// ReapChildLater.
void OpenManual() {
    const std::string& manual = Program().manualPath;
    if (manual.empty()) {
        return;
    }
    platform::SpawnOptions options;
    options.searchPath = true;
    std::string::size_type slash = manual.rfind('/');
    if (slash != std::string::npos) {
        options.directory = manual.substr(0, slash);
    }
    pid_t pid = platform::SpawnChild({"xdg-open", manual}, options);
    if (pid > 0) {
        platform::ReapChildLater(pid);
    }
}

void DeleteDirectoryTree(const std::string& path) {
    if (path.empty()) {
        return;
    }
    std::error_code ec;
    std::string top = path;
    // Trailing slashes go so the link test sees the entry itself rather than what it leads to:
    // "tree//" becomes "tree", while "/" stays.
    while (top.size() > 1 && top.back() == '/') {
        top.pop_back();
    }
    if (fs::is_symlink(fs::symlink_status(top, ec))) {
        // A link in the tree's place is removed itself; what it leads to is not ours.
        fs::remove(top, ec);
        return;
    }
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code typeError;
        if (entry.is_directory(typeError) && !entry.is_symlink(typeError)) {
            std::string name = entry.path().filename().string();
            // Subdirectories whose names start with '.' are left in place, and the final remove
            // then finds the directory not empty and leaves it too.
            if (!name.empty() && name[0] != '.') {
                DeleteDirectoryTree(entry.path().string());
            }
        } else {
            std::error_code removeError;
            fs::remove(entry.path(), removeError);
        }
    }
    std::string directory = path;
    while (directory.size() > 1 && directory.back() == '/') {
        directory.pop_back();
    }
    std::error_code removeError;
    fs::remove(directory, removeError);  // only an empty directory goes
}

}  // namespace app
