// The names of the gateway's user accounts, for the connection dialogs' "Route SMS to local user"
// lists: read from the user file of the support library.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace smsc {

// The account names in the order of the user file; nothing when the file cannot be opened.
std::optional<std::vector<std::string>> LocalUserNames();

// The entries of a local-user list: "(disabled)" and the names; empty when the user file cannot be
// opened.
std::vector<std::string> LocalUserChoices();

}  // namespace smsc
