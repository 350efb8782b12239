// The atomic replace step of platform/replace_file.h.
#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>

#include "platform/fd_io.h"

namespace platform {
namespace {

std::atomic<bool> g_unnamedAllowed{true};

constexpr std::string_view kTempMark = ".~";
constexpr std::string_view kTempEnd = ".tmp";
constexpr std::size_t kTempRandom = 6;

// Keeps errno across clean-up calls that may change it.
class SavedErrno {
  public:
    SavedErrno() : saved_(errno) {}
    ~SavedErrno() { errno = saved_; }

  private:
    int saved_;
};

void CloseFd(int fd) {
    if (fd >= 0) {
        SavedErrno keep;
        ::close(fd);
    }
}

// The umask without changing it (umask() would, for a moment, for every thread).
mode_t CurrentUmask() {
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f)) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(f);
        if (found) {
            return static_cast<mode_t>(mask & 0777);
        }
    }
    return 022;
}

std::string RandomLetters() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kTempRandom];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet (early boot): the clock and a counter still give distinct names, and
        // O_EXCL and link refuse a name that exists.
        static std::atomic<unsigned> counter{0};
        struct timespec ts;
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        unsigned long long v = static_cast<unsigned long long>(ts.tv_nsec) ^
                               (static_cast<unsigned long long>(::getpid()) << 20) ^
                               (counter.fetch_add(1) * 2654435761u);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(v);
            v = v * 6364136223846793005ull + 1442695040888963407ull;
            b ^= static_cast<unsigned char>(v >> 56);
        }
    }
    std::string out;
    for (unsigned char b : bytes) {
        out += kAlphabet[b % (sizeof kAlphabet - 1)];
    }
    return out;
}

std::string TempName(const std::string& dir, const std::string& base) {
    return dir + "." + base + std::string(kTempMark) + RandomLetters() + std::string(kTempEnd);
}

bool IsTempOf(std::string_view entry, const std::string& base) {
    std::size_t head = 1 + base.size() + kTempMark.size();
    if (entry.size() != head + kTempRandom + kTempEnd.size() || entry[0] != '.' ||
        entry.substr(1, base.size()) != base || entry.substr(1 + base.size(), 2) != kTempMark ||
        entry.substr(head + kTempRandom) != kTempEnd) {
        return false;
    }
    for (char c : entry.substr(head, kTempRandom)) {
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum) {
            return false;
        }
    }
    return true;
}

// Follows the symbolic links of the last component of `path`; the result may not exist when
// `path` itself does not. A dangling link is refused (ENOENT): it is never followed to create a
// file, which might be anywhere the link's maker chose.
bool ResolveTarget(const std::string& path, std::string* target) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT || hops > 0) {
                return false;  // hops > 0: a dangling link, ENOENT
            }
            *target = p;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            *target = p;
            return true;
        }
        std::string link(PATH_MAX, '\0');
        ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
        if (n < 0) {
            return false;
        }
        if (n == 0 || static_cast<std::size_t>(n) >= link.size()) {
            errno = n == 0 ? ENOENT : ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<std::size_t>(n));
        p = link[0] == '/' ? link : p.substr(0, p.rfind('/') + 1) + link;
    }
    errno = ELOOP;
    return false;
}

enum class Locked { kYes, kMissing, kAgain, kError };

// Opens and locks the existing file `target`; kAgain when the name changed while we waited. It is
// opened for writing, although it is never written, so that a file we may not write is refused
// rather than replaced behind its mode.
Locked LockExisting(const std::string& target, CurrentFile* current) {
    int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // ELOOP: the name became a link since we resolved it.
        return errno == ENOENT  ? Locked::kMissing
               : errno == ELOOP ? Locked::kAgain
                                : Locked::kError;
    }
    if (::fstat(fd, &current->st) != 0) {
        CloseFd(fd);
        return Locked::kError;
    }
    if (!S_ISREG(current->st.st_mode)) {
        CloseFd(fd);
        errno = S_ISDIR(current->st.st_mode) ? EISDIR : EINVAL;
        return Locked::kError;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        CloseFd(fd);
        return Locked::kError;
    }
    struct stat named;
    if (::fstat(fd, &current->st) != 0 || ::lstat(target.c_str(), &named) != 0 ||
        named.st_ino != current->st.st_ino || named.st_dev != current->st.st_dev) {
        CloseFd(fd);
        return Locked::kAgain;
    }
    current->fd = fd;
    return Locked::kYes;
}

// Removes the temporaries of `base` in `dir`: called under the lock, so their writers are dead.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
    SavedErrno keep;
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        return;
    }
    while (struct dirent* e = ::readdir(d)) {
        if (IsTempOf(e->d_name, base)) {
            ::unlinkat(::dirfd(d), e->d_name, 0);
        }
    }
    ::closedir(d);
}

