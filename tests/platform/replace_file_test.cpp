// The atomic replace step: a regular file replaced with its mode and owner kept, a symbolic link
// replaced at its target, new files, refusals, the caller's choices, and the way of file systems
// without unnamed temporaries, whose dead writers' temporaries the next writer removes.
#include "platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "platform/fd_io.h"
#include "tests/support/temp_root.h"

namespace platform {
namespace {

using testsupport::ReadFile;
using testsupport::TempRoot;
using testsupport::WriteFile;

// The names in a directory, without "." and "..".
std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (struct dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") {
                names.insert(n);
            }
        }
        ::closedir(d);
    }
    return names;
}

// Sets whether unnamed temporaries may be used, for one scope.
class UnnamedTemporaries {
  public:
    explicit UnnamedTemporaries(bool allow) : old_(AllowUnnamedTemporaries(allow)) {}
    ~UnnamedTemporaries() { AllowUnnamedTemporaries(old_); }

  private:
    bool old_;
};

// Whether the file system of `dir` has unnamed temporary files.
bool HasUnnamedTemporaries(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// Whether a temporary of `base` was written under its name in `dir` while `fn` ran.
template <typename Fn>
bool NamedTemporaryWritten(const std::string& dir, const std::string& base, Fn fn) {
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd, 0);
    ::inotify_add_watch(fd, dir.c_str(), IN_MODIFY);
    fn();
    bool written = false;
    alignas(inotify_event) char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        for (char* p = buf; p < buf + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            std::string name = e->len ? e->name : "";
            if (name.rfind("." + base + ".~", 0) == 0) {
                written = true;
            }
            p += sizeof(inotify_event) + e->len;
        }
    }
    ::close(fd);
    return written;
}

TEST(ReplaceFile, ARegularFileIsReplacedWithItsModeAndOwner) {
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
        UnnamedTemporaries mode(unnamed);
        TempRoot root;
        std::string path = root.Path("ZIZOD.INI");
        WriteFile(path, "[ZIZOD]\nOld=1\n");
        // Group-executable with the set-group-id bit: a change of owner after the mode would
        // clear that bit.
        ASSERT_EQ(::chmod(path.c_str(), 02750), 0);
        if (::geteuid() == 0) {  // only root can give the file away
            ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
        }
        struct stat before;
        ASSERT_EQ(::stat(path.c_str(), &before), 0);

        bool named = NamedTemporaryWritten(root.path(), "ZIZOD.INI", [&] {
            EXPECT_TRUE(ReplaceFileContent(path, "[ZIZOD]\nNew=2\n"));
        });
        EXPECT_EQ(ReadFile(path), "[ZIZOD]\nNew=2\n");
        struct stat after;
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not edited in place
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        // The directory was synced without complaint and holds the file alone: no temporary.
        EXPECT_EQ(Names(root.path()), std::set<std::string>{"ZIZOD.INI"});
        if (unnamed && HasUnnamedTemporaries(root.path())) {
            EXPECT_FALSE(named);  // the content never stood under a name before it was whole
        } else {
            EXPECT_TRUE(named);
        }
    }
}

