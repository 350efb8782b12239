// The Event Log viewer over a log of 100,000 events: the first fill (the dialog's
// first refresh, list included), goal under 1 s; and a later refresh after ten new events, which
// reads only what is new: its time beside a reader that starts from the top. The ratios are
// printed.
#include <chrono>
#include <cstdio>
#include <fstream>

#include "bench/bench_root.h"
#include "monitor/event_log_reader.h"
#include "monitor/event_log_viewer.h"
#include "platform/eventlog.h"
#include "platform/qt/harness.h"

namespace {

double Millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    bench::ScratchRoot root;
    std::string path = platform::ApplicationEventLogPath();
    platform::AppendEvent(path, platform::EventType::kInformation, "ZelmoSMS", {"first"}, 0);
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        for (uint32_t n = 2; n <= 100000; ++n) {
            // Every seventh event is another program's: read, but not shown.
            out << n << "\t1700000000\t" << (n % 7 ? "Information\tZelmoSMS" : "Warning\tOther")
                << "\tMessage " << n << " sent to +4479" << (10000000 + n) << ".\n";
        }
    }

    double firstFill = 0;
    {
        platform::UiHarness h;
        std::chrono::steady_clock::time_point start;
        h.ExpectDialog("DIALOG_EVENTLOG", [&] {
            firstFill = Millis(std::chrono::steady_clock::now() - start);
            std::printf("  rows shown: %d\n",
                        platform::ReportRowCount(h.TopForm(), monitor::kEventList));
            h.Click("OK");
        });
        start = std::chrono::steady_clock::now();
        monitor::RunEventLogViewer(nullptr);
    }

    monitor::EventLogReader reader;
    monitor::RefreshEventLog(reader, path);
    for (int i = 0; i < 10; ++i) {
        platform::AppendEvent(path, platform::EventType::kError, "ZelmoSMS", {"new"}, 1700000001);
    }
    auto start = std::chrono::steady_clock::now();
    monitor::EventRefresh later = monitor::RefreshEventLog(reader, path);
    double laterMs = Millis(std::chrono::steady_clock::now() - start);

    monitor::EventLogReader fresh;
    start = std::chrono::steady_clock::now();
    monitor::RefreshEventLog(fresh, path);
    double fromTopMs = Millis(std::chrono::steady_clock::now() - start);

    std::printf("Event Log viewer over 100,000 events:\n");
    std::printf("  first fill:     %8.1f ms   ratio to the 1 s goal: %.2f (%s)\n", firstFill,
                firstFill / 1000.0, firstFill < 1000.0 ? "met" : "MISSED");
    std::printf("  later refresh:  %8.3f ms   (%zu new lines) vs %8.1f ms from the top: %.0fx\n",
                laterMs, later.added, fromTopMs, fromTopMs / (laterMs > 0 ? laterMs : 1e-3));
    return 0;
}
