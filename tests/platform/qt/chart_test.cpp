// The bar chart control on real widgets (offscreen): bars set through the UI API are what the
// harness reads back, a chart renders into a screenshot, and asking a list for bars fails.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/qt/harness.h"
#include "platform/ui/builder.h"
#include "tests/support/temp_root.h"

namespace {

using namespace platform;

enum { kDays = 10, kChart = 11 };

FormTemplate ChartTemplate() {
    FormBuilder b("DIALOG_CHART", "Chart");
    b.Add(ControlKind::ListBox, kDays).Row();
    b.Label("Per day:");
    b.Add(ControlKind::BarChart, kChart, {}, {.width = 40, .height = 10}).Row();
    b.DefaultButton(IDOK, "OK");
    return b.Build();
}

bool SameBars(const std::vector<ChartBar>& a, const std::vector<ChartBar>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].label != b[i].label || a[i].value != b[i].value ||
            a[i].highlighted != b[i].highlighted) {
            return false;
        }
    }
    return true;
}

TEST(BarChart, BarsSetAreReadBackAndDrawn) {
    testsupport::TempRoot root;
    const std::vector<ChartBar> bars = {
        {"1", 120}, {"2", 0}, {"3", 340, true}, {"4", 1000}, {"5", 7}};
    UiHarness h;
    h.ExpectDialog("DIALOG_CHART", [&] {
        EXPECT_TRUE(h.ChartBars("Per day:").empty());  // no bars until some are set
        ChartSetBars(h.TopForm(), kChart, bars);
        EXPECT_TRUE(SameBars(h.ChartBars("Per day:"), bars));
        EXPECT_TRUE(SameBars(h.ChartBars("#11"), bars));
        EXPECT_TRUE(h.Screenshot(root.Path("chart.png")));
        ChartSetBars(h.TopForm(), kChart, {});
        EXPECT_TRUE(h.ChartBars("#11").empty());
        EXPECT_TRUE(h.Screenshot(root.Path("empty.png")));
        ChartSetBars(h.TopForm(), kDays, bars);  // not a chart: nothing happens
        h.Click("OK");
    });
    RunDialog(nullptr, ChartTemplate(), [](Form* f, const FormEvent& e) {
        if (e.type == FormEventType::Command && e.id == IDOK) {
            EndDialog(f, IDOK);
        }
        return kAllow;
    });
    EXPECT_TRUE(h.ok()) << h.Report();
    QImage shot(QString::fromStdString(root.Path("chart.png")));
    ASSERT_FALSE(shot.isNull());
    // The highlighted bar has its own colour somewhere in the picture.
    bool picked = false;
    for (int y = 0; y < shot.height() && !picked; ++y) {
        for (int x = 0; x < shot.width() && !picked; ++x) {
            picked = shot.pixelColor(x, y) == QColor(0xe0, 0x7b, 0x39);
        }
    }
    EXPECT_TRUE(picked);
}

TEST(BarChart, AListIsNotAChart) {
    UiHarness h;
    h.ExpectDialog("DIALOG_CHART", [&] {
        EXPECT_TRUE(h.ChartBars("#10").empty());
        h.Click("OK");
    });
    RunDialog(nullptr, ChartTemplate(), [](Form* f, const FormEvent& e) {
        if (e.type == FormEventType::Command && e.id == IDOK) {
            EndDialog(f, IDOK);
        }
        return kAllow;
    });
    ASSERT_EQ(h.failures().size(), 1u);
    EXPECT_EQ(h.failures()[0], "\"#10\" is not a chart");
}

}  // namespace
