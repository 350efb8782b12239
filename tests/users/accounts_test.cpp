// The account operations under the users pages: the user name rules, the per-user INI entries,
// moving and deleting user directories, the console's credit changes (with a credit file held by
// another holder), the move of the older web login into the user file and the user file that
// cannot be read.
#include "users/accounts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "libs/zozeziv/user_file.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/share.h"
#include "tests/support/temp_root.h"
#include "users/credits.h"
#include "users/scrambler.h"

namespace {

using namespace users;

std::string Le64(int64_t v) {
    std::string b(8, '\0');
    for (int i = 0; i < 8; ++i) {
        b[static_cast<std::size_t>(i)] = static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
    }
    return b;
}

TEST(AccountNames, RulesForDirectoryAndIniNames) {
    struct Case {
        std::string name;
        AccountNameProblem problem;
    } cases[] = {
        {"alice", AccountNameProblem::kNone},
        {"bob-2.x", AccountNameProblem::kNone},
        {"John Smith", AccountNameProblem::kNone},  // a blank inside is fine
        {"", AccountNameProblem::kEmpty},
        {"a/b", AccountNameProblem::kSlash},
        {"/etc", AccountNameProblem::kSlash},
        {"..", AccountNameProblem::kDotDot},
        {"a..b", AccountNameProblem::kDotDot},
        {".hidden", AccountNameProblem::kLeadingDot},
        {"tab\there", AccountNameProblem::kControl},
        {"line\nbreak", AccountNameProblem::kControl},
        {std::string("nul\0x", 5), AccountNameProblem::kControl},
        {"del\x7f", AccountNameProblem::kControl},
        {"a=b", AccountNameProblem::kIniCharacter},
        {"[x", AccountNameProblem::kIniCharacter},
        {"x]", AccountNameProblem::kIniCharacter},
        {";comment", AccountNameProblem::kLeadingSemicolon},
        {" lead", AccountNameProblem::kEdgeBlank},
        {"trail ", AccountNameProblem::kEdgeBlank},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckAccountName(c.name), c.problem) << c.name;
        EXPECT_EQ(AccountNameRefusal(c.problem).empty(),
                  c.problem == AccountNameProblem::kNone || c.problem == AccountNameProblem::kEmpty)
            << c.name;
    }
    EXPECT_EQ(AccountNameRefusal(AccountNameProblem::kSlash),
              "User names must not contain \"/\": a user name is also the name of the user's "
              "directory.");
}

TEST(AccountEntries, DeletesTheThreeEntriesOfAName) {
    testsupport::TempRoot root;
    const std::string ini = root.Path("ZIZOD.INI");
    root.Write("ZIZOD.INI",
               "[Inbound SMS Routing]\nalice=+1\nbob=+2\n[SMPPServerAsyncWindowSize]\nALICE=10\n"
               "[SMPPClient - Alice]\nUseTLV=Yes\n[SMPPClient - bob]\nUseTLV=No\n");
    platform::IniBatch batch;
    DeleteUserEntries(batch, "alice");
    DeleteUserEntries(batch, "a=b");  // never written as a key: nothing to delete
    ASSERT_TRUE(platform::IniApply(ini, batch));
    EXPECT_EQ(root.Read("ZIZOD.INI"),
              "[Inbound SMS Routing]\nbob=+2\n[SMPPServerAsyncWindowSize]\n[SMPPClient - bob]\n"
              "UseTLV=No\n");
}

TEST(UserDirectories, MovesWithTheNameAndRefusesWhatCannotMove) {
    testsupport::TempRoot root;
    const std::string dir = root.Path("USERS/");
    root.Write("USERS/alice/SMS.CTR", Le64(5000));
    root.Write("USERS/alice/2013.QTA", "q");

    // A new spelling of the same name moves the directory.
    ASSERT_TRUE(MoveUserDirectory(dir, "alice", "Alice").ok);
    EXPECT_FALSE(root.Exists("USERS/alice"));
    EXPECT_EQ(root.Read("USERS/Alice/SMS.CTR"), Le64(5000));

    // A rename, with its files.
    ASSERT_TRUE(MoveUserDirectory(dir, "Alice", "carol").ok);
    EXPECT_EQ(root.Read("USERS/carol/2013.QTA"), "q");

    // Nothing to move: fine.
    EXPECT_TRUE(MoveUserDirectory(dir, "nobody", "someone").ok);
    EXPECT_FALSE(root.Exists("USERS/someone"));
    EXPECT_TRUE(MoveUserDirectory(dir, "../USERS", "x").ok);  // an old name that names no user

    // A directory of the new name holding files: refused, nothing moved.
    root.Write("USERS/dave/SMS.CTR", Le64(1));
    DirectoryMove refused = MoveUserDirectory(dir, "carol", "dave");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.message.find("could not be renamed"), std::string::npos) << refused.message;
    EXPECT_NE(refused.message.find("The user keeps the name carol."), std::string::npos);
    EXPECT_TRUE(root.Exists("USERS/carol/SMS.CTR"));
    EXPECT_EQ(root.Read("USERS/dave/SMS.CTR"), Le64(1));

    // A new name that cannot name a directory: refused.
    EXPECT_FALSE(MoveUserDirectory(dir, "carol", "../outside").ok);
    EXPECT_TRUE(root.Exists("USERS/carol"));
    EXPECT_FALSE(root.Exists("outside"));

    // Deleting takes everything; a name leading elsewhere deletes nothing.
    root.Write("keep/file", "k");
    DeleteUserDirectory(dir, "..");
    DeleteUserDirectory(dir, "../keep");
    DeleteUserDirectory(dir, "");
    EXPECT_TRUE(root.Exists("keep/file"));
    EXPECT_TRUE(root.Exists("USERS/carol"));
    DeleteUserDirectory(dir, "carol");
    EXPECT_FALSE(root.Exists("USERS/carol"));
}

