// The user file's changes in place and their journal, under a temporary data root: a changed user
// keeps the file's inode and grows its serial, files of the first format are read and rewritten
// in the current one, a journal left by a dead writer is completed by readers and writers, a
// writer ended at every step of a change (and killed at random moments) leaves the old or the new
// record and never a torn one, and writers of several processes lose nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "libs/zozeziv/user_file.h"
#include "libs/zozeziv/zozeziv.h"
#include "tests/support/temp_root.h"

namespace {

using namespace zozeziv;

// A record whose every text field is made of one letter, so that a record mixed from two writes
// shows.
UserRecord Marked(std::string_view name, char mark) {
    UserRecord r = EmptyUserRecord();
    SetUserName(r, name);
    SetPassword(r, std::string(50, mark));
    SetFullName(r, std::string(100, mark));
    SetForcedSender(r, std::string(50, mark));
    SetMaxMessagesPerDay(r, static_cast<unsigned char>(mark));
    return r;
}

// The letter a record was made of, or 0 when its fields disagree (a torn record).
char MarkOf(const UserRecord& r) {
    std::string_view pw = Password(r);
    if (pw.size() != 50 || FullName(r) != std::string(100, pw[0]) ||
        ForcedSender(r) != std::string(50, pw[0]) ||
        MaxMessagesPerDay(r) != static_cast<unsigned char>(pw[0])) {
        return 0;
    }
    return pw[0];
}

std::string NameOf(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "user%03d", i);
    return name;
}

std::vector<UserRecord> MarkedUsers(int n, char mark) {
    std::vector<UserRecord> records;
    for (int i = 0; i < n; ++i) {
        records.push_back(Marked(NameOf(i), mark));
    }
    return records;
}

struct OpenFile {
    uint32_t h = 0;
    int ok = 0;
    explicit OpenFile(int mode = ZOZEZIV_USERS_READWRITE) { ok = SMSOpenUserFile(&h, mode); }
    ~OpenFile() {
        if (ok) {
            SMSCloseUserFile(h);
        }
    }
    int Add(const UserRecord& r) const { return SMSAddUser(h, RecordBytes(r)); }
    UserRecord Get(std::string_view name) const {
        UserRecord r = EmptyUserRecord();
        std::string n(name);
        SMSFindUserRecord(h, n.c_str(), RecordBytes(r));
        return r;
    }
};

struct stat StatOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

int ExitStatusOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(UserFileInPlace, ChangingAUserKeepsTheFileAndGrowsItsSerial) {
    testsupport::TempRoot root(true);
    const std::string path = root.Path("ProgramData/USERS.DAT");
    root.Write("ProgramData/USERS.DAT", SerializeUserFile(MarkedUsers(5, 'a'), 7));
    OpenFile f;
    OpenFile other(ZOZEZIV_USERS_READ);
    ASSERT_TRUE(f.ok && other.ok);
    const struct stat before = StatOf(path);

    UserRecord changed = Marked("USER002", 'b');  // another spelling of the same name
    ASSERT_TRUE(f.Add(changed));
    const struct stat after = StatOf(path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    UserFileImage image = ParseUserFile(testsupport::ReadFile(path));
    EXPECT_EQ(image.state, UserFileState::kOk);
    EXPECT_FALSE(image.pendingJournal);
    EXPECT_EQ(image.serial, 8u);
    ASSERT_EQ(image.records.size(), 5u);
    EXPECT_EQ(UserName(image.records[2]), "USER002");
    EXPECT_EQ(MarkOf(image.records[2]), 'b');
    EXPECT_EQ(MarkOf(image.records[1]), 'a');
    // Every handle of the process sees it at once.
    EXPECT_EQ(MarkOf(other.Get("user002")), 'b');

    // Another process sees it, and its own change in place is seen here.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        OpenFile g;
        bool ok = g.ok && MarkOf(g.Get("user002")) == 'b' && g.Add(Marked("user004", 'c'));
        ::_exit(ok ? 0 : 1);
    }
    EXPECT_EQ(ExitStatusOf(child), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(MarkOf(f.Get("user004")), 'c');
    EXPECT_EQ(MarkOf(other.Get("user004")), 'c');
    EXPECT_EQ(ParseUserFile(testsupport::ReadFile(path)).serial, 9u);
    EXPECT_EQ(StatOf(path).st_ino, before.st_ino);
}

TEST(UserFileInPlace, FilesOfTheFirstFormatAreReadAndRewrittenInTheCurrentOne) {
    testsupport::TempRoot root(true);
    const std::string path = root.Path("ProgramData/USERS.DAT");
    const std::string old = SerializeUserFileV1(MarkedUsers(3, 'a'), 4);
    root.Write("ProgramData/USERS.DAT", old);
    {
        OpenFile r(ZOZEZIV_USERS_READ);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(SMSGetRecordCount(r.h), 3);
        EXPECT_EQ(MarkOf(r.Get("user001")), 'a');
    }
    EXPECT_EQ(testsupport::ReadFile(path), old);  // reading changes nothing
    OpenFile f;
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(testsupport::ReadFile(path), old);  // nor does opening for writing
    ASSERT_TRUE(f.Add(Marked("user001", 'b')));
    std::string now = testsupport::ReadFile(path);
    ASSERT_EQ(now.size(), kUserFileHeaderSize + 3u * USER_RECORD_SIZE);
    UserFileImage image = ParseUserFile(now);
    EXPECT_EQ(image.version, kUserFileVersion);
    EXPECT_EQ(image.serial, 5u);
    ASSERT_EQ(image.records.size(), 3u);
    EXPECT_EQ(MarkOf(image.records[0]), 'a');
    EXPECT_EQ(MarkOf(image.records[1]), 'b');
    // The next change is made in place.
    ino_t ino = StatOf(path).st_ino;
    ASSERT_TRUE(f.Add(Marked("user002", 'c')));
    EXPECT_EQ(StatOf(path).st_ino, ino);
    EXPECT_EQ(MarkOf(ParseUserFile(testsupport::ReadFile(path)).records[2]), 'c');
}

// A current-format file with a journal written into the slot of `slotSerial`, and record 1 on disk
// as given.
std::string WithJournal(const std::vector<UserRecord>& records, uint64_t serial,
                        uint64_t slotSerial, const std::string& journal,
                        std::string_view recordOnDisk) {
    std::string bytes = SerializeUserFile(records, serial);
    bytes.replace(JournalSlotOffset(slotSerial), journal.size(), journal);
    bytes.replace(kUserFileHeaderSize + USER_RECORD_SIZE, recordOnDisk.size(), recordOnDisk);
    return bytes;
}

TEST(UserFileInPlace, AJournalLeftByADeadWriterIsCompleted) {
    const std::vector<UserRecord> records = MarkedUsers(3, 'a');
    const UserRecord next = Marked("user001", 'n');
    const std::string oldRecord(RecordBytes(records[1]), USER_RECORD_SIZE);
    const std::string newRecord(RecordBytes(next), USER_RECORD_SIZE);
    // Half the new record over the old one: what a writer killed in the middle leaves.
    const std::string torn = newRecord.substr(0, 261) + oldRecord.substr(261);
    const std::string journal = EncodeJournal({6, 1, next});
    std::string tornJournal = journal;
    tornJournal.replace(300, 246, std::string(246, '\0'));
    struct Case {
        const char* what;
        std::string bytes;
        char mark;        // what record 1 reads as
        uint64_t serial;  // and the serial read
        bool pending;
    } cases[] = {
        {"journal whole, record torn", WithJournal(records, 5, 6, journal, torn), 'n', 6, true},
        {"journal whole, record written", WithJournal(records, 5, 6, journal, newRecord), 'n', 6,
         true},
        {"journal torn, record untouched", WithJournal(records, 5, 6, tornJournal, oldRecord), 'a',
         5, false},
        {"journal of a finished change", WithJournal(records, 6, 6, journal, newRecord), 'n', 6,
         false},
        // A crash of the machine kept the serial but lost the record: the slot still holds it.
        {"serial written, record lost", WithJournal(records, 6, 6, journal, torn), 'n', 6, false},
        {"journal of the change before", WithJournal(records, 7, 6, journal, newRecord), 'n', 7,
         false},
        {"journal of an older change", WithJournal(records, 9, 6, journal, oldRecord), 'a', 9,
         false},
        {"journal in the wrong slot", WithJournal(records, 5, 5, journal, oldRecord), 'a', 5,
         false},
        {"journal of a record beyond the file",
         WithJournal(records, 5, 6, EncodeJournal({6, 3, Marked("user003", 'n')}), oldRecord), 'a',
         5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserFileImage image = ParseUserFile(c.bytes);
        EXPECT_EQ(image.state, UserFileState::kOk);
        EXPECT_EQ(image.pendingJournal, c.pending);
        EXPECT_EQ(image.serial, c.serial);
        ASSERT_EQ(image.records.size(), 3u);
        EXPECT_EQ(MarkOf(image.records[1]), c.mark);

        // A reader sees the same; the next writer completes the journal on disk before its own
        // change, which it also makes in place.
        testsupport::TempRoot root(true);
        const std::string path = root.Path("ProgramData/USERS.DAT");
        root.Write("ProgramData/USERS.DAT", c.bytes);
        OpenFile f;
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(MarkOf(f.Get("user001")), c.mark);
        ino_t ino = StatOf(path).st_ino;
        ASSERT_TRUE(f.Add(Marked("user002", 'z')));
        EXPECT_EQ(StatOf(path).st_ino, ino);
        UserFileImage after = ParseUserFile(testsupport::ReadFile(path));
        EXPECT_FALSE(after.pendingJournal);
        EXPECT_EQ(after.serial, c.serial + 1);
        EXPECT_EQ(MarkOf(after.records[1]), c.mark);
        EXPECT_EQ(MarkOf(after.records[2]), 'z');
        // Once a change needs its slot, the record itself holds it on disk.
        ASSERT_TRUE(f.Add(Marked("user000", 'y')));
        std::string disk = testsupport::ReadFile(path);
        UserRecord r1;
        std::memcpy(&r1, disk.data() + kUserFileHeaderSize + USER_RECORD_SIZE, USER_RECORD_SIZE);
        EXPECT_EQ(MarkOf(r1), c.mark);
    }
}

TEST(UserFileInPlace, AWriterEndedAtAnyStepLeavesTheOldOrTheNewRecord) {
    struct Case {
        InPlaceCrash point;
        char mark;
    } cases[] = {
        {InPlaceCrash::kHalfJournal, 'a'},
        {InPlaceCrash::kJournal, 'b'},
        {InPlaceCrash::kHalfRecord, 'b'},
        {InPlaceCrash::kRecord, 'b'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.point));
        testsupport::TempRoot root(true);
        const std::string path = root.Path("ProgramData/USERS.DAT");
        root.Write("ProgramData/USERS.DAT", SerializeUserFile(MarkedUsers(4, 'a'), 1));
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            OpenFile f;
            CrashNextInPlaceChange(c.point);
            f.Add(Marked("user002", 'b'));
            ::_exit(0);  // not reached when the crash point works
        }
        EXPECT_EQ(ExitStatusOf(child), 86);
        {
            OpenFile r(ZOZEZIV_USERS_READ);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(UserFileStateOf(r.h), UserFileState::kOk);
            EXPECT_EQ(MarkOf(r.Get("user002")), c.mark);
            EXPECT_EQ(MarkOf(r.Get("user001")), 'a');
            EXPECT_EQ(MarkOf(r.Get("user003")), 'a');
        }
        // The next writer goes on from there and leaves no journal pending.
        OpenFile f;
        ASSERT_TRUE(f.Add(Marked("user003", 'c')));
        UserFileImage image = ParseUserFile(testsupport::ReadFile(path));
        EXPECT_FALSE(image.pendingJournal);
        EXPECT_EQ(MarkOf(image.records[2]), c.mark);
        EXPECT_EQ(MarkOf(image.records[3]), 'c');
    }
}

