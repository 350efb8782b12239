// The SMS Users page's logic without its window: the codecs of its four settings, the user list
// read through its one-record cache, and Edit and Delete on a real user file, user directories
// and ZIZOD.INI in a data root of the test's own.
#include "users/users_settings.h"

#include <gtest/gtest.h>

#include "libs/zozeziv/zozeziv.h"
#include "platform/ini.h"
#include "tests/support/temp_root.h"
#include "users/accounts.h"

namespace {

using namespace users;

// This is the same builder as in the UI test: the support library's empty record with only the two
// names set.
UserRecord Named(std::string_view name, std::string_view fullName = "") {
    UserRecord r = zozeziv::EmptyUserRecord();
    zozeziv::SetUserName(r, name);
    zozeziv::SetFullName(r, fullName);
    return r;
}

// A data root with a user file holding `names`, open for reading and writing.
struct UsersRoot {
    // root is declared before the paths, so the temporary root exists when ini and usersDir are
    // built from it.
    testsupport::TempRoot root{true};
    uint32_t file = 0;
    std::string ini = root.Path("ProgramData/ZIZOD.INI");
    std::string usersDir = root.Path("ProgramData/USERS/");
    // Each name is stored with the full name "Full " followed by the name. The results of the open
    // and of each add are not checked here.
    explicit UsersRoot(std::vector<std::string> names) {
        SMSOpenUserFile(&file, ZOZEZIV_USERS_READWRITE);
        for (const std::string& n : names) {
            UserRecord r = Named(n, "Full " + n);
            SMSAddUser(file, zozeziv::RecordBytes(r));
        }
    }
    // The handle stays open for the whole test, so the functions under test and Names share one
    // file.
    ~UsersRoot() { SMSCloseUserFile(file); }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        UserRecord r;
        // Records are read through the fixture's own handle, index by index, until a read fails.
        for (int i = 0; SMSGetUserRecord(file, i, zozeziv::RecordBytes(r)); ++i) {
            out.emplace_back(zozeziv::UserName(r));
        }
        return out;
    }
};

TEST(UsersSettings, CodecsOfTheLimitsAndTheThreshold) {
    struct Case {
        const config::Codec* codec;
        std::string stored;
        std::string shown;
    } loads[] = {
        {&kDefaultLimitCodec, "", ""},     {&kDefaultLimitCodec, " 50x", " 50x"},
        {&kThresholdCodec, "", "Default"}, {&kThresholdCodec, "0", "Default"},
        {&kThresholdCodec, "250", "250"},  {&kThresholdCodec, "abc", "Default"},
    };
    // On load, the default-limit codec shows the stored text unchanged, spaces and letters
    // included. The threshold codec shows Default for an empty, zero or non-numeric value and
    // shows the number otherwise.
    for (const Case& c : loads) {
        EXPECT_EQ(c.codec->load(c.stored).text, c.shown) << c.stored;
    }
    struct Save {
        std::string text;
        bool ticked;
        std::optional<std::string> saved;
    } saves[] = {
        {"100", true, "100"},         {" 7 days", true, "7"},          {"0", true, std::nullopt},
        {"text", true, std::nullopt}, {"Default", true, std::nullopt}, {"100", false, std::nullopt},
        {"-1", true, "4294967295"},
    };
    // Both codecs save alike. A leading number is kept after spaces and before any trailing text,
    // so " 7 days" gives "7". Zero, text without a number, Default and an unticked box store
    // nothing. "-1" is stored as 4294967295, its value as an unsigned 32-bit number.
    for (const config::Codec* codec : {&kDefaultLimitCodec, &kThresholdCodec}) {
        for (const Save& s : saves) {
            EXPECT_EQ(codec->save({.text = s.text, .checked = s.ticked}), s.saved) << s.text;
        }
    }
}

