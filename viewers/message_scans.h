// The scans of the three message viewers: each lists its directory, reads every message file once
// and makes the rows the viewer shows, at most kMaxRows of them, while counting every file. A scan
// touches nothing but its own result, so it may run on any thread; it never creates, changes or
// deletes a file, except that the received-message walks prune stale empty subdirectories.
#pragma once

#include <string>

#include "viewers/message_file.h"
#include "viewers/row_table.h"

namespace viewers {

// "Queued" for a retry count of 0; otherwise "Retry - %2u attempt(s)" with the count, then " - "
// and the last error when there is one.
std::string QueueStatusText(const QueuedMessage& message);

// The outbound queue: "*.REQ" files directly in `queueDir` (ending in "/") and in each of its
// direct subdirectories (the routes' queues; links are not followed). Rows: key ("route/name" or
// "name"), ID (the file name), submit user, recipient, submit time (the file's creation time,
// local) and status. Files without a recipient, and files that cannot be opened, are counted but
// not listed.
ScanResult ScanOutboundQueue(const std::string& queueDir);

// The received SMS: "*.IN", "*.REC" and "*.SMS" files of `smsInDir` and its subdirectories
// (DataDirWalker, with its pruning). Rows: key, ID, sender, recipient, receive time, status
// ("Queued" for ".IN" and ".REC", "Received" for ".SMS") and the text decoded for display
// (`gsm7` converts GSM 7-bit data; see MessageDisplayText). Files that cannot be opened are
// counted but not listed.
ScanResult ScanReceivedSms(const std::string& smsInDir, Gsm7Converter gsm7);

// The received MMS: "*.HDR" files of `mmsDir` and its subdirectories (DataDirWalker, with its
// pruning). Rows: key, ID, sender, recipient, receive time and subject. Files that cannot be
// opened are counted but not listed.
ScanResult ScanReceivedMms(const std::string& mmsDir);

}  // namespace viewers