TEST(CreditChanges, CreateAddRemoveDeleteAndReset) {
    testsupport::TempRoot root;
    const std::string dir = root.Path("USERS/");
    ASSERT_EQ(::mkdir(dir.c_str(), 0775), 0);
    // A new user with 10.5 credits: the directory and an 8-byte file of 10500.
    EXPECT_EQ(SwitchCreditOn(dir, "bob", ParseCredits("10.5")), CreditProblem::kNone);
    EXPECT_EQ(root.Read("USERS/bob/SMS.CTR"), Le64(10500));
    EXPECT_EQ(FormatCredits(ShownBalance(dir, "bob")), "10.5");

    // Balance 3, then -5: 0, never below.
    root.Write("USERS/carol/SMS.CTR", Le64(3000));
    EXPECT_EQ(SwitchCreditOn(dir, "carol", ParseCredits("-5")), CreditProblem::kNone);
    EXPECT_EQ(ShownBalance(dir, "carol"), 0);

    // A change whose result is exactly the "no balance" answer is no failure.
    root.Write("USERS/dave/SMS.CTR", Le64(990000));
    EXPECT_EQ(SwitchCreditOn(dir, "dave", 10000), CreditProblem::kNone);
    EXPECT_EQ(ShownBalance(dir, "dave"), kNoBalance);

    // Switching off deletes the file; without one it is fine too.
    EXPECT_EQ(SwitchCreditOff(dir, "bob"), CreditProblem::kNone);
    EXPECT_FALSE(root.Exists("USERS/bob/SMS.CTR"));
    EXPECT_EQ(SwitchCreditOff(dir, "bob"), CreditProblem::kNone);

    // Reset: an older 4-byte file and an 8-byte one become 0 in place; a missing one is created
    // empty.
    root.Write("USERS/erin/SMS.CTR", std::string("\x05\x00\x00\x00", 4));
    EXPECT_EQ(ResetCredit(dir, "erin"), CreditProblem::kNone);
    EXPECT_EQ(root.Read("USERS/erin/SMS.CTR"), Le64(0));
    EXPECT_EQ(ResetCredit(dir, "carol"), CreditProblem::kNone);
    EXPECT_EQ(ShownBalance(dir, "carol"), 0);
    EXPECT_EQ(ResetCredit(dir, "frank"), CreditProblem::kNone);
    EXPECT_TRUE(root.Exists("USERS/frank/SMS.CTR"));
    EXPECT_EQ(root.Read("USERS/frank/SMS.CTR"), "");

    // A name that cannot name a directory: nothing is created anywhere.
    EXPECT_EQ(SwitchCreditOn(dir, "../x", 1000), CreditProblem::kNotCreated);
    EXPECT_FALSE(root.Exists("x"));
}

TEST(CreditChanges, AFileTheGatewayHoldsIsReportedNotTakenForDone) {
    platform::VirtualTime time;
    platform::ScopedClock clock(time.source);
    testsupport::TempRoot root;
    const std::string dir = root.Path("USERS/");
    root.Write("USERS/gina/SMS.CTR", Le64(7000));
    // The gateway's hold: an update in progress (an exclusive lock), kept past the time-out.
    platform::SharedOpenResult held =
        platform::OpenShared(root.Path("USERS/gina/SMS.CTR"), platform::FileAccess::kReadWrite,
                             platform::FileShare::kRead, platform::FileDisposition::kOpenExisting);
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(SwitchCreditOn(dir, "gina", 1000), CreditProblem::kHeld);
    EXPECT_EQ(ResetCredit(dir, "gina"), CreditProblem::kHeld);
    EXPECT_EQ(SwitchCreditOff(dir, "gina"), CreditProblem::kHeld);
    EXPECT_EQ(CreditProblemText(CreditProblem::kHeld, "gina"),
              "The credit balance of user gina could not be changed: the gateway kept its credit "
              "file in use. Try again later.");
    held.file.Close();
    EXPECT_EQ(root.Read("USERS/gina/SMS.CTR"), Le64(7000));
    EXPECT_EQ(ResetCredit(dir, "gina"), CreditProblem::kNone);
    EXPECT_EQ(root.Read("USERS/gina/SMS.CTR"), Le64(0));
}

