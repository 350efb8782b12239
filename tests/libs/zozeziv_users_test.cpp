// The user file through the support library's C calls, under a temporary data root: round trips,
// the record layout byte by byte, two processes adding users at once, and damaged files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "libs/zozeziv/user_file.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/clock.h"
#include "tests/support/temp_root.h"

namespace {

using namespace zozeziv;

// Starts from EmptyUserRecord and sets only the name and full name, so every other field keeps its
// empty value; the replace test below relies on this when MaxMessagesPerDay reads back as 0.
UserRecord Named(std::string_view name, std::string_view fullName = "") {
    UserRecord r = EmptyUserRecord();
    SetUserName(r, name);
    SetFullName(r, fullName);
    return r;
}

// An open handle, closed at the end of the scope.
struct OpenFile {
    // Handle from SMSOpenUserFile; it stays 0 when the open fails.
    uint32_t h = 0;
    // Nonzero only after a successful open, and the destructor closes only then; a test that
    // closes the handle itself must clear it, as the round-trip test does.
    int ok = 0;
    explicit OpenFile(int mode = ZOZEZIV_USERS_READWRITE) { ok = SMSOpenUserFile(&h, mode); }
    ~OpenFile() {
        if (ok) {
            SMSCloseUserFile(h);
        }
    }
    int Add(const UserRecord& r) const { return SMSAddUser(h, RecordBytes(r)); }
    // SMSDeleteUser takes a whole record block, so a record carrying only the name is built; the
    // tests show the match is by name, ignoring case.
    int Delete(std::string_view name) const {
        UserRecord r = Named(name);
        return SMSDeleteUser(h, RecordBytes(r));
    }
    int Count() const { return SMSGetRecordCount(h); }
    // Reads from index 0 upward until SMSGetUserRecord fails, so the list is in file order, which
    // the tests show is sorted by name ignoring case.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        UserRecord r;
        for (int i = 0; SMSGetUserRecord(h, i, RecordBytes(r)); ++i) {
            names.emplace_back(UserName(r));
        }
        return names;
    }
};

// Checks the stored record byte for byte against a hand-built 522-byte image, then reads some
// fields back through the getters.
TEST(UserRecordLayout, FieldsLandAtTheirOffsetsByteForByte) {
    UserRecord r = EmptyUserRecord();
    SetUserName(r, "alice");
    SetPassword(r, "pw");
    SetFullName(r, "Alice A");
    SetWebLoginEnabled(r, false);
    SetSmppLoginEnabled(r, true);
    SetSmtpLoginEnabled(r, true);
    SetMaxMessagesPerDay(r, 0x01020304);
    SetMaxMessagesPerMonth(r, 0xA0B0C0D0);
    SetRestrictIp(r, "10.0.0.1");
    SetForcedSender(r, "Zelmo");
    SetSpeedLimit(r, "5/60");
    SetWebMenuOption(r, WebMenuOption::kSmsMmsOnly);
    SetAdminAccess(r, true);
    SetAcceptsReceivedMessages(r, true);

    // One record is 522 bytes, the same USER_RECORD_SIZE the header test reads; bytes not set
    // below must be zero.
    unsigned char expected[522] = {};
    auto put = [&](std::size_t off, std::string_view text) {
        std::memcpy(expected + off, text.data(), text.size());
    };
    put(0, "alice");
    put(51, "pw");
    put(102, "Alice A");
    expected[203] = 1;
    expected[204] = 1;
    expected[205] = 1;
    // Counters are stored least significant byte first: 0x01020304 becomes 04 03 02 01 at offset
    // 206.
    const unsigned char day[] = {0x04, 0x03, 0x02, 0x01}, month[] = {0xD0, 0xC0, 0xB0, 0xA0};
    std::memcpy(expected + 206, day, 4);
    std::memcpy(expected + 210, month, 4);
    put(225, "10.0.0.1");
    put(276, "Zelmo");
    put(409, "5/60");
    expected[419] = 0xB2;
    expected[420] = 0x6A;
    expected[421] = 1;
    EXPECT_EQ(std::memcmp(&r, expected, sizeof expected), 0);

    EXPECT_FALSE(WebLoginEnabled(r));
    EXPECT_EQ(MaxMessagesPerDay(r), 0x01020304u);
    EXPECT_EQ(MaxMessagesPerMonth(r), 0xA0B0C0D0u);
    // A menu option byte outside the known values reads back as kAllOptions.
    r.webMenuOption = 0x42;
    EXPECT_EQ(GetWebMenuOption(r), WebMenuOption::kAllOptions);
    SetSpeedLimit(r, "x/5");  // not starting with a digit: stored empty
    EXPECT_EQ(SpeedLimit(r), "");
}

