// Deleting messages from the viewers' directories. A queued or received SMS file that the gateway
// still holds (platform/share.h: a file held with a lock cannot be deleted) is left to a
// DeleteRetryThread, which tries again every 5 seconds for 2 minutes. A received MMS is its header
// file and the content directory of the same stem; the directory goes only once the header has
// gone.
//
// Everything here stays inside the directory it is given: keys are the relative paths the scans
// made, and links are removed as links, never followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace viewers {

inline constexpr uint32_t kDeleteRetrySeconds = 120;
inline constexpr uint32_t kDeleteRetryPauseMs = 5000;

// Tries to delete `path` every kDeleteRetryPauseMs for kDeleteRetrySeconds (on `clock`) while it
// exists; returns when it is gone or the time is up. Nothing is reported.
void DeleteRetryThread(const std::string& path, const platform::TimeSource& clock);

// Runs DeleteRetryThread on a thread of its own, with its own copy of the path. The clock is
// copied too; what its context points at must outlive the thread.
void StartDeleteRetryThread(const std::string& path, const platform::TimeSource& clock);

// The retry threads still running, and a wait (real time) until none is; false on time-out.
std::size_t RunningDeleteRetries();
bool WaitForDeleteRetries(uint32_t realMs);

enum class DeleteOutcome {
    kDeleted,   // gone (or already missing)
    kRetrying,  // still there: a DeleteRetryThread goes on trying
};

// Deletes the message file `dir` + `key` (a queued or received SMS); when it is still there
// afterwards, starts a DeleteRetryThread on `clock`.
DeleteOutcome DeleteMessageFile(const std::string& dir, const std::string& key,
                                const platform::TimeSource& clock);

// Deletes the received MMS whose header file is `mmsDir` + `key`: the header file, and when it is
// gone, the content directory named by the header's path without its extension, with everything
// in it. A header whose name has no stem (".HDR") or no extension has no content directory; a
// content directory that is a link is removed as a link; a plain file in its place stays. When
// the header cannot be deleted, both stay (no retry). True when the header is gone.
bool DeleteMmsMessage(const std::string& mmsDir, const std::string& key);

}  // namespace viewers
