// Machine-wide names scoped to the data root: two roots get distinct status-block names, the
// installed root (named by the marker) keeps the plain ones, a root reached through a symbolic
// link is the root it leads to, $ZELMOSMS_SHM_PREFIX still goes in front, and only the installed
// root is given to systemd.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <regex>

#include "platform/dirs.h"
#include "platform/installation.h"
#include "platform/service_manager.h"
#include "platform/shm.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_root.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempRoot;

// The names of the three blocks the console opens, as seen from the data root `root`.
struct BlockNames {
    std::string gateway, globalGateway, mmsc;
    bool operator==(const BlockNames&) const = default;
};

BlockNames NamesUnder(const std::string& root) {
    ScopedEnv env("ZELMOSMS_ROOT", root);
    return {platform::SharedMemoryObjectName("ZELMO_ZIZOD_ShMem"),
            platform::SharedMemoryObjectName("Global\\ZELMO_ZIZOD_ShMem"),
            platform::SharedMemoryObjectName("ZELMO_MMSC_ShMem")};
}

class InstallationTest : public ::testing::Test {
  protected:
    InstallationTest() {
        ::mkdir(a_.c_str(), 0755);
        ::mkdir(b_.c_str(), 0755);
    }
    // Makes `root` the installed root: the marker names it (as an operator writes it).
    void Install(const std::string& root) { scratch_.Write("marker", root + "/\r\n"); }

    TempRoot scratch_;
    std::string a_ = scratch_.Path("a");
    std::string b_ = scratch_.Path("b");
    // No installed root unless a test writes the marker; the machine's own marker never counts.
    ScopedEnv marker_{"ZELMOSMS_ROOT_MARKER", scratch_.Path("marker")};
    ScopedEnv prefix_{"ZELMOSMS_SHM_PREFIX", ""};
};

TEST_F(InstallationTest, TwoRootsGetDistinctStableNames) {
    BlockNames a = NamesUnder(a_);
    BlockNames b = NamesUnder(b_);
    const std::regex tagged("/zelmo-[0-9a-f]{16}\\.(Global\\.)?ZELMO_(ZIZOD|MMSC)_ShMem");
    for (const BlockNames& names : {a, b}) {
        for (const std::string& name : {names.gateway, names.globalGateway, names.mmsc}) {
            EXPECT_TRUE(std::regex_match(name, tagged)) << name;
        }
    }
    EXPECT_NE(a.gateway, b.gateway);
    EXPECT_NE(a.globalGateway, b.globalGateway);
    EXPECT_NE(a.mmsc, b.mmsc);
    EXPECT_EQ(a.gateway.substr(0, 24), a.mmsc.substr(0, 24));  // one tag per root
    EXPECT_EQ(NamesUnder(a_), a);
    EXPECT_EQ(NamesUnder(a_ + "/"), a);
    // Derived from the path alone: the same in every process and build.
    EXPECT_EQ(platform::MachineNameTag("/nonexistent-zelmo-root"), "zelmo-9d3d00b0e37e464e.");

    // A block published under one root is not found from the other.
    std::string object = a.gateway;
    int fd = ::shm_open(object.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, 16), 0);
    ::close(fd);
    {
        ScopedEnv root("ZELMOSMS_ROOT", b_);
        EXPECT_FALSE(platform::SharedMemory::Open("ZELMO_ZIZOD_ShMem"));
    }
    {
        ScopedEnv root("ZELMOSMS_ROOT", a_);
        EXPECT_TRUE(platform::SharedMemory::Open("ZELMO_ZIZOD_ShMem"));
    }
    ::shm_unlink(object.c_str());
}

