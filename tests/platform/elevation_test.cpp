// The program path the re-run with rights hands to pkexec: pkexec chooses the polkit action by
// comparing it with the action's exec.path, so it must be the real path of a file that exists.
#include "platform/elevation.h"

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"

namespace {

TEST(Elevation, TheProgramIsTheRunningFileOrTheOneThatReplacedIt) {
    testsupport::TempRoot root;
    root.Write("zelmo-console", "new build");
    const std::string file = root.Path("zelmo-console");
    const std::pair<std::string, std::string> cases[] = {
        {file, file},
        // Replaced by an upgrade while running: the new file is the one pkexec runs.
        {file + " (deleted)", file},
        // Deleted and not replaced: left as the kernel reports it, so that pkexec refuses it.
        {root.Path("gone") + " (deleted)", root.Path("gone") + " (deleted)"},
        {"", ""},
    };
    for (const auto& [own, expected] : cases) {
        EXPECT_EQ(platform::ElevatedProgramPath(own), expected) << own;
    }
}

}  // namespace
