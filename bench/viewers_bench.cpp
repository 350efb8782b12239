// How the message viewers keep up with a large gateway. In one run:
//   - ScanOutboundQueue over 100,000 queue files in 20 route directories, beside `cat` reading the
//     same files (goal: at most twice cat's time); the same for ScanReceivedSms over 100,000
//     received files;
//   - sorting 100,000 rows by each column (goal: under 100 ms), and a column click: sort, the
//     cells of a screenful drawn, the selected row found again by its key (goal: under 150 ms);
//   - the heap a viewer holds for 100,000 rows (goal: under 80 MB).
// Then the Google Benchmark cases of the sort.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_root.h"
#include "libs/zozeziv/zozeziv.h"
#include "monitor/counters.h"
#include "platform/qt/harness.h"
#include "viewers/list_viewer_settings.h"
#include "viewers/message_scans.h"
#include "viewers/queue_viewer.h"
#include "viewers/row_table.h"

extern char** environ;

namespace {

constexpr int kFiles = 100000;
constexpr int kRoutes = 20;
constexpr int kCatBatch = 5000;
constexpr int kRounds = 3;

double Millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Wall time and the time this thread ran: on a shared machine the second shows what the work
// costs, the first what the operator waits.
struct Stopwatch {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    timespec cpu = Now();
    static timespec Now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t;
    }
    double WallMs() const { return Millis(std::chrono::steady_clock::now() - wall); }
    double CpuMs() const {
        timespec t = Now();
        return static_cast<double>(t.tv_sec - cpu.tv_sec) * 1e3 +
               static_cast<double>(t.tv_nsec - cpu.tv_nsec) / 1e6;
    }
};

std::string QueueFile(int i) {
    std::string file = "[SMS]\r\nPhoneNumber=+4477009" + std::to_string(10000 + i % 89999) +
                       "\r\nSender=Zelmo\r\nData=Your code is " + std::to_string(100000 + i) +
                       ". Do not share it.\\nReply STOP to end.\r\nSubmittedBy=192.168.1.20\r\n"
                       "SubmitUser=web" +
                       std::to_string(i % 17) + "\r\nValidity=1440\r\n";
    if (i % 4 == 0) {
        file += "[ErrorDetail]\r\nRetryCount=" + std::to_string(i % 5) +
                "\r\nLastRetryTime=20130702101112\r\nLastErrorInfo=Throttling error\r\n";
    }
    return file;
}

std::string ReceivedFile(int i) {
    std::string file = "[SMS-IN]\r\nPhoneNumber=+447700900111\r\nSender=+4477009" +
                       std::to_string(10000 + i % 89999) + "\r\n";
    if (i % 3 == 0) {
        file += "binary=Yes\r\ndcs=08\r\nData=0048006500790020004B00F6006C006E0021\r\n";
    } else if (i % 3 == 1) {
        file += "binary=Yes\r\ndcs=00\r\nData=C8329BFD06\r\n";
    } else {
        file += "Data=Reply " + std::to_string(i) + " received\r\n";
    }
    return file;
}

bool Write(const std::string& path, const std::string& content) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    return std::fclose(f) == 0 && ok;
}

// Runs cat over the files of one directory in batches, output to /dev/null.
bool RunCat(const std::string& dir, const std::vector<std::string>& names) {
    for (std::size_t first = 0; first < names.size(); first += kCatBatch) {
        std::vector<char*> argv{const_cast<char*>("cat")};
        for (std::size_t i = first; i < names.size() && i < first + kCatBatch; ++i) {
            argv.push_back(const_cast<char*>(names[i].c_str()));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int rc = posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            return false;
        }
    }
    return true;
}

struct Tree {
    std::vector<std::pair<std::string, std::vector<std::string>>> dirs;  // directory, names
};

// Writes kFiles files spread over `base` and its subdirectories.
Tree MakeTree(const std::string& base, int subdirectories, const char* extensions[], int kinds,
              std::string (*content)(int)) {
    Tree t;
    t.dirs.push_back({base, {}});
    for (int r = 1; r <= subdirectories; ++r) {
        std::string dir = base + "SMPP - host" + std::to_string(r) + "-2775/";
        std::filesystem::create_directories(dir);
        t.dirs.push_back({dir, {}});
    }
    for (int i = 0; i < kFiles; ++i) {
        auto& [dir, names] = t.dirs[static_cast<std::size_t>(i) % t.dirs.size()];
        names.push_back("MSG" + std::to_string(i) + extensions[i % kinds]);
        if (!Write(dir + names.back(), content(i))) {
            std::perror("writing the files");
            return {};
        }
    }
    return t;
}

template <typename Scan>
void Compare(const char* what, const Tree& tree, Scan scan) {
    double bestScan = 1e300;
    double bestCat = 1e300;
    std::size_t rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (const auto& [dir, names] : tree.dirs) {
            if (!RunCat(dir, names)) {
                std::fprintf(stderr, "cat failed\n");
                return;
            }
        }
        bestCat = std::min(bestCat, Millis(std::chrono::steady_clock::now() - start));
        start = std::chrono::steady_clock::now();
        viewers::ScanResult r = scan();
        bestScan = std::min(bestScan, Millis(std::chrono::steady_clock::now() - start));
        rows = r.rows.size();
    }
    std::printf("%s over %d files (%zu rows), best of %d runs\n", what, kFiles, rows, kRounds);
    std::printf("  scan:                  %8.1f ms\n", bestScan);
    std::printf("  cat of the same files: %8.1f ms\n", bestCat);
    std::printf("  ratio: %.2f (goal: at most 2.00)\n\n", bestScan / bestCat);
}

