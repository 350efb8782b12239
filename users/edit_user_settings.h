// The "Edit User" dialog without its window: the control ids, the state of every control as plain
// data, how a user record and ZIZOD.INI fill it, which controls each state enables, the checks
// of OK, and what OK stores: the record, the credit change and the per-user keys of ZIZOD.INI
// with their inheritance from the server-wide SMPP settings. No UI include; edit_user_dialog.h
// shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/form_ids.h"
#include "libs/zozeziv/user_record.h"
#include "monitor/counters.h"
#include "platform/ini.h"
#include "users/accounts.h"

namespace users {

enum EditUserId : int {
    kEditName = config::kFormIds,
    kEditPassword,
    kEditFullName,
    kEditWebLogin,
    kEditWebMenuLabel,
    kEditWebMenu,
    kEditAdmin,
    kEditSmpp,
    kEditSpeed,  // "Limit speed of receiving messages for this account"
    kEditSpeedLabel,
    kEditSpeedText,
    kEditTlv,
    kEditDataSm,
    kEditAsync,
    kEditCharsetLabel,
    kEditCharset,
    kEditSmtp,
    kEditAccept,
    kEditRecipientsLabel,
    kEditRecipients,
    kEditDefaultLimits,
    kEditDayLabel,
    kEditDay,
    kEditToday,  // "%u today"
    kEditMonthLabel,
    kEditMonth,
    kEditThisMonth,  // "%u this month"
    kEditCredit,     // "Enable Credit Balance"
    kEditBalance,    // "12.5 credits"
    kEditAddLabel,
    kEditAdd,  // "Credits to add:"
    kEditIpLabel,
    kEditIp,
    kEditSenderLabel,
    kEditSender,
    kEditGroupWeb,
    kEditGroupSmpp,
    kEditGroupLimits,
    kEditGroupCredit,
    kEditGroupRestrictions,
};

inline constexpr const char* kEditUserCaption = "Edit User";
inline constexpr const char* kFieldRequired = "Field is required!";
inline constexpr const char* kAlreadyDefined = "User %s is already defined.";

// "Web Menu Options:": the items, item i standing for the option byte 0xB0 + i.
extern const std::vector<std::string> kWebMenuItems;
// "SMSC Character Set:".
extern const std::vector<std::string> kCharsetItems;
enum CharsetItem : int {
    kCharsetDefault,
    kCharsetIa5,
    kCharsetLatin1,
    kCharsetLatin1Default,
    kCharsetLatin9
};

// Every control's state.
struct EditUserForm {
    std::string name, password, fullName;
    bool webLogin = true;
    int webMenu = 0;  // index into kWebMenuItems
    bool admin = false;
    bool smpp = false;
    bool speedBox = false;
    std::string speed;
    bool tlv = false, dataSm = false, async = false;
    int charset = kCharsetDefault;
    bool smtp = false;
    bool accept = false;
    std::string recipients;
    bool defaultLimits = true;
    bool defaultLimitsLocked = false;  // a default limit is missing: the box stays ticked
    std::string day, month;
    std::string today, thisMonth;  // "%u today", "%u this month", "" for 0
    bool credit = false;
    std::string balance;  // "12.5 credits", "" without a balance
    std::string add;      // "Credits to add:"
    std::string restrictIp, forcedSender;
};

// Where the dialog reads and writes beside the record.
struct EditUserPlaces {
    std::string iniPath;   // ZIZOD.INI
    std::string usersDir;  // the users directory, ending in "/"
    monitor::CalendarDate today{};
};

// The controls as a record (all zero for a new user) and ZIZOD.INI fill them when the dialog opens.
EditUserForm LoadEditUserForm(const UserRecord& record, const EditUserPlaces& places);

// Which of the dependent controls are enabled in this state (the others always are).
std::vector<std::pair<int, bool>> EditUserEnabling(const EditUserForm& form);

// An OK that is refused: its message (error icon) and the control that gets the focus.
struct EditUserRefusal {
    std::string message;
    int focus = 0;
};
// The checks of OK, before anything is written: the name is required, must be usable as a
// directory and INI name, and must not belong to another account (`former` is the name the
// account had when the dialog opened); the recipients go into an INI line.
std::optional<EditUserRefusal> CheckEditUser(const EditUserForm& form, std::string_view former,
                                             uint32_t userFile);

// The name whose directory takes the credit change: the former name, or the new one for a new
// user (or one whose former name names no directory); a rename moves the directory afterwards.
std::string CreditUser(const EditUserForm& form, std::string_view former);
// The credit step of OK: "Enable Credit Balance" ticked creates the credit file and adds
// "Credits to add:", clear deletes it.
CreditProblem ApplyCreditStep(const EditUserForm& form, std::string_view former,
                              const std::string& usersDir);

// The record OK stores: rebuilt from the controls, every reserved byte zero.
UserRecord BuildUserRecord(const EditUserForm& form);

// The per-user keys OK writes: the inbound routing under the new name, and the SMPP client
// settings under "SMPPClient - " + new name and [SMPPServerAsyncWindowSize], each deleted where
// it equals the server-wide value the user would inherit. On a rename, the stored async window
// is read under the former name, which the page deletes afterwards.
platform::IniBatch EditUserIniChanges(const EditUserForm& form, std::string_view former,
                                      const std::string& iniPath);

}  // namespace users