TEST(UserRecordLayout, OverlongTextIsCutAndTerminated) {
    UserRecord r = EmptyUserRecord();
    // Each setter cuts to its field's room: the name keeps 50 characters, the IP restriction 49
    // and the speed limit 9 of the 13 given.
    SetUserName(r, std::string(80, 'n'));
    SetRestrictIp(r, std::string(80, '1'));
    SetSpeedLimit(r, "1234567890123");
    EXPECT_EQ(UserName(r).size(), 50u);
    EXPECT_EQ(RestrictIp(r).size(), 49u);
    EXPECT_EQ(SpeedLimit(r), "123456789");
    EXPECT_EQ(r.userName[50], '\0');

    // A caller's block with unterminated fields is stored cut and terminated.
    testsupport::TempRoot root(true);
    OpenFile f;
    ASSERT_TRUE(f.ok);
    // Every byte, terminator positions included, becomes 'x', so no text field in the block is
    // terminated when it is handed to SMSAddUser.
    std::memset(&r, 'x', sizeof r);
    ASSERT_TRUE(f.Add(r));
    UserRecord back;
    ASSERT_TRUE(SMSGetUserRecord(f.h, 0, RecordBytes(back)));
    EXPECT_EQ(UserName(back), std::string(50, 'x'));
    EXPECT_EQ(Password(back), std::string(50, 'x'));
    EXPECT_EQ(FullName(back), std::string(100, 'x'));
    EXPECT_EQ(ForcedSender(back), std::string(50, 'x'));
    EXPECT_EQ(back.userName[50], '\0');
    EXPECT_EQ(back.reserved422[0], 'x');  // bytes outside the text fields are kept as given
}

