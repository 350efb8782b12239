// File times through statx, behind the replaceable reader of file_times.h.
#include "platform/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<const FileTimesReader*> g_reader{nullptr};

}  // namespace

bool SystemFileTimes(const std::string& path, FileTimes* times) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_ATIME, &sx) != 0) {
        return false;
    }
    times->created =
        (sx.stx_mask & STATX_BTIME) ? static_cast<std::time_t>(sx.stx_btime.tv_sec) : 0;
    times->modified = static_cast<std::time_t>(sx.stx_mtime.tv_sec);
    times->accessed = static_cast<std::time_t>(sx.stx_atime.tv_sec);
    return true;
}

bool ReadFileTimes(const std::string& path, FileTimes* times) {
    const FileTimesReader* r = g_reader.load();
    return r ? r->read(r->ctx, path, times) : SystemFileTimes(path, times);
}

void SetFileTimesReader(const FileTimesReader* reader) {
    g_reader.store(reader);
}

}  // namespace platform