// Links the unnamed file `fd` under `name`.
bool LinkUnnamed(int fd, const std::string& name) {
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    if (errno != ENOENT) {
        return false;
    }
    // No /proc: linking by descriptor needs CAP_DAC_READ_SEARCH, which we may have.
    return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// The new content, whole and on disk, under a fresh temporary name in `dir`.
struct Temporary {
    int fd = -1;
    std::string name;
};

// Fills the open temporary `fd` and gives it its owner and mode.
bool Fill(int fd, std::string_view content, mode_t mode, const CurrentFile& current) {
    if (!WriteAllFd(fd, content)) {
        return false;
    }
    // The owner goes first, since a change of owner clears the set-id bits.
    if (current.fd >= 0 && ::fchown(fd, current.st.st_uid, current.st.st_gid) != 0) {
        // Only root may give a file away; keeping our own ownership is fine otherwise.
    }
    return ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
}

bool MakeTemporary(const std::string& dir, const std::string& base, std::string_view content,
                   mode_t mode, const CurrentFile& current, Temporary* temp) {
    if (g_unnamedAllowed.load()) {
        int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (!Fill(fd, content, mode, current)) {
                CloseFd(fd);
                return false;
            }
            for (int attempt = 0; attempt < 100; ++attempt) {
                std::string name = TempName(dir, base);
                if (LinkUnnamed(fd, name)) {
                    temp->fd = fd;
                    temp->name = std::move(name);
                    return true;
                }
                if (errno != EEXIST) {
                    break;
                }
            }
            // Not linkable here: the written content is lost with the descriptor, and the named
            // way below writes it again.
            CloseFd(fd);
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TempName(dir, base);
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        if (!Fill(fd, content, mode, current)) {
            SavedErrno keep;
            ::close(fd);
            ::unlink(name.c_str());
            return false;
        }
        temp->fd = fd;
        temp->name = std::move(name);
        return true;
    }
    errno = EEXIST;
    return false;
}

void FsyncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // The new name is in place whatever this reports; a failure here can only mean that a
        // crash of the machine in the next moments might bring back the old file.
        ::fsync(fd);
        ::close(fd);
    }
}

enum class Outcome { kDone, kFailed, kAgain };

// One attempt on the current file (locked when it exists).
Outcome Attempt(const CurrentFile& current, const ReplaceContent& produce,
                const ReplaceOptions& options, ReplacedFile* replaced) {
    std::string content;
    switch (produce(current, &content)) {
        case ReplaceAction::kWrite:
            break;
        case ReplaceAction::kKeep:
            return Outcome::kDone;
        case ReplaceAction::kFail:
            if (errno == 0) {
                errno = EIO;
            }
            return Outcome::kFailed;
    }
    std::size_t slash = current.path.rfind('/');
    std::string dir = current.path.substr(0, slash + 1);
    std::string base = current.path.substr(slash + 1);
    bool exists = current.fd >= 0;
    if (exists) {
        RemoveStaleTemporaries(dir, base);
    }
    mode_t mode = exists ? current.st.st_mode & 07777 : options.newFileMode & ~CurrentUmask();
    Temporary temp;
    if (!MakeTemporary(dir, base, content, mode, current, &temp)) {
        return Outcome::kFailed;
    }
    Outcome outcome = Outcome::kDone;
    if (exists) {
        if (::rename(temp.name.c_str(), current.path.c_str()) != 0) {
            SavedErrno keep;
            ::unlink(temp.name.c_str());
            outcome = Outcome::kFailed;
        }
    } else {
        // link refuses a name that exists: a writer that created the file meanwhile wins, and we
        // start over on its file. ENOENT: a writer holding the lock of that new file took our
        // temporary for a dead writer's.
        if (::link(temp.name.c_str(), current.path.c_str()) != 0) {
            outcome = errno == EEXIST || errno == ENOENT ? Outcome::kAgain : Outcome::kFailed;
        }
        SavedErrno keep;
        ::unlink(temp.name.c_str());
    }
    if (outcome != Outcome::kDone) {
        CloseFd(temp.fd);
        return outcome;
    }
    if (!exists) {
        // A temporary that a writer killed while creating the file left behind goes now, when
        // the file can be locked; a writer already holding it will do the same.
        CurrentFile created;
        if (LockExisting(current.path, &created) == Locked::kYes) {
            RemoveStaleTemporaries(dir, base);
            ::close(created.fd);
        }
    }
    FsyncDirectory(dir);
    if (replaced) {
        replaced->written = true;
        ::fstat(temp.fd, &replaced->st);
        if (options.keepNewFile && ::lseek(temp.fd, 0, SEEK_SET) == 0) {
            replaced->fd = temp.fd;
            temp.fd = -1;
        }
    }
    CloseFd(temp.fd);
    return Outcome::kDone;
}

}  // namespace

bool ReplaceFile(const std::string& path, const ReplaceContent& produce,
                 const ReplaceOptions& options, ReplacedFile* replaced) {
    if (replaced) {
        *replaced = ReplacedFile{};
    }
    // A relative name would land wherever the working directory happens to be.
    if (path.empty() || path[0] != '/' || path.back() == '/') {
        errno = EINVAL;
        return false;
    }
    for (;;) {
        CurrentFile current;
        if (!ResolveTarget(path, &current.path)) {
            return false;
        }
        switch (LockExisting(current.path, &current)) {
            case Locked::kYes:
            case Locked::kMissing:
                break;
            case Locked::kAgain:
                continue;
            case Locked::kError:
                return false;
        }
        errno = 0;
        Outcome outcome = Attempt(current, produce, options, replaced);
        if (current.fd >= 0) {
            SavedErrno keep;
            // Explicitly: the caller may keep a duplicate of the descriptor, which holds the lock.
            ::flock(current.fd, LOCK_UN);
            ::close(current.fd);
        }
        if (outcome != Outcome::kAgain) {
            return outcome == Outcome::kDone;
        }
    }
}

bool ReplaceFileContent(const std::string& path, std::string_view content, mode_t newFileMode) {
    ReplaceOptions options;
    options.newFileMode = newFileMode;
    return ReplaceFile(
        path,
        [content](const CurrentFile&, std::string* out) {
            out->assign(content);
            return ReplaceAction::kWrite;
        },
        options);
}

bool AllowUnnamedTemporaries(bool allow) {
    return g_unnamedAllowed.exchange(allow);
}

}  // namespace platform
