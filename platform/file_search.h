// Searching the machine's disks for a file by name: the mount points of its local disk file
// systems, and a bounded depth-first walk of one tree. The walk never follows a symbolic link into
// a directory, never enters a directory twice (bind mounts), stays on the file system it started
// on, skips what it cannot open, and stops after a fixed number of entries, so a machine with
// millions of files or a tree with link loops gives a defined answer in bounded time.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The mount points of the local disk file systems, sorted, each once: file systems mounted from a
// block device ("/dev/..."), and the overlay root of a container. Never /proc, /sys, /dev or /run
// or anything below them, nor network or pseudo file systems. Read from /proc/self/mounts, or from
// `mountTable` when given (tests); empty when the table cannot be read.
std::vector<std::string> LocalDiskMountPoints(const std::string& mountTable = "/proc/self/mounts");

struct TreeSearchLimits {
    // Directory entries looked at in all before the walk gives up. Listing a directory costs a
    // few microseconds per entry, so the default ends a walk of a large disk in about a second.
    std::size_t maxEntries = 250000;
    int maxDepth = 48;  // directories below the root
};

struct TreeSearch {
    // The first entry, in depth-first listing order, that `match` accepts: its full path.
    std::optional<std::string> found;
    std::size_t entries = 0;  // entries looked at
    bool exhausted = false;   // stopped by the limits before the whole tree was seen
};

// Walks `root` depth first in directory listing order. Every entry but "." and ".." is offered to
// `match(name, path)` first; a directory that is not a symbolic link is then entered unless
// `skip(name)` says no. The first accepted entry ends the walk.
TreeSearch FindInTree(
    const std::string& root,
    const std::function<bool(std::string_view name, const std::string& path)>& match,
    const std::function<bool(std::string_view name)>& skip, const TreeSearchLimits& limits = {});

}  // namespace platform
