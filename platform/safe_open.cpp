// The safe opens of data-root files; see safe_open.h.
#include "platform/safe_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fd_io.h"

namespace platform {
namespace {

// Closes `fd`, keeping errno, and answers -1.
int Refuse(int fd, int error) {
    ::close(fd);
    errno = error;
    return -1;
}

// Checks the freshly opened `fd`: a regular file passes, anything else is closed and refused.
int CheckRegular(int fd, struct stat* st) {
    struct stat own;
    struct stat* s = st ? st : &own;
    if (::fstat(fd, s) != 0) {
        return Refuse(fd, errno);
    }
    if (!S_ISREG(s->st_mode)) {
        return Refuse(fd, S_ISDIR(s->st_mode) ? EISDIR : EINVAL);
    }
    // O_NONBLOCK only served the open: it means nothing to a regular file, but a caller handing
    // the descriptor on should not meet it.
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0 && (fl & O_NONBLOCK)) {
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    return fd;
}

constexpr int kAlways = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

}  // namespace

int OpenRegularFile(const std::string& path, int flags, LinkRule links, struct stat* st) {
    flags &= ~(O_CREAT | O_EXCL | O_TRUNC);
    flags |= kAlways;
    if (links == LinkRule::kRefuse) {
        flags |= O_NOFOLLOW;
    }
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        return -1;
    }
    return CheckRegular(fd, st);
}

int OpenOrCreateRegularFile(const std::string& path, int flags, mode_t mode, LinkRule links,
                            bool* created, struct stat* st) {
    if (created) {
        *created = false;
    }
    // Opening what exists and creating exclusively are two steps: O_CREAT alone would follow a
    // dangling link and create its target, wherever that points. O_EXCL never follows a link.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = OpenRegularFile(path, flags, links, st);
        if (fd >= 0 || errno != ENOENT) {
            return fd;
        }
        struct stat l;
        if (::lstat(path.c_str(), &l) == 0 && S_ISLNK(l.st_mode)) {
            errno = ENOENT;  // dangling: not followed
            return -1;
        }
        int cflags = (flags & ~(O_TRUNC)) | O_CREAT | O_EXCL | O_NOFOLLOW | kAlways;
        fd = ::open(path.c_str(), cflags, mode);
        if (fd >= 0) {
            if (created) {
                *created = true;
            }
            return CheckRegular(fd, st);
        }
        if (errno != EEXIST) {
            return -1;
        }
        // Someone created the name meanwhile: open what is there now.
    }
    errno = EAGAIN;
    return -1;
}

bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string* out) {
    out->clear();
    struct stat st;
    int fd = OpenRegularFile(path, O_RDONLY, LinkRule::kFollow, &st);
    if (fd < 0) {
        return false;
    }
    bool ok = ReadAllFd(fd, out, maxBytes);
    int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

std::string DataFileErrorText(int error) {
    switch (error) {
        case EINVAL:
            return "is not a regular file (a pipe, device or socket)";
        case EISDIR:
            return "is a directory";
        case ELOOP:
            return "is a symbolic link";
        case EFBIG:
            return "is too large";
        case ENOENT:
            return "does not exist (or is a dangling link)";
        default:
            return std::strerror(error);
    }
}

}  // namespace platform
