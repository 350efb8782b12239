// The settings of the 2-Way page: what the gateway does with messages it receives. Whether
// received SMS and MMS are processed, the table of commands run for received SMS, the charset of
// received SMS, the URL received MMS are posted to, and local PHP processing, all in section ZIZOD.
// Plain logic: the control ids, the settings table, the command table's stored form (with the
// conversion of its older blank-separated form), the checks of a new command and the renumbering
// walk of apply. The page is twoway_page.h.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/form_ids.h"
#include "config/settings_table.h"
#include "platform/ini.h"

namespace web {

enum TwoWayId : int {
    kReceiveSms = config::kFormIds,
    kViewSms,
    kReceiveMms,
    kViewMms,
    kMmsUrlLabel,
    kMmsUrl,
    kCommandsLabel,
    kCommands,
    kEditCommand,
    kRemoveCommand,
    kPrefixLabel,
    kPrefix,
    kPhonesLabel,
    kPhones,
    kCommandLabel,
    kCommand,
    kReturnsResponse,
    kAddCommand,
    kResetCommand,
    kCharsetLabel,
    kCharset,
    kPhpEnable,
    kPhpLine,
    kPhpRemote,
};

inline constexpr const char* kDefaultCharsetItem = "(default)";
inline constexpr std::size_t kMmsUrlLimit = 260;

// ReceiveSMS, ReceiveMMS, 2WayMMSPostURL, PHPEnable, PHPAllowRemote and ReceiveSMSCharset, in the
// order apply writes them (the command table goes between the PHP keys and the charset).
const config::SettingsTable& TwoWaySettingsTable();
// The MMS post URL as stored: "http://" put in front when it holds no "://"; empty stays empty.
std::string WithUrlScheme(const std::string& url);
// The values apply writes, in table order; ReceiveMMS is "Yes" only beside ReceiveSMS.
std::vector<config::SavedSetting> SaveTwoWayRows(const std::vector<config::Shown>& shown,
                                                 const config::SettingsPlace& place);

// ---- The command table
// ---------------------------------------------------------------------------

inline constexpr const char* kCommandKey = "ReceiveSMSCommand";
inline constexpr unsigned kCommandKeysAlwaysVisited = 201;

// One command as its four TAB-separated fields: prefix, command, "Yes"/"No", phone numbers.
struct CommandFields {
    std::string prefix;
    std::string command;
    bool returnsResponse = false;
    std::string phones;
};

// An entry of the older form, fields separated by blanks, turned into the TAB form: with fewer
// than two TABs its last blank becomes a TAB, and with still fewer than two, the blank before.
std::string ConvertOlderCommand(std::string entry);
// The fields as "Edit" splits them: an entry without a TAB fills nothing, with one TAB prefix and
// command; field 3 is read with IsYes.
CommandFields SplitCommand(std::string_view entry);
// prefix TAB command TAB "Yes"/"No", then TAB and the phone numbers when there are any.
std::string JoinCommand(const CommandFields& fields);
// The phone-number field of a stored entry ("" when it has none).
std::string CommandPhones(std::string_view entry);
std::string CommandPrefix(std::string_view entry);

// The stored entries, converted: keys 1 to 201 always, beyond while the previous key exists;
// empty and missing keys skipped.
std::vector<std::string> LoadCommands(const std::string& iniPath);
// Writes `entries` as ReceiveSMSCommand1 ... N, then deletes the stored keys after them: numbers
// up to 201 always, beyond while the previous number had a key.
void RewriteCommands(platform::IniBatch& batch, const std::string& iniPath,
                     const std::vector<std::string>& entries);
// The first entry with the prefix (letter case ignored) and the same phone numbers (letter case
// ignored, none = ""), or -1.
int FindSameCommand(const std::vector<std::string>& entries, std::string_view prefix,
                    std::string_view phones);

// ---- Checking a new command
// ----------------------------------------------------------------------

enum class CommandVerdict {
    kAccept,
    kRequired,          // "Field is required!"
    kNoReplacement,     // no replacement string, no response, not mailto:
    kMailNoRelay,       // warning: no SMTP relay host for mailto:
    kMailMmscInactive,  // warning: the MMSC service is not active
    kInvalidFormat,     // a quoted program without its closing quote
    kProgramMissing,    // the program file does not exist
};
struct CommandCheck {
    CommandVerdict verdict = CommandVerdict::kAccept;
    std::string programTried;  // kProgramMissing: the name last tried
};
// What a mailto: command needs to know, asked only for such a command.
struct MailContext {
    std::function<std::string()> relayHost;  // [MMSC] RelayHost of MMSC.INI
    std::function<bool()> mmscActive;        // the MMSC service runs
};

inline constexpr const char* kFieldRequired = "Field is required!";
inline constexpr const char* kReplacementStrings =
    "You must include one or more of the following replacement strings in the command to be "
    "executed:\r\n\r\n@@SENDER@@ - Will contain the phone number of the sender of the inbound SMS "
    "message\r\n@@SMS@@ - Will contain the text of the SMS message without the command "
    "prefix\r\n@@FULLSMS@@ - Will contain the complete text of the SMS message, including the "
    "command prefix";
inline constexpr const char* kMailNoRelayWarning =
    "Warning:  In order to activate the capability to direct received SMS messages to an e-mail "
    "address, an 'SMTP Relay Host' must be defined on the MMSC page of this configuration dialog, "
    "and the MMSC service must be activated.";
inline constexpr const char* kMailMmscInactiveWarning =
    "Warning:  In order to activate the capability to direct received SMS messages to an e-mail "
    "address, the MMSC service must be activated.\r\n\r\nThe MMSC service may be configured and "
    "activated through the 'MMSC' page of this configuration dialog.";
inline constexpr const char* kInvalidFormat = "Invalid format for command";
inline constexpr const char* kReplaceQuestion = "Replace existing command definition?";
std::string ProgramMissingMessage(const std::string& program);

// The checks of "Add" in order, up to the first that stops it or warns (a mailto: command that
// warns is accepted when the operator answers OK, nothing else being checked for it). A program
// command line
// is checked on a copy and never changed: the program is the quoted text, or the text up to the
// first blank; when that is not an existing file and its last component holds no ".", the name
// with ".EXE" is tried as well (commands written on the gateway's other platform name it so).
CommandCheck CheckCommand(const std::string& command, bool returnsResponse,
                          const MailContext& mail);
// ---- PHP
// -------------------------------------------------------------------------------------------

// The web interface's local PHP address (the web server maps this fixed pseudo-host to the PHP
// directory) and the line shown under "Enable Local PHP Processing".
inline constexpr const char* kPhpAddress = "http://localphp/php";
std::string PhpLine(const std::string& phpDirectory);
inline constexpr const char* kRestartForPhp = "Restart ZelmoSMS service to enable PHP Support?";

}  // namespace web