TEST(ReplaceFile, ASymbolicLinkIsReplacedAtItsTargetAndStays) {
    TempRoot root;
    root.Write("real/ZIZOD.INI", "old");
    ASSERT_EQ(::symlink("real/ZIZOD.INI", root.Path("hop").c_str()), 0);  // relative
    ASSERT_EQ(::symlink(root.Path("hop").c_str(), root.Path("ZIZOD.INI").c_str()), 0);
    ASSERT_EQ(::chmod(root.Path("real/ZIZOD.INI").c_str(), 0640), 0);

    ASSERT_TRUE(ReplaceFileContent(root.Path("ZIZOD.INI"), "new"));
    struct stat st;
    ASSERT_EQ(::lstat(root.Path("ZIZOD.INI").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat(root.Path("hop").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat(root.Path("real/ZIZOD.INI").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(root.Read("real/ZIZOD.INI"), "new");
    EXPECT_EQ(Names(root.Path("real")), std::set<std::string>{"ZIZOD.INI"});

    // A dangling link is refused: its target is not created, the link stays as it was.
    ASSERT_EQ(::symlink("made/MMSC.INI", root.Path("MMSC.INI").c_str()), 0);
    ASSERT_EQ(::mkdir(root.Path("made").c_str(), 0755), 0);
    errno = 0;
    EXPECT_FALSE(ReplaceFileContent(root.Path("MMSC.INI"), "[MMSC]\n"));
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(::lstat(root.Path("MMSC.INI").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(Names(root.Path("made")).empty());
}

TEST(ReplaceFile, NewFilesAndRefusals) {
    TempRoot root;
    mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(ReplaceFileContent(root.Path("new.ini"), "x", 0666));
    struct stat st;
    ASSERT_EQ(::stat(root.Path("new.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
    EXPECT_EQ(root.Read("new.ini"), "x");

    root.Write("file", "a file where a directory should be");
    ASSERT_EQ(::mkdir(root.Path("dir").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(root.Path("cwd").c_str(), 0755), 0);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(root.Path("cwd").c_str()), 0);
    struct Case {
        std::string path;
        int error;
    } cases[] = {
        {"ZIZOD.INI", EINVAL},  // relative: would land in the working directory
        {"", EINVAL},
        {root.Path("dir/"), EINVAL},
        {root.Path("missing/ZIZOD.INI"), ENOENT},  // a missing directory is not created
        {root.Path("file/ZIZOD.INI"), ENOTDIR},
        {root.Path("dir"), EISDIR},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_FALSE(ReplaceFileContent(c.path, "x")) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }
    ASSERT_EQ(::chdir(cwd), 0);
    if (::geteuid() != 0) {  // root writes through any mode
        ASSERT_EQ(::chmod(root.Path("new.ini").c_str(), 0444), 0);
        errno = 0;
        EXPECT_FALSE(ReplaceFileContent(root.Path("new.ini"), "y"));
        EXPECT_EQ(errno, EACCES);
        EXPECT_EQ(root.Read("new.ini"), "x");
    }
    EXPECT_FALSE(root.Exists("missing"));
    EXPECT_EQ(Names(root.Path("cwd")), std::set<std::string>{});
    EXPECT_EQ(Names(root.path()), (std::set<std::string>{"cwd", "dir", "file", "new.ini"}));
}

TEST(ReplaceFile, TheCallerSeesTheLockedFileAndDecides) {
    TempRoot root;
    std::string path = root.Path("USERS.DAT");
    WriteFile(path, "current");
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    auto readCurrent = [](const CurrentFile& current) {
        std::string text;
        EXPECT_TRUE(ReadAllFd(current.fd, &text));
        // The lock is held: another open of the file cannot take it.
        int other = ::open(current.path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
        return text;
    };

    for (ReplaceAction action : {ReplaceAction::kKeep, ReplaceAction::kFail}) {
        ReplacedFile replaced;
        bool ok = ReplaceFile(
            path,
            [&](const CurrentFile& current, std::string* content) {
                EXPECT_EQ(current.path, path);
                EXPECT_EQ(readCurrent(current), "current");
                *content = "ignored";
                return action;
            },
            {}, &replaced);
        EXPECT_EQ(ok, action == ReplaceAction::kKeep);
        EXPECT_FALSE(replaced.written);
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, before.st_ino);
        EXPECT_EQ(ReadFile(path), "current");
    }

    ReplaceOptions options;
    options.keepNewFile = true;
    ReplacedFile replaced;
    ASSERT_TRUE(ReplaceFile(
        path,
        [&](const CurrentFile& current, std::string* content) {
            *content = readCurrent(current) + "+1";
            return ReplaceAction::kWrite;
        },
        options, &replaced));
    ASSERT_TRUE(replaced.written);
    ASSERT_GE(replaced.fd, 0);
    std::string kept;
    EXPECT_TRUE(ReadAllFd(replaced.fd, &kept));
    EXPECT_EQ(kept, "current+1");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, replaced.st.st_ino);
    EXPECT_EQ(st.st_ctim.tv_nsec, replaced.st.st_ctim.tv_nsec);  // taken once it was in place
    ::close(replaced.fd);

    // The lock was given up.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

// Where the file system has no unnamed temporaries, a writer that dies while writing leaves its
// named temporary behind; the next writer removes it under the lock, and only such temporaries.
TEST(ReplaceFile, WithoutUnnamedTemporariesTheNextWriterRemovesDeadWritersLeftovers) {
    UnnamedTemporaries mode(false);
    TempRoot root;
    std::string path = root.Path("ZIZOD.INI");
    WriteFile(path, "[ZIZOD]\n");
    // Names that look alike but are not temporaries of this file stay.
    std::set<std::string> others = {"ZIZOD.INI",
                                    ".ZIZOD.INI.backup",
                                    ".ZIZOD.INI.~abc.tmp",
                                    ".ZIZOD.INI.~ab-cde.tmp",
                                    ".MMSC.INI.~Ab3dE9.tmp",
                                    "ZIZOD.INI.~Ab3dE9.tmp"};
    for (const std::string& name : others) {
        if (name != "ZIZOD.INI") {
            root.Write(name, "keep");
        }
    }

    // Dead writers: each is killed by the file-size limit while writing its temporary, having
    // removed the one its predecessor left.
    for (int writer = 0; writer < 2; ++writer) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            struct rlimit limit = {4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_DFL);
            ReplaceFileContent(path, std::string(65536, 'x'));
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
        EXPECT_EQ(ReadFile(path), "[ZIZOD]\n");  // the old file, whole
        std::set<std::string> left = Names(root.path());
        EXPECT_EQ(left.size(), others.size() + 1);  // one stale temporary
    }

    ASSERT_TRUE(ReplaceFileContent(path, "[ZIZOD]\nNext=1\n"));
    EXPECT_EQ(ReadFile(path), "[ZIZOD]\nNext=1\n");
    EXPECT_EQ(Names(root.path()), others);
}

// A missing file is created whole by one writer; a writer that finds it created meanwhile starts
// over on it, so that concurrent first writers both see their changes kept.
TEST(ReplaceFile, FirstWritersOfAMissingFileLoseNothing) {
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
        UnnamedTemporaries mode(unnamed);
        TempRoot root;
        std::string path = root.Path("COUNT");
        constexpr int kWriters = 3, kAdds = 20;
        pid_t pids[kWriters];
        for (int w = 0; w < kWriters; ++w) {
            pids[w] = ::fork();
            ASSERT_GE(pids[w], 0);
            if (pids[w] == 0) {
                for (int i = 0; i < kAdds; ++i) {
                    bool ok = ReplaceFile(path, [](const CurrentFile& current, std::string* out) {
                        std::string text;
                        if (current.fd >= 0 && !ReadAllFd(current.fd, &text)) {
                            return ReplaceAction::kFail;
                        }
                        *out = text + "x";
                        return ReplaceAction::kWrite;
                    });
                    if (!ok) {
                        ::_exit(1);
                    }
                }
                ::_exit(0);
            }
        }
        for (pid_t pid : pids) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_EQ(ReadFile(path), std::string(kWriters * kAdds, 'x'));
        EXPECT_EQ(Names(root.path()), std::set<std::string>{"COUNT"});
    }
}

}  // namespace
}  // namespace platform
