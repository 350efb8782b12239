// The Edit User dialog's logic without its window: how a record and ZIZOD.INI fill the controls,
// what each state enables, the checks of OK, the record OK rebuilds, the credit step and the
// per-user keys of ZIZOD.INI with their inheritance from the server-wide settings.
#include "users/edit_user_settings.h"

#include <gtest/gtest.h>

#include <map>

#include "libs/zozeziv/zozeziv.h"
#include "tests/support/temp_root.h"
#include "users/credits.h"
#include "users/edit_user_dialog.h"

namespace {

using namespace users;

UserRecord Named(std::string_view name) {
    UserRecord r = zozeziv::EmptyUserRecord();
    zozeziv::SetUserName(r, name);
    return r;
}

std::string Le64(int64_t v) {
    std::string b(8, '\0');
    for (int i = 0; i < 8; ++i) {
        b[static_cast<std::size_t>(i)] = static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
    }
    return b;
}

class EditUserLogic : public ::testing::Test {
  protected:
    EditUserPlaces Places() const {
        return {root_.Path("ZIZOD.INI"), root_.Path("USERS/"), {2013, 7, 2}};
    }
    void Ini(const std::string& text) { root_.Write("ZIZOD.INI", text); }
    std::string IniText() const { return root_.Read("ZIZOD.INI"); }
    // Applies the INI changes OK makes for `form`, former name `former`.
    void Save(const EditUserForm& form, std::string_view former = "") {
        platform::IniBatch batch = EditUserIniChanges(form, former, root_.Path("ZIZOD.INI"));
        ASSERT_TRUE(platform::IniApply(root_.Path("ZIZOD.INI"), batch));
    }
    std::optional<std::string> Key(std::string_view section, std::string_view key) const {
        return platform::IniRead(root_.Path("ZIZOD.INI"), section, key);
    }
    testsupport::TempRoot root_;
};

TEST_F(EditUserLogic, OpeningFillsTheControlsFromTheRecord) {
    UserRecord r = Named("alice");
    zozeziv::SetPassword(r, "pw");
    zozeziv::SetFullName(r, "Alice A");
    zozeziv::SetWebLoginEnabled(r, true);
    zozeziv::SetSmppLoginEnabled(r, true);
    zozeziv::SetSpeedLimit(r, "5/60");
    zozeziv::SetWebMenuOption(r, zozeziv::WebMenuOption::kSmsMmsOnly);
    zozeziv::SetAdminAccess(r, true);
    zozeziv::SetRestrictIp(r, "10.0.0.1");
    zozeziv::SetForcedSender(r, "Shop");
    zozeziv::SetMaxMessagesPerDay(r, 50);
    zozeziv::SetMaxMessagesPerMonth(r, 900);
    Ini("[ZIZOD]\nDefaultMsgLimitPerDay=10\nDefaultMsgLimitPerMonth=100\n"
        "[Inbound SMS Routing]\nalice=+4477,+4478\n");
    root_.Write("USERS/alice/SMS.CTR", Le64(12500));
    // 1 message on 2 July 2013 (index 182), 4 more on 1 July.
    std::string quota(1464, '\0');
    quota[182 * 4] = 1;
    quota[181 * 4] = 4;
    root_.Write("USERS/alice/2013.QTA", quota);

    EditUserForm f = LoadEditUserForm(r, Places());
    EXPECT_EQ(f.name, "alice");
    EXPECT_EQ(f.password, "pw");
    EXPECT_EQ(f.fullName, "Alice A");
    EXPECT_TRUE(f.webLogin);
    EXPECT_EQ(kWebMenuItems[static_cast<std::size_t>(f.webMenu)], "SMS, MMS Only");
    EXPECT_TRUE(f.admin);
    EXPECT_TRUE(f.smpp);
    EXPECT_TRUE(f.speedBox);
    EXPECT_EQ(f.speed, "5/60");
    // The SMPP box looks up the routing, which ticks the accept box.
    EXPECT_TRUE(f.accept);
    EXPECT_EQ(f.recipients, "+4477,+4478");
    EXPECT_FALSE(f.defaultLimits);
    EXPECT_FALSE(f.defaultLimitsLocked);
    EXPECT_EQ(f.day, "50");
    EXPECT_EQ(f.month, "900");
    EXPECT_EQ(f.today, "1 today");
    EXPECT_EQ(f.thisMonth, "5 this month");
    EXPECT_TRUE(f.credit);
    EXPECT_EQ(f.balance, "12.5 credits");
    EXPECT_EQ(f.restrictIp, "10.0.0.1");
    EXPECT_EQ(f.forcedSender, "Shop");
}

TEST_F(EditUserLogic, OpeningANewUserAndTheLimitsRule) {
    // No default limit per month: the box is ticked and locked, whatever the record holds.
    Ini("[ZIZOD]\nDefaultMsgLimitPerDay=10\n");
    UserRecord r = Named("bob");
    zozeziv::SetMaxMessagesPerDay(r, 5);
    zozeziv::SetMaxMessagesPerMonth(r, 6);
    EditUserForm f = LoadEditUserForm(r, Places());
    EXPECT_TRUE(f.defaultLimits);
    EXPECT_TRUE(f.defaultLimitsLocked);
    // And OK stores both limits as 0.
    f.day = "77";
    UserRecord saved = BuildUserRecord(f);
    EXPECT_EQ(zozeziv::MaxMessagesPerDay(saved), 0u);
    EXPECT_EQ(zozeziv::MaxMessagesPerMonth(saved), 0u);

    // Both defaults: a record with one limit of its own follows the defaults, shown in the fields.
    Ini("[ZIZOD]\nDefaultMsgLimitPerDay=10\nDefaultMsgLimitPerMonth=100\n");
    zozeziv::SetMaxMessagesPerMonth(r, 0);
    f = LoadEditUserForm(r, Places());
    EXPECT_TRUE(f.defaultLimits);
    EXPECT_FALSE(f.defaultLimitsLocked);
    EXPECT_EQ(f.day, "5");
    EXPECT_EQ(f.month, "100");

    // A new user: all zero, no credit, nothing quoted, the server-wide SMPP settings.
    Ini("[SMPP]\nUseTLV=Yes\nSMSCCharset=iso-8859-1\nSMSCCharsetDefault=Yes\n"
        "[ZIZOD]\nSMPPServerAsyncWindowSize=10\n");
    f = LoadEditUserForm(zozeziv::EmptyUserRecord(), Places());
    EXPECT_EQ(f.name, "");
    EXPECT_TRUE(f.webLogin);
    EXPECT_FALSE(f.smpp);
    EXPECT_FALSE(f.credit);
    EXPECT_EQ(f.balance, "");
    EXPECT_EQ(f.today, "");
    EXPECT_TRUE(f.tlv);
    EXPECT_FALSE(f.dataSm);
    EXPECT_TRUE(f.async);
    EXPECT_EQ(f.charset, kCharsetLatin1Default);
    EXPECT_TRUE(f.defaultLimitsLocked);
}

TEST_F(EditUserLogic, OpeningInheritsTheSmppSettings) {
    struct Case {
        const char* ini;
        bool tlv, dataSm, async;
        int charset;
    } cases[] = {
        {"", false, false, false, kCharsetDefault},
        {"[SMPP]\nUseTLV=Yes\nUseDataSM=1\n", true, true, false, kCharsetDefault},
        {"[SMPP]\nUseTLV=Yes\n[SMPPClient - carol]\nUseTLV=No\n", false, false, false,
         kCharsetDefault},
        {"[ZIZOD]\nSMPPServerAsyncWindowSize=10\n", false, false, true, kCharsetDefault},
        {"[ZIZOD]\nSMPPServerAsyncWindowSize=10\n[SMPPServerAsyncWindowSize]\ncarol=0\n", false,
         false, false, kCharsetDefault},
        {"[SMPPServerAsyncWindowSize]\ncarol=7\n", false, false, true, kCharsetDefault},
        {"[SMPP]\nSMSCCharset=IA5\n", false, false, false, kCharsetIa5},
        {"[SMPP]\nSMSCCharset=iso-8859-1\n", false, false, false, kCharsetLatin1},
        {"[SMPP]\nSMSCCharset=ISO-8859-15\n", false, false, false, kCharsetLatin9},
        {"[SMPP]\nSMSCCharset=utf-8\n", false, false, false, kCharsetDefault},
        // The user's charset wins, with its own default flag.
        {"[SMPP]\nSMSCCharset=IA5\n[SMPPClient - carol]\nSMSCCharset=iso-8859-1\n"
         "SMSCCharsetDefault=Yes\n",
         false, false, false, kCharsetLatin1Default},
        // No charset of its own, a default flag of its own: each key is inherited on its own, as
        // OK stores "iso-8859-1 as Default" against a server-wide iso-8859-1.
        {"[SMPP]\nSMSCCharset=iso-8859-1\nSMSCCharsetDefault=No\n[SMPPClient - carol]\n"
         "SMSCCharsetDefault=Yes\n",
         false, false, false, kCharsetLatin1Default},
        {"[SMPP]\nSMSCCharset=iso-8859-1\nSMSCCharsetDefault=Yes\n[SMPPClient - carol]\n"
         "SMSCCharsetDefault=No\n",
         false, false, false, kCharsetLatin1},
    };
    for (const Case& c : cases) {
        Ini(c.ini);
        EditUserForm f = LoadEditUserForm(Named("carol"), Places());
        EXPECT_EQ(f.tlv, c.tlv) << c.ini;
        EXPECT_EQ(f.dataSm, c.dataSm) << c.ini;
        EXPECT_EQ(f.async, c.async) << c.ini;
        EXPECT_EQ(f.charset, c.charset) << c.ini;
    }
}

TEST_F(EditUserLogic, EnablingFollowsTheBoxes) {
    EditUserForm f;
    auto enabled = [&f] {
        std::map<int, bool> m;
        for (const auto& [id, on] : EditUserEnabling(f)) {
            m[id] = on;
        }
        return m;
    };
    f.webLogin = false;
    f.smpp = false;
    f.accept = false;
    f.defaultLimits = true;
    f.credit = false;
    auto m = enabled();
    for (int id :
         {kEditWebMenu, kEditAdmin, kEditSpeed, kEditSpeedText, kEditTlv, kEditDataSm, kEditAsync,
          kEditCharset, kEditRecipients, kEditDay, kEditMonth, kEditAdd, kEditBalance}) {
        EXPECT_FALSE(m[id]) << id;
    }
    EXPECT_TRUE(m[kEditDefaultLimits]);
    f.webLogin = f.smpp = f.accept = f.credit = true;
    f.defaultLimits = false;
    m = enabled();
    for (int id : {kEditWebMenu, kEditAdmin, kEditSpeed, kEditTlv, kEditDataSm, kEditAsync,
                   kEditCharset, kEditRecipients, kEditDay, kEditMonth, kEditAdd, kEditBalance}) {
        EXPECT_TRUE(m[id]) << id;
    }
    EXPECT_FALSE(m[kEditSpeedText]);  // the speed box is still clear
    f.speedBox = true;
    EXPECT_TRUE(enabled()[kEditSpeedText]);
    f.defaultLimitsLocked = true;
    EXPECT_FALSE(enabled()[kEditDefaultLimits]);
}

TEST_F(EditUserLogic, ChecksOfOk) {
    testsupport::TempRoot data(true);
    uint32_t file = 0;
    ASSERT_TRUE(SMSOpenUserFile(&file, ZOZEZIV_USERS_READWRITE));
    for (const char* n : {"alice", "bob"}) {
        UserRecord r = Named(n);
        SMSAddUser(file, zozeziv::RecordBytes(r));
    }
    struct Case {
        std::string name;
        std::string former;
        std::string message;  // "" when accepted
    } cases[] = {
        {"", "", "Field is required!"},
        {"carol", "", ""},
        {"BOB", "", "User BOB is already defined."},
        {"bob", "alice", "User bob is already defined."},
        {"ALICE", "alice", ""},  // the same account in another case
        {"alice", "alice", ""},
        {std::string(51, 'n'), "", ""},  // cut at 50
        {"a/b", "", AccountNameRefusal(AccountNameProblem::kSlash)},
        {"..", "", AccountNameRefusal(AccountNameProblem::kDotDot)},
        {".x", "", AccountNameRefusal(AccountNameProblem::kLeadingDot)},
        {"tab\tx", "", AccountNameRefusal(AccountNameProblem::kControl)},
        {"a=b", "", AccountNameRefusal(AccountNameProblem::kIniCharacter)},
        {"[x]", "", AccountNameRefusal(AccountNameProblem::kIniCharacter)},
        {";x", "", AccountNameRefusal(AccountNameProblem::kLeadingSemicolon)},
        {" x", "", AccountNameRefusal(AccountNameProblem::kEdgeBlank)},
    };
    for (const Case& c : cases) {
        EditUserForm f;
        f.name = c.name;
        std::optional<EditUserRefusal> refusal = CheckEditUser(f, c.former, file);
        EXPECT_EQ(refusal ? refusal->message : "", c.message) << c.name;
        if (refusal) {
            EXPECT_EQ(refusal->focus, kEditName);
        }
    }
    // Recipients go into an INI line.
    EditUserForm f;
    f.name = "carol";
    f.accept = true;
    f.recipients = "+1\n[ZIZOD]";
    std::optional<EditUserRefusal> refusal = CheckEditUser(f, "", file);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, "Tabs and line breaks are not allowed in this field");
    EXPECT_EQ(refusal->focus, kEditRecipients);
    SMSCloseUserFile(file);
}

