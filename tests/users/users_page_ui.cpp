// The SMS Users page on real widgets (offscreen), built from its row of the console's page table
// in a data root of the test's own: deleting several users, jumping as the operator types, the
// Statistics dialog of a user's quota files (leap days), a reserved byte dropped by Edit User's
// OK, and a damaged user file that is announced and never changed. With $ZELMO_SCREENSHOT_DIR
// set, the pictures of docs/users.md are written there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "app/pages.h"
#include "libs/zozeziv/user_file.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/ini.h"
#include "platform/qt/harness.h"
#include "tests/support/temp_root.h"
#include "users/accounts.h"

namespace {

using namespace platform;

const char* const kList = "#100";
// 2 July 2013, noon UTC.
constexpr std::time_t kJuly2013 = 1372766400;

UserRecord Named(std::string_view name, std::string_view fullName = "") {
    UserRecord r = zozeziv::EmptyUserRecord();
    zozeziv::SetUserName(r, name);
    zozeziv::SetFullName(r, fullName);
    return r;
}

std::string Counters(const std::map<int, uint32_t>& entries) {
    std::string b(1464, '\0');
    for (const auto& [k, v] : entries) {
        for (int i = 0; i < 4; ++i) {
            b[static_cast<std::size_t>(k * 4 + i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }
    return b;
}

class UsersPage : public ::testing::Test {
  protected:
    UsersPage() {
        services_.program = &program_;
        services_.places = app::DataPlacesFromSupportLibrary();
        app::AddDialogs(services_.dialogs, services_);
    }
    // Users stored through the support library, as another console would.
    void AddUsers(const std::vector<UserRecord>& records) {
        uint32_t file = 0;
        ASSERT_TRUE(SMSOpenUserFile(&file, ZOZEZIV_USERS_READWRITE));
        for (const UserRecord& r : records) {
            ASSERT_TRUE(SMSAddUser(file, zozeziv::RecordBytes(r)));
        }
        SMSCloseUserFile(file);
    }
    std::vector<std::string> Names() {
        uint32_t file = 0;
        std::vector<std::string> out;
        SMSOpenUserFile(&file, ZOZEZIV_USERS_READ);
        UserRecord r;
        for (int i = 0; SMSGetUserRecord(file, i, zozeziv::RecordBytes(r)); ++i) {
            out.emplace_back(zozeziv::UserName(r));
        }
        SMSCloseUserFile(file);
        return out;
    }
    void Open(UiHarness& h) {
        std::optional<PropertySheet> sheet = app::SinglePageSheet("users", services_);
        ASSERT_TRUE(sheet);
        h.OpenSheet(*sheet);
    }
    Form* Page(UiHarness& h) { return h.TopForm(); }

    testsupport::TempRoot root_{true};
    app::ProgramValues program_;
    app::PageServices services_;
};

// Every user gets a directory. The INI holds three kinds of entry: a key per user under routing, a
// key under the window-size section for bob only, and a whole section of carol's own.
TEST_F(UsersPage, DeletingSeveralUsersByTheNamesPicked) {
    AddUsers({Named("alice"), Named("bob"), Named("carol"), Named("dave")});
    for (const char* n : {"alice", "bob", "carol", "dave"}) {
        root_.Write(std::string("ProgramData/USERS/") + n + "/SMS.CTR", "");
    }
    root_.Write("ProgramData/ZIZOD.INI",
                "[Inbound SMS Routing]\nalice=1\nbob=2\ncarol=3\ndave=4\n"
                "[SMPPServerAsyncWindowSize]\nbob=10\n[SMPPClient - carol]\nUseTLV=Yes\n");
    UiHarness h;
    Open(h);
    // Each row is the name and the full name joined by a tab, and no full names were set here.
    EXPECT_EQ(h.Items(kList), (std::vector<std::string>{"alice\t", "bob\t", "carol\t", "dave\t"}));
    // The first row is picked when the page opens.
    EXPECT_EQ(ReportSelectedRows(Page(h), 100), std::vector<int>{0});

    // One row: "Delete User?", and No deletes nothing.
    h.Choose(kList, "dave");
    // Each box is queued before the action that shows it, together with the button that answers
    // it: No here.
    h.ExpectBox("Delete User?", MbIcon::Question, MbButtons::YesNo, IDNO);
    // The Delete key on the list asks the same question as the Delete button.
    h.PressKey(kList, "Delete");
    EXPECT_EQ(Names().size(), 4u);

    // Three rows.
    h.Choose(kList, "alice");
    // Choose left alice alone picked, and these two calls add rows 1 and 2 to the pick.
    ReportSelect(Page(h), 100, 1);
    ReportSelect(Page(h), 100, 2);
    ASSERT_EQ(ReportSelectedRows(Page(h), 100), (std::vector<int>{0, 1, 2}));
    // The count in the question is the number of rows picked, three here.
    h.ExpectBox("Delete 3 users?", MbIcon::Question, MbButtons::YesNo, IDYES);
    h.Click("Delete");
    EXPECT_EQ(Names(), std::vector<std::string>{"dave"});
    EXPECT_EQ(h.Items(kList), std::vector<std::string>{"dave\t"});
    // Each deleted user's directory goes whole, not just its counter file.
    for (const char* n : {"alice", "bob", "carol"}) {
        EXPECT_FALSE(root_.Exists(std::string("ProgramData/USERS/") + n)) << n;
    }
    EXPECT_TRUE(root_.Exists("ProgramData/USERS/dave/SMS.CTR"));
    // The routing keys of alice, bob and carol go. bob's window-size key goes, but its now empty
    // section header stays. carol's client section goes whole.
    EXPECT_EQ(root_.Read("ProgramData/ZIZOD.INI"),
              "[Inbound SMS Routing]\ndave=4\n[SMPPServerAsyncWindowSize]\n");

    // Nothing picked: nothing asked.
    ReportClearSelection(Page(h), 100);
    // With no row picked, these three buttons show nothing, so no box or dialog is queued for
    // them.
    h.Click("Delete");
    h.Click("Edit");
    h.Click("Stats");
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST_F(UsersPage, TypingJumpsToTheFirstNameBeginningWithIt) {
    // The rows are 0 alice, 1 Bob, 2 bobby, 3 carol and 4 zed.
    AddUsers({Named("alice"), Named("Bob"), Named("bobby"), Named("carol"), Named("zed")});
    UiHarness h;
    Open(h);
    // Matching ignores case, so "b" lands on Bob, row 1.
    h.PressKey(kList, "b");
    EXPECT_EQ(ReportSelectedRows(Page(h), 100), std::vector<int>{1});
    // Keys typed without a pause add to the text, so "bobb" passes Bob, which is too short, and
    // lands on bobby.
    h.PressKey(kList, "o");
    h.PressKey(kList, "b");
    h.PressKey(kList, "b");
    EXPECT_EQ(ReportSelectedRows(Page(h), 100), std::vector<int>{2});
    // No name begins so: the list stays where it is.
    h.PressKey(kList, "x");
    EXPECT_EQ(ReportSelectedRows(Page(h), 100), std::vector<int>{2});
    // After a pause, typing starts a new text.
    h.Advance(2000);
    // The harness clock has moved 2000 ms, so "Z" is a text of its own and, ignoring case, finds
    // zed.
    h.PressKey(kList, "Z");
    EXPECT_EQ(ReportSelectedRows(Page(h), 100), std::vector<int>{4});
    // The jump moves the current row as well as the pick.
    EXPECT_EQ(ReportCurrentRow(Page(h), 100), 4);
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST_F(UsersPage, StatsShowTheLeapDaysOfTheUsersQuotaFiles) {
    AddUsers({Named("alice")});
    // In 2012, a leap year, indexes 58 and 59 are February 28 and 29.
    root_.Write("ProgramData/USERS/alice/2012.QTA", Counters({{58, 2}, {59, 5}}));
    // In 2013 the same index 59 is March 1, since there is no 29th. Index 58 is zero and gets no
    // row, and each month with counts ends in a TOTAL row.
    root_.Write("ProgramData/USERS/alice/2013.QTA", Counters({{59, 7}}));
    UiHarness h(kJuly2013);
    Open(h);
    // The callback runs while the dialog is open, checks its list and closes it with OK. Stats
    // acts on alice, the row picked when the page opened.
    h.ExpectDialog("DIALOG_USERSTATS", [&] {
        EXPECT_EQ(h.Items("#4200"), (std::vector<std::string>{
                                        "February 28, 2012\t2 messages",
                                        "February 29, 2012\t5 messages",
                                        "   TOTAL - February 2012\t7 messages",
                                        "March 1, 2013\t7 messages",
                                        "   TOTAL - March 2013\t7 messages",
                                    }));
        h.Click("OK");
    });
    h.Click("Stats");
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST_F(UsersPage, EditUserRebuildsTheRecordDroppingReservedBytes) {
    UserRecord r = Named("alice", "Alice");
    // The reserved parts are filled with values that the edit dialog has no field for.
    std::memset(r.reserved422, 0x7E, sizeof r.reserved422);
    r.reserved275 = 9;
    AddUsers({r});
    UiHarness h;
    Open(h);
    // OK is pressed without changing any field.
    h.ExpectDialog("DIALOG_USERINFO", [&] { h.Click("OK"); });
    // Enter on the list edits the picked row, which is alice, the first.
    h.PressKey(kList, "Enter");
    uint32_t file = 0;
    ASSERT_TRUE(SMSOpenUserFile(&file, ZOZEZIV_USERS_READ));
    UserRecord back;
    ASSERT_TRUE(users::FindUser(file, "alice", &back));
    SMSCloseUserFile(file);
    EXPECT_EQ(zozeziv::FullName(back), "Alice");
    // The stored record is rebuilt from the dialog's fields, so both reserved parts come back zero
    // while the full name survives.
    EXPECT_EQ(back.reserved275, 0);
    for (unsigned char b : back.reserved422) {
        ASSERT_EQ(b, 0);
    }
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST_F(UsersPage, ADamagedUserFileIsAnnouncedOnceAndNeverChanged) {
    // Two users, cut in the middle of the second: what is whole could be read, but the page
    // changes nothing in a file it cannot read whole.
    std::string bytes = zozeziv::SerializeUserFile({Named("alice"), Named("bob")}, 3);
    // Cutting 100 bytes off the end leaves the second record incomplete.
    bytes.resize(bytes.size() - 100);
    root_.Write("ProgramData/USERS.DAT", bytes);
    // This INI key must also stay as it is.
    root_.Write("ProgramData/ZIZOD.INI", "[ZIZOD]\nWebUserName=admin\n");
    const std::string path = root_.Path("ProgramData/USERS.DAT");
    UiHarness h;
    // The announcement is queued before Open because the page shows it while it loads. It is
    // expected once, and the later key presses get the shorter refusal instead.
    h.ExpectBox("The user file " + path +
                    " cannot be read (damaged or of another format); a copy was kept as " + path +
                    ".damaged. No user can be changed until it is repaired or removed.",
                MbIcon::Error, MbButtons::Ok, IDOK);
    Open(h);
    // No row is listed, not even the whole first record.
    EXPECT_TRUE(h.Items(kList).empty());
    const std::string refusal = users::UserFileRefusal(path);
    // Adding, editing and deleting from the keyboard are each refused with a box and change
    // nothing.
    for (const char* key : {"Insert", "Enter", "Delete"}) {
        h.ExpectBox(refusal, MbIcon::Error, MbButtons::Ok, IDOK);
        h.PressKey(kList, key);
    }
    // The file is left byte for byte as written, and the kept copy holds the same bytes.
    EXPECT_EQ(testsupport::ReadFile(path), bytes);
    EXPECT_EQ(testsupport::ReadFile(path + ".damaged"), bytes);
    EXPECT_EQ(platform::IniRead(root_.Path("ProgramData/ZIZOD.INI"), "ZIZOD", "WebUserName"),
              "admin");

    // Repaired behind the page's back: the next look lists its users again.
    root_.Write("ProgramData/USERS.DAT", zozeziv::SerializeUserFile({Named("alice")}, 4));
    h.Advance(1);
    h.ExpectDialog("DIALOG_USERINFO", [&] { h.Click("Cancel"); });
    // Add now opens the user dialog instead of the refusal, and by then the list shows the
    // repaired file's one user.
    h.Click("Add");
    EXPECT_EQ(h.Items(kList), std::vector<std::string>{"alice\t"});
    EXPECT_TRUE(h.ok()) << h.Report();
}

// The pictures of docs/users.md, with users like the demo's.
TEST_F(UsersPage, Screenshots) {
    // The test is skipped unless a directory is given, and each picture is written there under a
    // fixed name.
    const char* dir = std::getenv("ZELMO_SCREENSHOT_DIR");
    if (!dir) {
        GTEST_SKIP() << "ZELMO_SCREENSHOT_DIR not set";
    }
    UserRecord alice = Named("alice", "Alice Andrews");
    // alice gets an SMPP login, quotas and an IP restriction, so the edit dialog shows filled
    // fields.
    zozeziv::SetSmppLoginEnabled(alice, true);
    zozeziv::SetMaxMessagesPerDay(alice, 500);
    zozeziv::SetMaxMessagesPerMonth(alice, 10000);
    zozeziv::SetRestrictIp(alice, "192.0.2.0/24");
    AddUsers({alice, Named("bob", "Bob Brown"), Named("carol", "Carol Clark"),
              Named("dave", "Dave Davis")});
    root_.Write("ProgramData/ZIZOD.INI",
                "[ZIZOD]\nDefaultMsgLimitPerDay=1000\nDefaultMsgLimitPerMonth=20000\n"
                "[Inbound SMS Routing]\nalice=+447700900123\n[SMPP]\nUseTLV=Yes\n");
    // Index 181 is 1 July and 182 is 2 July 2013 (31+28+31+30+31+30 = 181 days come before July),
    // which is the harness's starting day. Only the low byte of each counter is set, so the counts
    // are 30 and 12.
    std::string quota(1464, '\0');
    quota[182 * 4] = 12;
    quota[181 * 4] = 30;
    root_.Write("ProgramData/USERS/alice/2013.QTA", quota);
    root_.Write("ProgramData/USERS/alice/SMS.CTR", std::string("\xAC\xD2\x03\0\0\0\0\0", 8));
    UiHarness h(kJuly2013);
    Open(h);
    // alice is picked so that the page shows her row selected and Edit opens her record.
    h.Choose(kList, "alice");
    EXPECT_TRUE(h.Screenshot(std::string(dir) + "/users-page.png"));
    h.ExpectDialog("DIALOG_USERINFO", [&] {
        EXPECT_TRUE(h.Screenshot(std::string(dir) + "/edit-user.png"));
        h.Click("Cancel");
    });
    h.Click("Edit");
    EXPECT_TRUE(h.ok()) << h.Report();
}

}  // namespace
