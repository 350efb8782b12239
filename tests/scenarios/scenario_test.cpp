// The scenario language itself: words and quotes, and that a failure stops the run at its line
// with a message that says what went wrong; every command of the live surroundings (gateway,
// holds, modems, peers, library sets, file ages, INI ranges) and every check fails as it should on
// a wrong expectation, and nothing a scenario started outlives it.
#include "tests/scenarios/scenario.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/file_times.h"
#include "platform/ui/builder.h"
#include "tests/libs/protocol_peer.h"
#include "tests/scenarios/surroundings.h"

namespace {

using scenario::Outcome;

// The vector is reused across calls, so the empty result after the comment line also shows that
// Tokenize replaces the words rather than appending to them. The cases cover spaces trimmed around
// words, quoted words with their escapes, a comment line, and a false result on an unterminated
// quote.
TEST(ScenarioLanguage, Tokenize) {
    std::vector<std::string> w;
    // "#2" stays a word: only a first word starting with # makes the line a comment.
    ASSERT_TRUE(scenario::Tokenize(R"(  click "View" #2  )", &w));
    EXPECT_EQ(w, (std::vector<std::string>{"click", "View", "#2"}));
    ASSERT_TRUE(scenario::Tokenize(R"(file "a b" "x\ny\t\"q\"\\")", &w));
    EXPECT_EQ(w, (std::vector<std::string>{"file", "a b", "x\ny\t\"q\"\\"}));
    ASSERT_TRUE(scenario::Tokenize("# a comment", &w));
    EXPECT_TRUE(w.empty());
    EXPECT_FALSE(scenario::Tokenize(R"(type "unterminated)", &w));
    // Byte escapes, NUL included.
    ASSERT_TRUE(scenario::Tokenize(R"(file c "\x00\x01A\xfF\x41")", &w));
    // The expected string starts with NUL, so its length of 5 is passed explicitly. The literal is
    // split because a C++ hex escape takes every following hex digit, and "\xffA" would be read as
    // a single escape. The input's "\xfF" shows that mixed-case digits are accepted.
    EXPECT_EQ(w[2], std::string("\0\x01"
                                "A\xff"
                                "A",
                                5));
    // "\x4" ends at the closing quote with only one digit, and "\xg0" has a non-hexadecimal first
    // digit; both must make Tokenize return false.
    EXPECT_FALSE(scenario::Tokenize(R"(file c "\x4")", &w));
    EXPECT_FALSE(scenario::Tokenize(R"(file c "\xg0")", &w));
}

// A sheet with one page: a check box, a button that asks a question, an edit.
scenario::Setup TestSetup() {
    using namespace platform;
    scenario::Setup s;
    // The builder ignores the Environment, so every start of "test" shows the same page.
    s.sheets["test"] = [](scenario::Environment&) {
        PropertySheet sheet;
        SheetPage page;
        page.title = "Test";
        page.form.name = "DIALOG_TEST";
        // The label (id 0) shares row 2 with edit 3, which lets scenarios name that edit "Name:",
        // as in "expect text Name: yes".
        page.form.controls = {
            {.id = 1, .kind = ControlKind::CheckBox, .text = "&Enable", .row = 0},
            {.id = 2, .kind = ControlKind::Button, .text = "&Ask", .row = 1},
            {.id = 0, .kind = ControlKind::Label, .text = "Name:", .row = 2, .column = 0},
            {.id = 3, .kind = ControlKind::Edit, .row = 2, .column = 1},
            {.id = 4, .kind = ControlKind::Button, .text = "&Edit...", .row = 3},
        };
        // Button 2 shows a Yes/No question and writes the answer into edit 3. This is what the
        // message-box cases in PassesAndStopsAtTheFirstFailure expect or fail to expect.
        page.handler = [](Form* f, const FormEvent& e) {
            if (e.type == FormEventType::Command && e.id == 2) {
                // ShowMessageBox returns the button chosen; any answer other than IDYES writes
                // "no".
                int a = ShowMessageBox(f, "Sure?", MbIcon::Question, MbButtons::YesNo);
                SetText(f, 3, a == IDYES ? "yes" : "no");
            } else if (e.type == FormEventType::Command && e.id == 4) {
                // A dialog that hands its value back on OK.
                FormTemplate t{
                    "DIALOG_EDIT",
                    "Edit",
                    {{.id = 0, .kind = ControlKind::Label, .text = "&Value:", .row = 0},
                     {.id = 5, .kind = ControlKind::Edit, .row = 0, .column = 1},
                     {.id = IDOK, .kind = ControlKind::DefaultButton, .text = "OK", .row = 1},
                     {.id = IDCANCEL,
                      .kind = ControlKind::Button,
                      .text = "Cancel",
                      .row = 1,
                      .column = 1}}};
                // `value` is captured by reference and filled on OK and on Cancel alike, but it is
                // copied into edit 3 only when RunDialog returns IDOK.
                std::string value;
                int r = RunDialog(f, t, [&value](Form* d, const FormEvent& de) {
                    // Only a click on OK or Cancel ends the dialog, and it passes the clicked id
                    // to EndDialog; typing into edit 5 leaves the dialog open. This is why a
                    // script without "click OK" fails with "still open after its script".
                    if (de.type == FormEventType::Command && de.notify == Notify::Clicked &&
                        (de.id == IDOK || de.id == IDCANCEL)) {
                        value = GetText(d, 5);
                        EndDialog(d, de.id);
                    }
                    return kAllow;
                });
                // On Cancel, edit 3 keeps its previous text.
                if (r == IDOK) {
                    SetText(f, 3, value);
                }
            }
            return kAllow;
        };
        sheet.pages.push_back(page);
        return sheet;
    };
    return s;
}

TEST(ScenarioLanguage, PassesAndStopsAtTheFirstFailure) {
    struct Case {
        const char* text;
        bool passed;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"start test\ntick Enable\nexpect checked Enable\n"
         "expect box question yesno \"Sure?\" yes\nclick Ask\nexpect text Name: yes\n",
         true, 0, ""},
        {"start test\n# comment\n\nexpect checked Enable\ntick Enable\n", false, 4,
         "\"Enable\" is not checked"},
        {"start test\nclick Ask\nexpect text Name: no\n", false, 2,
         "unexpected message box (question, yesno): \"Sure?\""},
        {"start test\nexpect box question yesno \"Sure?\" no\ntick Enable\nclick Ask\n", false, 3,
         "expected message box \"Sure?\" was not shown"},
        {"start test\nexpect box error ok \"Sure?\" ok\nclick Ask\n", false, 3,
         "message box \"Sure?\" has question, yesno where error, ok was expected"},
        {"start test\nexpect box question yesno \"Sure?\" yes\nexpect details \"\"\nclick Ask\n",
         true, 0, ""},
        {"start test\nexpect box question yesno \"Sure?\" yes\nexpect details \"> bind\"\n"
         "click Ask\n",
         false, 4, "message box \"Sure?\" has the details \"\" where \"> bind\" were expected"},
        {"start test\nclick Missing\n", false, 2, "no control \"Missing\" in DIALOG_TEST"},
        {"start test\nfly away\n", false, 2, "unknown command \"fly\""},
        {"start test\ndialog DIALOG_EDIT\n  type Value: hello\n  click OK\nend\n"
         "click Edit...\nexpect text Name: hello\n",
         true, 0, ""},
        {"start test\ndialog DIALOG_EDIT\n  type Value: hello\nend\nclick Edit...\n", false, 5,
         "dialog DIALOG_EDIT still open after its script"},
        {"start test\ndialog DIALOG_OTHER\nend\nclick Edit...\n", false, 4,
         "unexpected dialog DIALOG_EDIT (expected DIALOG_OTHER)"},
        {"start test\ndialog DIALOG_EDIT\n  click Missing\nend\nclick Edit...\n", false, 3,
         "no control \"Missing\" in DIALOG_EDIT"},
        {"start nothing\n", false, 1, "no sheet named \"nothing\""},
        {"ini \"ProgramData/A.INI\" S K V\nexpect ini \"ProgramData/A.INI\" S K W\n", false, 2,
         "[S] K in ProgramData/A.INI is \"V\""},
    };
    // Each case gets a new Setup; the scenario text is printed on a mismatch.
    for (const Case& c : cases) {
        Outcome o = scenario::Run(c.text, TestSetup());
        EXPECT_EQ(o.passed, c.passed) << c.text;
        EXPECT_EQ(o.line, c.line) << c.text;
        EXPECT_EQ(o.message, c.message) << c.text;
    }
}

// ---- The live surroundings and the checks added for them --------------------------------------

int g_resets = 0;

// The first line a server sends back to "GET /" on 127.0.0.1:port ("" when none within 2 s).
std::string FetchStatusLine(int port) {
    // A failed connection yields "", the same as a server that never answers.
    int fd = protocoltest::ConnectLoopback(port);
    if (fd < 0) {
        return "";
    }
    std::string request = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string got = protocoltest::ReadUntilClosed(fd, 2000);
    ::close(fd);
    // Without a "\r\n", find returns npos and the whole reply is kept. A peer that closes after
    // "HTTP/1." therefore yields "HTTP/1.", as the midclose case expects.
    return got.substr(0, got.find("\r\n"));
}

// A page with the controls the new checks need: lists (one taking several items), a report list
// whose column heads say which was clicked, a field known by its group box's title, a fetch from
// a loopback port, and what the start saw (library folder, environment, a file's age).
scenario::Setup LiveSetup() {
    using namespace platform;
    scenario::Setup s;
    // Counting calls lets PreparationsAndSettings check that resetProgram runs once per start.
    s.resetProgram = [](scenario::Environment&) { ++g_resets; };
    s.sheets["live"] = [](scenario::Environment& env) {
        std::string libraries;
        std::vector<std::string> names;
        std::error_code ec;
        // The error_code overload does not throw, so a missing or unreadable folder simply gives
        // an empty list.
        for (const auto& e : std::filesystem::directory_iterator(env.libraryDirectory, ec)) {
            names.push_back(e.path().filename().string());
        }
        // The names are sorted and joined by single spaces so the text is stable, e.g.
        // "libdoruvez.so librirera.so"; an empty folder gives "".
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            libraries += (libraries.empty() ? "" : " ") + n;
        }
        // The variable is read when the sheet is built, that is at each start, so a "set env"
        // placed before "start live" shows up in "Env:".
        const char* variable = std::getenv("ZELMO_SCENARIO_TEST");
        std::string environment = variable ? variable : "";
        // The two numbers are seconds since the creation and the last write of $ROOT/aged,
        // measured on WallSeconds. "age aged 60" gives "3600 3600" and "age aged 1" gives "60 60",
        // so the age command counts minutes. A file whose times cannot be read gives "none".
        std::optional<FileTimes> t = ReadFileTimes(env.root + "/aged");
        std::string age = t ? std::to_string(WallSeconds() - t->creation) + " " +
                                  std::to_string(WallSeconds() - t->lastWrite)
                            : "none";
        PropertySheet sheet;
        SheetPage page;
        page.title = "Live";
        // Each row puts a label before its control, and that label text is how scenarios name the
        // control.
        FormBuilder b("DIALOG_LIVE");
        // List 10 takes several items; list 11 takes one at a time, which the "takes one item at a
        // time" case relies on.
        b.Label("Items:").Add(ControlKind::ListBox, 10, {}, {.multiSelect = true}).Row();
        b.Label("One:").Add(ControlKind::ListBox, 11).Row();
        b.Label("Report:").Add(ControlKind::ReportList, 12).Row();
        b.Label("Sorted:").Edit(14, {.readOnly = true}).Row();
        // Edit 21 has no label, so scenarios reach it by its group box's title, "Options".
        b.Group(20, "Options", [](FormBuilder& g) { g.Edit(21); });
        b.Row();
        b.Label("Port:").Edit(30).Button(31, "Fetch").Row();
        b.Label("Reply:").Edit(32, {.readOnly = true}).Row();
        b.Label("Libraries:").Edit(40, {.readOnly = true}).Row();
        b.Label("Env:").Edit(41, {.readOnly = true}).Row();
        b.Label("Age:").Edit(42, {.readOnly = true}).Row();
        b.Check(50, "Change").Row();
        page.form = b.Build();
        // The three texts are captured by value because the builder's locals are gone by the time
        // the handler runs.
        page.handler = [libraries, environment, age](Form* f, const FormEvent& e) {
            if (e.type == FormEventType::Init) {
                for (const char* item : {"a", "b", "c"}) {
                    ListAdd(f, 10, item);
                }
                ListAdd(f, 11, "x");
                ListAdd(f, 11, "y");
                ReportSetColumns(f, 12, {{"Name"}, {"Size"}});
                // Cells are computed on demand: column 0 gives 'p' plus the row, so rows 0 and 1
                // read "p" and "q"; column 1 gives the row number.
                ReportSetSource(f, 12, [](int row, int column) {
                    return column == 0 ? std::string(1, static_cast<char>('p' + row))
                                       : std::to_string(row);
                });
                ReportSetRowCount(f, 12, 2);
                SetText(f, 40, libraries);
                SetText(f, 41, environment);
                SetText(f, 42, age);
            } else if (e.type == FormEventType::Command && e.id == 12 &&
                       e.notify == Notify::ColumnClick) {
                SetText(f, 14, std::to_string(e.index));
            } else if (e.type == FormEventType::Command && e.id == 31 &&
                       e.notify == Notify::Clicked) {
                // atoi turns a non-numeric port text into 0.
                SetText(f, 32, FetchStatusLine(std::atoi(GetText(f, 30).c_str())));
            } else if (e.type == FormEventType::Command && e.id == 50 &&
                       e.notify == Notify::Clicked) {
                // This sets the sheet-wide flag that "expect changed" checks and that every start
                // clears.
                MarkConfigurationChanged(f);
            }
            return kAllow;
        };
        sheet.pages.push_back(page);
        return sheet;
    };
    return s;
}

// The message is the whole expected text, or only its beginning when `prefix` is set, for messages
// that end in text from outside the runner. `needsNode` marks cases that are skipped when
// NodePeersMissing reports anything.
struct LiveCase {
    const char* text;
    bool passed;
    int line;
    const char* message;  // the whole message, or its start when `prefix`
    bool prefix = false;
    bool needsNode = false;
};

void RunCases(const std::vector<LiveCase>& cases) {
    // Checked once for all cases; skipped cases pass silently rather than fail.
    const bool node = protocoltest::NodePeersMissing().empty();
    for (const LiveCase& c : cases) {
        if (c.needsNode && !node) {
            continue;
        }
        Outcome o = scenario::Run(c.text, LiveSetup());
        EXPECT_EQ(o.passed, c.passed) << c.text << "\n" << o.message;
        EXPECT_EQ(o.line, c.line) << c.text << "\n" << o.message;
        if (c.prefix) {
            // rfind with position 0 serves as a starts-with test.
            EXPECT_EQ(o.message.rfind(c.message, 0), 0u) << c.text << "\n" << o.message;
        } else {
            EXPECT_EQ(o.message, c.message) << c.text;
        }
    }
}

// The first case walks every list action that should pass; each later case has one wrong use and
// its expected message.
TEST(ScenarioLanguage, ChecksAndActionsOfLists) {
    RunCases({
        {"start live\nselect Items: a c\nexpect selected Items: a c\nselect One: y\n"
         "expect selected One: y\nexpect focus One:\nclickcolumn Report: Size\n"
         "expect text Sorted: 1\nclickcolumn Report: 1\nexpect text Sorted: 0\n"
         "type Options hello\nexpect text Options hello\nexpect focus Options\n",
         true, 0, ""},
        {"start live\nselect Items: a c\nexpect selected Items: a\n", false, 3,
         "\"Items:\" has \"a\" \"c\" selected"},
        {"start live\nexpect selected One: x\n", false, 2, "\"One:\" has nothing selected"},
        {"start live\nselect One: x y\n", false, 2, "\"One:\" takes one item at a time"},
        {"start live\nselect Items: a z\n", false, 2, "\"Items:\" has no item \"z\""},
        {"start live\nselect Port: a\n", false, 2, "\"Port:\" is not a list to select in"},
        {"start live\nclickcolumn Report: 3\n", false, 2, "\"Report:\" has no column 3"},
        {"start live\nclickcolumn Report: Colour\n", false, 2,
         "\"Report:\" has no column \"Colour\""},
        {"start live\nclickcolumn Items: 1\n", false, 2, "\"Items:\" is not a report list"},
        {"start live\ntype Port: 1\nexpect focus Change\n", false, 3,
         "the focus is on \"Port:\", not on \"Change\""},
        {"start live\nexpect focus Nowhere\n", false, 2, "no control \"Nowhere\" in DIALOG_LIVE"},
    });
}

TEST(ScenarioLanguage, PreparationsAndSettings) {
    // The variable must be unset beforehand so that both its effect inside a scenario and its
    // removal afterwards can be seen.
    const char* old = std::getenv("ZELMO_SCENARIO_TEST");
    ASSERT_EQ(old, nullptr);
    RunCases({
        // Binary files, laid down and compared byte for byte.
        {"file c \"\\x00\\x01\\xff\"\nexpect file c \"\\x00\\x01\\xff\"\n", true, 0, ""},
        {"file c \"\\x00\\x01\"\nexpect file c \"\\x00\"\n", false, 2, "c holds \"\\x00\\x01\""},
        // Many INI keys at once.
        {"ini-range P/A.INI S Modem%d 1 40 COM%d:\nexpect ini P/A.INI S Modem40 COM40:\n"
         "expect ini P/A.INI S Modem2 COM3:\n",
         false, 3, "[S] Modem2 in P/A.INI is \"COM2:\""},
        {"ini-range A.INI S K%d 5 4 V\n", false, 1,
         "ini-range: FROM and TO are numbers, FROM <= TO, at most 100000 keys"},
        {"ini-range A.INI S K%d 1 x V\n", false, 1,
         "ini-range: FROM and TO are numbers, FROM <= TO, at most 100000 keys"},
        // Environment and library sets, as the program of the start sees them.
        {"set env ZELMO_SCENARIO_TEST hello\nstart live\nexpect text Env: hello\n"
         "set libraries test\nset library DEVERI.DLL absent\nset library vovude absent\n"
         "start live\nexpect text Libraries: \"libdoruvez.so librirera.so librovivez.so "
         "libvideder.so\"\nset libraries real\nset library deveri present\nstart live\n"
         "expect text Libraries: \"libdeveri.so libdoruvez.so librirera.so librovivez.so "
         "libvideder.so\"\n"
         "set libraries none\nstart live\nexpect text Libraries: \"\"\n",
         true, 0, ""},
        {"set libraries test\nstart live\nexpect text Libraries: \"libdoruvez.so\"\n", false, 3,
         "\"Libraries:\" reads \"libdeveri.so libdoruvez.so librirera.so librovivez.so "
         "libvideder.so libvovude.so\", not \"libdoruvez.so\""},
        {"set env ZELMO_SCENARIO_TEST x\nstart live\nexpect text Env: y\n", false, 3,
         "\"Env:\" reads \"x\", not \"y\""},
        {"set libraries some\n", false, 1, "usage: set libraries real|test|none"},
        {"set library KERNEL32.DLL absent\n", false, 1, "no optional library \"KERNEL32.DLL\""},
        {"set library deveri gone\n", false, 1, "usage: set library NAME absent|present"},
        {"set env ONLYNAME\n", false, 1,
         "usage: set KEY VALUE | set env NAME VALUE | set library NAME absent|present"},
        {"set certificate maybe\n", false, 1, "usage: set certificate none|unsigned|signed"},
        // File ages on the scenario's clock, birth time included.
        {"file aged x\nage aged 60\nstart live\nexpect text Age: \"3600 3600\"\n", true, 0, ""},
        {"file aged x\nage aged 1\nstart live\nexpect text Age: \"3600 3600\"\n", false, 4,
         "\"Age:\" reads \"60 60\", not \"3600 3600\""},
        {"age missing 5\n", false, 1, "cannot set the times of missing: No such file or directory"},
        {"file aged x\nage aged soon\n", false, 2, "age: \"soon\" is no number of minutes"},
        // Every start begins afresh: the sheet-wide flag is cleared.
        {"start live\nclick Change\nexpect changed\nstart live\nexpect changed\n", false, 5,
         "ConfigurationChanged is clear"},
    });
    // Each scenario must leave the process environment as it found it.
    EXPECT_EQ(std::getenv("ZELMO_SCENARIO_TEST"), nullptr) << "set env outlived its scenario";
    g_resets = 0;
    // Two starts in one scenario must call resetProgram twice.
    scenario::Run("start live\nstart live\n", LiveSetup());
    EXPECT_EQ(g_resets, 2);
    // After the runs, ReadFileTimes must still read a real path; "/" is used because it is always
    // present.
    EXPECT_TRUE(platform::ReadFileTimes("/")) << "the scenario's file-time reader stayed";
}

TEST(ScenarioLanguage, HoldsModemsAndPeers) {
    // The cases marked true in their last field use ucp and smtp peers and need NodePeersMissing
    // to report nothing. In the first http case, $PORT reads the same as $WEB_PORT when web is the
    // only peer.
    RunCases({
        {"file a x\nhold a\nhold a\n", false, 3, "a is held already"},
        {"hold missing\n", false, 1, "no file missing to hold"},
        {"file a x\nhold a shared\nrelease a\nrelease a\n", false, 4, "a is not held"},
        {"hold a b c\n", false, 1, "usage: hold PATH [shared]"},
        {"modem COM0\n", false, 1, "\"COM0\" is no COM port (COM1 ... COM256)"},
        {"modem LPT1\n", false, 1, "\"LPT1\" is no COM port (COM1 ... COM256)"},
        {"modem COM3 colour=red\n", false, 1, "modem profile: ", true},
        {"modem COM3\nmodem COM3\n", false, 2, "a modem is on COM3 already"},
        {"modem COM3 echo=1 pin=1234\nexpect modem COM3 ATZ\n", false, 2,
         "the modem on COM3 received no \"ATZ\" (it received nothing)"},
        {"expect modem COM4 ATZ\n", false, 1, "no modem on COM4"},
        // The HTTP peer answers as told and records the request; its port is a variable.
        {"peer http web status=404 body=gone\nstart live\ntype Port: $WEB_PORT\nclick Fetch\n"
         "expect text Reply: \"HTTP/1.1 404 Not Found\"\nexpect peer web \"GET / HTTP/1.1\"\n"
         "type Port: $PORT\nexpect text Port: $WEB_PORT\n",
         true, 0, ""},
        {"peer http web\nexpect peer web \"POST /\"\n", false, 2,
         "peer web recorded no \"POST /\" in \"\"", false},
        {"peer http web scenario=midclose\nstart live\ntype Port: $PORT\nclick Fetch\n"
         "expect text Reply: \"HTTP/1.1 200 OK\"\n",
         false, 5, "\"Reply:\" reads \"HTTP/1.\", not \"HTTP/1.1 200 OK\""},
        {"peer http web scenario=loud\n", false, 1, "peer http has no scenario \"loud\""},
        {"peer ftp files\n", false, 1,
         "no peer kind \"ftp\" (smpp, ucp, cimd, smtp, http, https, proxy)"},
        {"peer http a-b\n", false, 1, "a peer's name is letters, digits and \"_\", not \"a-b\""},
        {"peer http web colour=red\n", false, 1, "peer http takes no option \"colour\""},
        {"peer http web\npeer http web\n", false, 2, "a peer named web runs already"},
        {"peer https site cert=stolen\n", false, 1,
         "cert is self-signed or expired, not \"stolen\""},
        {"expect peer nobody x\n", false, 1, "no peer named nobody"},
        {"peer ucp smsc refuse=07\nexpect peer smsc x\n", false, 2, "peer smsc keeps no record",
         false, true},
        {"peer smtp mail code=451 refuse=mail\nexpect peer mail \"C: MAIL\"\n", false, 2,
         "peer mail recorded no \"C: MAIL\" in \"\"", false, true},
        {"peer https site\nstart live\ntype Port: $SITE_PORT\nclick Fetch\n"
         "expect text Reply: \"HTTP/1.0 200 ok\"\n",
         false, 5, "\"Reply:\" reads \"", true},
    });
}

// Children of this process that are still alive (not zombies).
std::vector<int> LiveChildren() {
    std::vector<int> out;
    // If /proc cannot be opened, the loop never runs and no children are reported.
    DIR* d = ::opendir("/proc");
    while (dirent* e = d ? ::readdir(d) : nullptr) {
        // Entries that are not numbers, such as "self", give 0 from atoi and are skipped.
        int pid = std::atoi(e->d_name);
        if (pid <= 0) {
            continue;
        }
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The command name sits in parentheses and may itself contain spaces or ')', so parsing
        // starts after the last ')'. A process that exited before its stat file was read leaves an
        // empty string and is skipped here.
        size_t paren = stat.rfind(')');
        if (paren == std::string::npos) {
            continue;
        }
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + paren + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == ::getpid() && state != 'Z') {
            out.push_back(pid);
        }
    }
    if (d) {
        ::closedir(d);
    }
    return out;
}

