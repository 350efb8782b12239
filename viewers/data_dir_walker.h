// DataDirWalker: the files that match a pattern in a base directory and in each of its direct
// subdirectories, one at a time, as the received-SMS and received-MMS viewers scan them. A
// subdirectory whose files are done is pruned when it is empty and has not been written for
// 5 minutes (the gateway makes such directories and leaves them behind); a younger one stays, so
// a directory the gateway has just made is never taken from under it.
//
// Subdirectories that are symbolic links are not walked: they lead out of the viewer's directory,
// and a viewer deletes what it lists.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace viewers {

// How old (by its last write) an empty subdirectory must be before a walk removes it.
inline constexpr std::time_t kPruneAgeSeconds = 5 * 60;

// One file of a walk.
struct WalkedFile {
    std::string name;      // the file name
    std::string relative;  // "subdirectory/name", or "name" for a file of the base directory
    std::string path;      // base + relative
};

class DataDirWalker {
  public:
    DataDirWalker() = default;
    ~DataDirWalker() { Close(); }
    DataDirWalker(const DataDirWalker&) = delete;
    DataDirWalker& operator=(const DataDirWalker&) = delete;

    // Starts a walk of `base` (ending in "/") for plain files matching `pattern` ("*.IN", letter
    // case ignored). True when it yields a first file (Current()), false when there is none.
    bool Start(const std::string& base, std::string_view pattern);
    // The next file; false at the end of the walk.
    bool Next();
    // Ends the walk; the pruning of the directories not yet reached is skipped.
    void Close();

    const WalkedFile& Current() const { return current_; }

  private:
    bool OpenDirectory();    // lists the matching files of directories_[dirIndex_]
    void FinishDirectory();  // offers a subdirectory for pruning

    std::string base_;
    std::string pattern_;
    std::vector<std::string> directories_;  // "" for the base itself, then subdirectory names
    std::size_t dirIndex_ = 0;
    std::vector<std::string> files_;  // matching file names of the current directory
    std::size_t fileIndex_ = 0;
    WalkedFile current_;
    bool open_ = false;
};

}  // namespace viewers
