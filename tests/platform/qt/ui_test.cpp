// The UI layer on real widgets (offscreen): templates, control operations, report lists in
// virtual mode, timers in virtual time, the property sheet's notifications, and the harness's own
// checks on message boxes and dialogs.
#include <gtest/gtest.h>

#include "platform/qt/harness.h"
#include "platform/ui/sheet.h"
#include "platform/ui/wait_cursor.h"
#include "tests/support/temp_root.h"

namespace {

using namespace platform;

// Control ids on TestTemplate; the harness finds the same controls by their label text.
enum { kName = 10, kNotify = 11, kItems = 12, kReport = 13, kAsk = 14, kOpen = 15, kShout = 16 };

// A page that records what it is told and shows boxes and dialogs when asked to.
struct Recorder {
    // Entries look like "a:command 10/2": tag, event name, then id and notify value for commands
    // and timers.
    std::vector<std::string> log;
    int refuseApply = 0;  // kRefuse from Apply this many times
    // Makes KillActive return kRefuse, so the page keeps the focus.
    bool refuseLeave = false;
    // The answer to the Ask box.
    int answer = 0;
    // The result of the inner dialog opened by Open....
    int dialogResult = 0;
};

// The label before each control gives the name the harness looks it up by ("Name:", "Items:",
// "Rows:"). Buttons are found by their own text.
FormTemplate TestTemplate(const std::string& name) {
    FormTemplate t;
    t.name = name;
    t.caption = "Test";
    t.controls = {
        {.id = 0, .kind = ControlKind::Label, .text = "&Name:", .row = 0, .column = 0},
        {.id = kName, .kind = ControlKind::Edit, .row = 0, .column = 1},
        {.id = kNotify, .kind = ControlKind::CheckBox, .text = "&Notify", .row = 1, .column = 0},
        {.id = 0, .kind = ControlKind::Label, .text = "Items:", .row = 2, .column = 0},
        {.id = kItems,
         .kind = ControlKind::ListBox,
         .row = 2,
         .column = 1,
         .sorted = true,
         .tabStops = {40}},
        {.id = 0, .kind = ControlKind::Label, .text = "Rows:", .row = 3, .column = 0},
        {.id = kReport,
         .kind = ControlKind::ReportList,
         .row = 3,
         .column = 1,
         .multiSelect = true},
        {.id = kAsk, .kind = ControlKind::Button, .text = "&Ask", .row = 4, .column = 0},
        {.id = kOpen, .kind = ControlKind::Button, .text = "&Open...", .row = 4, .column = 1},
        {.id = kShout, .kind = ControlKind::Button, .text = "Shout", .row = 5, .column = 0},
        {.id = IDOK, .kind = ControlKind::DefaultButton, .text = "OK", .row = 6, .column = 0},
        {.id = IDCANCEL, .kind = ControlKind::Button, .text = "Cancel", .row = 6, .column = 1},
    };
    return t;
}

// Indexed by the enumerator's value, so the array must follow the enum's order. QueryCancel is
// logged as "cancel?".
std::string Name(FormEventType t) {
    static const char* kNames[] = {"init",  "command", "timer", "setactive",     "killactive",
                                   "apply", "cancel?", "help",  "querysiblings", "close"};
    return kNames[static_cast<int>(t)];
}

// Logs every event under the tag, then acts only on clicks and on the sheet's questions.
FormHandler Handler(Recorder* r, const std::string& tag) {
    return [r, tag](Form* f, const FormEvent& e) -> int {
        std::string entry = tag + ":" + Name(e.type);
        // For example, typing in Name logs "a:command 10/2": kName is 10 and TextChanged is 2.
        if (e.type == FormEventType::Command || e.type == FormEventType::Timer) {
            entry += " " + std::to_string(e.id) + "/" + std::to_string(static_cast<int>(e.notify));
        }
        r->log.push_back(entry);
        switch (e.type) {
            case FormEventType::Command:
                // Only clicks act; other notifications are logged and allowed.
                if (e.notify != Notify::Clicked) {
                    return kAllow;
                }
                if (e.id == kAsk) {
                    r->answer = ShowMessageBox(f, "Proceed?", MbIcon::Question, MbButtons::YesNo);
                } else if (e.id == kShout) {
                    ShowMessageBox(f, "First", MbIcon::Error);
                    ShowMessageBox(f, "Second", MbIcon::Error);
                } else if (e.id == kOpen) {
                    Recorder inner;
                    // The inner dialog logs into the same recorder under the tag "inner", so the
                    // test can find "inner:init" and "inner:close".
                    r->dialogResult =
                        RunDialog(f, TestTemplate("DIALOG_INNER"), Handler(r, "inner"));
                } else if (e.id == IDOK || e.id == IDCANCEL) {
                    // OK and Cancel end the form they belong to with their own id, which becomes
                    // the inner dialog's result.
                    EndDialog(f, e.id);
                }
                return kAllow;
            case FormEventType::KillActive:
                return r->refuseLeave ? kRefuse : kAllow;
            case FormEventType::Apply:
                // Counts refusals down, so refuseApply = 1 refuses only the next Apply.
                if (r->refuseApply > 0) {
                    --r->refuseApply;
                    return kRefuse;
                }
                return kAllow;
            case FormEventType::QueryCancel:
                // AnswerQueryCancel decides whether Cancel may close; the cancel test shows it
                // asking only when there are unsaved changes.
                return AnswerQueryCancel(f);
            case FormEventType::QuerySiblings:
                // Answers the sibling query from the global ConfigurationChanged flag.
                return ConfigurationChanged ? 1 : 0;
            default:
                return kAllow;
        }
    };
}

// The first page has help and the second does not. Tags "a" and "b" tell their log entries apart.
PropertySheet TwoPages(Recorder* a, Recorder* b) {
    PropertySheet s;
    s.pages.push_back({TestTemplate("DIALOG_A"), Handler(a, "a"), "First", true});
    s.pages.push_back({TestTemplate("DIALOG_B"), Handler(b, "b"), "Second", false});
    return s;
}

class UiTest : public ::testing::Test {
  protected:
    // ConfigurationChanged is global and some tests set it, so each test starts with it false.
    void SetUp() override { ConfigurationChanged = false; }
    bool Logged(const Recorder& r, const std::string& entry) {
        return std::find(r.log.begin(), r.log.end(), entry) != r.log.end();
    }
    Recorder a, b;         // outlive the harness, whose sheet reports to them until it closes
    int listCommands = 0;  // the same, for the page of ListsPage
    UiHarness h;
};

// ---- The harness's own checks on boxes and dialogs --------------------------------------------

TEST_F(UiTest, ExpectedBoxIsAnsweredAndPasses) {
    h.OpenSheet(TwoPages(&a, &b));
    // Queued before the click, because Click returns only after the handler's box has been
    // answered.
    h.ExpectBox("Proceed?", MbIcon::Question, MbButtons::YesNo, IDNO);
    EXPECT_TRUE(h.Click("Ask"));
    EXPECT_EQ(a.answer, IDNO);
    h.Finish();
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST(UiHarnessTest, BoxMistakesFail) {
    struct Case {
        const char* what;
        std::function<void(UiHarness&)> act;
        const char* failure;
    };
    // Each case breaks one rule and names the first failure the harness must report.
    const Case cases[] = {
        {"unexpected box", [](UiHarness& u) { u.Click("Ask"); },
         "unexpected message box (question, yesno): \"Proceed?\""},
        {"missing box",
         [](UiHarness& u) { u.ExpectBox("Proceed?", MbIcon::Question, MbButtons::YesNo, IDYES); },
         "expected message box \"Proceed?\" was not shown"},
        {"wrong order",
         [](UiHarness& u) {
             u.ExpectBox("Second", MbIcon::Error, MbButtons::Ok, IDOK);
             u.ExpectBox("First", MbIcon::Error, MbButtons::Ok, IDOK);
             u.Click("Shout");
         },
         "message box \"First\" shown where \"Second\" was expected"},
        {"wrong icon",
         [](UiHarness& u) {
             u.ExpectBox("Proceed?", MbIcon::Warning, MbButtons::YesNo, IDYES);
             u.Click("Ask");
         },
         "message box \"Proceed?\" has question, yesno where warning, yesno was expected"},
        {"wrong caption",
         [](UiHarness& u) {
             // The fifth argument is the caption expected.
             u.ExpectBox("Proceed?", MbIcon::Question, MbButtons::YesNo, IDYES, "Debug");
             u.Click("Ask");
         },
         "message box \"Proceed?\" has the caption \"Zelmo SMS/MMS Gateway v2013.07.02\" where "
         "\"Debug\" was expected"},
    };
    // Each case has fresh recorders and a fresh harness, so failures do not carry over.
    for (const Case& c : cases) {
        Recorder r1, r2;
        UiHarness u;
        u.OpenSheet(TwoPages(&r1, &r2));
        c.act(u);
        u.Finish();
        ASSERT_FALSE(u.ok()) << c.what;
        EXPECT_EQ(u.failures().front(), c.failure) << c.what;
    }
}

TEST_F(UiTest, DialogsAreDrivenInOrderAndChecked) {
    h.OpenSheet(TwoPages(&a, &b));
    // The script runs when the dialog opens. Inside it, the harness's lookups and clicks address
    // the dialog.
    h.ExpectDialog("DIALOG_INNER", [&] {
        EXPECT_TRUE(h.Type("Name:", "inside"));
        EXPECT_EQ(h.Text("Name:"), "inside");
        h.Click("OK");
    });
    h.Click("Open...");
    EXPECT_EQ(a.dialogResult, IDOK);
    EXPECT_TRUE(Logged(a, "inner:init"));
    EXPECT_TRUE(Logged(a, "inner:close"));
    // Back on the page, whose own Name edit was never typed into.
    EXPECT_EQ(h.Text("Name:"), "");  // back on the page
    EXPECT_TRUE(h.ok()) << h.Report();

    // An empty script leaves the dialog open; it then ends with IDCANCEL and a failure is
    // recorded.
    h.ExpectDialog("DIALOG_INNER", [] {});  // leaves it open
    h.Click("Open...");
    EXPECT_EQ(a.dialogResult, IDCANCEL);
    // Nothing is queued for this open, so it is an unexpected dialog.
    h.Click("Open...");  // nothing expected
    h.ExpectDialog("DIALOG_OTHER", nullptr);
    h.Finish();
    // The failures come in the order the events happened; the last one is only found by Finish.
    ASSERT_EQ(h.failures().size(), 3u) << h.Report();
    EXPECT_EQ(h.failures()[0], "dialog DIALOG_INNER still open after its script");
    EXPECT_EQ(h.failures()[1], "unexpected dialog DIALOG_INNER");
    EXPECT_EQ(h.failures()[2], "expected dialog DIALOG_OTHER was not opened");
}

TEST_F(UiTest, ActionsOnMissingOrDisabledControlsFail) {
    h.OpenSheet(TwoPages(&a, &b));
    // An unknown label fails and returns false; that is the first of the two failures.
    EXPECT_FALSE(h.Click("Nothing"));
    // A disabled control can't be clicked, and this produces the second failure.
    SetEnabled(h.TopForm(), kAsk, false);
    EXPECT_FALSE(h.Click("Ask"));
    ASSERT_EQ(h.failures().size(), 2u);
    EXPECT_EQ(h.failures()[1], "control \"Ask\" is disabled");
}

// ---- Controls ----------------------------------------------------------------------------------

TEST_F(UiTest, OnlyTheOperatorsChangesAreCommands) {
    h.OpenSheet(TwoPages(&a, &b));
    Form* f = h.TopForm();
    // Changes made through the API send no command to the page.
    SetText(f, kName, "set by code");
    SetChecked(f, kNotify, true);
    EXPECT_EQ(GetText(f, kName), "set by code");
    EXPECT_TRUE(IsChecked(f, kNotify));
    EXPECT_FALSE(Logged(a, "a:command 10/2"));
    // Typing and ticking act as the operator, so they reach the handler as commands: notify 2 for
    // text changes and 1 for clicks.
    h.Type("Name:", "typed");
    h.Tick("Notify", false);
    EXPECT_TRUE(Logged(a, "a:command 10/2"));  // TextChanged
    EXPECT_TRUE(Logged(a, "a:command 11/1"));  // Clicked
    EXPECT_FALSE(IsChecked(f, kNotify));
    EXPECT_EQ(h.Text("Name:"), "typed");
}

TEST_F(UiTest, ListOperations) {
    h.OpenSheet(TwoPages(&a, &b));
    Form* f = h.TopForm();
    // kItems is sorted without regard to letter case, so "Apple" comes before "fig\t3" and "pear".
    for (const char* s : {"pear", "Apple", "fig\t3"}) {
        ListAdd(f, kItems, s);
    }
    EXPECT_EQ(h.Items("Items:"), (std::vector<std::string>{"Apple", "fig\t3", "pear"}));
    // ListFind arguments: text, a prefix flag, a case flag, and a start index. With no flags the
    // match is exact but ignores letter case.
    EXPECT_EQ(ListFind(f, kItems, "apple"), 0);
    // The fifth argument set makes the match case-sensitive, so "apple" no longer finds "Apple".
    EXPECT_EQ(ListFind(f, kItems, "apple", false, true), -1);
    EXPECT_EQ(ListFind(f, kItems, "Fi", true), 1);
    EXPECT_EQ(ListFind(f, kItems, "pear", false, false, 2), 2);  // wraps round
    ListSelect(f, kItems, 2);
    EXPECT_EQ(ListSelection(f, kItems), 2);
    // ListSelect sends no command; choosing as the operator sends notify 3.
    EXPECT_FALSE(Logged(a, "a:command 12/3"));
    h.Choose("Items:", "Apple");
    EXPECT_TRUE(Logged(a, "a:command 12/3"));
    EXPECT_EQ(ListSelection(f, kItems), 0);
    EXPECT_TRUE(ListDelete(f, kItems, 0));
    // An index past the end deletes nothing and returns false.
    EXPECT_FALSE(ListDelete(f, kItems, 5));
    EXPECT_EQ(ListCount(f, kItems), 2);
    EXPECT_EQ(ListItemText(f, kItems, 1), "pear");
    // The Delete key reaches the page as notify 6.
    h.PressKey("Items:", "Delete");
    EXPECT_TRUE(Logged(a, "a:command 12/6"));
}

enum { kPick = 40, kSortedDrop = 41, kDrop = 42 };

// The page counts every command into *commands, so the int must outlive the sheet; the tests use a
// fixture member.
PropertySheet ListsPage(int* commands) {
    FormTemplate t{
        "DIALOG_LISTS",
        "",
        {{.id = 0, .kind = ControlKind::Label, .text = "&Pick:", .row = 0, .column = 0},
         {.id = kPick, .kind = ControlKind::ListBox, .row = 0, .column = 1, .multiSelect = true},
         {.id = 0, .kind = ControlKind::Label, .text = "&Sorted:", .row = 1, .column = 0},
         {.id = kSortedDrop,
          .kind = ControlKind::DropDownList,
          .row = 1,
          .column = 1,
          .sorted = true},
         {.id = 0, .kind = ControlKind::Label, .text = "P&lain:", .row = 2, .column = 0},
         {.id = kDrop, .kind = ControlKind::DropDownList, .row = 2, .column = 1}}};
    PropertySheet s;
    s.pages.push_back({t,
                       [commands](Form*, const FormEvent& e) {
                           *commands += e.type == FormEventType::Command;
                           return kAllow;
                       },
                       "Lists", false});
    return s;
}

TEST_F(UiTest, SortedListsKeepTheirOrderAtAnySize) {
    // Letters and digits only, with every letter case: the order is that of the lower-case
    // texts, and equal texts keep the order they came in.
    std::vector<std::string> texts;
    // A fixed-seed linear congruential generator, so every run builds the same 3000 texts.
    unsigned x = 7;
    for (int i = 0; i < 3000; ++i) {
        x = x * 1103515245u + 12345u;
        // Only 400 distinct numbers, so many texts repeat and their stable order can be checked.
        std::string t = "route" + std::to_string((x >> 8) % 400);
        for (char& c : t) {
            x = x * 1103515245u + 12345u;
            // Each character is independently upper-cased or not, using one bit of the next value.
            c = (x >> 16) & 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        }
        texts.push_back(t);
    }
    auto lower = [](std::string t) {
        for (char& c : t) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return t;
    };
    std::vector<std::string> expected = texts;
    // A stable sort on lower-case texts gives the order the control must produce, with equal texts
    // kept in insertion order.
    std::stable_sort(
        expected.begin(), expected.end(),
        [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    struct Case {
        const char* tab;
        int id;
        const char* label;
    };
    PropertySheet sheet = TwoPages(&a, &b);
    sheet.pages.push_back(ListsPage(&listCommands).pages.front());
    h.OpenSheet(sheet);
    // The same rule is checked for a sorted list box and a sorted drop-down list.
    for (const Case c : {Case{"First", kItems, "Items:"}, Case{"Lists", kSortedDrop, "Sorted:"}}) {
        ASSERT_TRUE(h.SelectTab(c.tab));
        Form* f = h.TopForm();
        for (size_t i = 0; i < texts.size(); ++i) {
            // The index argument cycles through -1, 0 and 1, and a sorted list ignores it. The
            // return value is where the text actually went.
            int at = ListInsert(f, c.id, static_cast<int>(i % 3) - 1, texts[i]);  // index ignored
            ASSERT_EQ(ListItemText(f, c.id, at), texts[i]) << c.label << " " << i;
        }
        EXPECT_EQ(ListCount(f, c.id), static_cast<int>(texts.size())) << c.label;
        EXPECT_EQ(h.Items(c.label), expected) << c.label;
        // Exact match, ignoring letter case. It must return the first of the run of equal texts,
        // which is checked two lines down.
        const int first = ListFind(f, c.id, "ROUTE1");  // exact, letter case ignored
        ASSERT_GE(first, 0);
        EXPECT_EQ(lower(ListItemText(f, c.id, first)), "route1");
        EXPECT_TRUE(first == 0 || lower(ListItemText(f, c.id, first - 1)) != "route1");
    }
    EXPECT_TRUE(h.ok()) << h.Report();
    // Filling both lists sent no command to the Lists page.
    EXPECT_EQ(listCommands, 0);  // filling a list through the API sends nothing
}

TEST_F(UiTest, MultiSelectionListsAndDropDowns) {
    int& commands = listCommands;
    h.OpenSheet(ListsPage(&commands));
    Form* f = h.TopForm();
    for (const char* t : {"zeta", "alpha", "mu", "beta"}) {
        ListAdd(f, kPick, t);  // unsorted: kept as added
        ListAdd(f, kDrop, t);
    }
    // On an unsorted list, the index is used: "gamma" goes in at 1 and moves the later items down.
    EXPECT_EQ(ListInsert(f, kPick, 1, "gamma"), 1);
    EXPECT_EQ(ListInsert(f, kPick, 99, "omega"), 5);  // past the end: appended
    EXPECT_EQ(h.Items("Pick:"),
              (std::vector<std::string>{"zeta", "gamma", "alpha", "mu", "beta", "omega"}));
    ListSetSelected(f, kPick, 1, true);
    ListSetSelected(f, kPick, 3, true);
    // Out of range: it is ignored and selects nothing.
    ListSetSelected(f, kPick, 9, true);  // no such item
    EXPECT_EQ(ListSelectedItems(f, kPick), (std::vector<int>{1, 3}));
    ListSetSelected(f, kPick, 1, false);
    EXPECT_EQ(ListSelectedItems(f, kPick), (std::vector<int>{3}));
    EXPECT_TRUE(ListDelete(f, kPick, 0));  // the selection moves with its item
    EXPECT_EQ(ListSelectedItems(f, kPick), (std::vector<int>{2}));
    EXPECT_EQ(ListItemText(f, kPick, 2), "mu");
    // An index past the end reads as an empty string.
    EXPECT_EQ(ListItemText(f, kPick, 5), "");
    // Prefix match ignoring case: "OM" finds "omega" at 4.
    EXPECT_EQ(ListFind(f, kPick, "OM", true), 4);
    EXPECT_EQ(ListFind(f, kPick, "gamma", false, false, 4), 0);  // wraps round
    EXPECT_EQ(commands, 0);

    EXPECT_EQ(ListSelection(f, kDrop), 0);  // a drop-down shows its first item
    ListSelect(f, kDrop, 2);
    // The harness reads a drop-down's text as its selected item.
    EXPECT_EQ(h.Text("Plain:"), "mu");
    EXPECT_TRUE(ListDelete(f, kDrop, 0));
    EXPECT_EQ(ListCount(f, kDrop), 3);
    EXPECT_EQ(ListItemText(f, kDrop, 0), "alpha");
    EXPECT_EQ(commands, 0);
    // Choosing as the operator sends exactly one command.
    h.Choose("Plain:", "beta");
    EXPECT_EQ(ListSelection(f, kDrop), 2);
    EXPECT_EQ(commands, 1);
    ListClear(f, kDrop);
    ListClear(f, kPick);
    EXPECT_EQ(ListCount(f, kDrop), 0);
    // Clearing leaves a drop-down with no selection, -1.
    EXPECT_EQ(ListSelection(f, kDrop), -1);
    EXPECT_TRUE(ListSelectedItems(f, kPick).empty());
    EXPECT_EQ(ListCount(f, kName), -1);  // not a list
    // List calls on a control that is not a list return -1.
    EXPECT_EQ(ListAdd(f, kName, "x"), -1);
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST_F(UiTest, ReportListAsksForCellsAndKeepsSelection) {
    h.OpenSheet(TwoPages(&a, &b));
    Form* f = h.TopForm();
    int asked = 0;
    ReportSetColumns(f, kReport, {{"Name", 120}, {"Size", 60}});
    // The source is called per cell, giving "rowN" and "sizeN".
    ReportSetSource(f, kReport, [&asked](int row, int col) {
        ++asked;
        return (col == 0 ? "row" : "size") + std::to_string(row);
    });
    ReportSetRowCount(f, kReport, 100000);  // virtual: nothing is filled in advance
    // The bound shows that only rows on view are asked for, not all 100000.
    EXPECT_LT(asked, 2000);
    ReportSelect(f, kReport, 3);
    ReportSelect(f, kReport, 5);
    // Shrinking to 6 rows keeps rows 3 and 5. Shrinking to 4 drops 5, since it is past the end.
    ReportSetRowCount(f, kReport, 6);
    EXPECT_EQ(ReportSelectedRows(f, kReport), (std::vector<int>{3, 5}));
    ReportSetRowCount(f, kReport, 4);
    EXPECT_EQ(ReportSelectedRows(f, kReport), (std::vector<int>{3}));
    // The harness joins a row's cells with a tab.
    EXPECT_EQ(h.Items("Rows:").back(), "row3\tsize3");
    // A double click sends notify 4 and makes that row current.
    h.DoubleClick("Rows:", "row1");
    EXPECT_TRUE(Logged(a, "a:command 13/4"));
    EXPECT_EQ(ReportCurrentRow(f, kReport), 1);
}

TEST_F(UiTest, RadioGroupsGroupBoxesAndDropDowns) {
    FormTemplate t{"DIALOG_KINDS",
                   "Kinds",
                   {{.id = 30, .kind = ControlKind::GroupBox, .text = "Mode", .row = 0},
                    {.id = 31,
                     .kind = ControlKind::Radio,
                     .text = "&Fast",
                     .row = 0,
                     .parent = 30,
                     .group = 1},
                    {.id = 32,
                     .kind = ControlKind::Radio,
                     .text = "&Safe",
                     .row = 1,
                     .parent = 30,
                     .group = 1},
                    {.id = 0, .kind = ControlKind::Label, .text = "&Kind:", .row = 1, .column = 0},
                    {.id = 33, .kind = ControlKind::DropDownList, .row = 1, .column = 1},
                    {.id = IDOK, .kind = ControlKind::DefaultButton, .text = "OK", .row = 2}}};
    std::vector<std::string> log;
    h.ExpectDialog("DIALOG_KINDS", [&] {
        EXPECT_TRUE(h.Checked("Fast"));
        h.Click("Safe");
        EXPECT_FALSE(h.Checked("Fast"));
        EXPECT_EQ(h.Items("Kind:"), (std::vector<std::string>{"SMPP", "HTTP"}));
        h.Choose("Kind:", "HTTP");
        EXPECT_EQ(h.Text("Kind:"), "HTTP");
        EXPECT_EQ(h.Text("Mode"), "Mode");
        h.Click("OK");
    });
    int r = RunDialog(nullptr, t, [&log](Form* f, const FormEvent& e) {
        if (e.type == FormEventType::Init) {
            // Fast is set in Init; only Safe's click and the others appear in the log.
            SetChecked(f, 31, true);
            ListAdd(f, 33, "SMPP");
            ListAdd(f, 33, "HTTP");
            ListSelect(f, 33, 0);
        } else if (e.type == FormEventType::Command) {
            log.push_back(std::to_string(e.id) + "/" + std::to_string(static_cast<int>(e.notify)));
            if (e.id == IDOK) {
                EXPECT_TRUE(IsChecked(f, 32));
                EXPECT_EQ(ListSelection(f, 33), 1);
                EndDialog(f, IDOK);
            }
        }
        return kAllow;
    });
    EXPECT_EQ(r, IDOK);
    // Clicking Safe sends "32/1", choosing HTTP sends "33/3", and OK (id 1) sends "1/1". Setting
    // values in Init sent nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"32/1", "33/3", "1/1"}));
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST_F(UiTest, SetTextIfChangedSetsOnlyADifferentText) {
    h.OpenSheet(TwoPages(&a, &b));
    Form* f = h.TopForm();
    // 3000 characters, to check that the comparison covers the whole text.
    const std::string longText(3000, 'q');  // compared whole, however long
    // The same rules for an edit box and a check box's label.
    for (int id : {kName, kNotify}) {
        SetText(f, id, "Empty");
        // Only letter case differs, so the text counts as unchanged: nothing is set and it returns
        // false.
        EXPECT_FALSE(SetTextIfChanged(f, id, "EMPTY")) << id;  // letter case alone: unchanged
        EXPECT_EQ(GetText(f, id), "Empty") << id;
        EXPECT_TRUE(SetTextIfChanged(f, id, "12 messages")) << id;
        EXPECT_EQ(GetText(f, id), "12 messages") << id;
        EXPECT_FALSE(SetTextIfChanged(f, id, "12 messages")) << id;
        EXPECT_TRUE(SetTextIfChanged(f, id, longText)) << id;
        EXPECT_FALSE(SetTextIfChanged(f, id, longText)) << id;
        // One extra character at the end is a change.
        EXPECT_TRUE(SetTextIfChanged(f, id, longText + "r")) << id;
    }
    // An unknown id returns false.
    EXPECT_FALSE(SetTextIfChanged(f, 999, "no such control"));
    EXPECT_FALSE(Logged(a, "a:command 10/2"));  // no TextChanged from the API
}

// ---- Timers ------------------------------------------------------------------------------------

TEST_F(UiTest, TimersFireInVirtualTime) {
    h.OpenSheet(TwoPages(&a, &b));
    Form* f = h.TopForm();
    const uint64_t start = h.Now();
    // Ticks at 1000, 2000 and 3000, so three by 3500; the timer's notify value is 0.
    SetTimer(f, 7, 1000);
    h.Advance(3500);
    EXPECT_EQ(std::count(a.log.begin(), a.log.end(), "a:timer 7/0"), 3);
    EXPECT_EQ(h.Now(), start + 3500);
    // Re-setting at 3500 with 5000 starts a fresh period, so the next tick comes at 8500: none
    // after 4999 more, one after the last 1.
    SetTimer(f, 7, 5000);  // restarts with the new period
    h.Advance(4999);
    EXPECT_EQ(std::count(a.log.begin(), a.log.end(), "a:timer 7/0"), 3);
    h.Advance(1);
    EXPECT_EQ(std::count(a.log.begin(), a.log.end(), "a:timer 7/0"), 4);
    KillTimer(f, 7);
    // After KillTimer, a minute of virtual time brings no tick.
    h.Advance(60000);
    EXPECT_EQ(std::count(a.log.begin(), a.log.end(), "a:timer 7/0"), 4);
}

// ---- The sheet ---------------------------------------------------------------------------------

TEST_F(UiTest, PagesAreInitialisedWhenFirstShownAndApplyReachesThem) {
    h.OpenSheet(TwoPages(&a, &b));
    // Only the page on view is initialised when the sheet opens; b waits until its tab is
    // selected.
    EXPECT_TRUE(Logged(a, "a:init"));
    EXPECT_FALSE(Logged(b, "b:init"));
    // Apply stays disabled until a change is marked.
    EXPECT_FALSE(h.SheetButtonEnabled("Apply"));
    MarkConfigurationChanged(h.TopForm());
    EXPECT_TRUE(h.SheetButtonEnabled("Apply"));
    h.PressSheetButton("Apply");
    // Apply reaches only pages that have been initialised.
    EXPECT_TRUE(Logged(a, "a:apply"));
    EXPECT_FALSE(Logged(b, "b:apply"));  // never shown
    EXPECT_FALSE(h.SheetButtonEnabled("Apply"));
    EXPECT_TRUE(ConfigurationChanged);  // the pages decide whether to clear it

    EXPECT_TRUE(h.SelectTab("Second"));
    EXPECT_TRUE(Logged(a, "a:killactive"));
    EXPECT_TRUE(Logged(b, "b:init"));
    EXPECT_FALSE(h.SheetButtonEnabled("Help"));  // only the first page has help
    // While b refuses to leave, selecting First fails and Second stays on top.
    b.refuseLeave = true;
    EXPECT_FALSE(h.SelectTab("First"));
    EXPECT_EQ(h.CurrentTab(), "Second");
    b.refuseLeave = false;

    // The refusing page is brought forward, so the sheet stays open on First.
    a.refuseApply = 1;  // the first page refuses: the sheet stays open there
    h.PressSheetButton("OK");
    EXPECT_TRUE(h.SheetOpen());
    EXPECT_EQ(h.CurrentTab(), "First");
    // With no refusal left, OK closes the sheet with IDOK and both pages get a close event.
    h.PressSheetButton("OK");
    EXPECT_FALSE(h.SheetOpen());
    EXPECT_EQ(h.SheetResult(), IDOK);
    EXPECT_TRUE(Logged(a, "a:close"));
    EXPECT_TRUE(Logged(b, "b:close"));
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST_F(UiTest, SheetApplyAllAppliesLikeTheOkButton) {
    h.OpenSheet(TwoPages(&a, &b));
    // Collects the apply and killactive entries, all of a's before all of b's and not in time
    // order, then clears both logs so each call sees only the latest step.
    auto applied = [this] {
        std::vector<std::string> out;
        for (const Recorder* r : {&a, &b}) {
            for (const std::string& e : r->log) {
                if (e.find(":apply") != std::string::npos ||
                    e.find(":killactive") != std::string::npos) {
                    out.push_back(e);
                }
            }
        }
        a.log.clear();
        b.log.clear();
        return out;
    };
    MarkConfigurationChanged(h.TopForm());
    EXPECT_TRUE(SheetApplyAll(h.TopForm()));  // the second page was never shown: no Apply
    // The page on top is asked to leave before anything is applied.
    EXPECT_EQ(applied(), (std::vector<std::string>{"a:killactive", "a:apply"}));
    EXPECT_FALSE(h.SheetButtonEnabled("Apply"));

    ASSERT_TRUE(h.SelectTab("Second"));
    applied();
    EXPECT_TRUE(SheetApplyAll(h.TopForm()));
    // a was initialised earlier, so it is applied too.
    EXPECT_EQ(applied(), (std::vector<std::string>{"a:apply", "b:killactive", "b:apply"}));
    EXPECT_EQ(h.CurrentTab(), "Second");

    a.refuseApply = 1;  // a refusal shows the refusing page
    EXPECT_FALSE(SheetApplyAll(h.TopForm()));
    // a refused, so b was never applied and the sheet moved to a's tab.
    EXPECT_EQ(applied(), (std::vector<std::string>{"a:apply", "b:killactive"}));
    EXPECT_EQ(h.CurrentTab(), "First");

    a.refuseLeave = true;  // the page on top keeps itself: nothing is applied
    EXPECT_FALSE(SheetApplyAll(h.TopForm()));
    // The top page refusing to leave stops everything before any Apply.
    EXPECT_EQ(applied(), (std::vector<std::string>{"a:killactive"}));
    EXPECT_EQ(h.CurrentTab(), "First");
    a.refuseLeave = false;

    // A null form is no sheet page, so it returns false.
    EXPECT_FALSE(SheetApplyAll(nullptr));
    h.ExpectDialog("DIALOG_INNER", [&] {
        EXPECT_FALSE(SheetApplyAll(h.TopForm()));  // a dialog is no page of a sheet
        h.Click("Cancel");
    });
    h.Click("Open...");
    // Cancel ended only the inner dialog; the sheet is still open.
    EXPECT_TRUE(h.SheetOpen());
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST(UiSheetTest, CancelAsksOnlyWithUnsavedChanges) {
    struct Case {
        bool changed;
        // Zero means no box is expected. Otherwise it is the answer given to the unsaved-changes
        // question.
        int answer;  // 0: no box expected
        bool closes;
    };
    // Unchanged closes without asking. Changed closes only on Yes; No and Cancel keep the sheet
    // open.
    for (const Case c : {Case{false, 0, true}, Case{true, IDYES, true}, Case{true, IDNO, false},
                         Case{true, IDCANCEL, false}}) {
        Recorder r1, r2;
        UiHarness u;
        // Set before the sheet opens; this test has no fixture to reset it.
        ConfigurationChanged = c.changed;
        u.OpenSheet(TwoPages(&r1, &r2));
        if (c.answer) {
            u.ExpectBox("Exit without saving configuration changes?", MbIcon::Question,
                        MbButtons::YesNoCancel, c.answer);
        }
        u.PressSheetButton("Cancel");
        EXPECT_EQ(u.SheetOpen(), !c.closes) << c.answer;
        u.Finish();
        EXPECT_TRUE(u.ok()) << u.Report();
    }
    // Reset here because ConfigurationChanged is global and later tests read it.
    ConfigurationChanged = false;
}

TEST_F(UiTest, ScreenshotWritesAPicture) {
    testsupport::TempRoot dir;
    h.OpenSheet(TwoPages(&a, &b));
    ASSERT_TRUE(h.Screenshot(dir.Path("sheet.png")));
    // Bytes 1 to 3 of a PNG file read "PNG", after the first signature byte.
    EXPECT_EQ(dir.Read("sheet.png").substr(1, 3), "PNG");
}

TEST_F(UiTest, FileDialogAndNoticeBox) {
    h.OpenSheet(TwoPages(&a, &b));
    std::string path;
    // The harness answers the file dialog with this path, and ChooseFileToOpen returns true with
    // it.
    h.ExpectFileDialog("/tmp/x.log");
    EXPECT_TRUE(ChooseFileToOpen(h.TopForm(), {"Open", {{"Logs", "*.log"}}, "/tmp"}, &path));
    EXPECT_EQ(path, "/tmp/x.log");
    // An empty answer acts as a cancel, so the call returns false.
    h.ExpectFileDialog("");
    EXPECT_FALSE(ChooseFileToOpen(nullptr, {}, &path));
    {
        // The notice is listed while the object exists and is gone once the scope ends.
        NoticeBox n(h.TopForm(), "Test in Progress");
        EXPECT_EQ(h.Notices(), std::vector<std::string>{"Test in Progress"});
    }
    EXPECT_TRUE(h.Notices().empty());
    EXPECT_TRUE(h.ok()) << h.Report();
}

}  // namespace
