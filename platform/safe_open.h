// The one way a file of the data root is opened. The data root is shared with a group, so what
// stands under a file's name may be anything a member put there: a pipe (whose open or read would
// block for ever), a device (whose read never ends), a directory, a link. Every open here is
// non-blocking and checks the file's type before anything reads from it; reads are bounded.
//
// Links: an existing file reached through a symbolic link is used (an administrator's link keeps
// working, and writes through platform/replace_file.h replace the link's target), unless the
// caller refuses links; a dangling link is never followed to create a file.
//
// Failures set errno: ENOENT (missing, or a dangling link), ELOOP (a link where none is taken),
// EISDIR (a directory), EINVAL (a pipe, device or socket), EFBIG (larger than the caller's bound),
// or what the system answered. DataFileErrorText says it in words.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

// The bound of a configuration file's read (ZIZOD.INI, MMSC.INI, the user file, a scenario): a
// larger file is refused, not read.
constexpr std::size_t kMaxConfigFileBytes = std::size_t{16} << 20;
// The bound of the event log's read.
constexpr std::size_t kMaxLogFileBytes = std::size_t{64} << 20;

enum class LinkRule {
    kFollow,  // a link to a regular file is used as that file
    kRefuse,  // a link is refused (ELOOP)
};

// Opens the existing regular file `path` with `flags` (O_RDONLY or O_RDWR, plus O_APPEND and the
// like; O_CREAT is ignored): -1 with errno set by the rule above. `st` receives its status.
int OpenRegularFile(const std::string& path, int flags, LinkRule links = LinkRule::kFollow,
                    struct stat* st = nullptr);

// Opens `path` like OpenRegularFile, creating it (exclusively, never through a link) with `mode`
// when the name is free. A dangling link is left alone: ENOENT. `created` tells which happened.
int OpenOrCreateRegularFile(const std::string& path, int flags, mode_t mode,
                            LinkRule links = LinkRule::kFollow, bool* created = nullptr,
                            struct stat* st = nullptr);

// Reads the whole regular file `path` (links followed) into `out`, refusing it (EFBIG, `out`
// empty) when it holds more than `maxBytes`. False with errno set by the rule above.
bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string* out);

// "is not a regular file (a pipe, device or socket)", "is a directory", ... for the errno values
// above; strerror's text for others.
std::string DataFileErrorText(int error);

}  // namespace platform
