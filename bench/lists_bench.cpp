// Lists that scale: 10,000 items added to a list box or a drop-down list on a shown page (the
// view's layout included), then counted and read back one by one, as the pages that fill their
// lists from files do. Goal: adding and reading back take under 50 ms together; each case prints
// its time as a share of that goal.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/qt/harness.h"
#include "platform/ui/sheet.h"

namespace {

using namespace platform;

constexpr int kItems = 10000;
constexpr double kGoalMs = 50;

enum { kList = 1, kSortedList = 2, kDropDown = 3, kSortedDropDown = 4 };

PropertySheet ListsPage() {
    FormTemplate t{
        "DIALOG_LISTS",
        "",
        {{.id = kList, .kind = ControlKind::ListBox, .row = 0, .height = 10},
         {.id = kSortedList, .kind = ControlKind::ListBox, .row = 1, .sorted = true, .height = 10},
         {.id = kDropDown, .kind = ControlKind::DropDownList, .row = 2},
         {.id = kSortedDropDown, .kind = ControlKind::DropDownList, .row = 3, .sorted = true}}};
    PropertySheet s;
    s.pages.push_back({t, [](Form*, const FormEvent&) { return kAllow; }, "Lists", false});
    return s;
}

// Item texts in no particular order, so that a sorted list inserts all over the list.
std::vector<std::string> Texts() {
    std::vector<std::string> out;
    unsigned x = 12345;
    for (int i = 0; i < kItems; ++i) {
        x = x * 1103515245u + 12345u;
        char text[48];
        std::snprintf(text, sizeof text, "SMPP - host%05u.example:%u", (x >> 8) % 100000,
                      2775 + i % 7);
        out.push_back(text);
    }
    return out;
}

void BM_AddAndReadBack(benchmark::State& state) {
    const int id = static_cast<int>(state.range(0));
    const std::vector<std::string> texts = Texts();
    UiHarness h;
    h.OpenSheet(ListsPage());
    Form* f = h.TopForm();
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ListClear(f, id);
        h.Advance(0);  // the cleared list is laid out before the clock runs
        state.ResumeTiming();
        for (const std::string& t : texts) {
            ListAdd(f, id, t);
        }
        h.Advance(0);  // lets the view lay out what was added
        const int n = ListCount(f, id);
        for (int i = 0; i < n; ++i) {
            bytes += ListItemText(f, id, i).size();
        }
    }
    if (ListCount(f, id) != kItems) {
        state.SkipWithError("not every item landed in the list");
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_AddAndReadBack)
    ->ArgName("control")
    ->Arg(kList)
    ->Arg(kSortedList)
    ->Arg(kDropDown)
    ->Arg(kSortedDropDown)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

class Collector : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            ms[r.benchmark_name()] = r.GetAdjustedRealTime();  // in the case's unit: ms
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    static const char* const kNames[] = {"", "list box", "sorted list box", "drop-down list",
                                         "sorted drop-down list"};
    std::printf("\n");
    for (const auto& [name, ms] : collector.ms) {
        const int id = std::atoi(name.substr(name.rfind(':') + 1).c_str());
        std::printf(
            "%-24s %8.2f ms for 10,000 added and read back = %5.2f of the %.0f ms goal "
            "(%s)\n",
            id >= 1 && id <= 4 ? kNames[id] : name.c_str(), ms, ms / kGoalMs, kGoalMs,
            ms < kGoalMs ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
