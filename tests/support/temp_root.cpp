// Temporary test directories and small file helpers.
#include "tests/support/temp_root.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

// Throws when mkdtemp fails, so every constructed object owns an existing directory; ZELMOSMS_ROOT
// is changed only with asDataRoot, and the destructor restores it under the same condition.
TempRoot::TempRoot(bool asDataRoot) : asDataRoot_(asDataRoot) {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp fills the X characters in place, so the
    // pattern string itself becomes the path.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelmo-test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    path_ = pattern;
    if (asDataRoot_) {
        // hadRoot_ tells a variable set to "" from an unset one, so the destructor restores either
        // exactly.
        if (const char* old = std::getenv("ZELMOSMS_ROOT")) {
            hadRoot_ = true;
            oldRoot_ = old;
        }
        setenv("ZELMOSMS_ROOT", path_.c_str(), 1);
    }
}

TempRoot::~TempRoot() {
    if (asDataRoot_) {
        if (hadRoot_) {
            setenv("ZELMOSMS_ROOT", oldRoot_.c_str(), 1);
        } else {
            unsetenv("ZELMOSMS_ROOT");
        }
    }
    // The error_code overloads keep the destructor from throwing; a failure just ends the cleanup
    // early.
    std::error_code ec;
    // Make everything removable again (tests take rights away to provoke failures).
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Rights are added when the iterator reaches a directory, before the next increment
        // descends into it, so a directory made unreadable can still be listed and emptied.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

std::string TempRoot::Path(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
}

void TempRoot::Write(std::string_view relative, std::string_view content) const {
    std::string p = Path(relative);
    // This overload throws when a parent path is taken by a file; a file WriteFile then cannot
    // open is skipped without a report.
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    WriteFile(p, content);
}

std::string TempRoot::Read(std::string_view relative) const {
    return ReadFile(Path(relative));
}

bool TempRoot::Exists(std::string_view relative) const {
    return std::filesystem::exists(Path(relative));
}

// A file that cannot be opened gives nothing to copy, so the result is "" rather than an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

int OpenDescriptorCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) {
            ++n;
        }
        closedir(d);
        n -= 3;  // ".", ".." and the directory's own descriptor
    }
    return n;
}

std::map<int, std::string> OpenDescriptors() {
    std::map<int, std::string> open;
    DIR* d = opendir("/proc/self/fd");
    if (!d) {
        return open;
    }
    int own = dirfd(d);
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        // Names that are not whole decimal numbers, such as "." and "..", are skipped, as is the
        // descriptor opendir itself holds.
        long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd == own) {
            continue;
        }
        char target[4096];
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        // readlink writes no terminating NUL, so the text is built from the returned length; a
        // link that cannot be read is recorded as "?".
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        open[static_cast<int>(fd)] = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
    }
    closedir(d);
    return open;
}

}  // namespace testsupport
