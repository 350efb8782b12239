// Writers of ZIZOD.INI killed at random instants: the file is always whole (the old or a new
// content, never torn), and the directory holds no copy of it beyond, at most, the one temporary
// name of the very last instant, which the next writer removes. Both ways of the replace step are
// taken: unnamed temporaries, and the named ones of file systems without O_TMPFILE.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <string>

#include "platform/ini.h"
#include "platform/replace_file.h"
#include "platform/spawn.h"
#include "tests/support/temp_root.h"

namespace {

std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") {
                names.insert(n);
            }
        }
        ::closedir(d);
    }
    return names;
}

struct KillRun {
    int kills = 0;
    int mostLeftAtOnce = 0;  // temporaries seen beside the file after a kill, at most
    int leftInAll = 0;       // temporaries seen after kills, summed
};

// Starts the writer, waits until it has written once, lets it run a random moment and kills it;
// `kills` times. After each kill the file must be whole.
KillRun KillWriters(const std::string& dir, int kills, bool named) {
    KillRun run;
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(0, 1500);  // microseconds
    const std::string path = dir + "/ZIZOD.INI";
    for (int i = 0; i < kills; ++i) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return run;
        }
        platform::SpawnOptions options;
        options.outputFd = fds[1];
        std::vector<std::string> argv{KILL_WRITER, path};
        if (named) {
            argv.push_back("named");
        }
        pid_t pid = platform::SpawnChild(argv, options);
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            ADD_FAILURE() << "cannot start " << KILL_WRITER;
            return run;
        }
        pollfd p{fds[0], POLLIN, 0};
        bool ready = ::poll(&p, 1, 20000) == 1;
        ::close(fds[0]);
        ::usleep(static_cast<useconds_t>(pause(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!ready) {
            ADD_FAILURE() << "the writer never wrote";
            return run;
        }
        ++run.kills;
        // Whole: the last key is there and the filler complete (a torn file would lack them).
        auto counter = platform::IniRead(path, "ZIZOD", "Counter");
        auto last = platform::IniRead(path, "Filler", "Key199");
        if (!counter || !last) {
            ADD_FAILURE() << "torn file after kill " << i;
            return run;
        }
        int temporaries = static_cast<int>(Entries(dir).size()) - 1;
        run.mostLeftAtOnce = std::max(run.mostLeftAtOnce, temporaries);
        run.leftInAll += temporaries;
    }
    return run;
}

TEST(KillWriters, AThousandKillsLeaveNoCopies) {
    testsupport::TempRoot root;
    KillRun run = KillWriters(root.path(), 1000, false);
    std::set<std::string> left = Entries(root.path());
    left.erase("ZIZOD.INI");
    std::printf(
        "unnamed temporaries: %d kills, %zu files left beside ZIZOD.INI at the end, "
        "at most %d after one kill, %d seen in all\n",
        run.kills, left.size(), run.mostLeftAtOnce, run.leftInAll);
    EXPECT_EQ(run.kills, 1000);
    EXPECT_LE(left.size(), 1u);  // at most the one name of the last instant
    EXPECT_LE(run.mostLeftAtOnce, 1);

    // The next writer removes what the last one left.
    ASSERT_TRUE(platform::IniWrite(root.path() + "/ZIZOD.INI", "ZIZOD", "Counter", "done"));
    EXPECT_EQ(Entries(root.path()), std::set<std::string>{"ZIZOD.INI"});
}

TEST(KillWriters, WithoutUnnamedTemporariesTheNextWriterRemovesStaleOnes) {
    testsupport::TempRoot root;
    KillRun run = KillWriters(root.path(), 300, true);
    std::set<std::string> left = Entries(root.path());
    left.erase("ZIZOD.INI");
    std::printf(
        "named temporaries: %d kills, %zu files left beside ZIZOD.INI at the end, "
        "at most %d after one kill, %d seen in all\n",
        run.kills, left.size(), run.mostLeftAtOnce, run.leftInAll);
    EXPECT_EQ(run.kills, 300);
    EXPECT_LE(left.size(), 1u);
    EXPECT_LE(run.mostLeftAtOnce, 1);  // each writer removed its dead predecessor's

    bool unnamed = platform::AllowUnnamedTemporaries(false);
    EXPECT_TRUE(platform::IniWrite(root.path() + "/ZIZOD.INI", "ZIZOD", "Counter", "done"));
    platform::AllowUnnamedTemporaries(unnamed);
    EXPECT_EQ(Entries(root.path()), std::set<std::string>{"ZIZOD.INI"});
}

}  // namespace
