// Finding the holder of a modem's port; see port_holder.h.
#include "smsc/port_holder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "modem/modem.h"
#include "platform/serial_port.h"
#include "platform/telephony.h"

namespace smsc {
namespace {

// dev and ino name the file node itself; rdev is the device a character special file stands for.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    dev_t rdev = 0;
    bool device = false;  // a character device: compared by its device number
};

// stat follows symbolic links, so both a by-id link and a /proc fd link are identified by their
// target.
std::optional<FileIdentity> Identify(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{st.st_dev, st.st_ino, st.st_rdev, S_ISCHR(st.st_mode)};
}

// Two character devices match on their device number even when they are different nodes; anything
// else must be the same node on the same file system.
bool Same(const FileIdentity& a, const FileIdentity& b) {
    if (a.device && b.device) {
        return a.rdev == b.rdev;
    }
    return a.dev == b.dev && a.ino == b.ino;
}

// Where the name cannot be read, because the process has ended or may not be looked into,
// "unknown" is returned.
std::string ProgramName(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!in || !std::getline(in, name) || name.empty()) {
        return "unknown";
    }
    return name;
}

// The empty string is not a number, so only all-digit /proc entries, the process directories,
// pass.
bool IsNumber(const char* s) {
    if (!*s) {
        return false;
    }
    for (; *s; ++s) {
        if (*s < '0' || *s > '9') {
            return false;
        }
    }
    return true;
}

// Processes with a lock on the file (/proc/locks: "1: FLOCK  ADVISORY  WRITE 4242 00:19:5 0 EOF",
// the file as major:minor (hexadecimal) of its file system and its inode).
std::set<pid_t> LockHolders(const FileIdentity& id) {
    std::set<pid_t> pids;
    std::ifstream in("/proc/locks");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string number, kind, mode, access, file;
        long pid = 0;
        words >> number >> kind;
        if (kind == "->") {
            continue;  // a waiter, not a holder
        }
        // Lines without all four remaining fields are skipped rather than parsed partly.
        if (!(words >> mode >> access >> pid >> file)) {
            continue;
        }
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        // For example, "00:19:5" gives major 0, minor 0x19 = 25 and inode 5.
        if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) {
            continue;
        }
        // The node is matched by file system and inode; a non-positive pid names no process and is
        // skipped.
        if (makedev(major, minor) == id.dev && inode == id.ino && pid > 0) {
            pids.insert(static_cast<pid_t>(pid));
        }
    }
    return pids;
}

// Processes with a descriptor open on the file.
std::set<pid_t> OpenHolders(const FileIdentity& id, bool* hidden) {
    std::set<pid_t> pids;
    DIR* proc = ::opendir("/proc");
    // When /proc cannot be listed at all, nothing can be seen, so `hidden` is set.
    if (!proc) {
        *hidden = true;
        return pids;
    }
    const pid_t self = ::getpid();
    while (dirent* e = ::readdir(proc)) {
        if (!IsNumber(e->d_name)) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
        if (pid == self) {
            continue;
        }
        std::string fdDir = std::string("/proc/") + e->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (!fds) {
            // Only a refusal to look counts as hidden; a directory that vanished because its
            // process ended is simply passed over.
            if (errno == EACCES || errno == EPERM) {
                *hidden = true;
            }
            continue;
        }
        while (dirent* f = ::readdir(fds)) {
            // This skips "." and ".."; each other entry is a descriptor whose link stat follows.
            if (f->d_name[0] == '.') {
                continue;
            }
            std::optional<FileIdentity> other = Identify(fdDir + "/" + f->d_name);
            if (other && Same(*other, id)) {
                pids.insert(pid);
                // One matching descriptor is enough to count the process.
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return pids;
}

}  // namespace

std::string ModemDevice(const std::string& title) {
    switch (modem::ClassifyModemName(title)) {
        case modem::ModemNameForm::DirectSerial:
            if (std::optional<unsigned> n = platform::ComPortNumber(title)) {
                return platform::ComPortDevice(*n);
            }
            return {};
        case modem::ModemNameForm::TelephonyLine:
            // A line name that is empty, contains '/' or is "." or ".." gives no device, so the
            // path is always a direct entry of the by-id directory.
            if (title.empty() || title.find('/') != std::string::npos || title == "." ||
                title == "..") {
                return {};
            }
            return platform::SerialByIdDirectory() + "/" + title;
        case modem::ModemNameForm::IpModem:
            break;
    }
    return {};
}

std::vector<PortHolder> FindPortHolders(const std::string& device, bool* hidden) {
    bool unseen = false;
    std::vector<PortHolder> holders;
    std::optional<FileIdentity> id = Identify(device);
    if (id) {
        // The file's own identity, for the lock table (which names the node, not the device).
        struct stat st {};
        ::stat(device.c_str(), &st);
        // The lock table records the node by file system and inode, so only those are kept for the
        // lookup.
        FileIdentity node{st.st_dev, st.st_ino, 0, false};
        std::set<pid_t> pids = LockHolders(node);
        // The console's own lock, if any, is dropped so that only other processes are reported.
        pids.erase(::getpid());
        // Open descriptors are searched only when no process holds a lock.
        if (pids.empty()) {
            pids = OpenHolders(*id, &unseen);
        }
        for (pid_t pid : pids) {
            holders.push_back({pid, ProgramName(pid)});
        }
    }
    if (hidden) {
        *hidden = unseen;
    }
    return holders;
}

bool DeviceHeld(const std::string& device) {
    // O_NONBLOCK keeps the open from waiting on the line and O_NOCTTY keeps the port from becoming
    // the console's controlling terminal.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == EBUSY;  // another holder set the exclusive flag
    }
    // Only EWOULDBLOCK counts as held; any other flock failure is taken as not held.
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // closing also gives back a lock we may have taken
    return held;
}

std::string PortHolderText(const std::string& title) {
    std::string device = ModemDevice(title);
    // Holders are looked for only after the port is known to be held, so a free port or a
    // non-local modem gives empty text.
    if (device.empty() || !DeviceHeld(device)) {
        return {};
    }
    std::string where = title + " (" + device + ")";
    std::vector<PortHolder> holders = FindPortHolders(device);
    if (holders.empty()) {
        return where + " is held by another program (unknown).";
    }
    std::string text;
    for (const PortHolder& h : holders) {
        if (!text.empty()) {
            // Lines are joined with "\r\n", so a single holder gives one line with no separator.
            text += "\r\n";
        }
        text += where + " is held by process " + std::to_string(h.pid) + " (" + h.program + ").";
    }
    return text;
}

}  // namespace smsc
