// What the console does when a member of the data root's group puts something other than a regular
// file under one of its names: a pipe, a link to a device, a directory, a dangling link, or a link
// to a regular file elsewhere. Each case runs start-up and the reads and writes the pages make in
// a child process with a time limit, so that a call that would block fails instead of hanging.
//
// The defined results: a pipe, a device and a directory are refused before anything reads from
// them (keys read as missing, writes fail, the log reads as unreadable) and stay as they were; a
// dangling link is never followed to create a file (its target is not created, writes fail); a
// link to a regular file is used as that file, and a write replaces the link's target, keeping
// the link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "libs/zozeziv/support_dirs.h"
#include "libs/zozeziv/user_file.h"
#include "libs/zozeziv/user_record.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/clock.h"
#include "platform/eventlog.h"
#include "platform/ini.h"
#include "platform/ui/message_box.h"
#include "tests/support/deadline.h"
#include "tests/support/temp_root.h"
#include "users/credits.h"

namespace {

using testsupport::TempRoot;

enum class Kind { kFifo, kDeviceLink, kDirectory, kDanglingLink, kFileLink };

const char* KindName(Kind k) {
    switch (k) {
        case Kind::kFifo:
            return "pipe";
        case Kind::kDeviceLink:
            return "link to /dev/zero";
        case Kind::kDirectory:
            return "directory";
        case Kind::kDanglingLink:
            return "dangling link";
        case Kind::kFileLink:
            return "link to a regular file";
    }
    return "?";
}

// Puts a thing of `kind` at `path`; a link to a regular file points at `real/` + its name, holding
// `content`; a dangling link points at `gone/` + its name, in a directory that exists (so that a
// create through the link would succeed).
void Plant(const TempRoot& root, const std::string& path, Kind kind, std::string_view content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string name = std::filesystem::path(path).filename();
    switch (kind) {
        case Kind::kFifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0664), 0);
            break;
        case Kind::kDeviceLink:
            ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
            break;
        case Kind::kDirectory:
            ASSERT_EQ(::mkdir(path.c_str(), 0775), 0);
            break;
        case Kind::kDanglingLink:
            std::filesystem::create_directories(root.Path("gone"));
            ASSERT_EQ(::symlink(root.Path("gone/" + name).c_str(), path.c_str()), 0);
            break;
        case Kind::kFileLink:
            root.Write("real/" + name, content);
            ASSERT_EQ(::symlink(root.Path("real/" + name).c_str(), path.c_str()), 0);
            break;
    }
}

// Checks that what was planted is still there as it was; "" when it is.
std::string StillPlanted(const TempRoot& root, const std::string& path, Kind kind) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        return "the planted entry is gone; ";
    }
    std::string name = std::filesystem::path(path).filename();
    switch (kind) {
        case Kind::kFifo:
            return S_ISFIFO(st.st_mode) ? "" : "the pipe was replaced; ";
        case Kind::kDirectory:
            return S_ISDIR(st.st_mode) ? "" : "the directory was replaced; ";
        case Kind::kDeviceLink:
        case Kind::kFileLink:
            return S_ISLNK(st.st_mode) ? "" : "the link was replaced; ";
        case Kind::kDanglingLink:
            if (!S_ISLNK(st.st_mode)) {
                return "the link was replaced; ";
            }
            return root.Exists("gone/" + name) ? "the dangling link's target was created; " : "";
    }
    return "";
}

// Collects the problems one case finds.
struct Problems {
    std::string text;
    void Check(bool ok, const std::string& what) {
        if (!ok) {
            text += what + "; ";
        }
    }
};

// Answers every box No, as a run without a screen does.
int AnswerNo(void*, const platform::MessageBoxRequest&) {
    return platform::IDNO;
}
const platform::MessageBoxBackend kNoBoxes{AnswerNo, nullptr};

