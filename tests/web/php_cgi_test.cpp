// The php-cgi search: PHPRC, then PATH, then the disk walk, on scratch trees (a link loop, an
// unreadable directory, the skipped names, a versioned name, the budget), a PATH of 10,000
// characters, and the machine's own php-cgi found through PATH.
#include "web/php_cgi.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/temp_root.h"

namespace {

app::ProgramSearch Nowhere() {
    app::ProgramSearch s;
    s.phprc = "";
    s.path = "";
    s.diskRoots = std::vector<std::string>{};
    return s;
}

TEST(PhpCgi, Names) {
    for (const char* name : {"php-cgi", "PHP-CGI", "php-cgi8.2", "php-cgi7", "php-cgi8.2.1"}) {
        EXPECT_TRUE(web::IsPhpCgiName(name)) << name;
    }
    for (const char* name :
         {"php", "php-cgi.default", "php-cgi8.2.1.gz", "xphp-cgi", "php-cgi-x", "php-cgi.exe"}) {
        EXPECT_FALSE(web::IsPhpCgiName(name)) << name;
    }
}

TEST(PhpCgi, PhprcThenPathInOrder) {
    testsupport::TempRoot root;
    root.Write("rc/php-cgi", "");
    root.Write("b/php-cgi", "");
    root.Write("c/php-cgi", "");
    ::mkdir(root.Path("a").c_str(), 0755);
    ::mkdir(root.Path("d/php-cgi").c_str(), 0755);  // a directory of that name is no program

    app::ProgramSearch s = Nowhere();
    s.phprc = root.Path("rc");
    s.path = root.Path("b");
    EXPECT_EQ(web::FindPhpCgi(s).path, root.Path("rc/php-cgi"));

    s.phprc = root.Path("a/");  // set, but without the program: PATH is searched next
    s.path = ":  " + root.Path("a") + "::" + root.Path("d") + ":  " + root.Path("c") + ":" +
             root.Path("b");
    web::PhpCgiSearch found = web::FindPhpCgi(s);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.path, root.Path("c/php-cgi"));

    // A PATH of 10,000 characters is searched to its end.
    std::string longPath;
    while (longPath.size() < 10000) {
        longPath += root.Path("a") + ":";
    }
    s.path = longPath + root.Path("b");
    EXPECT_EQ(web::FindPhpCgi(s).path, root.Path("b/php-cgi"));

    s.path = longPath;
    found = web::FindPhpCgi(s);
    EXPECT_FALSE(found.found);
    EXPECT_EQ(found.message, "PHP support not available, unable to locate php-cgi");
}

TEST(PhpCgi, DiskWalkSkipsLinksLoopsAndNamedDirectories) {
    testsupport::TempRoot root;
    root.Write("disk/a/Q/php-cgi", "");
    root.Write("disk/a/MMSCDATA/php-cgi", "");
    root.Write("disk/a/locked/php-cgi", "");
    root.Write("elsewhere/php-cgi", "");
    ::symlink(root.Path("disk").c_str(), root.Path("disk/a/loop").c_str());
    ::symlink(root.Path("elsewhere").c_str(), root.Path("disk/a/link").c_str());
    ::chmod(root.Path("disk/a/locked").c_str(), 0);
    app::ProgramSearch s = Nowhere();
    s.diskRoots = std::vector<std::string>{root.Path("disk")};
    web::PhpCgiSearch result = web::FindPhpCgi(s);
    if (::geteuid() == 0) {
        // Root reads the locked directory all the same.
        EXPECT_EQ(result.path, root.Path("disk/a/locked/php-cgi"));
    } else {
        EXPECT_FALSE(result.found);
    }
    ::chmod(root.Path("disk/a/locked").c_str(), 0755);
    ::unlink(root.Path("disk/a/locked/php-cgi").c_str());
    EXPECT_FALSE(web::FindPhpCgi(s).found);

    // A versioned name deep down, and a link to a program counts as the program.
    root.Write("disk/a/b/c/d/php-cgi8.2", "");
    EXPECT_EQ(web::FindPhpCgi(s).path, root.Path("disk/a/b/c/d/php-cgi8.2"));
    ::unlink(root.Path("disk/a/b/c/d/php-cgi8.2").c_str());
    ::symlink(root.Path("elsewhere/php-cgi").c_str(), root.Path("disk/php-cgi").c_str());
    EXPECT_EQ(web::FindPhpCgi(s).path, root.Path("disk/php-cgi"));
    ::unlink(root.Path("disk/php-cgi").c_str());
    root.Write("disk/a/b/c/d/php-cgi8.2", "");

    // The disks share one budget: a walk that runs out of it finds nothing.
    for (int i = 0; i < 50; ++i) {
        root.Write("big/f" + std::to_string(i), "");
    }
    s.diskRoots = std::vector<std::string>{root.Path("big"), root.Path("disk")};
    EXPECT_TRUE(web::FindPhpCgi(s).found);
    EXPECT_FALSE(web::FindPhpCgi(s, {.maxEntries = 40}).found);
    EXPECT_FALSE(web::FindPhpCgi(s, {.maxEntries = 54}).found);
    EXPECT_TRUE(web::FindPhpCgi(s, {.maxEntries = 1000}).found);
    EXPECT_FALSE(web::FindPhpCgi(s, {.maxEntries = 1000, .maxDepth = 3}).found);
}

// The test set-up installs the distribution's php-cgi; the page finds it through PATH.
TEST(PhpCgi, FindsTheInstalledProgramThroughPath) {
    app::ProgramSearch s = Nowhere();
    s.path.reset();  // the process's own PATH
    const char* path = std::getenv("PATH");
    ASSERT_NE(path, nullptr);
    web::PhpCgiSearch found = web::FindPhpCgi(s);
    ASSERT_TRUE(found.found) << "php-cgi is not on PATH (" << path
                             << "); scripts/setup-deps.sh installs it";
    struct stat st {};
    EXPECT_EQ(::stat(found.path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(found.path.ends_with("/php-cgi"));
}

}  // namespace