TEST(UserFile, RoundTripThroughEveryCall) {
    testsupport::TempRoot root(true);
    OpenFile f;
    ASSERT_TRUE(f.ok);
    EXPECT_NE(f.h, 0u);
    EXPECT_EQ(f.Count(), 0);
    EXPECT_TRUE(root.Exists("ProgramData/USERS.DAT"));

    // Added out of order and in mixed case; Names then returns them sorted ignoring case, with
    // "Bob" between "alice" and "bobby".
    for (const char* n : {"carol", "Bob", "alice", "bobby", "dave"}) {
        UserRecord r = Named(n, std::string("Full ") + n);
        SetMaxMessagesPerDay(r, 7);
        ASSERT_TRUE(f.Add(r)) << n;
    }
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"alice", "Bob", "bobby", "carol", "dave"}));

    // Replace by name, any case: one record, with the new spelling and content.
    ASSERT_TRUE(f.Add(Named("BOB", "Robert")));
    EXPECT_EQ(f.Count(), 5);
    UserRecord r;
    ASSERT_TRUE(SMSFindUserRecord(f.h, "bob", RecordBytes(r)));
    EXPECT_EQ(UserName(r), "BOB");
    EXPECT_EQ(FullName(r), "Robert");
    // The day limit was 7 before and the replacing record left it empty, so a replace overwrites
    // the whole record rather than merging fields.
    EXPECT_EQ(MaxMessagesPerDay(r), 0u);
    // SMSFindUserRecord needs the whole name: a prefix or an empty name finds nothing.
    EXPECT_FALSE(SMSFindUserRecord(f.h, "bo", RecordBytes(r)));
    EXPECT_FALSE(SMSFindUserRecord(f.h, "", RecordBytes(r)));

    // SMSFindFirstUserRecord returns the index of the first record whose name starts with the
    // text, ignoring case, or -1 with the buffer left as it was. Over alice, BOB, bobby, carol,
    // dave: "b" hits index 1, "" hits index 0, and "bobbyx", longer than every name, misses.
    struct {
        const char* text;
        int index;
        const char* name;
    } prefixes[] = {
        {"b", 1, "BOB"}, {"BOBB", 2, "bobby"}, {"C", 3, "carol"}, {"", 0, "alice"},
        {"e", -1, ""},   {"bobbyx", -1, ""},   {"0", -1, ""},     {"dave", 4, "dave"},
    };
    for (const auto& p : prefixes) {
        UserRecord hit = Named("untouched");
        EXPECT_EQ(SMSFindFirstUserRecord(f.h, p.text, RecordBytes(hit)), p.index) << p.text;
        EXPECT_EQ(UserName(hit), p.index < 0 ? "untouched" : p.name) << p.text;
    }

    // Deletion ignores case; a second delete of the same name and a delete of an empty name both
    // fail.
    EXPECT_TRUE(f.Delete("CAROL"));
    EXPECT_FALSE(f.Delete("carol"));
    EXPECT_FALSE(f.Delete(""));
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"alice", "BOB", "bobby", "dave"}));
    // With four records left, index 4 is one past the end and -1 is rejected too.
    EXPECT_FALSE(SMSGetUserRecord(f.h, 4, RecordBytes(r)));
    EXPECT_FALSE(SMSGetUserRecord(f.h, -1, RecordBytes(r)));
    // A record with an empty name is refused.
    EXPECT_FALSE(f.Add(Named("")));

    // Another handle (the gateway's, say) sees the same, and sees later changes at once.
    OpenFile reader(ZOZEZIV_USERS_READ);
    ASSERT_TRUE(reader.ok);
    EXPECT_EQ(reader.Count(), 4);
    // A handle opened read-only refuses adds, while the read-write handle's add shows up in its
    // count at once.
    EXPECT_FALSE(reader.Add(Named("eve")));
    ASSERT_TRUE(f.Add(Named("eve")));
    EXPECT_EQ(reader.Count(), 5);

    // After the close, calls on the old handle report nothing; ok is cleared so the destructor
    // does not close it a second time.
    SMSCloseUserFile(f.h);
    EXPECT_EQ(SMSGetRecordCount(f.h), 0);
    EXPECT_FALSE(SMSGetUserRecord(f.h, 0, RecordBytes(r)));
    f.ok = 0;
}

// Opening read-only where no file exists succeeds with zero records and leaves the disk as it was;
// a null handle pointer makes the open return 0.
TEST(UserFile, ReadOnlyOpenOfAMissingFileIsEmptyAndCreatesNothing) {
    testsupport::TempRoot root(true);
    OpenFile f(ZOZEZIV_USERS_READ);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.Count(), 0);
    EXPECT_FALSE(root.Exists("ProgramData/USERS.DAT"));
    EXPECT_EQ(SMSOpenUserFile(nullptr, ZOZEZIV_USERS_READ), 0);
}

TEST(UserFile, ChangesByAnotherProcessAreSeenByAnOpenHandle) {
    // An open handle looks at the file on disk once per millisecond of the tick count.
    platform::VirtualTime time;
    platform::ScopedClock clock(time.source);
    testsupport::TempRoot root(true);
    OpenFile f;
    ASSERT_TRUE(f.ok);
    ASSERT_TRUE(f.Add(Named("one")));
    // Rewrite the file behind the handle's back, as another process would, with the same size.
    std::string path = root.Path("ProgramData/USERS.DAT");
    std::vector<UserRecord> other = {Named("two")};
    std::string tmp = path + ".new";
    // The replacement file carries serial 9 and one record, the same record count as the handle's
    // file after adding "one".
    testsupport::WriteFile(tmp, SerializeUserFile(other, 9));
    ASSERT_EQ(::rename(tmp.c_str(), path.c_str()), 0);
    // One tick later, the next call looks at the disk and finds "two" in place of "one".
    time.Advance(1);
    EXPECT_EQ(f.Names(), std::vector<std::string>{"two"});
    ASSERT_TRUE(f.Add(Named("three")));
    // The add is made on the file the other writer left, so the serial goes from 9 to 10.
    EXPECT_EQ(ParseUserFile(testsupport::ReadFile(path)).serial, 10u);
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"three", "two"}));
}

