// The routing group every connection dialog shares: loading the routes of an entry, the result's
// route settings, the Add and Remove rules, and the group on a real dialog.
#include "smsc/routing_group.h"

#include <gtest/gtest.h>

#include "platform/qt/harness.h"
#include "tests/support/temp_root.h"

namespace {

using namespace smsc;

// ZIZOD.INI is written straight into a temporary root. The loaders here take its path as an
// argument, so nothing is named to the support library.
class Routing : public ::testing::Test {
  protected:
    std::string Ini() const { return root_.Path("ZIZOD.INI"); }
    void Write(const std::string& text) { root_.Write("ZIZOD.INI", text); }
    testsupport::TempRoot root_;
};

// Route3 is missing, so Route4 is never read. RoutePrefOnly=Yes turns "any traffic" off.
TEST_F(Routing, LoadsUpToTheFirstEmptyRoutePendingFirst) {
    Write("[Modem - COM1:]\nRoutePrefOnly=Yes\nRoute1=44\nRoute2=49\nRoute4=33\n");
    RoutingSettings r = LoadRouting(EntryValues(Ini(), "COM1:"));
    EXPECT_FALSE(r.anyTraffic);
    EXPECT_EQ(r.routes, (std::vector<std::string>{"44", "49"}));

    // A pending value wins; a pending empty route ends the list there.
    r = LoadRouting(EntryValues(Ini(), "COM1:\tRoute1=+1\tRoutePrefOnly=No"));
    // Pending settings follow the title after TAB characters and override stored keys one by one.
    // Route1 becomes "+1" while Route2 stays "49", and RoutePrefOnly=No turns "any traffic" back
    // on.
    EXPECT_TRUE(r.anyTraffic);
    EXPECT_EQ(r.routes, (std::vector<std::string>{"+1", "49"}));
    // A pending empty Route2 stops loading after Route1, even though Route2 and Route4 are stored.
    r = LoadRouting(EntryValues(Ini(), "COM1:\tRoute2="));
    EXPECT_EQ(r.routes, (std::vector<std::string>{"44"}));

    // No section at all: any traffic, no routes.
    r = LoadRouting(EntryValues(Ini(), "COM9:"));
    EXPECT_TRUE(r.anyTraffic);
    EXPECT_TRUE(r.routes.empty());
}

// 10002 routes are written, but loading stops at kRouteKeys. The last route being "r10000" pins
// that limit at 10000.
TEST_F(Routing, LoadsAtMostTenThousandRoutes) {
    std::string ini = "[Modem - COM1:]\n";
    for (int n = 1; n <= 10002; ++n) {
        ini += "Route" + std::to_string(n) + "=r" + std::to_string(n) + "\n";
    }
    Write(ini);
    RoutingSettings r = LoadRouting(EntryValues(Ini(), "COM1:"));
    ASSERT_EQ(r.routes.size(), kRouteKeys);
    EXPECT_EQ(r.routes.back(), "r10000");
}

TEST_F(Routing, ResultCarriesOnlyWhatDiffersCaseIgnored) {
    // Stored routes are abc, def, ghi and a lone Route10000.
    Write("[Modem - COM1:]\nRoute1=abc\nRoute2=def\nRoute3=ghi\nRoute10000=last\n");
    RoutingSettings r;
    r.anyTraffic = false;
    r.routes = {"ABC", "xyz"};
    std::string entry = "COM1:";
    AppendRoutingResult(entry, r, StoredSection(Ini(), "COM1:"));
    // Route1 "ABC" matches "abc" when case is ignored, so it is left out, and Route2 differs, so
    // it is written. Route3 and Route10000 have stored values beyond the new two-item list, so
    // they are cleared with empty values. Route4 to Route9999 are absent, so they add nothing.
    EXPECT_EQ(entry, "COM1:\tRoutePrefOnly=Yes\tRoute2=xyz\tRoute3=\tRoute10000=");

    // Unchanged routes and "any traffic" against a missing key add nothing.
    r.anyTraffic = true;
    // An identical list and "any traffic" on, against a missing RoutePrefOnly, leave the entry as
    // the bare title.
    r.routes = {"abc", "def", "ghi"};
    Write("[Modem - COM1:]\nRoute1=abc\nRoute2=def\nRoute3=ghi\n");
    entry = "COM1:";
    AppendRoutingResult(entry, r, StoredSection(Ini(), "COM1:"));
    EXPECT_EQ(entry, "COM1:");
}

// Empty text is never added. A full list wins over an existing match: at 5000 of 5000, text
// already at index 2 still gives kFull, not kSelect. One below the limit still appends.
TEST(RoutingRules, AddAndRemove) {
    struct Case {
        const char* text;
        std::size_t count;
        int existing;
        std::size_t limit;
        RouteAdd expected;
    } cases[] = {
        {"", 0, -1, 5000, RouteAdd::kNothing},  // an empty route would end the list on loading
        {"", 5000, -1, 5000, RouteAdd::kNothing},   {"44", 0, -1, 5000, RouteAdd::kAppend},
        {"44", 3, 1, 5000, RouteAdd::kSelect},      {"44", 4999, -1, 5000, RouteAdd::kAppend},
        {"44", 5000, -1, 5000, RouteAdd::kFull},    {"44", 5000, 2, 5000, RouteAdd::kFull},
        {"44", 9999, -1, 10000, RouteAdd::kAppend}, {"44", 10000, -1, 10000, RouteAdd::kFull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecideRouteAdd(c.text, c.count, c.existing, c.limit), c.expected)
            << c.text << " " << c.count << " " << c.limit;
    }
    // The item before the removed one is selected, clamped at 0. Removing index 2 with 2 left
    // selects 1, removing index 1 selects 0, and an empty list gives -1.
    EXPECT_EQ(SelectionAfterRemove(0, 3), 0);
    EXPECT_EQ(SelectionAfterRemove(2, 2), 1);
    EXPECT_EQ(SelectionAfterRemove(1, 2), 0);
    EXPECT_EQ(SelectionAfterRemove(0, 0), -1);
}

// A dialog with only the group, the list taking `limit` routes.
platform::FormTemplate GroupTemplate() {
    // The template name is the key that UiHarness::ExpectDialog waits for.
    platform::FormBuilder b("DIALOG_GROUP", "Group");
    AddRoutingGroup(b);
    b.Row();
    b.DefaultButton(platform::IDOK, "OK");
    return b.Build();
}

// The limit passed to HandleRoutingCommand is 3, so the third Add fills the list.
TEST(RoutingForm, AddsSelectsRefusesAndRemoves) {
    platform::UiHarness h;
    RoutingSettings read;
    h.ExpectDialog("DIALOG_GROUP", [&] {
        EXPECT_TRUE(h.Checked("Support any outbound message traffic"));
        // Empty text is the kNothing case: no item and no message box.
        h.Click("Add");  // nothing typed: nothing added
        EXPECT_TRUE(h.Items("#" + std::to_string(kRouteList)).empty());
        h.Type("Preferred SMSC Connection for:", "44");
        h.Click("Add");
        // A successful Add clears the edit field for the next route.
        EXPECT_EQ(h.Text("Preferred SMSC Connection for:"), "");
        h.Type("Preferred SMSC Connection for:", "49");
        h.Click("Add");
        h.Type("Preferred SMSC Connection for:", "33");
        h.Click("Add");
        // The list is full at three.
        h.Type("Preferred SMSC Connection for:", "7");
        h.ExpectBox("Maximum entries in list", platform::MbIcon::Error, platform::MbButtons::Ok,
                    platform::IDOK);
        h.Click("Add");
        // A refused route stays in the field so it can be edited.
        EXPECT_EQ(h.Text("Preferred SMSC Connection for:"), "7");
        // A TAB would start another setting of the entry.
        h.Type("Preferred SMSC Connection for:", "4\t4");
        // The list is already full here, yet the TAB box comes instead of the "Maximum entries"
        // box, so the TAB check runs before the limit check.
        h.ExpectBox("Tabs and line breaks are not allowed in this field", platform::MbIcon::Error,
                    platform::MbButtons::Ok, platform::IDOK);
        h.Click("Add");
        // A "#" and a control id address a control that has no label. Removing "49" leaves 44 and
        // 33.
        h.Choose("#" + std::to_string(kRouteList), "49");
        h.Click("Remove");
        h.Tick("Support any outbound message traffic", false);
        h.Click("OK");
    });
    platform::RunDialog(
        nullptr, GroupTemplate(), [&](platform::Form* f, const platform::FormEvent& e) {
            if (e.type == platform::FormEventType::Init) {
                ShowRouting(f, RoutingSettings{});
                return platform::kAllow;
            }
            // HandleRoutingCommand returns true only for events it consumed, so OK falls through
            // to the reading below.
            if (HandleRoutingCommand(f, e, 3)) {
                return platform::kAllow;
            }
            if (e.type == platform::FormEventType::Command && e.id == platform::IDOK) {
                // The settings are read while the form is still open, before EndDialog.
                read = ReadRouting(f);
                platform::EndDialog(f, 1);
            }
            return platform::kAllow;
        });
    EXPECT_TRUE(h.ok()) << h.Report();
    EXPECT_FALSE(read.anyTraffic);
    EXPECT_EQ(read.routes, (std::vector<std::string>{"44", "33"}));
}

// "ABC" matches the listed "abc" when case is ignored. It moves the selection from index 1 to 0,
// adds nothing and still clears the field.
TEST(RoutingForm, AddingTextAlreadyListedSelectsIt) {
    platform::UiHarness h;
    h.ExpectDialog("DIALOG_GROUP", [&] {
        h.Type("Preferred SMSC Connection for:", "ABC");
        h.Click("Add");
        EXPECT_EQ(h.Items("#" + std::to_string(kRouteList)),
                  (std::vector<std::string>{"abc", "def"}));
        EXPECT_EQ(h.Text("Preferred SMSC Connection for:"), "");
        h.Click("OK");
    });
    // -2 stays apart from the -1 that stands for no selection, so a handler that never ran shows
    // up.
    int selected = -2;
    platform::RunDialog(
        nullptr, GroupTemplate(), [&](platform::Form* f, const platform::FormEvent& e) {
            if (e.type == platform::FormEventType::Init) {
                ShowRouting(f, RoutingSettings{true, {"abc", "def"}});
                platform::ListSelect(f, kRouteList, 1);
            } else if (!HandleRoutingCommand(f, e, 5000) &&
                       e.type == platform::FormEventType::Command && e.id == platform::IDOK) {
                selected = platform::ListSelection(f, kRouteList);
                platform::EndDialog(f, 1);
            }
            return platform::kAllow;
        });
    EXPECT_TRUE(h.ok()) << h.Report();
    EXPECT_EQ(selected, 0);
}

}  // namespace
