// A file's times as the viewers show them: created (the birth time, where the file system keeps
// one), last written and last read. Readers go through one replaceable entry point, so tests and
// scenarios can give a file the age they need, birth time included, which no system call sets.
#pragma once

#include <ctime>
#include <string>

namespace platform {

struct FileTimes {
    std::time_t created = 0;   // birth time; 0 when the file system keeps none
    std::time_t modified = 0;  // last write
    std::time_t accessed = 0;  // last read
};

// The times of `path` (statx, following links); false when the file cannot be examined.
bool ReadFileTimes(const std::string& path, FileTimes* times);

// The system's own reader, for a replacement that changes only some files.
bool SystemFileTimes(const std::string& path, FileTimes* times);

// A replacement reader; `ctx` is handed back to every call.
struct FileTimesReader {
    bool (*read)(void* ctx, const std::string& path, FileTimes* times);
    void* ctx;
};
// Installs `reader` for the whole process; null restores the system's reader. The caller keeps it
// alive while it is installed.
void SetFileTimesReader(const FileTimesReader* reader);

}  // namespace platform
