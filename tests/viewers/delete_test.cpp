// Deleting messages: a free file goes at once; a file another process holds (a child holding the
// sharing lock, as the gateway holds a queue file it is sending) stays, and its retry thread
// removes it once let go, or gives up after two minutes; a received MMS goes with its content
// directory, and nothing outside the viewer's directory is touched.
#include "viewers/message_delete.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempRoot;

// A child process holding `path` with a shared lock (the rule of a file opened without delete
// sharing) until Release().
class Holder {
  public:
    explicit Holder(const std::string& path) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release_), 0);
        pid_ = fork();
        if (pid_ == 0) {
            close(release_[1]);  // so that the parent's close is the end of the pipe
            int fd = open(path.c_str(), O_RDONLY);
            char c = fd >= 0 && flock(fd, LOCK_SH) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &c, 1);
            (void)!read(release_[0], &c, 1);
            _exit(0);
        }
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
        close(ready[0]);
        close(ready[1]);
        close(release_[0]);
    }
    ~Holder() { Release(); }
    void Release() {
        if (pid_ > 0) {
            close(release_[1]);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
};

// Real time, a hundred times faster: the retry thread's 5 s pauses take 50 ms.
struct FastClock {
    static uint64_t Tick(void*) {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count()) *
               100;
    }
    static std::time_t Wall(void*) { return std::time(nullptr); }
    static void Sleep(void*, uint32_t ms) {
        std::this_thread::sleep_for(std::chrono::microseconds(ms * 10));
    }
    platform::TimeSource source{Tick, Wall, Sleep, nullptr};
};

TEST(DeleteMessage, FreeFileGoesAtOnce) {
    TempRoot root;
    root.Write("Q/route/A.REQ", "[SMS]\r\n");
    FastClock fast;
    EXPECT_EQ(viewers::DeleteMessageFile(root.Path("Q/"), "route/A.REQ", fast.source),
              viewers::DeleteOutcome::kDeleted);
    EXPECT_FALSE(root.Exists("Q/route/A.REQ"));
    EXPECT_EQ(viewers::DeleteMessageFile(root.Path("Q/"), "gone.REQ", fast.source),
              viewers::DeleteOutcome::kDeleted);
    EXPECT_EQ(viewers::RunningDeleteRetries(), 0u);
}

TEST(DeleteMessage, HeldFileIsRetriedUntilLetGo) {
    TempRoot root;
    root.Write("Q/A.REQ", "[SMS]\r\n");
    FastClock fast;
    Holder holder(root.Path("Q/A.REQ"));
    EXPECT_EQ(viewers::DeleteMessageFile(root.Path("Q"), "A.REQ", fast.source),
              viewers::DeleteOutcome::kRetrying);
    EXPECT_TRUE(root.Exists("Q/A.REQ"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a few tries
    EXPECT_TRUE(root.Exists("Q/A.REQ"));
    EXPECT_EQ(viewers::RunningDeleteRetries(), 1u);
    holder.Release();
    EXPECT_TRUE(viewers::WaitForDeleteRetries(5000));
    EXPECT_FALSE(root.Exists("Q/A.REQ"));
}

TEST(DeleteMessage, RetryGivesUpAfterTwoMinutes) {
    TempRoot root;
    root.Write("Q/A.REQ", "[SMS]\r\n");
    Holder holder(root.Path("Q/A.REQ"));
    platform::VirtualTime clock;
    const uint64_t start = clock.Tick();
    viewers::DeleteRetryThread(root.Path("Q/A.REQ"), clock.source);  // here, not on a thread
    EXPECT_TRUE(root.Exists("Q/A.REQ"));
    EXPECT_EQ(clock.Tick() - start, 120000u);  // 24 pauses of 5 s
}

TEST(DeleteMms, HeaderAndContentDirectoryGo) {
    TempRoot root;
    root.Write("MMS/sub/M1.HDR", "From: x\r\n");
    root.Write("MMS/sub/M1/text.txt", "t");
    root.Write("MMS/sub/M1/inner/image.jpg", "i");
    root.Write("MMS/sub/M10.HDR", "");  // a neighbour with a longer stem stays
    root.Write("MMS/sub/M10/a.txt", "");
    EXPECT_TRUE(viewers::DeleteMmsMessage(root.Path("MMS/"), "sub/M1.HDR"));
    EXPECT_FALSE(root.Exists("MMS/sub/M1.HDR"));
    EXPECT_FALSE(root.Exists("MMS/sub/M1"));
    EXPECT_TRUE(root.Exists("MMS/sub/M10/a.txt"));
    EXPECT_TRUE(root.Exists("MMS/sub/M10.HDR"));
}

TEST(DeleteMms, NothingOutsideTheMessageGoes) {
    TempRoot root;
    // ".HDR" has no stem: cutting at its "." would name the directory that holds it.
    root.Write("MMS/.HDR", "");
    root.Write("MMS/other.txt", "keep");
    EXPECT_TRUE(viewers::DeleteMmsMessage(root.Path("MMS/"), ".HDR"));
    EXPECT_FALSE(root.Exists("MMS/.HDR"));
    EXPECT_TRUE(root.Exists("MMS/other.txt"));

    // A content directory that is a link goes as a link; what it leads to stays.
    root.Write("outside/precious.txt", "keep");
    root.Write("MMS/L.HDR", "");
    fs::create_directory_symlink(root.Path("outside"), root.Path("MMS/L"));
    EXPECT_TRUE(viewers::DeleteMmsMessage(root.Path("MMS/"), "L.HDR"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root.Path("MMS/L"))));
    EXPECT_TRUE(root.Exists("outside/precious.txt"));

    // A link inside the content directory is removed, not followed.
    root.Write("MMS/N.HDR", "");
    root.Write("MMS/N/a.txt", "");
    fs::create_directory_symlink(root.Path("outside"), root.Path("MMS/N/link"));
    EXPECT_TRUE(viewers::DeleteMmsMessage(root.Path("MMS/"), "N.HDR"));
    EXPECT_FALSE(root.Exists("MMS/N"));
    EXPECT_TRUE(root.Exists("outside/precious.txt"));

    // A plain file of the stem's name is not a content directory.
    root.Write("MMS/F.HDR", "");
    root.Write("MMS/F", "a file");
    EXPECT_TRUE(viewers::DeleteMmsMessage(root.Path("MMS/"), "F.HDR"));
    EXPECT_TRUE(root.Exists("MMS/F"));

    // A directory with a "." in its name never makes a stem of its own.
    root.Write("MMS/my.dir/NOEXT", "");
    root.Write("MMS/my/keep.txt", "");
    EXPECT_TRUE(viewers::DeleteMmsMessage(root.Path("MMS/"), "my.dir/NOEXT"));
    EXPECT_TRUE(root.Exists("MMS/my/keep.txt"));
}

TEST(DeleteMms, HeldHeaderKeepsBoth) {
    TempRoot root;
    root.Write("MMS/M.HDR", "");
    root.Write("MMS/M/a.txt", "");
    Holder holder(root.Path("MMS/M.HDR"));
    EXPECT_FALSE(viewers::DeleteMmsMessage(root.Path("MMS/"), "M.HDR"));
    EXPECT_TRUE(root.Exists("MMS/M.HDR"));
    EXPECT_TRUE(root.Exists("MMS/M/a.txt"));
    EXPECT_EQ(viewers::RunningDeleteRetries(), 0u);  // no retry for an MMS
}

}  // namespace
