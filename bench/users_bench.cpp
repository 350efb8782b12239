// The user file as the users page and its dialogs use it: a file of 100,000 users held open, read
// row by row (SMSGetUserRecord by index) and searched as the operator types
// (SMSFindFirstUserRecord): goal under 5 us per call once the file is open. Changing one existing
// user (Edit without rename, Suspend) is made in place: goal under 10 ms. Adding and deleting one
// user rewrite the file: goal at most twice the time of copying the file with fsync, measured
// side by side. Each case prints its time as a share of its goal ("goal_share", 1 = the goal).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_root.h"
#include "libs/zozeziv/user_file.h"
#include "libs/zozeziv/zozeziv.h"

namespace {

constexpr int kUsers = 100000;
using Ms = std::chrono::duration<double, std::milli>;

std::string NameOf(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "user%06d", i);
    return name;
}

// A scratch data root with a user file of kUsers users, held open.
struct Fixture {
    bench::ScratchRoot root;
    std::string path;
    uint32_t handle = 0;

    Fixture() {
        std::vector<UserRecord> records(kUsers);
        for (int i = 0; i < kUsers; ++i) {
            records[i] = zozeziv::EmptyUserRecord();
            zozeziv::SetUserName(records[i], NameOf(i));
            zozeziv::SetFullName(records[i], "Full name of " + NameOf(i));
        }
        std::filesystem::create_directories(root.path() + "/ProgramData");
        path = root.path() + "/ProgramData/" ZOZEZIV_USER_FILE;
        std::ofstream(path, std::ios::binary) << zozeziv::SerializeUserFile(records, 1);
        SMSOpenUserFile(&handle, ZOZEZIV_USERS_READWRITE);
    }
    ~Fixture() { SMSCloseUserFile(handle); }
};

// The wall time per iteration since `start` as a share of `goalMs`.
double GoalShare(std::chrono::steady_clock::time_point start, const benchmark::State& state,
                 double goalMs) {
    double ms = Ms(std::chrono::steady_clock::now() - start).count();
    return ms / static_cast<double>(state.iterations()) / goalMs;
}

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_GetUserRecordByIndex(benchmark::State& state) {
    Fixture& f = Shared();
    UserRecord r;
    int i = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SMSGetUserRecord(f.handle, i, zozeziv::RecordBytes(r)));
        i = (i + 7919) % kUsers;
    }
    if (SMSGetRecordCount(f.handle) != kUsers) {
        state.SkipWithError("the user file did not open with every user");
    }
    state.counters["goal_share"] = GoalShare(start, state, 5e-3);
}
BENCHMARK(BM_GetUserRecordByIndex);

void BM_FindFirstUserRecord(benchmark::State& state) {
    Fixture& f = Shared();
    std::vector<std::string> prefixes;
    for (int i = 0; i < 1000; ++i) {
        std::string name = NameOf(i * 97 % kUsers);
        prefixes.push_back(name.substr(0, 4 + i % 6));
    }
    prefixes.push_back("nobody");
    UserRecord r;
    std::size_t i = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            SMSFindFirstUserRecord(f.handle, prefixes[i].c_str(), zozeziv::RecordBytes(r)));
        i = (i + 1) % prefixes.size();
    }
    state.counters["goal_share"] = GoalShare(start, state, 5e-3);
}
BENCHMARK(BM_FindFirstUserRecord);

// Edit without a rename, or Suspend: an existing user stored again with one field changed.
void BM_ChangeExistingUser(benchmark::State& state) {
    Fixture& f = Shared();
    UserRecord r;
    int i = 0;
    double total = 0;
    for (auto _ : state) {
        SMSGetUserRecord(f.handle, (i * 7919) % kUsers, zozeziv::RecordBytes(r));
        zozeziv::SetFullName(r, "Changed " + std::to_string(i++));
        auto start = std::chrono::steady_clock::now();
        if (!SMSAddUser(f.handle, zozeziv::RecordBytes(r))) {
            state.SkipWithError("the change was not stored");
        }
        total += Ms(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms"] = total / static_cast<double>(state.iterations());
    state.counters["goal_share"] = total / static_cast<double>(state.iterations()) / 10.0;
}
BENCHMARK(BM_ChangeExistingUser)->Iterations(50)->Unit(benchmark::kMillisecond);

// Copies the file to a new file beside it and fsyncs the copy: what one rewrite of the file
// cannot do faster.
double CopyWithFsyncMs(const std::string& path) {
    auto start = std::chrono::steady_clock::now();
    std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
    int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t got = 0;
    while (in >= 0 && got < bytes.size()) {
        ssize_t n = ::read(in, bytes.data() + got, bytes.size() - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (in >= 0) {
        ::close(in);
    }
    std::string copy = path + ".copy";
    int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    double ms = Ms(std::chrono::steady_clock::now() - start).count();
    ::unlink(copy.c_str());
    return ms;
}

// Adding and deleting one user, each beside a copy of the file with fsync.
void BM_AddAndDeleteBesideACopy(benchmark::State& state) {
    Fixture& f = Shared();
    UserRecord r = zozeziv::EmptyUserRecord();
    int i = 0;
    double copy = 0, add = 0, del = 0;
    for (auto _ : state) {
        copy += CopyWithFsyncMs(f.path);
        zozeziv::SetUserName(r, "added" + std::to_string(i++));
        auto start = std::chrono::steady_clock::now();
        bool ok = SMSAddUser(f.handle, zozeziv::RecordBytes(r));
        auto mid = std::chrono::steady_clock::now();
        ok = SMSDeleteUser(f.handle, zozeziv::RecordBytes(r)) && ok;
        auto end = std::chrono::steady_clock::now();
        add += Ms(mid - start).count();
        del += Ms(end - mid).count();
        if (!ok) {
            state.SkipWithError("the user was not added and deleted");
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["copy_ms"] = copy / n;
    state.counters["add_ms"] = add / n;
    state.counters["delete_ms"] = del / n;
    // The goal: twice the copy.
    state.counters["add_goal_share"] = add / copy / 2;
    state.counters["delete_goal_share"] = del / copy / 2;
}
BENCHMARK(BM_AddAndDeleteBesideACopy)->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
