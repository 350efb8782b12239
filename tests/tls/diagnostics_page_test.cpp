// The debug-log switches: where each one lives, how it loads and how it is written.
#include "tls/diagnostics_settings.h"

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"

namespace {

using namespace tls;

// Each place ends in "/", so a switch's paths are the place plus a bare file name, as the expected
// table below shows.
app::DataPlaces Places(const testsupport::TempRoot& root) {
    app::DataPlaces p;
    p.programData = root.Path("ProgramData/");
    p.debugLog = root.Path("Debug/");
    p.mmscDebugLog = root.Path("MMSCDebug/");
    return p;
}

TEST(DiagnosticsPage, EachSwitchHasItsFileSectionAndLog) {
    testsupport::TempRoot root;
    app::DataPlaces p = Places(root);
    // One row per switch in the order of kDebugSwitches: its INI file under programData, then its
    // log under that switch's log place.
    const char* expected[][2] = {{"ProgramData/ZIZOD.INI", "Debug/SMSDEBUG.LOG"},
                                 {"ProgramData/MMSC.INI", "MMSCDebug/MMSCDEBUG.LOG"},
                                 {"ProgramData/VOVUDE.INI", "Debug/VOVUDEDEBUG.LOG"}};
    for (int i = 0; i < kDebugSwitchCount; ++i) {
        EXPECT_EQ(SwitchIniPath(p, kDebugSwitches[i]), root.Path(expected[i][0]));
        EXPECT_EQ(SwitchLogPath(p, kDebugSwitches[i]), root.Path(expected[i][1]));
    }
}

TEST(DiagnosticsPage, LoadsWithTheTruthTest) {
    testsupport::TempRoot root;
    app::DataPlaces p = Places(root);
    const DebugSwitch& sms = kDebugSwitches[0];
    EXPECT_FALSE(LoadDebugSwitch(p, sms));  // no file
    struct Case {
        const char* file;
        bool on;
    };
    // TRUE, 1 and yes in any letter case count as on; No and an empty value as off; the key in
    // another section is not read. Each Write replaces the whole file, so the cases do not build
    // on each other.
    for (const Case& c : {Case{"[ZIZOD]\nDebug=TRUE\n", true}, Case{"[ZIZOD]\nDebug=1\n", true},
                          Case{"[zizod]\ndebug=yes\n", true}, Case{"[ZIZOD]\nDebug=No\n", false},
                          Case{"[ZIZOD]\nDebug=\n", false}, Case{"[MMSC]\nDebug=Yes\n", false}}) {
        root.Write("ProgramData/ZIZOD.INI", c.file);
        EXPECT_EQ(LoadDebugSwitch(p, sms), c.on) << c.file;
    }
}

TEST(DiagnosticsPage, SavesYesOrDeletesTheKey) {
    testsupport::TempRoot root;
    app::DataPlaces p = Places(root);
    root.Write("ProgramData/ZIZOD.INI", "[ZIZOD]\nDebug=TRUE\nOther=1\n");
    EXPECT_TRUE(SaveDebugSwitch(p, kDebugSwitches[0], false));
    // Clearing removes only the Debug line and keeps the other keys in place.
    EXPECT_EQ(root.Read("ProgramData/ZIZOD.INI"), "[ZIZOD]\nOther=1\n");
    EXPECT_TRUE(SaveDebugSwitch(p, kDebugSwitches[0], true));
    // Setting appends Debug=Yes after the section's last key rather than at its old position.
    EXPECT_EQ(root.Read("ProgramData/ZIZOD.INI"), "[ZIZOD]\nOther=1\nDebug=Yes\n");

    // Clearing a switch whose file is missing creates nothing; setting it creates the file.
    EXPECT_TRUE(SaveDebugSwitch(p, kDebugSwitches[2], false));
    EXPECT_FALSE(root.Exists("ProgramData/VOVUDE.INI"));
    EXPECT_TRUE(SaveDebugSwitch(p, kDebugSwitches[2], true));
    EXPECT_EQ(root.Read("ProgramData/VOVUDE.INI"), "[VOVUDE]\nDebug=Yes\n");

    // A file that cannot be written reports failure.
    root.Write("ProgramData/MMSC.INI/blocker", "");
    // The directory put at MMSC.INI's path leaves nothing that can be opened as a file, so the
    // save returns false.
    EXPECT_FALSE(SaveDebugSwitch(p, kDebugSwitches[1], true));
}

}  // namespace
