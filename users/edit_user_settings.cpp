// The Edit User dialog's logic; see edit_user_settings.h.
#include "users/edit_user_settings.h"

#include "config/settings_table.h"
#include "config/text.h"
#include "libs/zozeziv/zozeziv.h"
#include "users/credits.h"

namespace users {
namespace {

// Matches the buffer used for the inbound routing line on both read and write: LoadEditUserForm
// reads the routing with this size, and EditUserIniChanges writes at most one character less.
constexpr std::size_t kRecipientsBuffer = 32768;
// Leaves one byte of the record's speed-limit field spare, so that BuildUserRecord never writes a
// speed text that fills the field.
constexpr std::size_t kSpeedChars = USER_SPEED_LIMIT_SIZE - 1;

// Reads a key with an empty default, so a missing key and an empty value both come back as "".
std::string Ini(const std::string& path, std::string_view section, std::string_view key,
                std::size_t size = 0) {
    return platform::IniGetString(path, section, key, "", size);
}

long Number(std::string_view text) {
    return config::DecimalValue(text);
}

bool StartsWithDigit(std::string_view text) {
    return !text.empty() && text[0] >= '0' && text[0] <= '9';
}

std::string Plain(std::string_view text) {
    return std::string(text);
}

// The value V of a server-inherited setting: deleted when it equals the server-wide value G
// (letter case ignored; a missing key counts as empty), else written, an empty V as `empty`.
void InheritedSetting(platform::IniBatch& batch, const std::string& section, const char* key,
                      const std::string& value, const std::string& server, const char* empty) {
    // Example: TLV unticked gives "", and a server UseTLV that is missing reads as "", so the key
    // is deleted. With a server value of "Yes", the same "" is written as "No", which overrides
    // the server value.
    if (config::EqualNoCase(value, server)) {
        batch.DeleteKey(section, key);
    } else {
        batch.Set(section, key, value.empty() ? std::string(empty) : value);
    }
}

}  // namespace

const std::vector<std::string> kWebMenuItems{"All Options Enabled", "Text SMS Only",
                                             "SMS, MMS Only", "SMS, WAP Multimedia Only",
                                             "SMS, MMS, WAP MM Only"};
const std::vector<std::string> kCharsetItems{"Default", "IA5 (GSM)", "iso-8859-1 (Latin)",
                                             "iso-8859-1 as Default", "iso-8859-15 (Latin-9)"};

EditUserForm LoadEditUserForm(const UserRecord& r, const EditUserPlaces& places) {
    EditUserForm f;
    const std::string& ini = places.iniPath;
    f.name = Plain(zozeziv::UserName(r));
    f.password = Plain(zozeziv::Password(r));
    f.fullName = Plain(zozeziv::FullName(r));
    f.webLogin = zozeziv::WebLoginEnabled(r);
    f.smpp = zozeziv::SmppLoginEnabled(r);
    f.smtp = zozeziv::SmtpLoginEnabled(r);
    f.accept = zozeziv::AcceptsReceivedMessages(r);

    // Routing is looked at for SMPP users and for users that accept messages: a stored routing
    // ticks the accept box.
    if (f.smpp || f.accept) {
        // Routing is keyed by the user name, so a new user, whose name is empty, looks up the
        // empty key.
        std::string routing = Ini(ini, kInboundRoutingSection, f.name, kRecipientsBuffer);
        if (!routing.empty()) {
            f.accept = true;
            f.recipients = routing;
        }
    }
    // A speed limit that does not begin with a digit leaves the box clear and the text empty.
    if (f.smpp && StartsWithDigit(zozeziv::SpeedLimit(r))) {
        f.speed = Plain(zozeziv::SpeedLimit(r));
        f.speedBox = true;
    }

    // A user has limits of its own only while both default limits exist.
    const uint32_t day = zozeziv::MaxMessagesPerDay(r);
    const uint32_t month = zozeziv::MaxMessagesPerMonth(r);
    // Own limits only when both counts are non-zero. A record with a day limit of 100 and a month
    // limit of 0 opens with the defaults ticked.
    f.defaultLimits = !(day != 0 && month != 0);
    const std::string defaultDay = Ini(ini, "ZIZOD", "DefaultMsgLimitPerDay");
    const std::string defaultMonth = Ini(ini, "ZIZOD", "DefaultMsgLimitPerMonth");
    // Picks the day default when it is empty, otherwise the month default. As a result the box is
    // locked when either default is missing: day "" locks, and day "50" with month "" also locks.
    const std::string& last = defaultDay.empty() ? defaultDay : defaultMonth;
    if (last.empty()) {
        f.defaultLimitsLocked = true;
        f.defaultLimits = true;
    }
    // A zero count shows the server default in the edit box, so unticking the box starts from that
    // default.
    f.day = day != 0 ? std::to_string(day) : defaultDay;
    f.month = month != 0 ? std::to_string(month) : defaultMonth;
    // The counters are read under the name the dialog opened with. A non-zero count becomes a
    // caption such as "3 today"; zero shows nothing.
    UserQuota quota = ReadUserQuota(places.usersDir, f.name, places.today);
    f.today = quota.today != 0 ? std::to_string(quota.today) + " today" : "";
    f.thisMonth = quota.month != 0 ? std::to_string(quota.month) + " this month" : "";

    // The credit box reflects whether the credit file exists, not any field of the record. A new
    // user, having no name, never starts with credit on.
    if (!f.name.empty() && CreditFileExists(places.usersDir, f.name)) {
        f.credit = true;
        f.balance = FormatCredits(ShownBalance(places.usersDir, f.name)) + " credits";
    }
    f.restrictIp = Plain(zozeziv::RestrictIp(r));
    f.forcedSender = Plain(zozeziv::ForcedSender(r));
    // Maps the stored option to a zero-based list index. Values outside the list are clamped only
    // when OK rebuilds the record, in BuildUserRecord.
    f.webMenu = static_cast<int>(zozeziv::GetWebMenuOption(r)) - USER_WEB_MENU_ALL;
    // Admin access shows as ticked only while web login is on, matching what BuildUserRecord
    // stores.
    f.admin = f.webLogin && zozeziv::AdminAccess(r);

    // The SMPP client settings: the user's own, or the server-wide ones it inherits (a new user
    // starts from those).
    const std::string section = f.name.empty() ? std::string("SMPP") : ClientSection(f.name);
    auto inherited = [&](const char* key) {
        std::string own = Ini(ini, section, key);
        return own.empty() ? Ini(ini, "SMPP", key) : own;
    };
    f.tlv = config::IsYes(inherited("UseTLV"));
    f.dataSm = config::IsYes(inherited("UseDataSM"));
    std::string window = f.name.empty() ? std::string() : Ini(ini, kAsyncWindowSection, f.name);
    if (window.empty()) {
        window = Ini(ini, "ZIZOD", "SMPPServerAsyncWindowSize");
    }
    // Async is on when the window, the user's own or the server's, is non-empty and not zero.
    f.async = !window.empty() && Number(window) != 0;
    // Each of the two charset keys is inherited on its own, as OK stores each on its own: a user
    // whose "iso-8859-1 as Default" matched the server's charset keeps only SMSCCharsetDefault,
    // and must open as it was stored.
    const std::string charset = inherited("SMSCCharset");
    const std::string charsetDefault = inherited("SMSCCharsetDefault");
    if (config::EqualNoCase(charset, "IA5")) {
        f.charset = kCharsetIa5;
    } else if (config::EqualNoCase(charset, "iso-8859-1")) {
        // "iso-8859-1" splits into two list items. SMSCCharsetDefault set to yes selects
        // "iso-8859-1 as Default".
        f.charset = config::IsYes(charsetDefault) ? kCharsetLatin1Default : kCharsetLatin1;
    } else if (config::EqualNoCase(charset, "iso-8859-15")) {
        f.charset = kCharsetLatin9;
    } else {
        f.charset = kCharsetDefault;
    }
    return f;
}

// Each pair is a control id and its enabled state; EditUserEnabling recomputes the whole list from
// the form every time it is called.
std::vector<std::pair<int, bool>> EditUserEnabling(const EditUserForm& f) {
    return {
        {kEditWebMenuLabel, f.webLogin},
        {kEditWebMenu, f.webLogin},
        {kEditAdmin, f.webLogin},
        {kEditSpeed, f.smpp},
        {kEditSpeedLabel, f.smpp && f.speedBox},
        {kEditSpeedText, f.smpp && f.speedBox},
        {kEditTlv, f.smpp},
        {kEditDataSm, f.smpp},
        {kEditAsync, f.smpp},
        {kEditCharsetLabel, f.smpp},
        {kEditCharset, f.smpp},
        {kEditRecipientsLabel, f.accept},
        {kEditRecipients, f.accept},
        {kEditDefaultLimits, !f.defaultLimitsLocked},
        {kEditDayLabel, !f.defaultLimits},
        {kEditDay, !f.defaultLimits},
        {kEditMonthLabel, !f.defaultLimits},
        {kEditMonth, !f.defaultLimits},
        {kEditBalance, f.credit},
        {kEditAddLabel, f.credit},
        {kEditAdd, f.credit},
    };
}

std::optional<EditUserRefusal> CheckEditUser(const EditUserForm& form, std::string_view former,
                                             uint32_t userFile) {
    // Checks run on the name as it will be stored, so an overlong name that matches another
    // account after cutting is refused.
    UserRecord named = RecordNamed(form.name);  // cut to the field, as it is stored
    const std::string name(zozeziv::UserName(named));
    if (name.empty()) {
        return EditUserRefusal{kFieldRequired, kEditName};
    }
    AccountNameProblem problem = CheckAccountName(name);
    if (problem != AccountNameProblem::kNone) {
        return EditUserRefusal{AccountNameRefusal(problem), kEditName};
    }
    UserRecord other;
    // The former name is compared without letter case, so changing only the case of one's own name
    // does not hit the account's own record.
    if (!config::EqualNoCase(name, former) && FindUser(userFile, name, &other)) {
        std::string text = kAlreadyDefined;
        // Puts the stored form of the name in place of the single "%s" in the message.
        text.replace(text.find("%s"), 2, name);
        return EditUserRefusal{text, kEditName};
    }
    if (form.accept && !config::IsSafeFieldText(form.recipients)) {
        return EditUserRefusal{config::kUnsafeFieldMessage, kEditRecipients};
    }
    return std::nullopt;
}

std::string CreditUser(const EditUserForm& form, std::string_view former) {
    // An edited account keeps its credit under the old directory name, provided that name passes
    // the check; otherwise the new name is used.
    if (!former.empty() && CheckUserName(former) == UserNameProblem::kNone) {
        return std::string(former);
    }
    return std::string(zozeziv::UserName(RecordNamed(form.name)));
}

CreditProblem ApplyCreditStep(const EditUserForm& form, std::string_view former,
                              const std::string& usersDir) {
    const std::string user = CreditUser(form, former);
    if (!form.credit) {
        // An unticked box switches credit off; when it is ticked, the text in "Credits to add:" is
        // parsed and added.
        return SwitchCreditOff(usersDir, user);
    }
    return SwitchCreditOn(usersDir, user, ParseCredits(form.add));
}

UserRecord BuildUserRecord(const EditUserForm& f) {
    // Starting from an empty record leaves everything not set below at zero. With default limits
    // this includes both counts, which LoadEditUserForm reads back as "default".
    UserRecord r = zozeziv::EmptyUserRecord();
    zozeziv::SetUserName(r, f.name);
    zozeziv::SetPassword(r, f.password);
    zozeziv::SetFullName(r, f.fullName);
    zozeziv::SetWebLoginEnabled(r, f.webLogin);
    zozeziv::SetSmppLoginEnabled(r, f.smpp);
    zozeziv::SetSmtpLoginEnabled(r, f.smtp);
    if (!f.defaultLimits) {
        zozeziv::SetMaxMessagesPerDay(r, static_cast<uint32_t>(Number(f.day)));
        zozeziv::SetMaxMessagesPerMonth(r, static_cast<uint32_t>(Number(f.month)));
    }
    zozeziv::SetRestrictIp(r, f.restrictIp);
    zozeziv::SetForcedSender(r, f.forcedSender);
    // An index outside the menu list falls back to the first item, "All Options Enabled".
    int menu = f.webMenu >= 0 && f.webMenu < static_cast<int>(kWebMenuItems.size()) ? f.webMenu : 0;
    zozeziv::SetWebMenuOption(r, static_cast<zozeziv::WebMenuOption>(USER_WEB_MENU_ALL + menu));
    zozeziv::SetAdminAccess(r, f.webLogin && f.admin);
    if (f.smpp && f.speedBox) {
        // The speed text is stored only when SMPP and the box are both on; otherwise the field
        // stays zero, and the next load shows the box clear.
        zozeziv::SetSpeedLimit(r, std::string_view(f.speed).substr(0, kSpeedChars));
    }
    zozeziv::SetAcceptsReceivedMessages(r, f.accept);
    return r;
}

platform::IniBatch EditUserIniChanges(const EditUserForm& form, std::string_view former,
                                      const std::string& iniPath) {
    platform::IniBatch batch;
    // Keys are written under the name as stored in the record, so the INI file and the record name
    // agree.
    const std::string name(zozeziv::UserName(RecordNamed(form.name)));
    if (form.accept && !form.recipients.empty()) {
        batch.Set(kInboundRoutingSection, name, form.recipients.substr(0, kRecipientsBuffer - 1));
    } else {
        // Clearing "accept", or leaving the recipients empty, removes any routing, so the next
        // load does not tick "accept" again.
        batch.DeleteKey(kInboundRoutingSection, name);
    }

    const std::string section = ClientSection(name);
    InheritedSetting(batch, section, "UseTLV", form.tlv ? "Yes" : "",
                     Ini(iniPath, "SMPP", "UseTLV"), "No");
    InheritedSetting(batch, section, "UseDataSM", form.dataSm ? "Yes" : "",
                     Ini(iniPath, "SMPP", "UseDataSM"), "No");

    // The async window: the server-wide window is inherited, a user of its own gets "5" unless a
    // non-zero window of its own is stored, and "0" switches the mode off against a server-wide
    // window.
    const std::string server = Ini(iniPath, "ZIZOD", "SMPPServerAsyncWindowSize");
    std::string value;
    if (form.async) {
        // Example: with a server window of "8" and async ticked, the value is "8", which then
        // equals the server value and is cleared. With no server window, the value is "5" and is
        // kept.
        value = !server.empty() && Number(server) != 0 ? server : "5";
    } else {
        value = "0";
    }
    // A value that equals the server value, or that is off when the server is also off, is cleared
    // so that the key can be deleted.
    if (config::EqualNoCase(value, server) || (Number(server) == 0 && Number(value) == 0)) {
        value.clear();
    }
    const bool renamed = !former.empty() && former != name;
    const std::string stored = Ini(iniPath, kAsyncWindowSection, renamed ? former : name);
    // A stored non-zero window is kept when async stays on. It is overwritten or deleted only when
    // there is no stored window, when the stored window is zero, or when the new value is off.
    if (stored.empty() || Number(stored) == 0 || Number(value) == 0) {
        if (value.empty()) {
            batch.DeleteKey(kAsyncWindowSection, name);
        } else {
            batch.Set(kAsyncWindowSection, name, value);
        }
    } else if (renamed) {
        // The stored window stays the user's; the old name's key goes with the rename.
        batch.Set(kAsyncWindowSection, name, stored);
    }

    // Indexed by CharsetItem. Both Latin-1 items store "iso-8859-1" and differ only in
    // SMSCCharsetDefault.
    static const char* const kCharsetValues[] = {"", "IA5", "iso-8859-1", "iso-8859-1",
                                                 "iso-8859-15"};
    // An out-of-range item is treated as "Default", so the array is never read past its five
    // entries.
    int charset = form.charset >= 0 && form.charset < 5 ? form.charset : kCharsetDefault;
    InheritedSetting(batch, section, "SMSCCharset", kCharsetValues[charset],
                     Ini(iniPath, "SMPP", "SMSCCharset"), "Default");
    InheritedSetting(batch, section, "SMSCCharsetDefault",
                     charset == kCharsetLatin1Default ? "Yes" : "",
                     Ini(iniPath, "SMPP", "SMSCCharsetDefault"), "No");
    return batch;
}

}  // namespace users