TEST(UsersSettings, LimitsBoxNeedsBothDefaults) {
    testsupport::TempRoot root;
    const std::string ini = root.Path("ZIZOD.INI");
    struct Case {
        const char* file;
        bool ticked;
    } cases[] = {
        {"[ZIZOD]\nDefaultMsgLimitPerDay=10\nDefaultMsgLimitPerMonth=100\n", true},
        {"[ZIZOD]\nDefaultMsgLimitPerDay=10\n", false},
        {"[ZIZOD]\nDefaultMsgLimitPerMonth=100\n", false},
        {"[ZIZOD]\nDefaultMsgLimitPerDay=x\nDefaultMsgLimitPerMonth=0\n", true},  // not empty
        {"", false},
    };
    // The box is ticked only when both defaults are present and not empty. Their values are not
    // checked, so "x" and "0" still tick it.
    for (const Case& c : cases) {
        root.Write("ZIZOD.INI", c.file);
        EXPECT_EQ(LimitsBoxTicked(ini), c.ticked) << c.file;
    }
}

TEST(UserList, RowsFromTheFileThroughOneCachedRecord) {
    // Added out of order, the names come back sorted ignoring case: alice, Bob, bobby, carol.
    UsersRoot u({"carol", "alice", "Bob", "bobby"});
    UserList list;
    // Before Attach the list is empty, and every cell reads as an empty string.
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Cell(0, 0), "");
    list.Attach(u.file);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Cell(0, 0), "alice");
    EXPECT_EQ(list.Cell(0, 1), "Full alice");
    EXPECT_EQ(list.Cell(3, 0), "carol");
    // Rows past either end read as empty rather than failing.
    EXPECT_EQ(list.Cell(4, 0), "");
    EXPECT_EQ(list.Cell(-1, 1), "");
    // Typing jumps to the first name beginning with the text, any case.
    EXPECT_EQ(list.Jump("b"), 1);
    // Matching ignores case and takes the first row whose name begins with the text. "BOBB" skips
    // Bob, which is too short, and finds bobby.
    EXPECT_EQ(list.Jump("BOBB"), 2);
    EXPECT_EQ(list.Jump("x"), -1);
    UserRecord r;
    EXPECT_TRUE(list.Read(2, &r));
    EXPECT_EQ(zozeziv::UserName(r), "bobby");
    // The cache is of the file as it was: Forget makes the next read see a change.
    EXPECT_EQ(list.Cell(0, 1), "Full alice");
    UserRecord changed = Named("alice", "Alice Changed");
    // Adding a record named alice changes alice's row in the file, as the read after Forget shows.
    // The cached copy still serves the old full name.
    SMSAddUser(u.file, zozeziv::RecordBytes(changed));
    EXPECT_EQ(list.Cell(0, 1), "Full alice");
    // Forget drops the cached record, so the next cell is read from the file.
    list.Forget();
    EXPECT_EQ(list.Cell(0, 1), "Alice Changed");
}

TEST(StoreEditedUser, RenameMovesTheDirectoryAndDropsTheOldEntries) {
    UsersRoot u({"alice", "zed"});
    u.root.Write("ProgramData/USERS/alice/SMS.CTR", "12345678");
    u.root.Write("ProgramData/USERS/alice/2013.QTA", "q");
    // alice has a counter file, a quota file, a routing key, a window-size key and a client
    // section. zed has a client section that must stay.
    u.root.Write("ProgramData/ZIZOD.INI",
                 "[Inbound SMS Routing]\nalice=+1\n[SMPPServerAsyncWindowSize]\nalice=10\n"
                 "[SMPPClient - alice]\nUseTLV=Yes\n[SMPPClient - zed]\nUseTLV=No\n");
    UserRecord former;
    ASSERT_TRUE(FindUser(u.file, "alice", &former));
    UserRecord edited = Named("bob", "Bob");

    UsersOutcome outcome = StoreEditedUser(u.file, former, edited, u.usersDir, u.ini);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    // The renamed record takes alice's place, and the file still holds two users.
    EXPECT_EQ(u.Names(), (std::vector<std::string>{"bob", "zed"}));
    EXPECT_FALSE(u.root.Exists("ProgramData/USERS/alice"));
    // The directory moves to the new name with its contents.
    EXPECT_EQ(u.root.Read("ProgramData/USERS/bob/SMS.CTR"), "12345678");
    EXPECT_EQ(u.root.Read("ProgramData/USERS/bob/2013.QTA"), "q");
    // alice's INI entries are dropped, not carried over to bob, while zed's section stays.
    EXPECT_FALSE(platform::IniRead(u.ini, "Inbound SMS Routing", "alice"));
    EXPECT_FALSE(platform::IniRead(u.ini, "SMPPServerAsyncWindowSize", "alice"));
    EXPECT_FALSE(platform::IniSectionExists(u.ini, "SMPPClient - alice"));
    EXPECT_TRUE(platform::IniSectionExists(u.ini, "SMPPClient - zed"));
}