TEST_F(InstallationTest, TheInstalledRootKeepsThePlainNames) {
    const BlockNames plain{"/ZELMO_ZIZOD_ShMem", "/Global.ZELMO_ZIZOD_ShMem", "/ZELMO_MMSC_ShMem"};
    BlockNames before = NamesUnder(a_);
    EXPECT_FALSE(platform::IsInstalledRoot(a_));
    Install(a_);
    EXPECT_EQ(platform::MarkedRoot(), a_);
    EXPECT_TRUE(platform::IsInstalledRoot(a_));
    EXPECT_EQ(NamesUnder(a_), plain);
    EXPECT_NE(NamesUnder(a_), before);
    EXPECT_NE(NamesUnder(b_), plain);
    {
        // No $ZELMOSMS_ROOT: the data root is the marked one.
        ScopedEnv root("ZELMOSMS_ROOT", "");
        EXPECT_EQ(platform::DataRoot(), a_);
        EXPECT_EQ(platform::SharedMemoryObjectName("ZELMO_MMSC_ShMem"), plain.mmsc);
    }
    // An empty marker names no root.
    scratch_.Write("marker", "\n");
    EXPECT_FALSE(platform::IsInstalledRoot(a_));
    EXPECT_FALSE(platform::IsInstalledRoot(""));
}

TEST_F(InstallationTest, ARootReachedThroughALinkIsTheRootItLeadsTo) {
    ASSERT_EQ(::symlink(a_.c_str(), scratch_.Path("link").c_str()), 0);
    const std::string ways[] = {scratch_.Path("link"), scratch_.Path("link/"),
                                scratch_.Path("b/../a"), scratch_.Path("./a")};
    for (const std::string& way : ways) {
        EXPECT_EQ(NamesUnder(way), NamesUnder(a_)) << way;
    }
    // A root not made yet: the part that exists is resolved, so creating it changes nothing.
    BlockNames early = NamesUnder(scratch_.Path("link/new"));
    EXPECT_EQ(early, NamesUnder(a_ + "/new"));
    ::mkdir((a_ + "/new").c_str(), 0755);
    EXPECT_EQ(NamesUnder(scratch_.Path("link/new")), early);

    // Installed through the link, used by its real path, and the other way round.
    Install(scratch_.Path("link"));
    EXPECT_EQ(NamesUnder(a_).gateway, "/ZELMO_ZIZOD_ShMem");
    Install(a_);
    EXPECT_EQ(NamesUnder(scratch_.Path("link")).gateway, "/ZELMO_ZIZOD_ShMem");
}

TEST_F(InstallationTest, ThePrefixGoesInFrontOfTheRootsTag) {
    std::string tag = platform::MachineNameTag(a_);
    ScopedEnv prefix("ZELMOSMS_SHM_PREFIX", "t1.");
    BlockNames a = NamesUnder(a_);
    EXPECT_EQ(a.gateway, "/t1." + tag + "ZELMO_ZIZOD_ShMem");
    EXPECT_EQ(a.globalGateway, "/t1." + tag + "Global.ZELMO_ZIZOD_ShMem");
    Install(a_);
    EXPECT_EQ(NamesUnder(a_), (BlockNames{"/t1.ZELMO_ZIZOD_ShMem", "/t1.Global.ZELMO_ZIZOD_ShMem",
                                          "/t1.ZELMO_MMSC_ShMem"}));
    ScopedEnv root("ZELMOSMS_ROOT", a_);
    for (const char* bad : {"", "a/b", "Global\\"}) {
        EXPECT_EQ(platform::SharedMemoryObjectName(bad), "") << bad;
    }
    ScopedEnv slash("ZELMOSMS_SHM_PREFIX", "t/1.");
    EXPECT_EQ(platform::SharedMemoryObjectName("ZELMO_ZIZOD_ShMem"), "");
}

TEST_F(InstallationTest, OnlyTheInstalledRootIsGivenToSystemd) {
    struct stat st;
    const bool systemdRuns = ::stat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
    ScopedEnv root("ZELMOSMS_ROOT", a_);
    struct Case {
        const char* override;
        bool installed;
        const char* expected;
    };
    const Case cases[] = {
        {"", false, "local"},          {"", true, systemdRuns ? "systemd" : "local"},
        {"systemd", false, "systemd"},  // the override still wins
        {"local", true, "local"},      {"other", false, "local"},
    };
    for (const Case& c : cases) {
        ScopedEnv manager("ZELMOSMS_SERVICE_MANAGER", c.override);
        scratch_.Write("marker", c.installed ? a_ : b_);
        EXPECT_STREQ(platform::CurrentServiceManager().name, c.expected)
            << c.override << " " << c.installed;
    }
}

}  // namespace
