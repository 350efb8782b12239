// The SMSC page's speed goals, on real widgets (Qt offscreen) over a scratch data root:
//   - loading the page with 200 connections (one of them with 10,000 routes), and applying it:
//     under 100 ms each;
//   - one status refresh with 200 connections, the gateway simulator running as the service (the
//     service queries, the error files and the text updates): under 5 ms;
//   - opening Modem Connection on an entry of 10,000 routes and pressing OK: under 100 ms.
// Each case prints its time against its goal.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>

#include "bench/bench_root.h"
#include "libs/zozeziv/zozeziv.h"
#include "monitor/counters.h"
#include "platform/ini.h"
#include "platform/qt/harness.h"
#include "platform/service_manager.h"
#include "smsc/modem_dialog.h"
#include "smsc/smsc_page.h"
#include "smsc/smsc_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConnections = 200;
constexpr int kRoutes = 10000;

// A data root with 200 connections listed in ZIZOD.INI, the first a modem with 10,000 routes,
// every fifth with an error file.
struct Fixture {
    bench::ScratchRoot root;
    app::ProgramValues program;
    app::PluginLibraries libs;
    app::PageServices services;
    std::string ini;

    Fixture() {
        services.program = &program;
        services.libs = &libs;
        services.places = app::DataPlacesFromSupportLibrary();
        ini = services.places.ZizodIni();
        SMSIniSetFilename(ini.c_str());
        platform::IniBatch batch;
        for (int i = 1; i <= kConnections; ++i) {
            std::string title = i == 1 ? "COM1:" : "SMPP - host" + std::to_string(i) + ":2775";
            batch.Set("ZIZOD", "Modem" + std::to_string(i), title);
            if (i % 5 == 0) {
                batch.Set(title, "RouteName", "Route " + std::to_string(i));
                std::ofstream(services.places.privateData + monitor::FileSafeName(title) + ".ERR")
                    << "Bind failed";
            }
        }
        batch.Set("Modem - COM1:", "ReceiveSMS", "Yes");
        for (int r = 1; r <= kRoutes; ++r) {
            batch.Set("Modem - COM1:", "Route" + std::to_string(r), "44" + std::to_string(r));
        }
        platform::IniApply(ini, batch);
    }
    ~Fixture() { SMSIniSetFilename(""); }

    platform::PropertySheet Sheet() const {
        platform::PropertySheet sheet;
        sheet.pages.push_back(smsc::MakeSmscPage(services));
        sheet.pages.back().title = "SMSC";
        return sheet;
    }
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::map<std::string, std::pair<double, double>> g_results;  // name -> (best ms, goal ms)

void Note(const std::string& name, double ms, double goal) {
    auto& r = g_results[name];
    r.second = goal;
    if (r.first == 0 || ms < r.first) {
        r.first = ms;
    }
}

void BM_PageLoad(benchmark::State& state) {
    Fixture fx;
    platform::UiHarness h;
    for (auto _ : state) {
        auto start = Clock::now();
        h.OpenSheet(fx.Sheet());
        double ms = Ms(Clock::now() - start);
        state.SetIterationTime(ms / 1000);
        Note("page load, 200 connections", ms, 100);
        h.CloseSheet();
    }
}
BENCHMARK(BM_PageLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PageApply(benchmark::State& state) {
    Fixture fx;
    platform::UiHarness h;
    for (auto _ : state) {
        h.OpenSheet(fx.Sheet());
        auto start = Clock::now();
        h.PressSheetButton("OK");  // leaves the page and applies the list
        double ms = Ms(Clock::now() - start);
        state.SetIterationTime(ms / 1000);
        Note("page apply, 200 connections", ms, 100);
    }
}
BENCHMARK(BM_PageApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

#ifdef GATEWAY_SIM_EXE
void BM_StatusRefresh(benchmark::State& state) {
    Fixture fx;
    setenv("ZELMOSMS_SERVICE_MANAGER", "local", 1);
    setenv("ZELMOSMS_SHM_PREFIX", ("smscbench" + std::to_string(::getpid()) + ".").c_str(), 1);
    const platform::ServiceManager& m = platform::LocalServiceManager();
    m.create({"ZelmoSMS", "Zelmo SMS/MMS Gateway", GATEWAY_SIM_EXE});
    m.start("ZelmoSMS");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    platform::UiHarness h;
    h.OpenSheet(fx.Sheet());
    h.Advance(1000);  // the first refresh fills the lines
    for (auto _ : state) {
        auto start = Clock::now();
        h.Advance(3000);  // three ticks, one refresh
        double ms = Ms(Clock::now() - start);
        state.SetIterationTime(ms / 1000);
        Note("status refresh, 200 connections", ms, 5);
    }
    const std::string lines = h.Text("#" + std::to_string(smsc::kSmscErrorLines));
    state.counters["error_lines"] =
        static_cast<double>(std::count(lines.begin(), lines.end(), '\n'));
    h.CloseSheet();
    m.remove("ZelmoSMS");
}
BENCHMARK(BM_StatusRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
#endif

void BM_ModemConnectionOpenOk(benchmark::State& state) {
    Fixture fx;
    platform::UiHarness h;
    std::vector<std::string> items;
    smsc::ConnectionDialogContext context{nullptr, &fx.services, &items};
    for (auto _ : state) {
        std::string entry = "COM1:\tSaveRoute=COM1:";
        h.ExpectDialog("DIALOG_ROUTING", [&] { h.Click("OK"); });
        auto start = Clock::now();
        smsc::RunModemConnectionDialog(context, &entry);
        double ms = Ms(Clock::now() - start);
        state.SetIterationTime(ms / 1000);
        Note("Modem Connection, 10,000 routes", ms, 100);
        benchmark::DoNotOptimize(entry);
    }
}
BENCHMARK(BM_ModemConnectionOpenOk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n");
    for (const auto& [name, r] : g_results) {
        std::printf("%-36s best %8.2f ms, goal %6.1f ms: ratio %.2f (%s)\n", name.c_str(), r.first,
                    r.second, r.first / r.second, r.first <= r.second ? "met" : "MISSED");
    }
    return 0;
}
