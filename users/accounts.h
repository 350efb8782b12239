// What the users page, the Edit User dialog and the SMPP client connections dialog do to a user
// account beyond its record: the rules a user name must follow, the per-user entries of ZIZOD.INI,
// moving and deleting the user directory, the credit changes the console makes, the move of the
// older configuration form's web login into the user file, and the refusal to change a user file
// that cannot be read. Plain logic; no function here shows a message, they return the texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libs/zozeziv/user_record.h"
#include "platform/ini.h"

namespace users {

// ---- User names --------------------------------------------------------------------------------

// Why a name cannot be a user's name. A user name is the name of the user's directory and of the
// user's keys and section in ZIZOD.INI, so it must be usable as both.
enum class AccountNameProblem {
    kNone,
    kEmpty,
    kSlash,             // "/": would name a directory elsewhere
    kDotDot,            // "..": would lead out of the users directory
    kLeadingDot,        // "." first: a hidden entry, "." or ".."
    kControl,           // a control character (TAB, CR, LF, NUL ...)
    kIniCharacter,      // "=", "[" or "]": cannot be a key or section name
    kLeadingSemicolon,  // ";" first: the line would read as a comment
    kEdgeBlank,         // a blank first or last: key names are read without them
};
AccountNameProblem CheckAccountName(std::string_view name);
// The error text for a refused name ("" for kNone and kEmpty, which the dialog answers with its
// own "Field is required!").
std::string AccountNameRefusal(AccountNameProblem problem);

// ---- Per-user entries of ZIZOD.INI --------------------------------------------------------------

inline constexpr const char* kInboundRoutingSection = "Inbound SMS Routing";
inline constexpr const char* kAsyncWindowSection = "SMPPServerAsyncWindowSize";
inline constexpr const char* kClientSectionPrefix = "SMPPClient - ";
// "SMPPClient - " + name.
std::string ClientSection(std::string_view user);
// Deletes the user's key of [Inbound SMS Routing] and of [SMPPServerAsyncWindowSize] and the
// section "SMPPClient - " + user (nothing for a name that cannot be an INI key or section).
void DeleteUserEntries(platform::IniBatch& batch, std::string_view user);

// ---- User directories ---------------------------------------------------------------------------

struct DirectoryMove {
    bool ok = true;
    std::string message;  // why it failed, as shown to the operator
};
// Moves `usersDir` + `from` to `usersDir` + `to`, a change of letter case alone included (on a
// file system that tells case apart, the old spelling would otherwise keep the credit and quota
// files). Nothing to move (no such directory, an old name that names no directory of its own) is
// fine. Fails, moving nothing, when the new name cannot name a directory or the rename is refused
// (the new name's directory exists and holds files, no rights ...).
DirectoryMove MoveUserDirectory(const std::string& usersDir, std::string_view from,
                                std::string_view to);
// Deletes the user's directory with everything in it; nothing for an empty name or one that
// could lead out of the users directory.
void DeleteUserDirectory(const std::string& usersDir, std::string_view user);

// ---- Credit changes -------------------------------------------------------------------------
// Every change of a credit balance that the console makes goes through these three functions, so
// that the gateway's hold on the file is told apart from a balance in one place.

enum class CreditProblem {
    kNone,
    kNotCreated,  // the credit file could not be created (rights, no such directory ...)
    kHeld,        // the gateway kept the credit file locked past the time-out
};
// "Enable Credit Balance" ticked: the credit file is created when missing (balance 0) and
// `amount` thousandths are added (a negative amount removes credit, never below 0).
CreditProblem SwitchCreditOn(const std::string& usersDir, std::string_view user, int64_t amount);
// "Enable Credit Balance" cleared: the credit file is deleted (the user has no limit then).
CreditProblem SwitchCreditOff(const std::string& usersDir, std::string_view user);
// Suspension: the balance becomes 0 under the credit file's lock (a missing file is created
// empty, which is 0 too), so that a gateway holding the file never keeps a balance said to be
// reset.
CreditProblem ResetCredit(const std::string& usersDir, std::string_view user);
// The balance shown: what a read of the credit file gives (AdjustCredit read only).
int64_t ShownBalance(const std::string& usersDir, std::string_view user);
// The error text for a credit change that could not be made.
std::string CreditProblemText(CreditProblem problem, std::string_view user);

// ---- The older configuration form's web login --------------------------------------------------

// Moves `WebUserName` and `WebPass` (unscrambled with "vexolum") of [ZIZOD] in `iniPath` into the
// user file `userFile` as a record named and fully named after it, every other field zero; the
// two keys are then deleted once the file holds a record. Nothing happens when `WebUserName` is
// empty. True when a record was added.
bool MigrateLegacyWebLogin(uint32_t userFile, const std::string& iniPath);

// ---- A user file that cannot be read --------------------------------------------------------

inline constexpr const char* kUserFileTrouble =
    "The user file %s cannot be read (damaged or of another format); a copy was kept as %s. No "
    "user can be changed until it is repaired or removed.";
// The refusal of a change while the file stays so.
inline constexpr const char* kUserFileRefusal =
    "The user file %s cannot be read (damaged or of another format). No user can be changed "
    "until it is repaired or removed.";
// True when the user file at `path` is there but cannot be used as it is: not a user file, of a
// later format, or damaged. `userFile` is the handle open on it (0 when the open failed), whose
// view decides; without one, a read of the file does.
bool UserFileInTrouble(uint32_t userFile, const std::string& path);
// The announcement: keeps a copy of the file and says where ("(none could be made)" when it
// could not).
std::string AnnounceUserFileTrouble(const std::string& path);
std::string UserFileRefusal(const std::string& path);

// ---- Records ------------------------------------------------------------------------------------

// A record with only its name: what SMSDeleteUser and SMSFindUserRecord look for.
UserRecord RecordNamed(std::string_view name);
// The record of `name` in the user file, any letter case; false when there is none.
bool FindUser(uint32_t userFile, std::string_view name, UserRecord* out);

}  // namespace users