TEST(StoreEditedUser, ACaseOnlyRenameMovesTheDirectoryAndKeepsTheEntries) {
    UsersRoot u({"alice"});
    u.root.Write("ProgramData/USERS/alice/SMS.CTR", "12345678");
    u.root.Write("ProgramData/ZIZOD.INI", "[Inbound SMS Routing]\nalice=+1\n");
    UserRecord former;
    ASSERT_TRUE(FindUser(u.file, "alice", &former));
    // Only the case of the name changes.
    UsersOutcome outcome = StoreEditedUser(u.file, former, Named("Alice"), u.usersDir, u.ini);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(u.Names(), std::vector<std::string>{"Alice"});
    // The directory takes the new spelling, and the old spelling is gone.
    EXPECT_EQ(u.root.Read("ProgramData/USERS/Alice/SMS.CTR"), "12345678");
    EXPECT_FALSE(u.root.Exists("ProgramData/USERS/alice"));
    // Unlike after a full rename, the routing entry is still found, now under the new spelling.
    EXPECT_EQ(platform::IniRead(u.ini, "Inbound SMS Routing", "Alice"), "+1");
}

TEST(StoreEditedUser, ADirectoryThatCannotMoveKeepsTheOldName) {
    UsersRoot u({"alice"});
    u.root.Write("ProgramData/USERS/alice/SMS.CTR", "12345678");
    u.root.Write("ProgramData/USERS/bob/leftover", "x");  // a directory of the new name, not empty
    u.root.Write("ProgramData/ZIZOD.INI", "[Inbound SMS Routing]\nalice=+1\n");
    UserRecord former;
    ASSERT_TRUE(FindUser(u.file, "alice", &former));
    // The move fails because a non-empty bob directory is in the way.
    UsersOutcome outcome = StoreEditedUser(u.file, former, Named("bob"), u.usersDir, u.ini);
    EXPECT_FALSE(outcome.ok);
    // The message says that the old name stays. The record, the directory and the routing entry
    // are all left as they were.
    EXPECT_NE(outcome.message.find("The user keeps the name alice."), std::string::npos);
    EXPECT_EQ(u.Names(), std::vector<std::string>{"alice"});
    EXPECT_EQ(u.root.Read("ProgramData/USERS/alice/SMS.CTR"), "12345678");
    EXPECT_EQ(platform::IniRead(u.ini, "Inbound SMS Routing", "alice"), "+1");
}

TEST(StoreEditedUser, ARecordThatCannotBeStoredMovesTheDirectoryBack) {
    UsersRoot u({"alice"});
    u.root.Write("ProgramData/USERS/alice/SMS.CTR", "12345678");
    UserRecord former;
    ASSERT_TRUE(FindUser(u.file, "alice", &former));
    uint32_t readOnly = 0;
    // A second handle, opened for reading only, makes storing the record fail.
    ASSERT_TRUE(SMSOpenUserFile(&readOnly, ZOZEZIV_USERS_READ));
    // The directory is moved before the record is stored, so a failed store has to move it back.
    UsersOutcome outcome = StoreEditedUser(readOnly, former, Named("bob"), u.usersDir, u.ini);
    SMSCloseUserFile(readOnly);
    EXPECT_FALSE(outcome.ok);
    // The whole message is fixed and names the new user.
    EXPECT_EQ(outcome.message, "The user bob could not be stored in the user file.");
    EXPECT_EQ(u.root.Read("ProgramData/USERS/alice/SMS.CTR"), "12345678");
    EXPECT_FALSE(u.root.Exists("ProgramData/USERS/bob"));
}

