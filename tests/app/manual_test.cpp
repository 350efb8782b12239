// The console's manual and the installed files that describe its command line: the manual the
// build makes lies in the program directory, where start-up finds it and Help opens it; the man
// page and the polkit actions name the switches the console really has.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/command_line.h"
#include "app/program.h"
#include "app/startup.h"
#include "platform/spawn.h"
#include "platform/ui/message_box.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_root.h"

namespace app {
namespace {

using testsupport::ReadFile;

// Every box is written down and answered with its default.
struct QuietBoxes {
    std::vector<std::string> texts;
    platform::MessageBoxBackend backend{[](void* self, const platform::MessageBoxRequest& r) {
                                            static_cast<QuietBoxes*>(self)->texts.push_back(r.text);
                                            return static_cast<int>(platform::IDOK);
                                        },
                                        this};
    QuietBoxes() { platform::SetMessageBoxBackend(&backend); }
    ~QuietBoxes() { platform::SetMessageBoxBackend(nullptr); }
};

bool WaitForFile(const std::string& path) {
    for (int waited = 0; waited < 10000; waited += 10) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) {
            return true;
        }
        ::usleep(10000);
    }
    return false;
}

// With the manual tool installed the build writes the manual into build/bin; start-up then sets
// ManualPresent, and OpenManual hands the file to xdg-open, started in the manual's folder.
TEST(Manual, TheBuiltManualTurnsHelpOnAndOpensWithXdgOpen) {
    const std::string dir = PROGRAM_DIR;
    const std::string manual = dir + "zelmosms.pdf";
    if (!MANUAL_BUILT) {
        GTEST_SKIP() << "the build made no manual (asciidoctor-pdf is not installed)";
    }
    ASSERT_EQ(ReadFile(manual).substr(0, 5), "%PDF-");

    testsupport::TempRoot root(true);
    QuietBoxes boxes;
    StartupHooks hooks;
    hooks.realProgramDirectory = dir;
    hooks.libraryDirectory = root.Path("no-libraries/");
    hooks.iconPath = dir + "zelmosms.svg";
    hooks.userProfile = [] { return std::string(); };
    hooks.grantRights = [](const std::string&) {};
    StartupOutcome outcome = StartUp("", hooks);
    EXPECT_FALSE(outcome.ended);
    EXPECT_EQ(Program().manualPath, manual);
    EXPECT_TRUE(Program().manualPresent);
    EXPECT_TRUE(boxes.texts.empty());

    // A stand-in xdg-open records its folder and arguments (written whole, then renamed).
    const std::string record = root.Path("xdg-open.txt");
    root.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > '" + record +
                                   ".new'\nmv '" + record + ".new' '" + record + "'\n");
    ::chmod(root.Path("bin/xdg-open").c_str(), 0755);
    testsupport::ScopedEnv path("PATH", root.Path("bin") + ":/usr/bin:/bin");
    OpenManual();
    ASSERT_TRUE(WaitForFile(record));
    std::string folder = dir.substr(0, dir.size() - 1);
    EXPECT_EQ(ReadFile(record), folder + "\n" + manual + "\n");
}

// The share of dark pixels of a binary grey map (PGM "P5", 8 bits) as pdftoppm -gray writes it;
// -1 when the file is no such map.
double DarkShare(const std::string& pgm) {
    int width = 0, height = 0, maxValue = 0, headerLength = 0;
    if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &maxValue, &headerLength) != 3 ||
        width <= 0 || height <= 0 || maxValue != 255) {
        return -1;
    }
    std::size_t start = static_cast<std::size_t>(headerLength) + 1;  // one blank after the header
    std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (pgm.size() < start + pixels) {
        return -1;
    }
    std::size_t dark = 0;
    for (std::size_t i = start; i < start + pixels; ++i) {
        dark += static_cast<unsigned char>(pgm[i]) < 160 ? 1 : 0;
    }
    return static_cast<double>(dark) / static_cast<double>(pixels);
}

// The manual renders: its first four pages (title, contents, the first chapter) turned into grey
// maps by pdftoppm each carry text, not a blank page.
TEST(Manual, ItsFirstPagesRenderWithText) {
    const std::string manual = std::string(PROGRAM_DIR) + "zelmosms.pdf";
    std::string pdftoppm = platform::FindOnPath("pdftoppm");
    if (!MANUAL_BUILT || pdftoppm.empty()) {
        GTEST_SKIP() << "no manual built, or pdftoppm (poppler-utils) is not installed";
    }
    testsupport::TempRoot root;
    std::string output;
    int status = platform::RunCaptured(
        {pdftoppm, "-gray", "-r", "40", "-f", "1", "-l", "4", manual, root.Path("page")}, {}, 60000,
        &output);
    ASSERT_EQ(status, 0) << output;
    int pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
        double share = DarkShare(ReadFile(entry.path().string()));
        EXPECT_GT(share, 0.001) << entry.path().filename() << " looks blank";
        EXPECT_LT(share, 0.5) << entry.path().filename() << " looks filled";
        ++pages;
    }
    EXPECT_EQ(pages, 4);
}

// The man page names every switch text of the table, and the quiet forms.
TEST(Manual, TheManPageListsEverySwitch) {
    std::string page = ReadFile(std::string(SOURCE_DIR) + "/docs/manual/zelmo-console.1.adoc");
    ASSERT_FALSE(page.empty());
    for (const SwitchRow& row : kSwitchTable) {
        for (const char* text : row.texts) {
            if (text) {
                EXPECT_NE(page.find(std::string("*") + text + "*"), std::string::npos) << text;
            }
        }
    }
    for (const char* text : kQuietSwitches) {
        EXPECT_NE(page.find(std::string("*") + text + "*"), std::string::npos) << text;
    }
}

// Each switch the console re-runs itself with through pkexec has its polkit action, bound to
// the console's real path and to that switch as the first argument.
TEST(Manual, EveryReRunSwitchHasItsPolkitAction) {
    std::string policy =
        ReadFile(std::string(SOURCE_DIR) + "/packaging/com.zelmo.console.policy.in");
    ASSERT_FALSE(policy.empty());
    for (const char* rerun :
         {"/INSTALLSMSSERVICE", "/REMOVESMSSERVICE", "/STARTSMSSERVICE", "/STOPSMSSERVICE",
          "/RESTARTSMSSERVICE", "/INSTALLMMSSERVICE", "/REMOVEMMSSERVICE", "/STARTMMSSERVICE",
          "/STOPMMSSERVICE", "/RESTARTMMSSERVICE"}) {
        EXPECT_NE(
            policy.find(std::string("<annotate key=\"org.freedesktop.policykit.exec.argv1\">") +
                        rerun + "</annotate>"),
            std::string::npos)
            << rerun;
        ASSERT_TRUE(FindSwitch(rerun).has_value()) << rerun;
    }
}

}  // namespace
}  // namespace app
