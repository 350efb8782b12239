// Opening a file with its associated program hands the path over as one argument, without a
// shell. A stand-in xdg-open on PATH records what it was given, so no viewer is started.
#include "platform/desktop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/support/temp_root.h"

namespace {

// The script writes its argument count and first argument beside itself; "1|" plus the path proves
// the semicolon, $(...) and quotes reached it as one word and ran nothing.
TEST(Desktop, OpensTheFileAsOneArgument) {
    testsupport::TempRoot dir;
    dir.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$0.args\"\n");
    chmod(dir.Path("bin/xdg-open").c_str(), 0755);
    // PATH is saved for restoring, then the script's directory goes first so the lookup finds this
    // xdg-open before any installed one.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.Path("bin") + ":" + oldPath).c_str(), 1);
    const std::string odd = "/logs/a;touch b $(touch c) 'x'.log";
    EXPECT_TRUE(platform::OpenWithAssociatedProgram(odd));
    // The child runs on its own; give it up to 10 s (it normally takes milliseconds).
    for (int i = 0; i < 1000 && dir.Read("bin/xdg-open.args").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // PATH is restored before the check so a failing check does not leave later tests with the
    // changed PATH.
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(dir.Read("bin/xdg-open.args"), "1|" + odd);
}

// Whitespace, tabs included, separates words; double quotes keep spaces inside a word and are
// dropped; an empty pair gives an empty word; a quoted part joins the text around it, so a"b c"d
// is the single word ab cd.
TEST(Desktop, CommandWords) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"kate -n", {"kate", "-n"}},
        {"  gedit\t--new-window  ", {"gedit", "--new-window"}},
        {"\"/opt/My Editor/ed\" -n", {"/opt/My Editor/ed", "-n"}},
        {"ed \"\" x", {"ed", "", "x"}},
        {"a\"b c\"d", {"ab cd"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::SplitCommandWords(c.text), c.words) << c.text;
    }
}

// With the variable unset or blank the command falls back to xdg-open and counts as the associated
// program; a full path to xdg-open counts as well, while any other command does not.
TEST(Desktop, TextEditorFromTheEnvironment) {
    const char* old = std::getenv("ZELMOSMS_EDITOR");
    std::string saved = old ? old : "";
    unsetenv("ZELMOSMS_EDITOR");
    EXPECT_EQ(platform::TextEditorCommand(), std::vector<std::string>{"xdg-open"});
    EXPECT_TRUE(platform::TextEditorIsAssociatedProgram());
    setenv("ZELMOSMS_EDITOR", "  ", 1);
    EXPECT_TRUE(platform::TextEditorIsAssociatedProgram());
    setenv("ZELMOSMS_EDITOR", "/usr/bin/xdg-open", 1);
    EXPECT_TRUE(platform::TextEditorIsAssociatedProgram());
    setenv("ZELMOSMS_EDITOR", "kate -n", 1);
    EXPECT_EQ(platform::TextEditorCommand(), (std::vector<std::string>{"kate", "-n"}));
    EXPECT_FALSE(platform::TextEditorIsAssociatedProgram());
    if (old) {
        setenv("ZELMOSMS_EDITOR", saved.c_str(), 1);
    } else {
        unsetenv("ZELMOSMS_EDITOR");
    }
}

// The editor gets its own words, then the path as one argument, whatever the path holds.
TEST(Desktop, EditorGetsThePathAsOneArgument) {
    testsupport::TempRoot dir;
    dir.Write("bin/my editor", "#!/bin/sh\nprintf '%s|%s|%s' \"$#\" \"$1\" \"$2\" > \"$0.args\"\n");
    chmod(dir.Path("bin/my editor").c_str(), 0755);
    const char* old = std::getenv("ZELMOSMS_EDITOR");
    std::string saved = old ? old : "";
    // The script's path holds a space, so it is quoted to stay one word, followed by the editor's
    // own -n.
    setenv("ZELMOSMS_EDITOR", ("\"" + dir.Path("bin/my editor") + "\" -n").c_str(), 1);
    const std::string odd = "/q/route/a b \"c\" 'd' $(touch e) \xC3\xA9.REQ";
    EXPECT_TRUE(platform::OpenInTextEditor(odd));
    for (int i = 0; i < 1000 && dir.Read("bin/my editor.args").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // "2|-n|" plus the path: the editor's words come first, then the path as one argument with its
    // quotes, $(...) and UTF-8 bytes intact.
    EXPECT_EQ(dir.Read("bin/my editor.args"), "2|-n|" + odd);
    // A program that does not exist makes the call return false.
    setenv("ZELMOSMS_EDITOR", (dir.Path("bin") + "/missing-editor").c_str(), 1);
    EXPECT_FALSE(platform::OpenInTextEditor(odd));
    if (old) {
        setenv("ZELMOSMS_EDITOR", saved.c_str(), 1);
    } else {
        unsetenv("ZELMOSMS_EDITOR");
    }
}

// PATH names only an empty directory, so xdg-open cannot be found and the open reports false.
TEST(Desktop, FailsWithoutXdgOpen) {
    testsupport::TempRoot dir;
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", dir.path().c_str(), 1);
    EXPECT_FALSE(platform::OpenWithAssociatedProgram("/tmp/x.log"));
    setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