void RunStartUp(const TempRoot& root) {
    platform::SetMessageBoxBackend(&kNoBoxes);
    app::StartupHooks hooks;
    hooks.grantRights = [](const std::string&) {};
    hooks.realProgramDirectory = root.Path("Program/");
    hooks.libraryDirectory = root.Path("Program/");
    hooks.iconPath = root.Path("Program/zelmosms.svg");
    hooks.userProfile = [] { return std::string(); };
    app::StartUp("", hooks);
}

// A configuration file of the data root: start-up, a read and a write of one key.
std::string ExerciseIni(const TempRoot& root, Kind kind, const char* file, const char* section) {
    std::string path = root.Path(std::string("ProgramData/") + file);
    std::string content = std::string("[") + section + "]\nKey=old\n";
    Plant(root, path, kind, content);
    Problems p;
    RunStartUp(root);
    bool usable = kind == Kind::kFileLink;
    std::optional<std::string> value = platform::IniRead(path, section, "Key");
    p.Check(usable ? value == "old" : !value.has_value(), "read");
    bool wrote = platform::IniWrite(path, section, "Key", "new");
    p.Check(wrote == usable, "write answered " + std::to_string(wrote));
    if (usable) {
        p.Check(root.Read(std::string("real/") + file).find("Key=new") != std::string::npos,
                "the link's target holds the write");
        p.Check(platform::IniRead(path, section, "Key") == "new", "read back");
    }
    return p.text + StillPlanted(root, path, kind);
}

std::string Bytes64(int64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) {
        s[i] = static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
    }
    return s;
}

// The credit file: read, update, switch on.
std::string ExerciseCredits(const TempRoot& root, Kind kind) {
    platform::VirtualTime time;  // the retries of a refused file pass in no real time
    platform::ScopedClock clock(time.source);
    std::string usersDir = root.Path("USERS/");
    std::string path = usersDir + "alice/SMS.CTR";
    Plant(root, path, kind, Bytes64(5000));
    Problems p;
    bool usable = kind == Kind::kFileLink;
    int64_t balance = -1;
    users::CreditOutcome read =
        users::AdjustCreditChecked(usersDir, "alice", nullptr, 0, true, &balance);
    p.Check(usable ? read == users::CreditOutcome::kDone && balance == 5000
                   : read == users::CreditOutcome::kNoBalance,
            "read");
    users::CreditOutcome added =
        users::AdjustCreditChecked(usersDir, "alice", nullptr, -1000, false, &balance);
    p.Check(usable ? added == users::CreditOutcome::kDone && balance == 6000
                   : added == users::CreditOutcome::kNoBalance,
            "update");
    p.Check(users::CreateCreditFile(usersDir, "alice") == usable, "switch on");
    if (usable) {
        p.Check(root.Read("real/SMS.CTR") == Bytes64(6000), "the link's target holds the update");
    }
    return p.text + StillPlanted(root, path, kind);
}

// The user file: opened for reading and writing (which creates a missing file), a user added.
std::string ExerciseUserFile(const TempRoot& root, Kind kind) {
    std::string path = root.Path("ProgramData/" ZOZEZIV_USER_FILE);
    UserRecord bob = zozeziv::EmptyUserRecord();
    zozeziv::SetUserName(bob, "bob");
    Plant(root, path, kind, zozeziv::SerializeUserFile({bob}, 1));
    Problems p;
    bool usable = kind == Kind::kFileLink;
    uint32_t handle = 0;
    int opened = SMSOpenUserFile(&handle, ZOZEZIV_USERS_READWRITE);
    p.Check((opened != 0) == usable, "open for writing answered " + std::to_string(opened));
    if (opened) {
        p.Check(SMSGetRecordCount(handle) == 1, "records");
        UserRecord carol = zozeziv::EmptyUserRecord();
        zozeziv::SetUserName(carol, "carol");
        p.Check(SMSAddUser(handle, reinterpret_cast<const char*>(&carol)) != 0, "add");
        SMSCloseUserFile(handle);
        p.Check(root.Read("real/" ZOZEZIV_USER_FILE).find("carol") != std::string::npos,
                "the link's target holds the new user");
    }
    handle = 0;
    int readable = SMSOpenUserFile(&handle, ZOZEZIV_USERS_READ);
    if (readable) {
        p.Check(SMSGetRecordCount(handle) == (usable ? 2 : 0), "records read");
        SMSCloseUserFile(handle);
    }
    p.Check(kind == Kind::kDanglingLink || (readable != 0) == usable,
            "open for reading answered " + std::to_string(readable));
    return p.text + StillPlanted(root, path, kind);
}