TEST(UserFile, TwoProcessesAddingAtOnceLoseNothing) {
    testsupport::TempRoot root(true);
    { OpenFile create; }
    constexpr int kEach = 40;
    pid_t pids[2];
    for (int p = 0; p < 2; ++p) {
        // Each child adds 40 distinct names, "p0-0" to "p0-39" and "p1-0" to "p1-39", and stops at
        // the first failed add; its exit status reports whether all succeeded.
        pids[p] = ::fork();
        ASSERT_GE(pids[p], 0);
        if (pids[p] == 0) {
            uint32_t h = 0;
            int ok = SMSOpenUserFile(&h, ZOZEZIV_USERS_READWRITE);
            for (int i = 0; ok && i < kEach; ++i) {
                UserRecord r = Named("p" + std::to_string(p) + "-" + std::to_string(i));
                ok = SMSAddUser(h, RecordBytes(r));
            }
            SMSCloseUserFile(h);
            ::_exit(ok ? 0 : 1);
        }
    }
    // Both children must have exited normally with status 0 before the file is checked.
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    OpenFile f(ZOZEZIV_USERS_READ);
    // 2 × 40 = 80 records, so no add by either process was lost.
    EXPECT_EQ(f.Count(), 2 * kEach);
    UserRecord r;
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kEach; ++i) {
            std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
            EXPECT_TRUE(SMSFindUserRecord(f.h, name.c_str(), RecordBytes(r))) << name;
        }
    }
    // No temporary file is left behind.
    EXPECT_EQ(testsupport::ReadFile(root.Path("ProgramData/USERS.DAT")).size(),
              kUserFileHeaderSize + 2 * kEach * USER_RECORD_SIZE);
}

// Serializes the named records with serial 1.
std::string FileOf(std::vector<std::string> names) {
    std::vector<UserRecord> records;
    for (const auto& n : names) {
        records.push_back(Named(n));
    }
    return SerializeUserFile(records, 1);
}

