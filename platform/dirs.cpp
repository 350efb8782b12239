// The data root and program directory of platform/dirs.h.
#include "platform/dirs.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/installation.h"

namespace platform {

namespace {

// The root as configured, possibly relative.
std::string ConfiguredRoot() {
    // Trailing slashes are dropped but a lone "/" is kept: "/srv/z//" gives "/srv/z".
    if (const char* env = std::getenv("ZELMOSMS_ROOT"); env && *env) {
        std::string root = env;
        while (root.size() > 1 && root.back() == '/') {
            root.pop_back();
        }
        return root;
    }
    if (std::string marked = MarkedRoot(); !marked.empty()) {
        return marked;
    }
    // A relative XDG_DATA_HOME is ignored, and an unset or empty HOME falls back to /tmp.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        return std::string(xdg) + "/zelmosms";
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/zelmosms";
}

}  // namespace

std::string DataRoot() {
    std::string root = ConfiguredRoot();
    // ConfiguredRoot never returns an empty string, so root[0] exists; with cwd /home/u,
    // "././data" becomes /home/u/data and "." becomes /home/u, and a cwd of / gets no second
    // slash.
    if (root[0] == '/') {
        return root;
    }
    std::string cwd(4096, '\0');
    // getcwd fails, among other cases, when the path does not fit the 4096-byte buffer.
    if (!::getcwd(cwd.data(), cwd.size())) {
        return root;  // stays relative: nothing will be created there
    }
    cwd.resize(std::strlen(cwd.c_str()));
    while (root.rfind("./", 0) == 0) {
        root.erase(0, 2);
    }
    if (root == ".") {
        return cwd;
    }
    return cwd + (cwd.back() == '/' ? "" : "/") + root;
}

bool MakeDirectories(const std::string& path) {
    struct stat st;
    if (path.empty() || path[0] != '/') {
        return false;
    }
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    // The search starts before the last character so that a trailing slash is skipped: "/a/b/" and
    // "/a/b" both give the parent /a, while /a has its slash at 0 and makes no parent.
    std::size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    if (slash != std::string::npos && slash > 0) {
        // The parent's result is ignored: if it failed, the mkdir below fails and reports it.
        MakeDirectories(path.substr(0, slash));
    }
    // EEXIST is accepted because another process may create the path in between; the last stat
    // then confirms it is a directory and not a file.
    if (::mkdir(path.c_str(), 0775) != 0 && errno != EEXIST) {
        return false;
    }
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DataDirectory(const std::string& name) {
    std::string dir = DataRoot() + "/" + name;
    MakeDirectories(dir);
    return dir + "/";
}

std::string ProgramDirectory() {
    std::string buf(4096, '\0');
    // readlink adds no terminator and n is the length, so "/usr/lib/zelmosms/zelmo-console" gives
    // "/usr/lib/zelmosms/".
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) {
        return "./";
    }
    buf.resize(static_cast<std::size_t>(n));
    std::size_t slash = buf.rfind('/');
    return slash == std::string::npos ? "./" : buf.substr(0, slash + 1);
}

void GrantGatewayRights(const std::string& directory) {
    if (directory.empty()) {
        return;
    }
    // Through a descriptor of the directory itself, so that a file in its place never becomes
    // group-writable and set-group-id.
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (struct group* g = ::getgrnam("zelmosms")) {
        // A uid of -1 leaves the owner as it is and changes only the group.
        if (::fchown(fd, static_cast<uid_t>(-1), g->gr_gid) != 0) {
            // Not ours to give away; the mode below still applies.
        }
    }
    ::fchmod(fd, 02775);
    ::close(fd);
}

}  // namespace platform
