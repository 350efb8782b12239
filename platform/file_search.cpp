// The disk search of platform/file_search.h.
#include "platform/file_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace platform {
namespace {

// Octal escapes of the mount table (a blank is "\040").
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool Below(const std::string& path, const char* top) {
    const std::string t = top;
    return path == t || path.rfind(t + "/", 0) == 0;
}

// File systems that live elsewhere or in memory: never searched even when a device names them.
bool RemoteOrPseudo(const std::string& type) {
    static const std::set<std::string> kTypes{
        "nfs",     "nfs4",  "cifs",      "smb3",   "smbfs",   "sshfs",   "9p",
        "afs",     "ceph",  "glusterfs", "davfs",  "ncpfs",   "tmpfs",   "ramfs",
        "proc",    "sysfs", "devtmpfs",  "devpts", "cgroup",  "cgroup2", "squashfs",
        "iso9660", "udf",   "autofs",    "fuse",   "fusectl", "debugfs", "tracefs",
    };
    return kTypes.count(type) > 0 || type.rfind("fuse.", 0) == 0;
}

}  // namespace

std::vector<std::string> LocalDiskMountPoints(const std::string& mountTable) {
    std::vector<std::string> out;
    std::ifstream in(mountTable);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string source, target, type;
        if (!(fields >> source >> target >> type)) {
            continue;
        }
        source = Unescape(source);
        target = Unescape(target);
        const bool disk = source.rfind("/dev/", 0) == 0 || (type == "overlay" && target == "/");
        if (!disk || RemoteOrPseudo(type) || target.empty() || target[0] != '/') {
            continue;
        }
        if (Below(target, "/proc") || Below(target, "/sys") || Below(target, "/dev") ||
            Below(target, "/run")) {
            continue;
        }
        out.push_back(target);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

namespace {

struct Walk {
    const std::function<bool(std::string_view, const std::string&)>& match;
    const std::function<bool(std::string_view)>& skip;
    const TreeSearchLimits& limits;
    dev_t device = 0;
    std::set<std::pair<dev_t, ino_t>> seen;
    TreeSearch result;

    // Walks the open directory `fd` (taken over) at `path`; true when the walk is over.
    bool Directory(int fd, const std::string& path, int depth) {
        struct stat st;
        if (::fstat(fd, &st) != 0 || st.st_dev != device ||
            !seen.insert({st.st_dev, st.st_ino}).second) {
            ::close(fd);
            return false;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return false;
        }
        bool over = false;
        while (!over) {
            struct dirent* e = ::readdir(dir);
            if (!e) {
                break;
            }
            const std::string_view name = e->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            if (++result.entries > limits.maxEntries) {
                result.exhausted = true;
                over = true;
                break;
            }
            const std::string child = path + (path.ends_with('/') ? "" : "/") + std::string(name);
            if (match(name, child)) {
                result.found = child;
                over = true;
                break;
            }
            bool directory = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN) {
                struct stat cs;
                directory = ::fstatat(::dirfd(dir), e->d_name, &cs, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISDIR(cs.st_mode);
            }
            if (!directory || skip(name)) {
                continue;
            }
            if (depth >= limits.maxDepth) {
                result.exhausted = true;
                continue;
            }
            // O_NOFOLLOW: a directory swapped for a link meanwhile is not entered either.
            int sub =
                ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                over = Directory(sub, child, depth + 1);
            }
        }
        ::closedir(dir);
        return over;
    }
};

}  // namespace

TreeSearch FindInTree(const std::string& root,
                      const std::function<bool(std::string_view, const std::string&)>& match,
                      const std::function<bool(std::string_view)>& skip,
                      const TreeSearchLimits& limits) {
    Walk walk{match, skip, limits, 0, {}, {}};
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return walk.result;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return walk.result;
    }
    walk.device = st.st_dev;
    walk.Directory(fd, root, 0);
    return walk.result;
}

}  // namespace platform
