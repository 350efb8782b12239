// The 2-Way page's settings logic: the older command form converted on load, the fields of an
// entry, the load past key 201, the renumbering and deletion walk of apply, the checks of a new
// command on real files, and the MMS post URL's scheme.
#include "web/twoway_settings.h"

#include <gtest/gtest.h>

#include "config/text.h"
#include "tests/support/temp_root.h"

namespace {

TEST(TwoWaySettings, OlderBlankSeparatedEntriesAreConverted) {
    struct Case {
        const char* stored;
        const char* loaded;
    };
    const Case cases[] = {
        {"HELP http://example.com/help?from=@@SENDER@@ Yes",
         "HELP\thttp://example.com/help?from=@@SENDER@@\tYes"},
        {"HELP\thttp://example.com/x Yes", "HELP\thttp://example.com/x\tYes"},
        {"HELP\thttp://x\tYes", "HELP\thttp://x\tYes"},
        {"HELP\thttp://x\tNo\t1234", "HELP\thttp://x\tNo\t1234"},
        {"INFO mailto:a@b.c", "INFO\tmailto:a@b.c"},  // one blank: one TAB
        {"single", "single"},
        {"a b c d", "a b\tc\td"},
        {"", ""},
    };
    // The stored text goes to the failure message, so a failing case can be told apart from the
    // others.
    for (const Case& c : cases) {
        EXPECT_EQ(web::ConvertOlderCommand(c.stored), c.loaded) << c.stored;
    }
}

TEST(TwoWaySettings, FieldsOfAnEntry) {
    // An entry has up to four TAB-separated fields. A lowercase "yes" still sets returnsResponse,
    // and the fourth field becomes phones.
    auto f = web::SplitCommand("help\thttp://x\tyes\t1234");
    EXPECT_EQ(f.prefix, "help");
    EXPECT_EQ(f.command, "http://x");
    EXPECT_TRUE(f.returnsResponse);
    EXPECT_EQ(f.phones, "1234");
    f = web::SplitCommand("HELP\thttp://x");
    EXPECT_EQ(f.prefix, "HELP");
    EXPECT_EQ(f.command, "http://x");
    EXPECT_FALSE(f.returnsResponse);
    // SplitCommand does not convert the older blank-separated form itself. Given one, prefix and
    // command come back empty, so ConvertOlderCommand has to run first.
    f = web::SplitCommand("HELP http://x");
    EXPECT_EQ(f.prefix, "");
    EXPECT_EQ(f.command, "");

    // JoinCommand writes false as "No" and leaves out the fourth field when phones is empty. A
    // true value with phones gives "Yes" and the trailing TAB field.
    EXPECT_EQ(web::JoinCommand({"*", "http://x?@@SMS@@", false, ""}), "*\thttp://x?@@SMS@@\tNo");
    EXPECT_EQ(web::JoinCommand({"HELP", "http://x", true, "1234"}), "HELP\thttp://x\tYes\t1234");
    // With only three fields there is no phones field, so CommandPhones gives the empty string.
    EXPECT_EQ(web::CommandPhones("a\tb\tc"), "");
    EXPECT_EQ(web::CommandPrefix("a\tb\tc"), "a");

    const std::vector<std::string> entries{"help\thttp://a\tNo\t1234", "HELP\thttp://b\tNo",
                                           "INFO\thttp://c\tNo\t1234"};
    // The prefix compares without regard to case, but phones must match too. "Help" with "1234"
    // finds index 0. "help" with no phones finds index 1, the entry that has no fourth field, not
    // entry 0. An unmatched pair gives -1.
    EXPECT_EQ(web::FindSameCommand(entries, "Help", "1234"), 0);
    EXPECT_EQ(web::FindSameCommand(entries, "help", ""), 1);
    EXPECT_EQ(web::FindSameCommand(entries, "info", "5678"), -1);
}

// The stored keys are 1, 2 (empty), 150, 190 to 230, and 232. Key 2 is empty and left out. Keys 1
// and 150 make 2 entries and 190 to 230 make 41. Key 231 is missing, which ends the load past 201,
// so key 232 is never read.
TEST(TwoWaySettings, LoadPast201AndRemoveEverything) {
    testsupport::TempRoot root;
    const std::string ini = root.Path("ZIZOD.INI");
    std::string text =
        "[ZIZOD]\nReceiveSMSCommand1=HELP http://x?@@SMS@@ No\n"
        "ReceiveSMSCommand2=\nReceiveSMSCommand150=B\thttp://b\tNo\n";
    for (int n = 190; n <= 230; ++n) {
        text +=
            "ReceiveSMSCommand" + std::to_string(n) + "=K" + std::to_string(n) + "\thttp://k\tNo\n";
    }
    text += "ReceiveSMSCommand232=lost\thttp://l\tNo\nOther=1\n";
    root.Write("ZIZOD.INI", text);
    const auto loaded = web::LoadCommands(ini);
    ASSERT_EQ(loaded.size(), 2u + 41u);
    // Key 1 was stored in the older blank-separated form and comes back converted to TABs.
    EXPECT_EQ(loaded.front(), "HELP\thttp://x?@@SMS@@\tNo");
    EXPECT_EQ(loaded.back(), "K230\thttp://k\tNo");

    // Everything removed: the walk visits 1 to 201, then goes on while keys follow.
    platform::IniBatch batch;
    // RewriteCommands only queues changes into the batch; nothing reaches the file until IniApply.
    // With an empty list every visited key is deleted. The gap at 231 ends the walk, so key 232
    // and the unrelated Other key remain.
    web::RewriteCommands(batch, ini, {});
    ASSERT_TRUE(platform::IniApply(ini, batch));
    EXPECT_EQ(platform::IniReadSection(ini, "ZIZOD"),
              (std::vector<std::pair<std::string, std::string>>{
                  {"ReceiveSMSCommand232", "lost\thttp://l\tNo"}, {"Other", "1"}}));

    // Renumbered from 1 without gaps; keys after the last entry deleted.
    root.Write("ZIZOD.INI",
               "[ZIZOD]\nReceiveSMSCommand3=c\nReceiveSMSCommand7=g\nReceiveSMSCommand201=z\n"
               "ReceiveSMSCommand202=y\n");
    platform::IniBatch renumber;
    web::RewriteCommands(renumber, ini, {"a\thttp://a\tNo", "b\thttp://b\tNo"});
    ASSERT_TRUE(platform::IniApply(ini, renumber));
    EXPECT_EQ(web::LoadCommands(ini),
              (std::vector<std::string>{"a\thttp://a\tNo", "b\thttp://b\tNo"}));
    EXPECT_FALSE(platform::IniRead(ini, "ZIZOD", "ReceiveSMSCommand3"));
    EXPECT_FALSE(platform::IniRead(ini, "ZIZOD", "ReceiveSMSCommand202"));
}

// The file names below are created empty under the temporary root, so the checks run against real
// files and one real directory.
TEST(TwoWaySettings, ChecksOfANewCommand) {
    testsupport::TempRoot root;
    root.Write("tools/reply.EXE", "");
    root.Write("tools/plain", "");
    root.Write("tools/my prog", "");
    root.Write("tools/v1.2/run", "");
    root.Write("dir.d/x", "");
    const std::string tools = root.Path("tools/");
    // In each MailContext the first function gives the relay name and the second tells whether the
    // MMSC is active. An empty name means there is no relay.
    web::MailContext noRelay{[] { return std::string(); }, [] { return true; }};
    web::MailContext stopped{[] { return std::string("relay"); }, [] { return false; }};
    web::MailContext running{[] { return std::string("relay"); }, [] { return true; }};
    using V = web::CommandVerdict;
    struct Case {
        std::string command;
        bool response;
        const web::MailContext* mail;
        V verdict;
        std::string tried;
    };
    const std::string longUrl = "http://example.com/?q=@@SMS@@&pad=" + std::string(32000, 'x');
    const Case cases[] = {
        {"", false, &running, V::kRequired, ""},
        {"notepad", false, &running, V::kNoReplacement, ""},
        {"notepad", true, &running, V::kProgramMissing, "notepad.EXE"},
        {"http://x/?s=@@sender@@", false, &running, V::kAccept, ""},
        {"HTTPS://x/", true, &running, V::kAccept, ""},
        {"httppost://x/@@FullSMS@@", false, &running, V::kAccept, ""},
        {"httpspost://x/@@SMS@@", false, &running, V::kAccept, ""},
        {"ftp://x/@@SMS@@", false, &running, V::kProgramMissing, "ftp://x/@@SMS@@.EXE"},
        {longUrl, false, &running, V::kAccept, ""},
        {"MAILTO:ops@example.com", false, &noRelay, V::kMailNoRelay, ""},
        {"mailto:ops@example.com", false, &stopped, V::kMailMmscInactive, ""},
        {"mailto:ops@example.com", false, &running, V::kAccept, ""},
        // Program command lines: the name as given, then with ".EXE".
        {tools + "reply @@SMS@@", false, &running, V::kAccept, ""},
        {tools + "plain @@SMS@@", false, &running, V::kAccept, ""},
        {tools + "missing @@SMS@@", false, &running, V::kProgramMissing, tools + "missing.EXE"},
        {tools + "v1.2/none @@SMS@@", false, &running, V::kProgramMissing, tools + "v1.2/none.EXE"},
        {tools + "none.sh @@SMS@@", false, &running, V::kProgramMissing, tools + "none.sh"},
        {"\"" + tools + "my prog\" @@SMS@@", false, &running, V::kAccept, ""},
        // An opening quote without its closing one is dropped before the program is taken.
        {"\"" + tools + "plain @@SMS@@", false, &running, V::kAccept, ""},
        {"\"" + tools + "my prog @@SMS@@", false, &running, V::kProgramMissing, tools + "my.EXE"},
        {"C:\\tools\\reply @@SMS@@", false, &running, V::kProgramMissing, "C:\\tools\\reply.EXE"},
        // A directory is no program.
        {root.Path("dir.d") + " @@SMS@@", false, &running, V::kProgramMissing, root.Path("dir.d")},
        {tools + std::string(32000, 'p') + " @@SMS@@", false, &running, V::kProgramMissing,
         tools + std::string(32000, 'p') + ".EXE"},
    };
    for (const Case& c : cases) {
        const web::CommandCheck check = web::CheckCommand(c.command, c.response, *c.mail);
        EXPECT_EQ(check.verdict, c.verdict) << c.command.substr(0, 80);
        EXPECT_EQ(check.programTried, c.tried) << c.command.substr(0, 80);
    }
    // The message puts two blanks after the colon and CR LF line breaks before the advice.
    EXPECT_EQ(web::ProgramMissingMessage("a.EXE"),
              "Cannot locate program file:  a.EXE\r\n\r\nPlease specify an http://url, or a "
              "valid executable file name.");
}

TEST(TwoWaySettings, MmsPostUrlGetsAScheme) {
    EXPECT_EQ(web::WithUrlScheme("example.com/mms"), "http://example.com/mms");
    EXPECT_EQ(web::WithUrlScheme("https://example.com/mms"), "https://example.com/mms");
    EXPECT_EQ(web::WithUrlScheme("ftp://x"), "ftp://x");
    EXPECT_EQ(web::WithUrlScheme(""), "");

    testsupport::TempRoot root;
    // Each row of the settings table gets one Shown entry by index, and the rows are saved into
    // this INI section.
    const config::SettingsPlace place{root.Path("ZIZOD.INI"), "ZIZOD"};
    std::vector<config::Shown> shown(web::TwoWaySettingsTable().size());
    shown[0].checked = false;  // ReceiveSMS
    shown[1].checked = true;   // ReceiveMMS: only beside ReceiveSMS
    shown[2].text = "host/mms";
    shown[5].text = "(default)";
    // SaveTwoWayRows returns one value per table row. ReceiveMMS gives "No" even though it is
    // ticked, because ReceiveSMS is not. The post URL gets its scheme and keeps its case. The
    // "(default)" charset gives no value at all.
    const auto values = web::SaveTwoWayRows(shown, place);
    ASSERT_EQ(values.size(), 6u);
    EXPECT_EQ(values[0].value, "No");
    EXPECT_EQ(values[1].value, "No");
    EXPECT_EQ(values[2].value, "http://host/mms");
    EXPECT_TRUE(values[2].matchCase);
    EXPECT_EQ(values[5].key, "ReceiveSMSCharset");
    EXPECT_EQ(values[5].value, std::nullopt);
}

}  // namespace
