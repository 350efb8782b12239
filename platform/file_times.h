// The times of a file as the viewers show and use them: its creation time (the birth time the file
// system keeps, read with statx; where it keeps none, the modification time, because the change
// time moves on every rename) and its last-write time. Tests replace the reader, so that a
// scenario can give a file a creation time of its choosing.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace platform {

struct FileTimes {
    std::time_t creation = 0;   // birth time, else modification time (UTC seconds)
    std::time_t lastWrite = 0;  // modification time (UTC seconds)
};

// The times of `path` (links followed); nothing when it cannot be had.
std::optional<FileTimes> ReadFileTimes(const std::string& path);
// The same for an open file; `path` names it for a replaced reader.
std::optional<FileTimes> ReadFileTimes(int fd, const std::string& path);

// Replaces the reader for tests: the function is asked first and its answer stands when it gives
// one; otherwise the file system answers. An empty function restores the file system alone.
using FileTimesReader = std::function<std::optional<FileTimes>(const std::string& path)>;
void SetFileTimesReader(FileTimesReader reader);

// "%04d-%02d-%02d %02d:%02d:%02d" of `when` in local time.
std::string LocalTimeText(std::time_t when);

}  // namespace platform