TEST(DeleteUsersByName, RecordsDirectoriesAndEntriesOfTheNamesTaken) {
    UsersRoot u({"alice", "bob", "carol", "dave"});
    for (const char* n : {"alice", "bob", "carol", "dave"}) {
        u.root.Write(std::string("ProgramData/USERS/") + n + "/SMS.CTR", "x");
    }
    u.root.Write(
        "ProgramData/ZIZOD.INI",
        "[Inbound SMS Routing]\nalice=1\nbob=2\ndave=4\n[SMPPClient - carol]\nUseTLV=Yes\n");
    // This file lies outside the users directory, to show that deletion reaches no further.
    u.root.Write("outside/file", "keep");
    // The operator picked alice, bob and carol; meanwhile someone else added "aaron" (shifting
    // every row) and deleted bob.
    std::vector<std::string> names = {"alice", "bob", "carol"};
    UserRecord aaron = Named("aaron");
    SMSAddUser(u.file, zozeziv::RecordBytes(aaron));
    UserRecord bob = Named("bob");
    // Deleting needs only the name, so a record built from bob's name alone is enough.
    SMSDeleteUser(u.file, zozeziv::RecordBytes(bob));

    // Deletion goes by name, not by row, so aaron's insertion, which shifts every row, cannot make
    // it hit the wrong user. bob, no longer in the file, is not an error.
    UsersOutcome outcome = DeleteUsersByName(u.file, names, u.usersDir, u.ini);
    EXPECT_TRUE(outcome.ok) << outcome.message;
    // alice and carol are gone, while aaron and dave were never named.
    EXPECT_EQ(u.Names(), (std::vector<std::string>{"aaron", "dave"}));
    EXPECT_FALSE(u.root.Exists("ProgramData/USERS/alice"));
    EXPECT_FALSE(u.root.Exists("ProgramData/USERS/carol"));
    EXPECT_TRUE(u.root.Exists("ProgramData/USERS/dave/SMS.CTR"));
    // bob's entries went with whoever deleted bob.
    EXPECT_EQ(u.root.Read("ProgramData/ZIZOD.INI"), "[Inbound SMS Routing]\nbob=2\ndave=4\n");
    EXPECT_EQ(u.root.Read("outside/file"), "keep");

    // A user whose record cannot be deleted keeps its directory and is named.
    uint32_t readOnly = 0;
    ASSERT_TRUE(SMSOpenUserFile(&readOnly, ZOZEZIV_USERS_READ));
    // Through a read-only handle, dave's record cannot be deleted.
    outcome = DeleteUsersByName(readOnly, {"dave"}, u.usersDir, u.ini);
    SMSCloseUserFile(readOnly);
    EXPECT_FALSE(outcome.ok);
    // The failed names follow a colon, and the sentence ends with a full stop.
    EXPECT_EQ(outcome.message, "These users could not be deleted from the user file: dave.");
    // A user whose record stays keeps its directory too.
    EXPECT_TRUE(u.root.Exists("ProgramData/USERS/dave/SMS.CTR"));
}

TEST(DeleteUsersByName, NamesThatLeadOutOfTheUsersDirectoryTouchNoDirectory) {
    UsersRoot u({});
    u.root.Write("ProgramData/keep.txt", "k");
    // Records of such names can only come from elsewhere (the web interface, an older console).
    for (const char* n : {"..", "../ProgramData", ".hidden"}) {
        UserRecord r = Named(n);
        ASSERT_TRUE(SMSAddUser(u.file, zozeziv::RecordBytes(r)));
    }
    // Each name would lead out of the users directory or hide inside it, yet the records still go.
    UsersOutcome outcome =
        DeleteUsersByName(u.file, {"..", "../ProgramData", ".hidden"}, u.usersDir, u.ini);
    // ".." would name ProgramData itself, yet keep.txt there survives.
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(u.Names().empty());
    EXPECT_EQ(u.root.Read("ProgramData/keep.txt"), "k");
}

TEST(DeleteQuestion, OneOrMany) {
    // One user gets a capitalised question of its own, while more get the count and a plural.
    EXPECT_EQ(DeleteQuestion(1), "Delete User?");
    EXPECT_EQ(DeleteQuestion(3), "Delete 3 users?");
}

}  // namespace