TEST_F(EditUserLogic, OkRebuildsTheWholeRecord) {
    UserRecord r = Named("alice");
    std::memset(r.reserved327, 0x55, sizeof r.reserved327);  // a non-zero reserved byte
    zozeziv::SetAdminAccess(r, true);
    EditUserForm f = LoadEditUserForm(r, Places());
    f.webLogin = false;  // web login cleared: the admin byte goes too
    f.admin = true;
    f.smpp = true;
    f.speedBox = true;
    f.speed = "x10/5";  // not a digit first: stored empty
    f.defaultLimits = false;
    f.day = "12abc";
    f.month = "300";
    f.webMenu = -1;  // nothing chosen
    UserRecord saved = BuildUserRecord(f);
    EXPECT_EQ(saved.reserved327[0], 0);
    EXPECT_EQ(saved.adminAccess, 0);
    EXPECT_EQ(saved.webLoginDisabled, 1);
    EXPECT_EQ(zozeziv::SpeedLimit(saved), "");
    EXPECT_EQ(zozeziv::MaxMessagesPerDay(saved), 12u);
    EXPECT_EQ(zozeziv::MaxMessagesPerMonth(saved), 300u);
    EXPECT_EQ(saved.webMenuOption, USER_WEB_MENU_ALL);
    f.webLogin = true;
    f.speed = "10/5";
    f.webMenu = 4;
    saved = BuildUserRecord(f);
    EXPECT_EQ(saved.adminAccess, USER_ADMIN_ACCESS);
    EXPECT_EQ(zozeziv::SpeedLimit(saved), "10/5");
    EXPECT_EQ(saved.webMenuOption, USER_WEB_MENU_SMS_MMS_WAP_MM);
    // The speed limit is kept only while SMPP login is on.
    f.smpp = false;
    EXPECT_EQ(zozeziv::SpeedLimit(BuildUserRecord(f)), "");
    // Every byte outside the fields is zero.
    UserRecord zero = BuildUserRecord(EditUserForm{});
    for (unsigned char b : zero.reserved214) {
        EXPECT_EQ(b, 0);
    }
    for (unsigned char b : zero.reserved422) {
        EXPECT_EQ(b, 0);
    }
}