std::vector<viewers::Row> g_rows;  // the queue's rows, for the sort cases

void SortsAndClick() {
    double worst = 0;
    double worstCpu = 0;
    for (int column = 1; column <= 5; ++column) {
        for (int state : {column, -column}) {
            std::vector<viewers::Row> rows = g_rows;
            Stopwatch w;
            viewers::SortRows(rows, state);
            worst = std::max(worst, w.WallMs());
            worstCpu = std::max(worstCpu, w.CpuMs());
        }
    }
    std::printf(
        "Sorting %zu rows by each column, both ways: slowest %.1f ms (%.1f ms of CPU) "
        "(goal: under 100)\n",
        g_rows.size(), worst, worstCpu);

    viewers::RowTable table(4);
    viewers::ScanResult copy;
    copy.rows = g_rows;
    table.Replace(std::move(copy));
    table.SortBy(4);
    const std::string key = table.Key(static_cast<int>(table.Count() / 2));
    double worstClick = 0;
    double worstClickCpu = 0;
    for (int column = 1; column <= 5; ++column) {
        Stopwatch w;
        table.Click(column);
        std::size_t drawn = 0;
        std::optional<int> row = table.FindKey(key);
        int top = row ? std::max(0, *row - 20) : 0;
        for (int r = top; r < top + 40; ++r) {  // a screenful of cells
            for (int c = 0; c < 5; ++c) {
                drawn += table.Cell(r, c).size();
            }
        }
        benchmark::DoNotOptimize(drawn);
        worstClick = std::max(worstClick, w.WallMs());
        worstClickCpu = std::max(worstClickCpu, w.CpuMs());
    }
    std::printf(
        "A column click on the rows (sort, a screenful of cells, the selection found "
        "again): slowest %.1f ms (%.1f ms of CPU) (goal: under 150)\n\n",
        worstClick, worstClickCpu);
}

// The Outbound SMS Queue viewer itself (offscreen) over the 100,000 files: each column clicked
// twice, timed from the click to the list redrawn with the selected row found again.
void ViewerClicks() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    monitor::DataPaths paths = monitor::CurrentDataPaths();
    SMSIniSetFilename(paths.configFile.c_str());
    viewers::ViewerServices services;
    services.paths = paths;
    viewers::RowTable table(viewers::OutboundQueueText().initialSortState);
    platform::UiHarness h;
    double worst = 0;
    double worstCpu = 0;
    double opening = 0;
    h.ExpectDialog(viewers::kListViewerTemplate, [&] {
        h.Choose("#101", "MSG50000.REQ");
        for (int column = 0; column < 5; ++column) {
            for (int twice = 0; twice < 2; ++twice) {
                Stopwatch w;
                h.ClickColumn("#101", column);
                worst = std::max(worst, w.WallMs());
                worstCpu = std::max(worstCpu, w.CpuMs());
            }
        }
        h.Click("Close");
    });
    auto start = std::chrono::steady_clock::now();
    viewers::RunOutboundQueueViewer(nullptr, services, table);
    opening = Millis(std::chrono::steady_clock::now() - start);
    std::printf(
        "The queue viewer over %zu rows: opened, ten clicks and closed in %.0f ms; the "
        "slowest column click (sort, redraw, selection found again) %.1f ms (%.1f ms of CPU) "
        "(goal: under 150)%s\n\n",
        table.Count(), opening, worst, worstCpu, h.ok() ? "" : (" FAILED: " + h.Report()).c_str());
}

void Memory(const std::string& queueDir) {
    malloc_trim(0);
    const std::size_t before = mallinfo2().uordblks;
    {
        viewers::RowTable table(4);
        table.Replace(viewers::ScanOutboundQueue(queueDir));
        malloc_trim(0);
        const std::size_t after = mallinfo2().uordblks;
        std::printf(
            "A viewer holding %zu rows: %.1f MB of heap more than without them (goal: "
            "under 80)\n\n",
            table.Count(), static_cast<double>(after - before) / (1024.0 * 1024.0));
    }
}

void BM_SortByRecipient(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<viewers::Row> rows = g_rows;
        state.ResumeTiming();
        viewers::SortRows(rows, 3);
    }
}
BENCHMARK(BM_SortByRecipient)->Unit(benchmark::kMillisecond);

void BM_SortBySubmitTimeDescending(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<viewers::Row> rows = g_rows;
        state.ResumeTiming();
        viewers::SortRows(rows, -4);
    }
}
BENCHMARK(BM_SortBySubmitTimeDescending)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchRoot root;
    if (root.path().empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string queue = root.path() + "/ProgramData/Q/";
    const std::string received = root.path() + "/SMS-IN/";
    std::filesystem::create_directories(queue);
    std::filesystem::create_directories(received);
    const char* req[] = {".REQ", ".req"};
    const char* in[] = {".IN", ".SMS", ".REC"};
    Tree queueTree = MakeTree(queue, kRoutes, req, 2, QueueFile);
    Tree receivedTree = MakeTree(received, 4, in, 3, ReceivedFile);
    if (queueTree.dirs.empty() || receivedTree.dirs.empty()) {
        return 1;
    }
    Compare("ScanOutboundQueue", queueTree, [&] { return viewers::ScanOutboundQueue(queue); });
    Compare("ScanReceivedSms", receivedTree,
            [&] { return viewers::ScanReceivedSms(received, &GSM7ToUTF8StringN); });
    g_rows = viewers::ScanOutboundQueue(queue).rows;
    // A viewer ranks the keys of a new list once, at its first sort; the sorts timed are the ones
    // a column click makes.
    viewers::SortRows(g_rows, 4);
    SortsAndClick();
    ViewerClicks();
    Memory(queue);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
