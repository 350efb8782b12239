// File times: the birth time where the file system keeps one, else the modification time; a
// replaced reader answers first; the local time text.
#include "platform/file_times.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_root.h"

namespace {

using testsupport::TempRoot;

// utimensat sets the access and modification times to 1600000000. Birth time, where kept, is not
// moved by this, so creation must equal the kernel's birth time; otherwise it falls back to that
// modification time.
TEST(FileTimes, CreationStaysWhenTheFileIsWrittenAgain) {
    TempRoot root;
    root.Write("a.REQ", "x");
    const std::string path = root.Path("a.REQ");
    struct timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    std::optional<platform::FileTimes> t = platform::ReadFileTimes(path);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->lastWrite, 1600000000);
    struct statx sx {};
    ASSERT_EQ(statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx), 0);
    // stx_mask says whether this file system actually returned a birth time for the file.
    if (sx.stx_mask & STATX_BTIME) {
        EXPECT_EQ(t->creation, static_cast<std::time_t>(sx.stx_btime.tv_sec));  // not moved
    } else {
        EXPECT_EQ(t->creation, 1600000000);  // no birth time here: the modification time
    }
    // The descriptor form must give the same two times as the path form for the same file.
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::optional<platform::FileTimes> byFd = platform::ReadFileTimes(fd, path);
    close(fd);
    ASSERT_TRUE(byFd);
    EXPECT_EQ(byFd->creation, t->creation);
    EXPECT_EQ(byFd->lastWrite, t->lastWrite);
    // A file that does not exist gives no times at all, not zeros.
    EXPECT_FALSE(platform::ReadFileTimes(root.Path("missing")));
}

// The replaced reader is asked first and matches on the path. Its nullopt for "b" falls through to
// the real reading, which is why that creation time is recent. Even descriptor -1 gets 42/43 for
// "a", since the path decides. Passing nullptr restores the real reader.
TEST(FileTimes, AReplacedReaderAnswersFirst) {
    TempRoot root;
    root.Write("a", "");
    root.Write("b", "");
    platform::SetFileTimesReader(
        [&root](const std::string& p) -> std::optional<platform::FileTimes> {
            if (p == root.Path("a")) {
                return platform::FileTimes{42, 43};
            }
            return std::nullopt;
        });
    EXPECT_EQ(platform::ReadFileTimes(root.Path("a"))->creation, 42);
    EXPECT_EQ(platform::ReadFileTimes(-1, root.Path("a"))->lastWrite, 43);
    EXPECT_GT(platform::ReadFileTimes(root.Path("b"))->creation, 1600000000);
    platform::SetFileTimesReader(nullptr);
    EXPECT_NE(platform::ReadFileTimes(root.Path("a"))->creation, 42);
}

// tm_year counts from 1900 (113 → 2013) and tm_mon from zero (6 → July).
TEST(FileTimes, LocalTimeText) {
    std::tm tm{};
    tm.tm_year = 113;
    tm.tm_mon = 6;
    tm.tm_mday = 2;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 7;
    // -1 lets mktime pick daylight saving, so the local round trip prints back the same wall-clock
    // fields.
    tm.tm_isdst = -1;
    EXPECT_EQ(platform::LocalTimeText(std::mktime(&tm)), "2013-07-02 09:05:07");
}

}  // namespace