TEST_F(EditUserLogic, CreditStepOnTheFormerName) {
    const std::string dir = root_.Path("USERS/");
    struct Case {
        const char* add;
        int64_t balance;
    } cases[] = {
        {"10.5", 10500}, {"abc", 0},  {"1e9", 1000}, {"-0.0005", 0},
        {" 3", 3000},    {".5", 500}, {"", 0},
    };
    for (const Case& c : cases) {
        EditUserForm f;
        f.name = "newbie";
        f.credit = true;
        f.add = c.add;
        root_.Write("USERS/newbie/SMS.CTR", "");
        ASSERT_EQ(ApplyCreditStep(f, "", dir), CreditProblem::kNone) << c.add;
        EXPECT_EQ(ShownBalance(dir, "newbie"), c.balance) << c.add;
    }
    // On a rename the change goes to the former name's directory, which the page then moves.
    root_.Write("USERS/old/SMS.CTR", Le64(3000));
    EditUserForm f;
    f.name = "new";
    f.credit = true;
    f.add = "-5";
    EXPECT_EQ(CreditUser(f, "old"), "old");
    EXPECT_EQ(ApplyCreditStep(f, "old", dir), CreditProblem::kNone);
    EXPECT_EQ(root_.Read("USERS/old/SMS.CTR"), Le64(0));
    EXPECT_FALSE(root_.Exists("USERS/new"));
    // Clearing the box deletes the file.
    f.credit = false;
    EXPECT_EQ(ApplyCreditStep(f, "old", dir), CreditProblem::kNone);
    EXPECT_FALSE(root_.Exists("USERS/old/SMS.CTR"));
    // A former name that names no directory: the new name's.
    EXPECT_EQ(CreditUser(f, "../x"), "new");
}

