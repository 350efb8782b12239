// The SMPP client connections' logic; see smpp_clients.h.
#include "users/smpp_clients.h"

#include <algorithm>
#include <map>

#include "config/text.h"
#include "libs/zozeziv/user_file.h"
#include "platform/file_scan.h"
#include "platform/share.h"

namespace users {
namespace {

constexpr std::size_t kDetailsBuffer = 2048;
constexpr std::string_view kFlagExtension = ".FLG";

// Only ASCII capitals are lowered; all other bytes pass unchanged into the map keys.
std::string Lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return out;
}

// The flag files of a directory listing, as (file name, fields when the name has them), plain
// files only.
std::vector<std::pair<std::string, std::optional<FlagName>>> ListFlags(const std::string& dir) {
    std::vector<std::pair<std::string, std::optional<FlagName>>> out;
    platform::ListDirectory(dir, [&](std::string_view name, platform::EntryType type) {
        if (type != platform::EntryType::kFile) {
            return;
        }
        // A name shorter than four characters is compared whole and so never matches ".FLG".
        std::string_view ext = name.size() >= 4 ? name.substr(name.size() - 4) : name;
        if (!config::EqualNoCase(ext, kFlagExtension)) {
            return;
        }
        out.emplace_back(std::string(name), ParseFlagName(name));
    });
    return out;
}

std::string Plural(unsigned n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

std::string FlagDirectory(const std::string& privateData) {
    std::string dir = privateData;
    // Adds the separator only when it is missing, so "data" and "data/" give the same directory.
    if (!dir.empty() && dir.back() != '/') {
        dir += '/';
    }
    return dir + "SMPPData/ActiveUsers/";
}

std::optional<FlagName> ParseFlagName(std::string_view fileName) {
    if (fileName.size() < kFlagExtension.size() ||
        !config::EqualNoCase(fileName.substr(fileName.size() - kFlagExtension.size()),
                             kFlagExtension)) {
        return std::nullopt;
    }
    std::string_view stem = fileName.substr(0, fileName.size() - kFlagExtension.size());
    std::size_t first = stem.find('-');
    // Each search starts after the previous "-", and a missing dash carries npos forward. Example:
    // "A1-7-T-bob-x.FLG" gives client "A1", connection "7", bind "T", user "bob-x".
    std::size_t second = first == std::string_view::npos ? first : stem.find('-', first + 1);
    std::size_t third = second == std::string_view::npos ? second : stem.find('-', second + 1);
    if (third == std::string_view::npos) {
        return std::nullopt;
    }
    FlagName f;
    f.clientKey = std::string(stem.substr(0, first));
    f.connectionKey = std::string(stem.substr(first + 1, second - first - 1));
    f.bind = std::string(stem.substr(second + 1, third - second - 1));
    f.user = std::string(stem.substr(third + 1));
    return f;
}

std::vector<ConnectedUser> ScanConnectedUsers(const std::string& flagDirectory) {
    // Keyed by the lowered name, so that one user spelled two ways counts once and the order is
    // alphabetical without regard to case.
    std::map<std::string, ConnectedUser> users;
    for (const auto& [file, flag] : ListFlags(flagDirectory)) {
        // The gateway keeps live flag files open without delete sharing. A successful delete, or a
        // file already gone, means the connection has ended; any other result counts the file as
        // live.
        platform::DeleteResult gone = platform::DeleteShared(flagDirectory + file);
        if (gone == platform::DeleteResult::kDeleted || gone == platform::DeleteResult::kMissing) {
            continue;  // stale: its connection ended
        }
        // Unparsable names reach this check only when the delete failed; unparsable stale files
        // are removed above like any other.
        if (!flag) {
            continue;  // a live file whose name has fewer than three "-"
        }
        std::string key = Lowered(flag->user);
        auto it = users.find(key);
        if (it == users.end()) {
            // The cap limits only new users. Users already in the map keep counting their
            // connections.
            if (users.size() >= kMaxConnectedUsers) {
                continue;
            }
            it = users.emplace(key, ConnectedUser{flag->user, 0}).first;
        }
        ++it->second.connections;
    }
    std::vector<ConnectedUser> out;
    out.reserve(users.size());
    // Map order is by lowered name, which gives the case-blind alphabetical order of the result.
    for (auto& [key, user] : users) {
        out.push_back(std::move(user));
    }
    return out;
}

std::string ConnectedEntry(const ConnectedUser& user) {
    return user.user + "\t" +
           (user.connections == 1 ? std::string("1 connection")
                                  : std::to_string(user.connections) + " connections");
}

std::string EntryUser(std::string_view entry) {
    return std::string(entry.substr(0, entry.find('\t')));
}

std::vector<ListChange> MergeConnectedUsers(const std::vector<std::string>& entries,
                                            const std::vector<ConnectedUser>& users) {
    std::map<std::string, const ConnectedUser*> live;
    for (const ConnectedUser& u : users) {
        live.emplace(Lowered(u.user), &u);
    }
    std::vector<ListChange> changes;
    std::map<std::string, bool> listed;
    int index = 0;
    // `index` tracks the entry's position in the list as it will be after the earlier changes.
    // Example: for entries [a, b, c] with b gone, b is removed at 1 and c is then checked at index
    // 1.
    for (const std::string& entry : entries) {
        std::string key = Lowered(EntryUser(entry));
        auto it = live.find(key);
        if (it == live.end()) {
            changes.push_back({ListChange::kRemove, index, {}});
            continue;  // the next entry takes this index
        }
        listed[key] = true;
        std::string text = ConnectedEntry(*it->second);
        if (text != entry) {
            changes.push_back({ListChange::kReplace, index, text});
        }
        ++index;
    }
    // New users are appended in `users` order after all replacements and removals.
    for (const ConnectedUser& u : users) {
        if (!listed.count(Lowered(u.user))) {
            changes.push_back({ListChange::kAdd, -1, ConnectedEntry(u)});
        }
    }
    return changes;
}

std::string ConnectionDetails(const UserQuota& quota, const std::string& flagDirectory,
                              std::string_view user) {
    std::string text;
    // The today count is left out when zero; the month count is always shown.
    if (quota.today != 0) {
        text += Plural(quota.today, "message") + " sent today, ";
    }
    text += Plural(static_cast<unsigned>(quota.month), "message") + " sent this month\r\n";
    text += "\r\nConnections:\r\n";
    // Counts per client key (each key once, spelled as first met, in alphabetical order).
    struct Counts {
        std::string key;
        unsigned t = 0, s = 0, r = 0;
    };
    std::map<std::string, Counts> byKey;
    // This listing only reads the directory; it does not delete stale files the way
    // ScanConnectedUsers does.
    for (const auto& [file, flag] : ListFlags(flagDirectory)) {
        if (!flag || !config::EqualNoCase(flag->user, user)) {
            continue;
        }
        // The first spelling of a client key met is the one shown; later spellings add to the same
        // counts.
        auto [it, added] = byKey.try_emplace(Lowered(flag->clientKey));
        Counts& c = it->second;
        if (added) {
            c.key = flag->clientKey;
        }
        // A bind letter other than T, S or R adds nothing to the counts, though its client key
        // still gets a line that ends after " - ".
        if (config::EqualNoCase(flag->bind, "T")) {
            ++c.t;
        } else if (config::EqualNoCase(flag->bind, "S")) {
            ++c.s;
        } else if (config::EqualNoCase(flag->bind, "R")) {
            ++c.r;
        }
    }
    for (const auto& [lowered, c] : byKey) {
        std::string line = c.key + " - ";
        std::string counts;
        auto add = [&counts](unsigned n, const char* word) {
            if (n != 0) {
                counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + word;
            }
        };
        add(c.t, "transceiver");
        add(c.s, "sender");
        add(c.r, "receiver");
        // Appends each line within the details buffer size, so a user with many client keys has
        // the text cut at that length.
        config::AppendBounded(text, line + counts + "\r\n", kDetailsBuffer);
    }
    return text;
}

}  // namespace users
