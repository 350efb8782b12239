// Wildcard matching as the gateway's listings match (letter case ignored), and link detection.
#include "platform/file_scan.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_root.h"

namespace {

// Case is ignored on both sides ("a.req", "x.y.Req" and "M1.HDR" against "*.hdr"). "*" may match
// nothing, so ".REQ" and "" match, but the text after it must end the name, so "A.REQ.tmp" and
// "R1.INI" fail. "?" takes exactly one character, so "abc" fails "a?". A name whose first bytes
// lie outside ASCII still matches by its suffix.
TEST(FileScan, Wildcards) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"A.REQ", "*.REQ", true},
        {"a.req", "*.REQ", true},
        {"x.y.Req", "*.REQ", true},
        {".REQ", "*.REQ", true},
        {"A.REQ.tmp", "*.REQ", false},
        {"AREQ", "*.REQ", false},
        {"A.RE", "*.REQ", false},
        {"R1.IN", "*.IN", true},
        {"R1.INI", "*.IN", false},
        {"anything", "*", true},
        {"", "*", true},
        {"", "*.IN", false},
        {"ab", "a?", true},
        {"abc", "a?", false},
        {"a.b.c", "*.*.c", true},
        {"aXbXc", "a*b*c", true},
        {"M1.HDR", "*.hdr", true},
        {"\xC3\xA9.REQ", "*.REQ", true},
    };
    // Streaming the name and pattern on failure shows which row of the table broke.
    for (const Case& c : cases) {
        EXPECT_EQ(platform::MatchesWildcard(c.name, c.pattern), c.match)
            << c.name << " " << c.pattern;
    }
}

// The link itself is tested, not what it leads to: a dangling link still counts. The real
// directory, a plain file, a missing path and the empty path are all not links.
TEST(FileScan, SymbolicLinks) {
    testsupport::TempRoot root;
    root.Write("dir/file", "");
    std::filesystem::create_directory_symlink(root.Path("dir"), root.Path("link"));
    std::filesystem::create_symlink(root.Path("nowhere"), root.Path("dangling"));
    EXPECT_TRUE(platform::IsSymbolicLink(root.Path("link")));
    EXPECT_TRUE(platform::IsSymbolicLink(root.Path("dangling")));
    EXPECT_FALSE(platform::IsSymbolicLink(root.Path("dir")));
    EXPECT_FALSE(platform::IsSymbolicLink(root.Path("dir/file")));
    EXPECT_FALSE(platform::IsSymbolicLink(root.Path("missing")));
    EXPECT_FALSE(platform::IsSymbolicLink(""));
}

}  // namespace