std::vector<std::string> BlocksWithPrefix(const std::string& prefix) {
    std::vector<std::string> out;
    std::error_code ec;
    // A missing /dev/shm gives an empty list through the error_code, not an exception.
    for (const auto& e : std::filesystem::directory_iterator("/dev/shm", ec)) {
        if (e.path().filename().string().rfind(prefix, 0) == 0) {
            out.push_back(e.path().filename().string());
        }
    }
    return out;
}

TEST(ScenarioLanguage, TheGatewayAndWhatItLeaves) {
    // Blocks of this test carry a prefix of their own, so that none of another root is counted.
    std::string prefix = "zscn" + std::to_string(::getpid()) + ".";
    // This is set before any run so that every gateway started below names its blocks with this
    // prefix.
    setenv("ZELMOSMS_SHM_PREFIX", prefix.c_str(), 1);
    // The doubled backslashes reach Tokenize as "\n" escapes, so g.ini gets three real lines.
    const std::string scenarioFile = "file g.ini \"[Gateway]\\nTickMs=100\\nEventEvery=0\\n\"\n";
    RunCases({
        {"gateway stop\n", false, 1, "no gateway was started"},
        {"gateway run\n", false, 1, "usage: gateway start SCENARIO-FILE | gateway stop"},
        {"expect gateway running\n", false, 1,
         "the gateway is not running: the service is not running"},
        {"expect gateway asleep\n", false, 1, "usage: expect gateway running|stopped"},
        {"file bad.ini \"[Gateway]\\nTickMs=soon\\n\"\ngateway start bad.ini\n", false, 2,
         "the gateway simulator refused the scenario: ", true},
    });
    // Started, then a failing line half-way: the runner still stops it, and nothing is left.
    for (const char* rest : {"expect gateway stopped\n", "gateway start g.ini\n", "fly away\n"}) {
        std::string text = scenarioFile + "gateway start g.ini\nexpect gateway running\n" + rest;
        Outcome o = scenario::Run(text, LiveSetup());
        EXPECT_FALSE(o.passed) << rest;
        EXPECT_EQ(o.line, 4) << o.message;
        // These checks run after each failing scenario, so they show the runner stopping the
        // gateway and removing its blocks even when the stop comes from a failure.
        EXPECT_TRUE(LiveChildren().empty()) << "a process outlived the scenario: " << rest;
        EXPECT_TRUE(BlocksWithPrefix(prefix).empty()) << "a status block outlived it: " << rest;
    }
    // Stopped by the scenario itself; the clock follows real time meanwhile.
    Outcome o = scenario::Run(scenarioFile +
                                  "gateway start g.ini\nexpect gateway running\nadvance 300\n"
                                  "gateway stop\nexpect gateway stopped\n",
                              LiveSetup());
    // On failure, the line and message are printed to locate it.
    EXPECT_TRUE(o.passed) << o.line << ": " << o.message;
    EXPECT_TRUE(LiveChildren().empty());
    EXPECT_TRUE(BlocksWithPrefix(prefix).empty());
    // This is removed so that later tests do not inherit this test's block prefix.
    unsetenv("ZELMOSMS_SHM_PREFIX");
}

}  // namespace
