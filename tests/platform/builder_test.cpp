// The template builder counts rows and columns, nests group boxes and keeps the label-before-edit
// order that makes a label its control's buddy.
#include "platform/ui/builder.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using platform::ControlKind;

// (id, kind, text, row, column, columnSpan, parent)
using Placed = std::tuple<int, ControlKind, std::string, int, int, int, int>;

std::vector<Placed> Places(const platform::FormTemplate& t) {
    std::vector<Placed> out;
    for (const auto& c : t.controls) {
        out.emplace_back(c.id, c.kind, c.text, c.row, c.column, c.columnSpan, c.parent);
    }
    return out;
}

TEST(FormBuilder, CountsCellsNestsGroupsAndKeepsBuddies) {
    platform::FormBuilder b("DIALOG_EXAMPLE", "Example");
    b.Label(100, "Heading:", {.span = 2}).Row();
    b.Field("&Host:", 101, ControlKind::Edit, {.limit = 255}).Row();
    b.Group(200, "Options",
            [](platform::FormBuilder& g) {
                g.Check(201, "Use &TLS").Row();
                g.Skip().Radio(202, "A", 1).Radio(203, "B", 1);
            },
            {.span = 2})
        .Row();
    b.DefaultButton(platform::IDOK, "OK").Button(platform::IDCANCEL, "Cancel");
    platform::FormTemplate t = b.Build();

    EXPECT_EQ(t.name, "DIALOG_EXAMPLE");
    EXPECT_EQ(t.caption, "Example");
    std::vector<Placed> expected{
        {100, ControlKind::Label, "Heading:", 0, 0, 2, 0},
        {0, ControlKind::Label, "&Host:", 1, 0, 1, 0},
        {101, ControlKind::Edit, "", 1, 1, 1, 0},
        {200, ControlKind::GroupBox, "Options", 2, 0, 2, 0},
        {201, ControlKind::CheckBox, "Use &TLS", 0, 0, 1, 200},
        {202, ControlKind::Radio, "A", 1, 1, 1, 200},
        {203, ControlKind::Radio, "B", 1, 2, 1, 200},
        {platform::IDOK, ControlKind::DefaultButton, "OK", 3, 0, 1, 0},
        {platform::IDCANCEL, ControlKind::Button, "Cancel", 3, 1, 1, 0},
    };
    EXPECT_EQ(Places(t), expected);
    EXPECT_EQ(t.controls[2].limit, 255);
    EXPECT_EQ(t.controls[5].group, 1);
}

// A builder handed out of a function keeps its controls (groups write into the form's own list).
platform::FormBuilder MakeHalf() {
    platform::FormBuilder b("DIALOG_HALF");
    b.Group(10, "G", [](platform::FormBuilder& g) { g.Check(11, "x"); });
    return b;
}

TEST(FormBuilder, SurvivesBeingMoved) {
    platform::FormBuilder b = MakeHalf();
    b.Row().Check(12, "y");
    platform::FormTemplate t = b.Build();
    ASSERT_EQ(t.controls.size(), 3u);
    EXPECT_EQ(t.controls[1].parent, 10);
    EXPECT_EQ(t.controls[2].row, 1);
}

}  // namespace
