// The Statistics dialog of monitor/statistics_dialog.h: the template and its handler.
#include "monitor/statistics_dialog.h"

#include <memory>

#include "platform/clock.h"
#include "platform/ui/builder.h"

namespace monitor {
namespace {

using platform::ControlKind;

// The chart and its caption follow the line picked in the list: the days of its month, the day
// of a day line standing out. No line, no bars.
void ShowMonthOf(platform::Form* f, const Statistics& s, int index) {
    if (index < 0 || index >= static_cast<int>(s.lines.size())) {
        platform::SetText(f, kStatisticsMonth, "");
        platform::ChartSetBars(f, kStatisticsChart, {});
        return;
    }
    const StatisticsLine& line = s.lines[static_cast<std::size_t>(index)];
    std::vector<platform::ChartBar> bars;
    int day = 0;
    for (uint32_t count : MonthDailyCounts(s, line.year, line.month)) {
        ++day;
        bars.push_back({std::to_string(day), count, day == line.day});
    }
    platform::SetText(f, kStatisticsMonth,
                      std::string(MonthName(line.month)) + " " + std::to_string(line.year));
    platform::ChartSetBars(f, kStatisticsChart, bars);
}

}  // namespace

platform::FormTemplate StatisticsTemplate() {
    platform::FormBuilder b("DIALOG_USERSTATS", "Statistics");
    // One tab stop at 130 dialog units: a dialog unit is a quarter of an average character, the
    // unit of the template's tab stops.
    b.Add(ControlKind::ListBox, kStatisticsList, {},
          {.rowSpan = 2, .width = 54, .height = 18, .tabStops = {130}});
    b.Label(kStatisticsMonth, "", {.span = 2});
    b.Row().Skip();
    b.Add(ControlKind::BarChart, kStatisticsChart, {}, {.span = 2, .width = 48, .height = 14});
    b.Row().Skip(2);
    b.DefaultButton(platform::IDOK, "OK");
    return b.Build();
}

int RunStatisticsDialog(platform::Form* owner, CounterSource source) {
    auto shown = std::make_shared<Statistics>();
    auto handler = [shown, source = std::move(source)](platform::Form* f,
                                                       const platform::FormEvent& e) -> int {
        if (e.type == platform::FormEventType::Init) {
            // Read once: the list is not refreshed while the dialog is open.
            *shown = ReadStatistics(source, LocalDate(platform::WallSeconds()).year);
            for (const StatisticsLine& line : shown->lines) {
                platform::ListAdd(f, kStatisticsList, line.text);
            }
            const int last = static_cast<int>(shown->lines.size()) - 1;
            platform::ListSelect(f, kStatisticsList, last);
            ShowMonthOf(f, *shown, last);
        } else if (e.type == platform::FormEventType::Command) {
            if (e.id == kStatisticsList && e.notify == platform::Notify::SelectionChanged) {
                ShowMonthOf(f, *shown, platform::ListSelection(f, kStatisticsList));
            } else if (e.id == platform::IDOK && e.notify == platform::Notify::Clicked) {
                platform::EndDialog(f, 1);
            } else if (e.id == platform::IDCANCEL && e.notify == platform::Notify::Clicked) {
                platform::EndDialog(f, 0);
            }
        }
        return platform::kAllow;
    };
    return platform::RunDialog(owner, StatisticsTemplate(), handler) == 1 ? 1 : 0;
}

int RunConnectionStatisticsDialog(platform::Form* owner, const DataPaths& paths,
                                  const std::string& title) {
    return RunStatisticsDialog(owner, ConnectionCounterSource(paths, title));
}

}  // namespace monitor
