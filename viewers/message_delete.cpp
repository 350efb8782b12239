// Deleting the viewers' messages; see message_delete.h.
#include "viewers/message_delete.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/program.h"
#include "platform/file_scan.h"
#include "platform/share.h"

namespace viewers {
namespace {

// The running retry threads. Never destroyed: a detached thread may still count down while the
// process ends.
struct Retries {
    std::mutex lock;
    std::condition_variable idle;
    // Raised before each thread starts and lowered as it ends, under lock.
    std::size_t running = 0;
};
Retries& TheRetries() {
    static auto* r = new Retries;
    return *r;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as existing; a path
    // that cannot be examined counts as missing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string Join(const std::string& dir, const std::string& key) {
    // A slash is added only when dir lacks one: "q" or "q/" with "a.REQ" both give "q/a.REQ", and
    // an empty dir leaves the key as it is.
    return !dir.empty() && dir.back() != '/' ? dir + "/" + key : dir + key;
}

}  // namespace

void DeleteRetryThread(const std::string& path, const platform::TimeSource& clock) {
    const uint64_t start = clock.tickMs(clock.ctx);
    // Unsigned tick differences measure elapsed time; with 5000 ms pauses and quick deletes, tries
    // fall at 0, 5, ..., 115 s, about 24, and the loop stops at 120 s.
    while (Exists(path) && clock.tickMs(clock.ctx) - start < uint64_t{kDeleteRetrySeconds} * 1000) {
        platform::DeleteShared(path);
        // The pause is taken only while the file remains, so a delete that succeeds ends the loop
        // at once.
        if (Exists(path)) {
            clock.sleepMs(clock.ctx, kDeleteRetryPauseMs);
        }
    }
}

void StartDeleteRetryThread(const std::string& path, const platform::TimeSource& clock) {
    Retries& r = TheRetries();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        // Counted before the thread exists, so RunningDeleteRetries or a wait called right after
        // this returns already sees it.
        ++r.running;
    }
    // path and clock are captured by value, so the caller's string may go away; what clock.ctx
    // points at is shared with the caller.
    std::thread([path, clock] {
        DeleteRetryThread(path, clock);
        Retries& r = TheRetries();
        std::lock_guard<std::mutex> guard(r.lock);
        // Only the last thread to finish wakes the waiters.
        if (--r.running == 0) {
            r.idle.notify_all();
        }
    }).detach();
}

std::size_t RunningDeleteRetries() {
    Retries& r = TheRetries();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.running;
}

bool WaitForDeleteRetries(uint32_t realMs) {
    Retries& r = TheRetries();
    std::unique_lock<std::mutex> guard(r.lock);
    // With a predicate, wait_for returns true as soon as running is zero and false when realMs
    // passes with threads still running; a zero realMs only checks.
    return r.idle.wait_for(guard, std::chrono::milliseconds(realMs),
                           [&r] { return r.running == 0; });
}

DeleteOutcome DeleteMessageFile(const std::string& dir, const std::string& key,
                                const platform::TimeSource& clock) {
    const std::string path = Join(dir, key);
    platform::DeleteShared(path);
    // A file missing before the delete counts as deleted too.
    if (!Exists(path)) {
        return DeleteOutcome::kDeleted;
    }
    StartDeleteRetryThread(path, clock);
    return DeleteOutcome::kRetrying;
}

bool DeleteMmsMessage(const std::string& mmsDir, const std::string& key) {
    const std::string header = Join(mmsDir, key);
    platform::DeleteShared(header);
    // A header that stays keeps its content directory too, and no retry is started.
    if (Exists(header)) {
        return false;
    }
    // The content directory is the header's path cut at the last "." of its name; a name that
    // starts with its only "." (".HDR") would cut the path down to the directory holding it.
    const std::size_t slash = header.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = header.rfind('.');
    // ".../A/x.HDR" cut at its dot gives ".../A/x"; "A/.HDR" has its dot at the name start and
    // "A/x" has none, so both return with nothing more removed.
    if (dot == std::string::npos || dot <= nameStart) {
        return true;
    }
    const std::string content = header.substr(0, dot);
    // A link in the content directory's place is removed as the link itself; a plain file there
    // matches neither branch and stays.
    if (platform::IsSymbolicLink(content)) {
        std::error_code ec;
        std::filesystem::remove(content, ec);
    } else if (platform::IsDirectory(content)) {
        app::DeleteDirectoryTree(content);
    }
    return true;
}

}  // namespace viewers
