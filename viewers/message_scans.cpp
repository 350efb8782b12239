// The viewers' scans; see message_scans.h.
#include "viewers/message_scans.h"

#include <cstdio>

#include "platform/fd_io.h"
#include "platform/file_scan.h"
#include "platform/file_times.h"
#include "platform/share.h"
#include "viewers/data_dir_walker.h"
#include "viewers/mms_header.h"

namespace viewers {
namespace {

// A message file opened for reading the way the gateway lets others read: no lock, so a file the
// gateway is writing is read as it stands.
platform::SharedFile OpenForReading(const std::string& path) {
    // Only the opened file is kept; the scans check IsOpen to skip a file that is gone or cannot
    // be opened.
    return platform::OpenShared(path, platform::FileAccess::kRead, platform::FileShare::kReadWrite,
                                platform::FileDisposition::kOpenExisting)
        .file;
}

// The creation time of an open file as the list shows it; "" when it cannot be had.
std::string CreationText(const platform::SharedFile& file, const std::string& path) {
    // The times are read through the open descriptor, so they belong to the file just parsed.
    std::optional<platform::FileTimes> t = platform::ReadFileTimes(file.fd(), path);
    return t ? platform::LocalTimeText(t->creation) : std::string();
}

// The ".REQ" files of one queue directory, `route` "" for the queue directory itself.
void ScanQueueDirectory(const std::string& dir, const std::string& route, ScanResult& out) {
    // Names are collected during the listing and the files opened only after it ends.
    std::vector<std::string> names;
    platform::ListDirectory(dir, [&names](std::string_view name, platform::EntryType type) {
        if (type == platform::EntryType::kFile && platform::MatchesWildcard(name, "*.REQ")) {
            names.emplace_back(name);
        }
    });
    for (const std::string& name : names) {
        // Every matching file is counted, even past the row limit or when it cannot be opened or
        // has no recipient, so the header's count can exceed the rows shown.
        ++out.fileCount;
        // Past kMaxRows a file is only counted and never opened.
        if (out.rows.size() >= kMaxRows) {
            continue;
        }
        const std::string path = dir + name;
        platform::SharedFile file = OpenForReading(path);
        if (!file.IsOpen()) {
            continue;
        }
        QueuedMessage m = ParseQueuedMessage(file.fd());
        // A queued message with no recipient is counted but given no row.
        if (m.recipient.empty()) {
            continue;
        }
        // Keys are relative to the queue directory: route "R" and "a.REQ" give "R/a.REQ", which
        // the deletes join back onto that directory.
        const std::string key = route.empty() ? name : route + "/" + name;
        out.rows.push_back(Row{key, name, m.submitUser, m.recipient, CreationText(file, path),
                               QueueStatusText(m)});
    }
}

}  // namespace

std::string QueueStatusText(const QueuedMessage& message) {
    // retryCount 0 gives "Queued"; 3 gives "Retry -  3 attempt(s)", since %2u pads to two places,
    // and with lastErrorInfo "busy" that text is followed by " - busy".
    if (message.retryCount == 0) {
        return "Queued";
    }
    char text[64];
    std::snprintf(text, sizeof text, "Retry - %2u attempt(s)",
                  static_cast<unsigned>(message.retryCount));
    std::string status = text;
    if (!message.lastErrorInfo.empty()) {
        status += " - " + message.lastErrorInfo;
    }
    return status;
}

ScanResult ScanOutboundQueue(const std::string& queueDir) {
    ScanResult out;
    std::string base = queueDir;
    if (!base.empty() && base.back() != '/') {
        base += '/';
    }
    std::vector<std::string> routes;
    bool self = false;
    // "." marks the queue directory itself; other subdirectories are routes unless they are
    // symbolic links, which are left out.
    platform::ListDirectory(base, [&](std::string_view name, platform::EntryType type) {
        if (type != platform::EntryType::kDirectory || name == "..") {
            return;
        }
        if (name == ".") {
            self = true;
        } else if (!platform::IsSymbolicLink(base + std::string(name))) {
            routes.emplace_back(name);
        }
    });
    // The queue directory's own files come before every route's, and each route's files are
    // scanned in listing order.
    if (self) {
        ScanQueueDirectory(base, "", out);
    }
    for (const std::string& route : routes) {
        ScanQueueDirectory(base + route + "/", route, out);
    }
    return out;
}

ScanResult ScanReceivedSms(const std::string& smsInDir, Gsm7Converter gsm7) {
    struct Kind {
        const char* pattern;
        const char* status;
    };
    // The patterns are walked one after another, so every ".IN" file comes before any ".REC", then
    // ".SMS"; the status follows the pattern, not the file's content.
    static constexpr Kind kKinds[] = {
        {"*.IN", "Queued"}, {"*.REC", "Queued"}, {"*.SMS", "Received"}};
    ScanResult out;
    for (const Kind& kind : kKinds) {
        DataDirWalker walk;
        // Start yields the first file and Next each following one; each new walk may prune stale
        // empty subdirectories again as it passes them.
        for (bool more = walk.Start(smsInDir, kind.pattern); more; more = walk.Next()) {
            ++out.fileCount;
            if (out.rows.size() >= kMaxRows) {
                continue;
            }
            const WalkedFile& f = walk.Current();
            platform::SharedFile file = OpenForReading(f.path);
            if (!file.IsOpen()) {
                continue;
            }
            QueuedMessage m = ParseQueuedMessage(file.fd());
            // Unlike a queue row, a received SMS row is added whatever its fields hold; the key is
            // the walker's relative path.
            out.rows.push_back(Row{f.relative, f.name, m.sender, m.recipient,
                                   CreationText(file, f.path), kind.status,
                                   MessageDisplayText(m, gsm7, kDisplayTextCapacity)});
        }
    }
    return out;
}

ScanResult ScanReceivedMms(const std::string& mmsDir) {
    ScanResult out;
    DataDirWalker walk;
    // One buffer of kMaxHeaderBytes serves every header, so only that many leading bytes of a
    // header are parsed.
    std::string text(kMaxHeaderBytes, '\0');
    for (bool more = walk.Start(mmsDir, "*.HDR"); more; more = walk.Next()) {
        ++out.fileCount;
        if (out.rows.size() >= kMaxRows) {
            continue;
        }
        const WalkedFile& f = walk.Current();
        platform::SharedFile file = OpenForReading(f.path);
        if (!file.IsOpen()) {
            continue;
        }
        // got is the length actually read, so a shorter header is parsed by its own length and old
        // bytes left in the buffer are not.
        std::size_t got = platform::ReadFromStart(file.fd(), text.data(), text.size());
        MmsHeader h = ParseMmsHeader(std::string_view(text.data(), got));
        out.rows.push_back(
            Row{f.relative, f.name, h.from, h.to, CreationText(file, f.path), h.subject});
    }
    return out;
}

}  // namespace viewers
