// The disk search: which mount points count as local disks, and the bounded walk of one tree
// (listing order, links never entered, the skip rule, the entry and depth budgets).
#include "platform/file_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_root.h"

namespace {

TEST(FileSearch, LocalDiskMountPoints) {
    testsupport::TempRoot root;
    root.Write("mounts",
               "proc /proc proc rw 0 0\n"
               "sysfs /sys sysfs rw 0 0\n"
               "/dev/vda1 / ext4 rw 0 0\n"
               "/dev/vdb1 /srv/data\\040disk xfs rw 0 0\n"
               "/dev/vda2 /home ext4 rw 0 0\n"
               "/dev/vda1 /home ext4 rw 0 0\n"
               "tmpfs /tmp tmpfs rw 0 0\n"
               "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
               "server:/export /mnt/nfs nfs4 rw 0 0\n"
               "/dev/fuse /mnt/fuse fuse.sshfs rw 0 0\n"
               "/dev/vdc1 /run/media/usb vfat rw 0 0\n"
               "/dev/loop0 /snap/core squashfs ro 0 0\n"
               "devtmpfs /dev devtmpfs rw 0 0\n"
               "broken line\n");
    EXPECT_EQ(platform::LocalDiskMountPoints(root.Path("mounts")),
              (std::vector<std::string>{"/", "/home", "/srv/data disk"}));
    root.Write("container", "overlay / overlay rw 0 0\noverlay /other overlay rw 0 0\n");
    EXPECT_EQ(platform::LocalDiskMountPoints(root.Path("container")),
              (std::vector<std::string>{"/"}));
    EXPECT_TRUE(platform::LocalDiskMountPoints(root.Path("missing")).empty());
    // The machine's own table gives at least its root on any ordinary machine or container.
    EXPECT_FALSE(platform::LocalDiskMountPoints().empty());
}

TEST(FileSearch, BoundedWalk) {
    testsupport::TempRoot root;
    root.Write("t/a/b/target", "");
    root.Write("t/skipme/target", "");
    ::symlink(root.Path("t").c_str(), root.Path("t/a/up").c_str());
    auto target = [](std::string_view name, const std::string&) { return name == "target"; };
    auto skip = [](std::string_view name) { return name == "skipme" || name == "b"; };
    auto never = [](std::string_view) { return false; };

    platform::TreeSearch s = platform::FindInTree(root.Path("t"), target, never);
    ASSERT_TRUE(s.found);
    EXPECT_FALSE(s.exhausted);
    s = platform::FindInTree(root.Path("t"), target, skip);
    EXPECT_FALSE(s.found);
    EXPECT_FALSE(s.exhausted);
    EXPECT_EQ(s.entries, 4u);  // a, skipme, up, b: the link is offered but never entered

    s = platform::FindInTree(root.Path("t"), target, never, {.maxEntries = 1});
    EXPECT_TRUE(s.exhausted);
    s = platform::FindInTree(root.Path("t"), target, never, {.maxEntries = 100, .maxDepth = 0});
    EXPECT_FALSE(s.found);
    EXPECT_TRUE(s.exhausted);

    // A root that does not exist gives nothing.
    EXPECT_FALSE(platform::FindInTree(root.Path("nothing"), target, never).found);
}

}  // namespace
