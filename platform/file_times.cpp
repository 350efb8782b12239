// File times through statx; see file_times.h.
#include "platform/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace platform {
namespace {

// The replaced reader; a copy is taken under the lock so that a scan on a worker thread and a
// test replacing the reader never meet half-way.
std::mutex& ReaderLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::shared_ptr<const FileTimesReader>& Reader() {
    static auto* r = new std::shared_ptr<const FileTimesReader>;
    return *r;
}

std::optional<FileTimes> Replaced(const std::string& path) {
    std::shared_ptr<const FileTimesReader> reader;
    {
        std::lock_guard<std::mutex> lock(ReaderLock());
        reader = Reader();
    }
    return reader ? (*reader)(path) : std::nullopt;
}

std::optional<FileTimes> FromStatx(int dirfd, const char* path, int flags) {
    struct statx sx {};
    if (::statx(dirfd, path, flags, STATX_BTIME | STATX_MTIME, &sx) != 0) {
        return std::nullopt;
    }
    FileTimes t;
    t.lastWrite = static_cast<std::time_t>(sx.stx_mtime.tv_sec);
    t.creation =
        (sx.stx_mask & STATX_BTIME) ? static_cast<std::time_t>(sx.stx_btime.tv_sec) : t.lastWrite;
    return t;
}

}  // namespace

std::optional<FileTimes> ReadFileTimes(const std::string& path) {
    if (auto t = Replaced(path)) {
        return t;
    }
    return FromStatx(AT_FDCWD, path.c_str(), 0);
}

std::optional<FileTimes> ReadFileTimes(int fd, const std::string& path) {
    if (auto t = Replaced(path)) {
        return t;
    }
    return FromStatx(fd, "", AT_EMPTY_PATH);
}

void SetFileTimesReader(FileTimesReader reader) {
    auto shared = reader ? std::make_shared<const FileTimesReader>(std::move(reader)) : nullptr;
    std::lock_guard<std::mutex> lock(ReaderLock());
    Reader() = std::move(shared);
}

std::string LocalTimeText(std::time_t when) {
    std::tm tm{};
    ::localtime_r(&when, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

}  // namespace platform