TEST(UserFileInPlace, AWriterKilledAtRandomNeverLeavesATornRecordAndReadersNeverMeetOne) {
    testsupport::TempRoot root(true);
    const std::string path = root.Path("ProgramData/USERS.DAT");
    constexpr int kUsers = 20;
    root.Write("ProgramData/USERS.DAT", SerializeUserFile(MarkedUsers(kUsers, 'A'), 1));
    std::mt19937 rng(12345);
    OpenFile reader(ZOZEZIV_USERS_READ);
    ASSERT_TRUE(reader.ok);
    int readsChecked = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Changes in place, and now and then a user added or deleted (a whole rewrite).
            OpenFile f;
            for (int gen = 0; f.ok; ++gen) {
                char mark = static_cast<char>('A' + gen % 26);
                f.Add(Marked(NameOf(gen % kUsers), mark));
                if (gen % 7 == 0) {
                    UserRecord extra = Marked("zz-extra", mark);
                    if (gen % 14 == 0) {
                        f.Add(extra);
                    } else {
                        SMSDeleteUser(f.h, RecordBytes(extra));
                    }
                }
            }
            ::_exit(1);
        }
        // Read while it writes: every record read is whole.
        auto until = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 60)(rng));
        while (std::chrono::steady_clock::now() < until) {
            UserRecord r;
            for (int i = 0; SMSGetUserRecord(reader.h, i, RecordBytes(r)); ++i) {
                ASSERT_NE(MarkOf(r), 0) << "torn record read: " << UserName(r);
                ++readsChecked;
            }
        }
        ::kill(child, SIGKILL);
        EXPECT_EQ(ExitStatusOf(child), 128 + SIGKILL);
        // What is left is whole: every record one of the writes.
        OpenFile check(ZOZEZIV_USERS_READ);
        ASSERT_TRUE(check.ok);
        EXPECT_EQ(UserFileStateOf(check.h), UserFileState::kOk);
        int count = SMSGetRecordCount(check.h);
        EXPECT_TRUE(count == kUsers || count == kUsers + 1) << count;
        UserRecord r;
        for (int i = 0; SMSGetUserRecord(check.h, i, RecordBytes(r)); ++i) {
            EXPECT_NE(MarkOf(r), 0) << "torn record left: " << UserName(r);
        }
        UserFileImage image = ParseUserFile(testsupport::ReadFile(path));
        EXPECT_NE(image.state, UserFileState::kForeign);
    }
    EXPECT_GT(readsChecked, 0);
    // The writers did change records in place meanwhile.
    OpenFile f(ZOZEZIV_USERS_READ);
    int changed = 0;
    for (int i = 0; i < kUsers; ++i) {
        changed += MarkOf(f.Get(NameOf(i))) != 'A' ? 1 : 0;
    }
    EXPECT_GT(changed, 0);
}

