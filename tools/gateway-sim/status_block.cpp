// Creating side of the status blocks of status_block.h, over POSIX shared memory, each held
// under an exclusive flock for as long as this process publishes it.
#include "tools/gateway-sim/status_block.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/shm.h"

namespace gatewaysim {

std::string BlockObjectName(const std::string& name) {
    return platform::SharedMemoryObjectName(name);
}

OwnedBlock::~OwnedBlock() {
    Remove();
}

namespace {

// Opens (creating when missing) the object `object` and takes its exclusive lock without waiting.
// The descriptor, or -1 with `*held` set when another process holds the lock.
int OpenLocked(const std::string& object, bool* held) {
    // A gateway that ends removes the name and then lets go of the lock; an open between the two
    // locks a block nobody can find any more, so the name is checked to still lead to it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
        if (fd < 0) {
            return -1;
        }
        int rc;
        while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            *held = errno == EWOULDBLOCK;
            ::close(fd);
            return -1;
        }
        struct stat locked, named;
        int again = ::shm_open(object.c_str(), O_RDWR | O_CLOEXEC, 0);
        bool same = again >= 0 && ::fstat(fd, &locked) == 0 && ::fstat(again, &named) == 0 &&
                    locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
        if (again >= 0) {
            ::close(again);
        }
        if (same) {
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

}  // namespace

bool OwnedBlock::Create(const std::string& name, bool* heldElsewhere) {
    Remove();
    bool held = false;
    if (heldElsewhere) {
        *heldElsewhere = false;
    }
    std::string object = BlockObjectName(name);
    if (object.empty()) {
        return false;
    }
    int fd = OpenLocked(object, &held);
    if (fd < 0) {
        if (heldElsewhere) {
            *heldElsewhere = held;
        }
        return false;
    }
    // Nobody holds the lock: a block left behind by a run that was killed is taken over and
    // cleared.
    void* view = MAP_FAILED;
    if (::ftruncate(fd, 0) == 0 && ::ftruncate(fd, kBlockSize) == 0) {
        view = ::mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (view == MAP_FAILED) {
        ::shm_unlink(object.c_str());
        ::close(fd);
        return false;
    }
    data_ = static_cast<volatile uint8_t*>(view);
    fd_ = fd;
    object_ = object;
    return true;
}

uint8_t OwnedBlock::Read(std::size_t offset) const {
    return data_ && offset < kBlockSize ? data_[offset] : 0;
}

void OwnedBlock::Write(std::size_t offset, uint8_t value) {
    if (data_ && offset < kBlockSize) {
        data_[offset] = value;
    }
}

void OwnedBlock::Remove() {
    if (data_) {
        ::munmap(const_cast<uint8_t*>(data_), kBlockSize);
        data_ = nullptr;
        // The name goes while the lock is still ours, so it never leads to a block unheld.
        ::shm_unlink(object_.c_str());
        object_.clear();
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace gatewaysim
