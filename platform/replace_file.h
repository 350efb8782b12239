// The one way a shared file is rewritten: the INI writer, the user file, the event log's clear, the
// service unit and the gateway simulator all replace a file's whole content through ReplaceFile,
// so that a reader only ever sees the old or the new file and two writers never lose each other's
// changes.
//
// The step, for a file that exists:
//   1. open the file and take an exclusive flock on it; the lock is on the inode, so after waiting
//      the name is checked to still lead to that inode (else a writer replaced it meanwhile, and
//      we start over on the new file). This is the protocol the gateway's own writers follow.
//   2. remove temporaries that dead writers left beside the file (under the lock, no live writer
//      of this file can own one);
//   3. hand the locked file to the caller, who returns the new content;
//   4. write it into an unnamed temporary file in the same directory (O_TMPFILE, mode 0600), or,
//      where the file system has none, into a randomly named hidden file; fsync it;
//   5. give it the old file's owner and mode;
//   6. link it under a temporary name and rename that over the file at once; fsync the directory.
// A file that does not exist yet is not created empty to be locked: its first content is written
// the same way and linked under the name, which fails when another writer created the file in the
// meantime; the step then starts over, locking that file.
//
// A symbolic link is replaced at its target; the link stays. A dangling link is refused (ENOENT):
// it is never followed to create a file.
// Temporaries are named "." + file name + ".~" + six letters or digits + ".tmp", so that no
// listing of the console takes them for one of its files. A writer killed at any moment leaves the
// old or the new file; a temporary it may leave under such a name is removed by the next writer.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The file as the caller sees it under the lock.
struct CurrentFile {
    std::string path;   // the file replaced: the name given, or the target of its symbolic link
    int fd = -1;        // open for reading at its start and locked; -1 when the file does not exist
    struct stat st {};  // its status, when it exists
};

// What the caller decides, given the current file.
enum class ReplaceAction {
    kWrite,  // replace the file with the content given
    kKeep,   // leave the file as it is; the call succeeds
    kFail,   // leave the file as it is; the call fails
};
using ReplaceContent =
    std::function<ReplaceAction(const CurrentFile& current, std::string* content)>;

struct ReplaceOptions {
    // The mode of a file created anew, less the process's umask (an existing file keeps its own).
    mode_t newFileMode = 0666;
    // Hands the new file's descriptor (open for reading and writing, at its start) to the caller,
    // who closes it.
    bool keepNewFile = false;
};

struct ReplacedFile {
    bool written = false;  // false when the caller kept the file
    int fd = -1;           // the new file, with keepNewFile
    struct stat st {};     // the new file's status after it was put in place
};

// Replaces the file at the absolute `path` by the content `produce` returns. False, with errno
// set, when the path is relative, its directory is missing or unwritable, the name is not a
// regular file or one we may not write, the caller failed, or the new file could not be written
// (the old one then stays as it was, and no temporary is left behind).
bool ReplaceFile(const std::string& path, const ReplaceContent& produce,
                 const ReplaceOptions& options = {}, ReplacedFile* replaced = nullptr);

// Replaces the whole file with `content`.
bool ReplaceFileContent(const std::string& path, std::string_view content,
                        mode_t newFileMode = 0666);

// Whether unnamed temporaries (O_TMPFILE) may be used; on by default. Tests turn them off to take
// the path of file systems without them. Returns the previous setting.
bool AllowUnnamedTemporaries(bool allow);

}  // namespace platform