TEST_F(EditUserLogic, RoutingKey) {
    EditUserForm f;
    f.name = "alice";
    f.accept = true;
    f.recipients = "+4477";
    Save(f);
    EXPECT_EQ(Key("Inbound SMS Routing", "alice"), "+4477");
    f.recipients = "";
    Save(f);
    EXPECT_FALSE(Key("Inbound SMS Routing", "alice"));
    f.recipients = "+4477";
    Save(f);
    f.accept = false;
    Save(f);
    EXPECT_FALSE(Key("Inbound SMS Routing", "alice"));
}

TEST_F(EditUserLogic, TlvDataSmAndCharsetAgainstTheServerWideValues) {
    struct Case {
        const char* server;
        bool tlv;
        int charset;
        std::optional<std::string> useTlv, charsetKey, charsetDefault;
    } cases[] = {
        // [SMPP] UseTLV = Yes: ticking deletes the user's key, clearing writes "No".
        {"[SMPP]\nUseTLV=Yes\n", true, kCharsetDefault, std::nullopt, std::nullopt, std::nullopt},
        {"[SMPP]\nUseTLV=yes\n", false, kCharsetDefault, "No", std::nullopt, std::nullopt},
        // No [SMPP] UseTLV: ticking writes "Yes", clearing deletes.
        {"", true, kCharsetDefault, "Yes", std::nullopt, std::nullopt},
        {"", false, kCharsetDefault, std::nullopt, std::nullopt, std::nullopt},
        // "iso-8859-1 as Default" against [SMPP] iso-8859-1 without a default flag.
        {"[SMPP]\nSMSCCharset=iso-8859-1\n", false, kCharsetLatin1Default, std::nullopt,
         std::nullopt, "Yes"},
        // "Default" against a server-wide charset: written "Default".
        {"[SMPP]\nSMSCCharset=IA5\nSMSCCharsetDefault=Yes\n", false, kCharsetDefault, std::nullopt,
         "Default", "No"},
        {"[SMPP]\nSMSCCharset=IA5\n", false, kCharsetIa5, std::nullopt, std::nullopt, std::nullopt},
        {"", false, kCharsetLatin9, std::nullopt, "iso-8859-15", std::nullopt},
    };
    for (const Case& c : cases) {
        Ini(std::string(c.server) +
            "[SMPPClient - alice]\nUseTLV=x\nSMSCCharset=x\nSMSCCharsetDefault=x\n");
        EditUserForm f;
        f.name = "alice";
        f.tlv = c.tlv;
        f.charset = c.charset;
        Save(f);
        EXPECT_EQ(Key("SMPPClient - alice", "UseTLV"), c.useTlv) << c.server;
        EXPECT_EQ(Key("SMPPClient - alice", "UseDataSM"), std::nullopt) << c.server;
        EXPECT_EQ(Key("SMPPClient - alice", "SMSCCharset"), c.charsetKey) << c.server;
        EXPECT_EQ(Key("SMPPClient - alice", "SMSCCharsetDefault"), c.charsetDefault) << c.server;
    }
    // Written whatever the SMPP box says, under the new name.
    Ini("");
    EditUserForm f;
    f.name = "bob";
    f.smpp = false;
    f.dataSm = true;
    Save(f, "alice");
    EXPECT_EQ(Key("SMPPClient - bob", "UseDataSM"), "Yes");
    EXPECT_FALSE(platform::IniSectionExists(root_.Path("ZIZOD.INI"), "SMPPClient - alice"));
}

