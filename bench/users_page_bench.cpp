// The SMS Users page with 100,000 users, on real widgets (offscreen), built from its row of the
// console's page table: its first showing (the user file opened and read, the list sized, the
// first rows drawn) against a goal of 100 ms, drawing a screenful of rows somewhere else in the
// list against 5 ms, and a jump as the operator types a letter against 1 ms. Each case prints
// its time as a share of its goal ("goal_share", 1 = the goal), and the share its thread's CPU time
// makes ("cpu_goal_share": what the wall time would be on a machine not shared with others).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/pages.h"
#include "bench/bench_root.h"
#include "libs/zozeziv/user_file.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/qt/harness.h"

namespace {

constexpr int kUsers = 100000;
using Ms = std::chrono::duration<double, std::milli>;

double ThreadCpuMs() {
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Wall and CPU time of the timed parts of a benchmark.
struct Timing {
    double wall = 0, cpu = 0;
    std::chrono::steady_clock::time_point start;
    double cpuStart = 0;
    void Start() {
        start = std::chrono::steady_clock::now();
        cpuStart = ThreadCpuMs();
    }
    void Stop() {
        wall += Ms(std::chrono::steady_clock::now() - start).count();
        cpu += ThreadCpuMs() - cpuStart;
    }
    void Report(benchmark::State& state, double goalMs) const {
        const double n = static_cast<double>(state.iterations());
        state.counters["ms"] = wall / n;
        state.counters["goal_share"] = wall / n / goalMs;
        state.counters["cpu_goal_share"] = cpu / n / goalMs;
    }
};

// A scratch data root with a user file of kUsers users of varied names, the harness and the
// services of the page.
struct Fixture {
    bench::ScratchRoot root;
    std::string path;
    app::ProgramValues program;
    app::PageServices services;
    platform::UiHarness* harness = nullptr;

    Fixture() {
        std::mt19937 rng(7);
        std::vector<UserRecord> records(kUsers);
        for (int i = 0; i < kUsers; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%c%c%c%c%06d", 'a' + static_cast<char>(rng() % 26),
                          'a' + static_cast<char>(rng() % 26), 'a' + static_cast<char>(rng() % 26),
                          'a' + static_cast<char>(rng() % 26), i);
            records[i] = zozeziv::EmptyUserRecord();
            zozeziv::SetUserName(records[i], name);
            zozeziv::SetFullName(records[i], std::string("Full name of ") + name);
        }
        std::sort(records.begin(), records.end(), [](const UserRecord& a, const UserRecord& b) {
            return zozeziv::CompareNames(zozeziv::UserName(a), zozeziv::UserName(b)) < 0;
        });
        std::filesystem::create_directories(root.path() + "/ProgramData");
        path = root.path() + "/ProgramData/" ZOZEZIV_USER_FILE;
        std::ofstream(path, std::ios::binary) << zozeziv::SerializeUserFile(records, 2);
        services.program = &program;
        services.places = app::DataPlacesFromSupportLibrary();
        app::AddDialogs(services.dialogs, services);
        harness = new platform::UiHarness;
    }

    // Moves the file's serial on, as a change by another process would, so that the next open
    // reads the file again rather than take the copy this process keeps.
    void TouchFile(uint64_t serial) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        unsigned char bytes[8];
        for (int i = 0; i < 8; ++i) {
            bytes[i] = static_cast<unsigned char>(serial >> (8 * i));
        }
        if (fd >= 0) {
            ::pwrite(fd, bytes, sizeof bytes, 24);
            ::close(fd);
        }
    }

    void OpenPage() { harness->OpenSheet(*app::SinglePageSheet("users", services)); }
};

Fixture& Shared() {
    static Fixture* fixture = new Fixture;  // the harness outlives the benchmarks
    return *fixture;
}

void BM_FirstShowing(benchmark::State& state) {
    Fixture& f = Shared();
    uint64_t serial = 100;
    Timing t;
    for (auto _ : state) {
        state.PauseTiming();
        f.harness->CloseSheet();
        f.TouchFile(++serial);
        state.ResumeTiming();
        t.Start();
        f.OpenPage();
        f.harness->Repaint();  // laid out and drawn
        t.Stop();
    }
    if (platform::ReportRowCount(f.harness->TopForm(), 100) != kUsers) {
        state.SkipWithError("the page did not list every user");
    }
    t.Report(state, 100.0);
}
BENCHMARK(BM_FirstShowing)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_DrawScreenful(benchmark::State& state) {
    Fixture& f = Shared();
    f.OpenPage();
    f.harness->Advance(0);
    platform::Form* page = f.harness->TopForm();
    std::mt19937 rng(3);
    Timing t;
    for (auto _ : state) {
        const int row = static_cast<int>(rng() % kUsers);
        t.Start();
        platform::ReportEnsureVisible(page, 100, row);
        f.harness->Repaint();  // the rows now in view are asked for and painted
        t.Stop();
    }
    t.Report(state, 5.0);
}
BENCHMARK(BM_DrawScreenful)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_TypedJump(benchmark::State& state) {
    Fixture& f = Shared();
    f.OpenPage();
    f.harness->Advance(0);
    std::mt19937 rng(5);
    Timing t;
    for (auto _ : state) {
        state.PauseTiming();
        f.harness->Advance(2000);  // a pause: the next key starts a new search
        f.harness->Repaint();
        const std::string letter(1, static_cast<char>('a' + rng() % 26));
        state.ResumeTiming();
        t.Start();
        f.harness->PressKey("#100", letter);
        t.Stop();
    }
    t.Report(state, 1.0);
}
BENCHMARK(BM_TypedJump)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