// The event log: its span and records read, an event appended, the log cleared.
std::string ExerciseEventLog(const TempRoot& root, Kind kind) {
    std::string path = root.Path("Logs/APPLICATION.EVT");
    Plant(root, path, kind, "7\t1700000000\tError\tZelmoSMS\tfirst\n");
    Problems p;
    bool usable = kind == Kind::kFileLink;
    bool missing = kind == Kind::kDanglingLink;  // no file behind the name: an empty log
    auto span = platform::EventLogInfo(path);
    p.Check(usable ? span && span->count == 1 : missing ? span && span->count == 0 : !span, "span");
    auto records = platform::ReadEvents(path, 1, 100);
    p.Check(usable || missing ? records.has_value() : !records, "records");
    uint32_t number = platform::AppendEvent(path, platform::EventType::kInformation, "Test",
                                            {"second"}, 1700000001);
    p.Check(number == (usable ? 8u : 0u), "append answered " + std::to_string(number));
    p.Check(platform::ClearEventLog(path) == usable, "clear");
    if (usable) {
        p.Check(root.Read("real/APPLICATION.EVT") == "#EVT1\t9\n", "the link's target cleared");
    }
    return p.text + StillPlanted(root, path, kind);
}

struct FileCase {
    const char* name;
    std::function<std::string(const TempRoot&, Kind)> exercise;
};

TEST(HostileFiles, EachNameWithEachKindOfEntryHasItsDefinedResultAndNoHang) {
    const FileCase files[] = {
        {"ZIZOD.INI",
         [](const TempRoot& r, Kind k) { return ExerciseIni(r, k, "ZIZOD.INI", "ZIZOD"); }},
        {"MMSC.INI",
         [](const TempRoot& r, Kind k) { return ExerciseIni(r, k, "MMSC.INI", "MMSC"); }},
        {"SMS.CTR", ExerciseCredits},
        {ZOZEZIV_USER_FILE, ExerciseUserFile},
        {"APPLICATION.EVT", ExerciseEventLog},
    };
    const Kind kinds[] = {Kind::kFifo, Kind::kDeviceLink, Kind::kDirectory, Kind::kDanglingLink,
                          Kind::kFileLink};
    for (const FileCase& file : files) {
        for (Kind kind : kinds) {
            TempRoot root(true);
            testsupport::DeadlineResult r =
                testsupport::RunWithDeadline([&] { return file.exercise(root, kind); });
            EXPECT_TRUE(r.finished) << file.name << " as a " << KindName(kind)
                                    << ": did not finish in time (a hang) or crashed";
            EXPECT_EQ(r.problem, "") << file.name << " as a " << KindName(kind);
        }
    }
}

// Start-up never creates a configuration file through a dangling link, and creates both when the
// names are free.
TEST(HostileFiles, StartUpCreatesMissingFilesButNotThroughADanglingLink) {
    TempRoot root(true);
    std::filesystem::create_directories(root.Path("ProgramData"));
    std::filesystem::create_directories(root.Path("gone"));
    ASSERT_EQ(
        ::symlink(root.Path("gone/ZIZOD.INI").c_str(), root.Path("ProgramData/ZIZOD.INI").c_str()),
        0);
    testsupport::DeadlineResult r = testsupport::RunWithDeadline([&] {
        RunStartUp(root);
        return std::string();
    });
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(root.Exists("gone/ZIZOD.INI"));
    EXPECT_TRUE(std::filesystem::is_symlink(root.Path("ProgramData/ZIZOD.INI")));
    EXPECT_TRUE(std::filesystem::is_regular_file(root.Path("ProgramData/MMSC.INI")));
}

}  // namespace
