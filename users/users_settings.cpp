// The SMS Users page's settings, user list and account changes; see users_settings.h.
#include "users/users_settings.h"

#include <cstring>

#include "config/text.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/ini.h"
#include "users/accounts.h"

namespace users {
namespace {

// The longest full name shown in column 1; longer names are cut to 499 characters.
constexpr std::size_t kMaxFullNameShown = 499;

// The text's decimal value as unsigned 32 bits, or empty for 0: "250" gives "250", "0" gives "".
std::string NumberOrEmpty(const std::string& text) {
    auto n = static_cast<uint32_t>(config::DecimalValue(text));
    return n == 0 ? std::string() : std::to_string(n);
}

// Nothing is saved while the companion box is clear or the number is 0.
std::optional<std::string> SavedWhileTicked(const config::Shown& s) {
    std::string n = NumberOrEmpty(s.text);
    if (!s.checked || n.empty()) {
        return std::nullopt;
    }
    return n;
}

}  // namespace

// Shown exactly as stored, so an empty key shows an empty field.
const config::Codec kDefaultLimitCodec{
    config::ShownAs::Text, [](const std::string& stored) { return config::Shown{.text = stored}; },
    SavedWhileTicked, false};

// Shown as its number, or "Default" when the stored value is empty or 0.
const config::Codec kThresholdCodec{config::ShownAs::Text,
                                    [](const std::string& stored) {
                                        std::string n = NumberOrEmpty(stored);
                                        return config::Shown{.text = n.empty() ? "Default" : n};
                                    },
                                    SavedWhileTicked, false};

// The queues setting falls back to "Yes"; the other three fall back to empty.
const config::SettingsTable kUsersSettings{
    // control          key                        codec                  fallback
    {kUsersDay, "DefaultMsgLimitPerDay", &kDefaultLimitCodec, ""},
    {kUsersMonth, "DefaultMsgLimitPerMonth", &kDefaultLimitCodec, ""},
    {kUsersQueues, "SeparateUserQueues", &config::kYesNo, "Yes"},
    {kUsersThreshold, "UserQueueThreshold", &kThresholdCodec, ""},
};

// Pairs each field with the box whose state Apply copies into its checked.
const std::vector<UsersCompanion> kUsersCompanions{
    {kUsersDay, kUsersLimits},
    {kUsersMonth, kUsersLimits},
    {kUsersThreshold, kUsersQueues},
};

// Both keys must hold text; one stored limit alone leaves the box clear.
bool LimitsBoxTicked(const std::string& iniPath) {
    return !platform::IniGetString(iniPath, "ZIZOD", "DefaultMsgLimitPerDay").empty() &&
           !platform::IniGetString(iniPath, "ZIZOD", "DefaultMsgLimitPerMonth").empty();
}

// The cache is dropped because its row referred to the file attached before.
void UserList::Attach(uint32_t userFile) {
    file_ = userFile;
    cached_ = -1;
}

int UserList::Count() const {
    return file_ ? SMSGetRecordCount(file_) : 0;
}

// A failed read also drops the cache, so the next call reads the file again.
bool UserList::Read(int row, UserRecord* out) {
    if (row < 0 || !file_) {
        return false;
    }
    if (row != cached_) {
        if (!SMSGetUserRecord(file_, row, zozeziv::RecordBytes(cache_))) {
            cached_ = -1;
            return false;
        }
        cached_ = row;
    }
    *out = cache_;
    return true;
}

// Shares the one-record cache with Read, so drawing both columns of row 3 reads record 3 once.
std::string UserList::Cell(int row, int column) {
    if (row < 0 || !file_) {
        return {};
    }
    if (row != cached_) {
        if (!SMSGetUserRecord(file_, row, zozeziv::RecordBytes(cache_))) {
            cached_ = -1;
            return {};
        }
        cached_ = row;
    }
    if (column == 0) {
        return std::string(zozeziv::UserName(cache_));
    }
    return std::string(zozeziv::FullName(cache_).substr(0, kMaxFullNameShown));
}

// Without an attached file nothing is searched and -1 comes back.
int UserList::Jump(std::string_view typed) {
    if (!file_) {
        return -1;
    }
    // Copied into a string so the search gets a terminated C string.
    std::string text(typed);
    int row = SMSFindFirstUserRecord(file_, text.c_str(), zozeziv::RecordBytes(cache_));
    // The record found is in the buffer; -1 leaves nothing cached.
    cached_ = row;
    return row;
}

UsersOutcome StoreEditedUser(uint32_t userFile, const UserRecord& former, const UserRecord& edited,
                             const std::string& usersDir, const std::string& iniPath) {
    UsersOutcome outcome;
    const std::string oldName(zozeziv::UserName(former));
    const std::string newName(zozeziv::UserName(edited));
    // Compared without regard to letter case, so "bob" to "Bob" is not a rename, though the
    // directory still moves.
    const bool renamed = !config::EqualNoCase(oldName, newName);
    // The directory first: when it cannot follow the name, the user keeps its old name rather
    // than lose its credit and quota files. A new spelling of the same name moves it too, since
    // the file system tells letter case apart.
    DirectoryMove move = MoveUserDirectory(usersDir, oldName, newName);
    if (!move.ok) {
        outcome.ok = false;
        outcome.message = move.message;
        return outcome;
    }
    // On a failed store the directory is moved back; the result of that move is not checked.
    if (!SMSAddUser(userFile, zozeziv::RecordBytes(edited))) {
        MoveUserDirectory(usersDir, newName, oldName);
        outcome.ok = false;
        outcome.message = "The user " + newName + " could not be stored in the user file.";
        return outcome;
    }
    // The old record and its ini entries go only for a real rename of an existing user.
    if (renamed && !oldName.empty()) {
        // A record built from the name alone, enough to name the user for the delete.
        UserRecord old = RecordNamed(oldName);
        SMSDeleteUser(userFile, zozeziv::RecordBytes(old));
        platform::IniBatch batch;
        DeleteUserEntries(batch, oldName);
        // The ini file is written only when there is something to delete.
        if (!batch.empty()) {
            platform::IniApply(iniPath, batch);
        }
    }
    return outcome;
}

UsersOutcome DeleteUsersByName(uint32_t userFile, const std::vector<std::string>& names,
                               const std::string& usersDir, const std::string& iniPath) {
    UsersOutcome outcome;
    platform::IniBatch batch;
    std::string failed;
    for (const std::string& name : names) {
        UserRecord r = RecordNamed(name);
        // Only after the record is deleted are the user's directory and ini entries removed.
        if (SMSDeleteUser(userFile, zozeziv::RecordBytes(r))) {
            DeleteUserDirectory(usersDir, name);
            DeleteUserEntries(batch, name);
        } else if (FindUser(userFile, name, &r)) {
            // Names are joined with ", ", so two failures read "a, b".
            failed += (failed.empty() ? "" : ", ") + name;
        }
    }
    if (!batch.empty()) {
        platform::IniApply(iniPath, batch);
    }
    if (!failed.empty()) {
        outcome.ok = false;
        outcome.message = "These users could not be deleted from the user file: " + failed + ".";
    }
    return outcome;
}

// 1 gives "Delete User?", 3 gives "Delete 3 users?".
std::string DeleteQuestion(std::size_t count) {
    return count == 1 ? "Delete User?" : "Delete " + std::to_string(count) + " users?";
}

}  // namespace users
