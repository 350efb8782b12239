// The two-level walk of the received-message directories; see data_dir_walker.h.
#include "viewers/data_dir_walker.h"

#include <filesystem>

#include "platform/clock.h"
#include "platform/file_scan.h"
#include "platform/file_times.h"

namespace viewers {

// Ends any walk in progress first, then lists the base once; the walk reads directories_ in order,
// and a failed listing returns false with the walk left closed.
bool DataDirWalker::Start(const std::string& base, std::string_view pattern) {
    Close();
    base_ = base;
    // Paths are built on this slash: "/data" becomes "/data/", so subdirectory "A" is read as
    // "/data/A/" and its file "x.IN" yields relative "A/x.IN" and path "/data/A/x.IN".
    if (!base_.empty() && base_.back() != '/') {
        base_ += '/';
    }
    pattern_ = pattern;
    directories_.clear();
    bool listed =
        platform::ListDirectory(base_, [this](std::string_view name, platform::EntryType type) {
            if (type != platform::EntryType::kDirectory || name == "..") {
                return;
            }
            // The "." entry stands for the base and is put first whatever the listing order;
            // without it the base's own files are not walked.
            if (name == ".") {
                directories_.insert(directories_.begin(), std::string());
            } else if (!platform::IsSymbolicLink(base_ + std::string(name))) {
                directories_.emplace_back(name);
            }
        });
    if (!listed) {
        return false;
    }
    // Set before the first directory is opened, because Next returns false at once on a closed
    // walk.
    open_ = true;
    dirIndex_ = 0;
    if (!OpenDirectory()) {
        Close();
        return false;
    }
    // Next passes over directories with no matching file, so the first file may come from a later
    // subdirectory.
    return Next();
}

bool DataDirWalker::OpenDirectory() {
    files_.clear();
    fileIndex_ = 0;
    // False once the last directory is passed; Next then closes the walk.
    if (dirIndex_ >= directories_.size()) {
        return false;
    }
    const std::string& sub = directories_[dirIndex_];
    std::string dir = sub.empty() ? base_ : base_ + sub + "/";
    platform::ListDirectory(dir, [this](std::string_view name, platform::EntryType type) {
        if (type == platform::EntryType::kFile && platform::MatchesWildcard(name, pattern_)) {
            files_.emplace_back(name);
        }
    });
    current_ = {};
    return true;
}

void DataDirWalker::FinishDirectory() {
    // The base itself, the empty name, is never pruned.
    if (dirIndex_ >= directories_.size() || directories_[dirIndex_].empty()) {
        return;
    }
    const std::string dir = base_ + directories_[dirIndex_];
    std::optional<platform::FileTimes> times = platform::ReadFileTimes(dir);
    // The age is in seconds since the last write: a directory written 200 s ago stays, one written
    // 301 s ago is offered for removal.
    if (times && platform::WallSeconds() - times->lastWrite > kPruneAgeSeconds) {
        std::error_code ec;
        if (platform::IsDirectory(dir) && !platform::IsSymbolicLink(dir)) {
            std::filesystem::remove(dir, ec);  // goes only when empty; a failure is ignored
        }
    }
}

bool DataDirWalker::Next() {
    if (!open_) {
        return false;
    }
    for (;;) {
        if (fileIndex_ < files_.size()) {
            const std::string& sub = directories_[dirIndex_];
            current_.name = files_[fileIndex_++];
            current_.relative = sub.empty() ? current_.name : sub + "/" + current_.name;
            current_.path = base_ + current_.relative;
            return true;
        }
        // A directory is offered for pruning only after all its files have been handed out, just
        // before the walk moves on.
        FinishDirectory();
        ++dirIndex_;
        if (!OpenDirectory()) {
            Close();
            return false;
        }
    }
}

void DataDirWalker::Close() {
    open_ = false;
    files_.clear();
    directories_.clear();
    current_ = {};
}

}  // namespace viewers