TEST(UserFile, DamagedAndForeignFiles) {
    std::string good = FileOf({"a", "b", "c"});
    std::string newer = good;
    newer[8] = 3;  // format version 3
    // "b" and "B" are duplicates when case is ignored; the reader keeps "a" and the lower-case
    // "b".
    std::string unsorted = FileOf({"b", "a", "B"});
    struct Case {
        const char* what;
        std::string bytes;
        bool opensRead, opensWrite;
        std::vector<std::string> names;
        bool keepsCopyOnWrite;  // a write first keeps the bytes it could not read
    } cases[] = {
        {"cut mid-record", good.substr(0, good.size() - 100), true, true, {"a", "b"}, true},
        {"cut inside the header", good.substr(0, 20), false, false, {}, false},
        {"trailing bytes", good + "xyz", true, true, {"a", "b", "c"}, true},
        {"count beyond the records",
         [&] {
             // Offset 20 is the record count, set to 9 where only 3 records follow; the three are
             // still read.
             std::string s = good;
             s[20] = 9;
             return s;
         }(),
         true,
         true,
         {"a", "b", "c"},
         true},
        {"out of order with a duplicate", unsorted, true, true, {"a", "b"}, true},
        {"a record without a name", FileOf({"", "a"}), true, true, {"a"}, true},
        {"not a user file", std::string(600, 'Q'), false, false, {}, false},
        {"wrong record size",
         [&] {
             // Offset 16 is the record size, 0x020A = 522; writing 0x10 into its low byte makes it
             // 0x0210 = 528, and the file is refused both ways.
             std::string s = good;
             s[16] = 0x10;
             return s;
         }(),
         false,
         false,
         {},
         false},
        {"newer format", newer, true, false, {"a", "b", "c"}, false},
        {"empty file", "", true, true, {}, false},
    };
    // Each case runs in its own data root holding only that case's bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempRoot root(true);
        std::string path = root.Path("ProgramData/USERS.DAT");
        root.Write("ProgramData/USERS.DAT", c.bytes);
        {
            // The read-only handle is closed at the end of its scope, before the read-write open.
            OpenFile r(ZOZEZIV_USERS_READ);
            EXPECT_EQ(r.ok != 0, c.opensRead);
            if (r.ok) {
                EXPECT_EQ(r.Names(), c.names);
            }
        }
        OpenFile w;
        EXPECT_EQ(w.ok != 0, c.opensWrite);
        if (!w.ok) {
            EXPECT_EQ(testsupport::ReadFile(path), c.bytes);  // never touched
            continue;
        }
        // Adding "z" rewrites the file; it sorts after every readable name, so the expected list
        // is those names plus "z" at the end.
        ASSERT_TRUE(w.Add(Named("z")));
        std::vector<std::string> expected = c.names;
        expected.push_back("z");
        EXPECT_EQ(w.Names(), expected);
        // Whatever the damage, the rewritten file parses as kOk.
        EXPECT_EQ(ParseUserFile(testsupport::ReadFile(path)).state, UserFileState::kOk);
        // Where the flag is set, the original bytes are kept beside the file with ".damaged"
        // appended; the newer-format case opens read-only only, and an empty file is rewritten
        // without a copy.
        if (c.keepsCopyOnWrite) {
            EXPECT_EQ(testsupport::ReadFile(path + ".damaged"), c.bytes);
        } else {
            EXPECT_FALSE(root.Exists("ProgramData/USERS.DAT.damaged"));
        }
    }
}

TEST(UserFile, FormatHeaderIsAsDocumented) {
    std::string bytes = FileOf({"x"});
    // A 2048-byte header and one 522-byte record.
    ASSERT_EQ(bytes.size(), 2048u + 522u);
    EXPECT_EQ(bytes.substr(0, 8), "ZELMOUSR");
    // Little-endian fields from offset 8: version 2, header size 0x0800 = 2048, record size 0x020A
    // = 522, record count 1, serial 1, then four zero bytes.
    const unsigned char head[] = {2, 0, 0, 0, 0, 8, 0, 0, 0x0A, 0x02, 0, 0,
                                  1, 0, 0, 0, 1, 0, 0, 0, 0,    0,    0, 0};
    EXPECT_EQ(std::memcmp(bytes.data() + 8, head, sizeof head), 0);
    // Reserved bytes and two empty journal slots, then the records.
    EXPECT_EQ(bytes.substr(32, 2048 - 32), std::string(2048 - 32, '\0'));
    // The first record starts right after the header with the name and its terminator.
    EXPECT_EQ(bytes.substr(2048, 2), std::string("x\0", 2));

    // The first format: a 64-byte header of version 1.
    std::string v1 = SerializeUserFileV1({Named("x")}, 1);
    // Version 1 used a 64-byte header with the same fields, its header size reading 64.
    ASSERT_EQ(v1.size(), 64u + 522u);
    const unsigned char head1[] = {1, 0, 0, 0, 64, 0, 0, 0, 0x0A, 0x02, 0, 0,
                                   1, 0, 0, 0, 1,  0, 0, 0, 0,    0,    0, 0};
    EXPECT_EQ(std::memcmp(v1.data() + 8, head1, sizeof head1), 0);
    EXPECT_EQ(v1.substr(32, 32), std::string(32, '\0'));
    EXPECT_EQ(v1.substr(64, 2), std::string("x\0", 2));
}

}  // namespace