TEST(LegacyWebLogin, MovedIntoAnEmptyUserFile) {
    testsupport::TempRoot root(true);
    const std::string ini = root.Path("ProgramData/ZIZOD.INI");
    root.Write("ProgramData/ZIZOD.INI", "[ZIZOD]\nWebUserName=admin\nWebPass=" +
                                            Scramble("s3cret", kWebPassKey) + "\nOther=1\n");
    uint32_t file = 0;
    ASSERT_TRUE(SMSOpenUserFile(&file, ZOZEZIV_USERS_READWRITE));
    EXPECT_TRUE(MigrateLegacyWebLogin(file, ini));
    UserRecord r;
    ASSERT_TRUE(FindUser(file, "admin", &r));
    EXPECT_EQ(zozeziv::Password(r), "s3cret");
    EXPECT_EQ(zozeziv::FullName(r), "admin");
    EXPECT_TRUE(zozeziv::WebLoginEnabled(r));
    EXPECT_FALSE(zozeziv::SmppLoginEnabled(r));
    EXPECT_FALSE(zozeziv::AdminAccess(r));
    EXPECT_EQ(r.webMenuOption, 0);  // shown as "All Options Enabled"
    EXPECT_EQ(root.Read("ProgramData/ZIZOD.INI"), "[ZIZOD]\nOther=1\n");
    SMSCloseUserFile(file);
}

TEST(LegacyWebLogin, NothingWithoutAName) {
    testsupport::TempRoot root(true);
    const std::string ini = root.Path("ProgramData/ZIZOD.INI");
    root.Write("ProgramData/ZIZOD.INI", "[ZIZOD]\nWebUserName=\nWebPass=ABCD\n");
    uint32_t file = 0;
    ASSERT_TRUE(SMSOpenUserFile(&file, ZOZEZIV_USERS_READWRITE));
    EXPECT_FALSE(MigrateLegacyWebLogin(file, ini));
    EXPECT_EQ(SMSGetRecordCount(file), 0);
    EXPECT_EQ(root.Read("ProgramData/ZIZOD.INI"), "[ZIZOD]\nWebUserName=\nWebPass=ABCD\n");
    SMSCloseUserFile(file);
}

TEST(UserFileTrouble, DamagedOrForeignFilesAreAnnouncedWithACopy) {
    testsupport::TempRoot root(true);
    const std::string path = root.Path("ProgramData/USERS.DAT");
    struct Case {
        const char* what;
        std::string bytes;
        bool opens;
        bool trouble;
    } cases[] = {
        {"0 bytes", "", true, false},
        {"10 bytes", "0123456789", false, true},
        {"a foreign format", std::string(4096, 'x'), false, true},
        {"cut in a record",
         zozeziv::SerializeUserFile({RecordNamed("a"), RecordNamed("b")}, 1).substr(0, 2600), true,
         true},
        {"a later version",
         [] {
             std::string s = zozeziv::SerializeUserFile({RecordNamed("a")}, 1);
             s[8] = 9;
             return s;
         }(),
         false, true},
        {"whole", zozeziv::SerializeUserFile({RecordNamed("a")}, 1), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        root.Write("ProgramData/USERS.DAT", c.bytes);
        uint32_t file = 0;
        EXPECT_EQ(SMSOpenUserFile(&file, ZOZEZIV_USERS_READWRITE) != 0, c.opens);
        EXPECT_EQ(UserFileInTrouble(file, path), c.trouble);
        if (file) {
            SMSCloseUserFile(file);
        }
        if (c.trouble) {
            EXPECT_EQ(testsupport::ReadFile(path), c.bytes);  // never rewritten by looking
        }
    }
    root.Write("ProgramData/USERS.DAT", "0123456789");
    EXPECT_EQ(AnnounceUserFileTrouble(path),
              "The user file " + path +
                  " cannot be read (damaged or of another format); a copy "
                  "was kept as " +
                  path +
                  ".damaged. No user can be changed until it is repaired or "
                  "removed.");
    EXPECT_EQ(testsupport::ReadFile(path + ".damaged"), "0123456789");
    EXPECT_EQ(UserFileRefusal(path), "The user file " + path +
                                         " cannot be read (damaged or of another format). No user "
                                         "can be changed until it is repaired or removed.");
}

}  // namespace
