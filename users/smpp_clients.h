// The SMPP client connections without their window: which users are connected to the gateway's
// SMPP server, read from the flag files the gateway holds open in "SMPPData/ActiveUsers/" of the
// private data directory, the merge of each refresh into the list that keeps the operator's
// selection, and the details text of a user. Plain logic; smpp_clients_dialog.h shows it.
//
// A flag file is named client key "-" connection key "-" bind type "-" user name ".FLG". The
// gateway keeps the file open, without delete sharing, while the connection is bound; a flag
// file that can be deleted is stale (its connection ended), and the refresh deletes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "users/credits.h"

namespace users {

// The flag directory: `privateData` + "SMPPData/ActiveUsers/".
std::string FlagDirectory(const std::string& privateData);

struct FlagName {
    std::string clientKey;
    std::string connectionKey;
    std::string bind;  // "T" transceiver, "S" sender, "R" receiver
    std::string user;  // everything after the third "-", which may hold "-" itself
};
// The fields of a flag file's name; nothing for a name without ".FLG" (any letter case) or with
// fewer than three "-".
std::optional<FlagName> ParseFlagName(std::string_view fileName);

// A connected user and how many live flag files it has.
struct ConnectedUser {
    std::string user;
    unsigned connections = 0;
};
// At most this many users are listed.
inline constexpr std::size_t kMaxConnectedUsers = 10000;

// One refresh of the flag directory: every plain "*.FLG" file is deleted when it can be; each that
// survives counts as a live connection of the user its name gives (names with fewer than three
// "-" count for nobody). The users in alphabetical order (letter case ignored; names equal in
// that comparison are one user, spelled as first seen). A missing directory gives nobody.
std::vector<ConnectedUser> ScanConnectedUsers(const std::string& flagDirectory);

// The list entry of a user: name, TAB, "1 connection" or "%u connections".
std::string ConnectedEntry(const ConnectedUser& user);
// The user of a list entry: the text before its TAB.
std::string EntryUser(std::string_view entry);

// What a refresh does to the list: replace an entry in place, remove one, add one (the list keeps
// its own order). Applied in the order given, indices are those of the list at that moment.
struct ListChange {
    enum Kind { kReplace, kRemove, kAdd } kind;
    int index = -1;    // kReplace, kRemove
    std::string text;  // kReplace, kAdd
};
// The changes that make `entries` show `users`: an entry whose user still has connections is
// replaced when its text differs, one whose user has none is removed, users not listed yet are
// added. Users compare without regard to letter case.
std::vector<ListChange> MergeConnectedUsers(const std::vector<std::string>& entries,
                                            const std::vector<ConnectedUser>& users);

// The details of a connected user: messages sent today (when any) and this month, then one line
// per client key of the user's flag files (each once, in alphabetical order) with the counts of
// its transceiver, sender and receiver connections, at most 2047 characters:
//   "1 message sent today, 5 messages sent this month\r\n\r\nConnections:\r\nA1 - 1 transceiver,
//   1 receiver\r\n"
std::string ConnectionDetails(const UserQuota& quota, const std::string& flagDirectory,
                              std::string_view user);

}  // namespace users