TEST(UserFileInPlace, ProcessesChangingUsersAtOnceLoseNothing) {
    testsupport::TempRoot root(true);
    constexpr int kEach = 30;
    root.Write("ProgramData/USERS.DAT", SerializeUserFile(MarkedUsers(2 * kEach, 'a'), 1));
    pid_t pids[3];
    for (int p = 0; p < 3; ++p) {
        pids[p] = ::fork();
        ASSERT_GE(pids[p], 0);
        if (pids[p] == 0) {
            OpenFile f;
            bool ok = f.ok != 0;
            for (int i = 0; ok && i < kEach; ++i) {
                if (p < 2) {
                    // Two writers changing users in place, each its own half.
                    ok = f.Add(Marked(NameOf(p * kEach + i), static_cast<char>('b' + p)));
                } else {
                    // A third adding users, which rewrites the whole file meanwhile.
                    ok = f.Add(Marked("new" + std::to_string(i), 'n'));
                }
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t pid : pids) {
        EXPECT_EQ(ExitStatusOf(pid), 0);
    }
    OpenFile f(ZOZEZIV_USERS_READ);
    EXPECT_EQ(SMSGetRecordCount(f.h), 3 * kEach);
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kEach; ++i) {
            EXPECT_EQ(MarkOf(f.Get(NameOf(p * kEach + i))), 'b' + p) << p << " " << i;
        }
    }
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(MarkOf(f.Get("new" + std::to_string(i))), 'n');
    }
}

TEST(UserFileState, InspectionCopiesAndTheStateOfAHandle) {
    testsupport::TempRoot root(true);
    const std::string path = root.Path("ProgramData/USERS.DAT");
    EXPECT_EQ(InspectUserFile(path), UserFileState::kOk);  // missing
    root.Write("ProgramData/USERS.DAT", "");
    EXPECT_EQ(InspectUserFile(path), UserFileState::kOk);  // empty
    root.Write("ProgramData/USERS.DAT", "0123456789");
    EXPECT_EQ(InspectUserFile(path), UserFileState::kForeign);
    std::string cut = SerializeUserFile(MarkedUsers(2, 'a'), 1);
    cut.resize(cut.size() - 10);
    root.Write("ProgramData/USERS.DAT", cut);
    EXPECT_EQ(InspectUserFile(path), UserFileState::kDamaged);
    {
        OpenFile f;
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(UserFileStateOf(f.h), UserFileState::kDamaged);
    }
    EXPECT_EQ(UserFileStateOf(12345), UserFileState::kForeign);

    EXPECT_EQ(KeepUserFileCopy(path), path + ".damaged");
    EXPECT_EQ(KeepUserFileCopy(path), path + ".damaged.1");
    EXPECT_EQ(testsupport::ReadFile(path + ".damaged.1"), cut);
    EXPECT_EQ(KeepUserFileCopy(root.Path("ProgramData/NOSUCH.DAT")), "");
}

}  // namespace