TEST_F(EditUserLogic, AsyncWindowRule) {
    struct Case {
        const char* what;
        const char* server;  // [ZIZOD] SMPPServerAsyncWindowSize, "" for none
        const char* stored;  // the user's key, "" for none
        bool box;
        std::optional<std::string> result;
    } cases[] = {
        {"ticked, no server window", "", "", true, "5"},
        {"ticked, no server window, 10 stored", "", "10", true, "10"},
        {"ticked, no server window, 0 stored", "", "0", true, "5"},
        {"ticked, server window", "10", "", true, std::nullopt},
        {"ticked, server window, 7 stored", "10", "7", true, std::nullopt},
        {"ticked, server window 0", "0", "", true, "5"},
        {"clear, server window", "10", "", false, "0"},
        {"clear, server window, 7 stored", "10", "7", false, "0"},
        {"clear, no server window", "", "", false, std::nullopt},
        {"clear, no server window, 7 stored", "", "7", false, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string ini;
        if (*c.server) {
            ini += std::string("[ZIZOD]\nSMPPServerAsyncWindowSize=") + c.server + "\n";
        }
        if (*c.stored) {
            ini += std::string("[SMPPServerAsyncWindowSize]\nalice=") + c.stored + "\n";
        }
        Ini(ini);
        EditUserForm f;
        f.name = "alice";
        f.async = c.box;
        Save(f, "alice");
        EXPECT_EQ(Key("SMPPServerAsyncWindowSize", "alice"), c.result) << c.what;
    }
    // A rename keeps the stored window: read under the former name, written under the new one.
    Ini("[SMPPServerAsyncWindowSize]\nalice=10\n");
    EditUserForm f;
    f.name = "bob";
    f.async = true;
    Save(f, "alice");
    EXPECT_EQ(Key("SMPPServerAsyncWindowSize", "bob"), "10");
    // A new user takes "5".
    Ini("");
    f.name = "carol";
    Save(f, "");
    EXPECT_EQ(Key("SMPPServerAsyncWindowSize", "carol"), "5");
}

}  // namespace

namespace {

// Opened from the SMPP client connections, the name is shown read only; from the users page it
// can be typed, at most 50 characters.
TEST(EditUserTemplate, NameFieldReadOnlyOnlyWhenAsked) {
    for (bool readOnly : {false, true}) {
        platform::FormTemplate t = users::EditUserTemplate(readOnly);
        EXPECT_EQ(t.name, "DIALOG_USERINFO");
        EXPECT_EQ(t.caption, "Edit User");
        bool found = false;
        for (const platform::ControlTemplate& c : t.controls) {
            if (c.id == users::kEditName) {
                found = true;
                EXPECT_EQ(c.readOnly, readOnly);
                EXPECT_EQ(c.limit, 50);
            }
        }
        EXPECT_TRUE(found);
    }
}

}  // namespace
