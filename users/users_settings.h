// The "SMS Users" page without its window: the control ids, the four gateway-wide settings with
// their codecs, the user list read from the user file on demand through a one-record cache, and
// what Edit and Delete do to the user file, the user directories and ZIZOD.INI. No UI include;
// users_page.h shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/form_ids.h"
#include "config/settings_table.h"
#include "libs/zozeziv/user_record.h"

namespace users {

enum UsersPageId : int {
    kUsersList = config::kFormIds,
    kUsersStats,
    kUsersEdit,
    kUsersAdd,
    kUsersDelete,
    kUsersLimits,  // "Enable message sending limits on user accounts"
    kUsersDayLabel,
    kUsersDay,
    kUsersMonthLabel,
    kUsersMonth,
    kUsersQueues,  // "Separate outbound message queues for each user"
    kUsersThresholdLabel,
    kUsersThreshold,
};

inline constexpr const char* kUsersTabTitle = "SMS Users";

// ---- Settings ----------------------------------------------------------------------------------

// A default limit: shown as stored; saved, while its box is ticked (`Shown::checked`), as the
// field's number in unsigned decimal, the key deleted for 0; deleted while the box is clear.
extern const config::Codec kDefaultLimitCodec;
// The queue threshold: the number when non-zero, else "Default"; saved like a default limit (so
// "Default" deletes the key).
extern const config::Codec kThresholdCodec;

// The four keys of [ZIZOD]. The limit fields and the threshold take their box's state as their
// `checked` (UsersCompanions).
extern const config::SettingsTable kUsersSettings;
struct UsersCompanion {
    int field;
    int box;
};
extern const std::vector<UsersCompanion> kUsersCompanions;

// The limits box is ticked only when both default limits are stored (not empty).
bool LimitsBoxTicked(const std::string& iniPath);

// ---- The user list -----------------------------------------------------------------------------

// The rows of the list: the list knows only the record count and asks for a row's text when it
// draws it, answered from the last record read or by reading that record of the user file.
class UserList {
  public:
    // The open user file (0: none; the list is then empty).
    void Attach(uint32_t userFile);
    uint32_t file() const { return file_; }
    int Count() const;
    // Column 0 the user name, column 1 the full name (at most 499 characters); "" when the record
    // cannot be read.
    std::string Cell(int row, int column);
    // The record of a row, false when it cannot be read.
    bool Read(int row, UserRecord* out);
    // The row of the first user whose name begins with `typed` (any letter case); -1 when none.
    int Jump(std::string_view typed);
    // Empties the cache (the file may have changed).
    void Forget() { cached_ = -1; }

  private:
    uint32_t file_ = 0;
    int cached_ = -1;
    UserRecord cache_{};
};

// ---- Edit and Delete ---------------------------------------------------------------------------

struct UsersOutcome {
    bool ok = true;
    std::string message;  // the error text when not ok
};

// Stores the record `edited`, edited from `former` (the record as read), in the user file. A new
// name, or the same name in other letter case, moves the user directory first, and nothing else
// happens when that fails; a new name then has its record added, the record of the old name
// deleted and the old name's entries of ZIZOD.INI deleted. A record that cannot be stored is
// reported (the directory then moves back).
UsersOutcome StoreEditedUser(uint32_t userFile, const UserRecord& former, const UserRecord& edited,
                             const std::string& usersDir, const std::string& iniPath);

// Deletes the users named (their records, directories and entries of ZIZOD.INI), by name: the
// names are taken when the operator asks, so that a change of the file meanwhile never shifts the
// delete onto other users. A user whose record is gone already is skipped; one whose record could
// not be deleted keeps its directory and entries, and is named in the message.
UsersOutcome DeleteUsersByName(uint32_t userFile, const std::vector<std::string>& names,
                               const std::string& usersDir, const std::string& iniPath);

// "Delete User?" or "Delete %u users?".
std::string DeleteQuestion(std::size_t count);

}  // namespace users
