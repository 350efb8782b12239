// The account operations of accounts.h.
#include "users/accounts.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/program.h"
#include "config/text.h"
#include "libs/zozeziv/user_file.h"
#include "libs/zozeziv/zozeziv.h"
#include "users/credits.h"
#include "users/scrambler.h"

namespace users {
namespace {

// Copies `pattern` character by character, putting `a` in place of the first "%s" and `b` in place
// of every later one; any other "%" is copied as it is. Example: "file %s, copy %s" with a =
// "u.dat" and b = "u.bak" gives "file u.dat, copy u.bak".
std::string Format(const char* pattern, std::string_view a, std::string_view b = {}) {
    std::string out;
    std::size_t used = 0;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out.append(used++ == 0 ? a : b);
            ++p;
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

// Uses lstat, so a symbolic link is never taken for a directory, even when it points at one; a
// path that cannot be read also gives false.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The directory of the users directory, with its trailing "/".
std::string WithSlash(std::string dir) {
    // Adds the "/" only when it is missing, so "users" and "users/" both become "users/"; an empty
    // directory becomes "/".
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

// The one place that changes a balance: true when the change was made or no balance applies,
// false when the credit file stayed out of reach (held past the time-out, or refused). The
// checked call tells a balance given up on from one that happens to read 1,000,000.
bool AdjustOrGiveUp(const std::string& usersDir, std::string_view user, int64_t amount) {
    // Only the outcome matters here; the balance written to `result` is dropped.
    int64_t result = 0;
    return AdjustCreditChecked(usersDir, user, nullptr, amount, false, &result) !=
           CreditOutcome::kGaveUp;
}

}  // namespace

// The checks run in a fixed order and the first match is returned: control characters (below 0x20,
// and DEL), then what CheckUserName finds, then INI characters, then a leading ";" and edge
// blanks. Example: ";a=b" gives kIniCharacter, not kLeadingSemicolon.
AccountNameProblem CheckAccountName(std::string_view name) {
    if (name.empty()) {
        return AccountNameProblem::kEmpty;
    }
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            return AccountNameProblem::kControl;
        }
    }
    switch (CheckUserName(name)) {
        case UserNameProblem::kSlash:
            return AccountNameProblem::kSlash;
        case UserNameProblem::kDotDot:
            return AccountNameProblem::kDotDot;
        case UserNameProblem::kLeadingDot:
            return AccountNameProblem::kLeadingDot;
        // Any other CheckUserName result falls through to the INI checks below.
        default:
            break;
    }
    if (name.find_first_of("=[]") != std::string_view::npos) {
        return AccountNameProblem::kIniCharacter;
    }
    if (name.front() == ';') {
        return AccountNameProblem::kLeadingSemicolon;
    }
    if (name.front() == ' ' || name.back() == ' ') {
        return AccountNameProblem::kEdgeBlank;
    }
    return AccountNameProblem::kNone;
}

std::string AccountNameRefusal(AccountNameProblem problem) {
    constexpr const char* kDirectory = ": a user name is also the name of the user's directory.";
    constexpr const char* kSettings =
        ": a user name is also the name of the user's settings in ZIZOD.INI.";
    switch (problem) {
        case AccountNameProblem::kNone:
        case AccountNameProblem::kEmpty:
            return {};
        case AccountNameProblem::kSlash:
            return std::string("User names must not contain \"/\"") + kDirectory;
        case AccountNameProblem::kDotDot:
            return std::string("User names must not contain \"..\"") + kDirectory;
        case AccountNameProblem::kLeadingDot:
            return std::string("User names must not begin with \".\"") + kDirectory;
        case AccountNameProblem::kControl:
            return "User names must not contain control characters (tabs, line breaks): a user "
                   "name is also the name of the user's directory and settings.";
        case AccountNameProblem::kIniCharacter:
            return std::string("User names must not contain \"=\", \"[\" or \"]\"") + kSettings;
        case AccountNameProblem::kLeadingSemicolon:
            return std::string("User names must not begin with \";\"") + kSettings;
        case AccountNameProblem::kEdgeBlank:
            return std::string("User names must not begin or end with a blank") + kSettings;
    }
    // Reached only for a value outside the enumerators named above.
    return {};
}

std::string ClientSection(std::string_view user) {
    return std::string(kClientSectionPrefix) + std::string(user);
}

void DeleteUserEntries(platform::IniBatch& batch, std::string_view user) {
    if (CheckAccountName(user) != AccountNameProblem::kNone) {
        // Such a name was never written as a key (and "=" in it would fail the whole batch).
        return;
    }
    batch.DeleteKey(kInboundRoutingSection, user);
    batch.DeleteKey(kAsyncWindowSection, user);
    batch.DeleteSection(ClientSection(user));
}

DirectoryMove MoveUserDirectory(const std::string& usersDir, std::string_view from,
                                std::string_view to) {
    DirectoryMove move;
    // The same name, or an old name that cannot name a directory, needs no move and counts as
    // success. A change of case alone, such as "Bob" to "bob", compares unequal and is moved.
    if (from == to || CheckUserName(from) != UserNameProblem::kNone) {
        return move;
    }
    const std::string dir = WithSlash(usersDir);
    const std::string source = dir + std::string(from);
    // No directory (or only a symbolic link) under the old name: nothing to move, still success.
    if (!IsDirectory(source)) {
        return move;
    }
    const std::string target = dir + std::string(to);
    int error = 0;
    // A new name that cannot name a directory is reported as EINVAL, with the same message a
    // refused rename gives, and nothing is renamed.
    if (CheckUserName(to) != UserNameProblem::kNone) {
        error = EINVAL;
    } else if (::rename(source.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        // The message names both paths and the system's reason, and tells the operator the old
        // name stays.
        move.ok = false;
        move.message = "The directory " + source + " could not be renamed to " + target + " (" +
                       std::strerror(error) + "). The user keeps the name " + std::string(from) +
                       ".";
    }
    return move;
}

void DeleteUserDirectory(const std::string& usersDir, std::string_view user) {
    // Only a name that CheckUserName accepts is joined to the users directory, so the tree deleted
    // stays inside it.
    if (CheckUserName(user) != UserNameProblem::kNone) {
        return;
    }
    app::DeleteDirectoryTree(WithSlash(usersDir) + std::string(user));
}

CreditProblem SwitchCreditOn(const std::string& usersDir, std::string_view user, int64_t amount) {
    // When creation fails but the file turns out to exist, the file is reported as held rather
    // than as not created.
    if (!CreateCreditFile(usersDir, user)) {
        return CreditFileExists(usersDir, user) ? CreditProblem::kHeld : CreditProblem::kNotCreated;
    }
    // The credit call subtracts its amount, so the amount is negated to add it: 5000 thousandths
    // becomes a call with -5000. A zero amount skips the call, leaving a new file at 0.
    if (amount != 0 && !AdjustOrGiveUp(usersDir, user, -amount)) {
        return CreditProblem::kHeld;
    }
    return CreditProblem::kNone;
}

CreditProblem SwitchCreditOff(const std::string& usersDir, std::string_view user) {
    // Any failure to delete is reported as the gateway's hold.
    return DeleteCreditFile(usersDir, user) ? CreditProblem::kNone : CreditProblem::kHeld;
}

CreditProblem ResetCredit(const std::string& usersDir, std::string_view user) {
    // A missing file is created by SwitchCreditOn with amount 0, which makes no adjustment, so the
    // balance starts at 0.
    if (!CreditFileExists(usersDir, user)) {
        return SwitchCreditOn(usersDir, user, 0);
    }
    // Taking off more than any balance leaves 0, written under the file's lock.
    return AdjustOrGiveUp(usersDir, user, INT64_MAX) ? CreditProblem::kNone : CreditProblem::kHeld;
}

int64_t ShownBalance(const std::string& usersDir, std::string_view user) {
    // A change of 0 with the last argument true reads the balance without writing it.
    return AdjustCredit(usersDir, user, nullptr, 0, true);
}

std::string CreditProblemText(CreditProblem problem, std::string_view user) {
    switch (problem) {
        case CreditProblem::kNone:
            return {};
        case CreditProblem::kNotCreated:
            return "The credit balance of user " + std::string(user) +
                   " could not be changed: its credit file could not be created.";
        case CreditProblem::kHeld:
            return "The credit balance of user " + std::string(user) +
                   " could not be changed: the gateway kept its credit file in use. Try again "
                   "later.";
    }
    return {};
}

bool MigrateLegacyWebLogin(uint32_t userFile, const std::string& iniPath) {
    UserRecord r = zozeziv::EmptyUserRecord();
    // The name is read at most USER_NAME_SIZE long; an empty or missing key ends the move before
    // anything is written.
    const std::string name =
        platform::IniGetString(iniPath, "ZIZOD", "WebUserName", "", USER_NAME_SIZE);
    if (name.empty()) {
        return false;
    }
    zozeziv::SetUserName(r, name);
    // The stored password is read up to 1024 characters and unscrambled with kWebPassKey before it
    // goes into the record.
    zozeziv::SetPassword(
        r, Unscramble(platform::IniGetString(iniPath, "ZIZOD", "WebPass", "", 1024), kWebPassKey));
    zozeziv::SetFullName(r, name);
    // When the record cannot be added, the two keys stay in place, so a later call tries the move
    // again.
    if (!SMSAddUser(userFile, zozeziv::RecordBytes(r))) {
        return false;
    }
    // The keys are deleted only after the file reports at least one record.
    if (SMSGetRecordCount(userFile) >= 1) {
        platform::IniBatch batch;
        batch.DeleteKey("ZIZOD", "WebUserName");
        batch.DeleteKey("ZIZOD", "WebPass");
        platform::IniApply(iniPath, batch);
    }
    return true;
}

bool UserFileInTrouble(uint32_t userFile, const std::string& path) {
    // A nonzero handle is asked for its own view of the file; without a handle the file at `path`
    // is inspected directly.
    zozeziv::UserFileState state =
        userFile != 0 ? zozeziv::UserFileStateOf(userFile) : zozeziv::InspectUserFile(path);
    return state != zozeziv::UserFileState::kOk;
}

std::string AnnounceUserFileTrouble(const std::string& path) {
    // An empty copy path stands for a copy that could not be made and is replaced by "(none could
    // be made)".
    std::string copy = zozeziv::KeepUserFileCopy(path);
    return Format(kUserFileTrouble, path, copy.empty() ? "(none could be made)" : copy);
}

std::string UserFileRefusal(const std::string& path) {
    // The refusal text has a single "%s", so only `path` is used.
    return Format(kUserFileRefusal, path);
}

UserRecord RecordNamed(std::string_view name) {
    UserRecord r = zozeziv::EmptyUserRecord();
    zozeziv::SetUserName(r, name);
    return r;
}

bool FindUser(uint32_t userFile, std::string_view name, UserRecord* out) {
    // The name is copied to get a string ending in NUL for the lookup; an empty name gives false
    // without a search. `out` must point at a record, since its bytes receive the match.
    std::string n(name);
    return !n.empty() && SMSFindUserRecord(userFile, n.c_str(), zozeziv::RecordBytes(*out)) != 0;
}

}  // namespace users
