// Two processes charging one credit file, as the console and the gateway do: how fair the sharing
// rule's locking is. Neither side waits on the lock; a refused open is tried again every 100 ms
// (the rule both sides keep), so a side that meets the lock held sleeps while the other may go on
// updating. Printed: the updates each side made, the longest wait of one charge, the longest run
// of one side's updates in a row, and whether the sum is exact.
//   build/bench/bench_credits [seconds]
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_root.h"
#include "users/credits.h"

namespace {

constexpr int kMaxLog = 1 << 20;
constexpr int64_t kStart = int64_t{1000000000} * users::kCreditUnit;

// What both processes record, in memory they share.
struct Shared {
    std::atomic<int> next{0};
    int order[kMaxLog];  // which side made each update, in the order the updates were made
    long long updates[2];
    long long gaveUp[2];
    double longestWaitMs[2];
};

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Charge(Shared* shared, int side, const std::string& usersDir, double untilMs) {
    while (NowMs() < untilMs) {
        double start = NowMs();
        int64_t left = 0;
        users::CreditOutcome outcome = users::AdjustCreditChecked(usersDir, "alice", nullptr,
                                                                  users::kCreditUnit, false, &left);
        double waited = NowMs() - start;
        shared->longestWaitMs[side] = std::max(shared->longestWaitMs[side], waited);
        if (outcome != users::CreditOutcome::kDone) {
            ++shared->gaveUp[side];
            continue;
        }
        ++shared->updates[side];
        int at = shared->next.fetch_add(1);
        if (at < kMaxLog) {
            shared->order[at] = side;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    bench::ScratchRoot root;
    std::string usersDir = root.path() + "/USERS/";
    std::filesystem::create_directories(usersDir + "alice");
    if (!users::CreateCreditFile(usersDir, "alice") ||
        users::AdjustCredit(usersDir, "alice", nullptr, -kStart, false) != kStart) {
        std::fprintf(stderr, "cannot set up the credit file\n");
        return 1;
    }
    auto* shared = static_cast<Shared*>(
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (shared == MAP_FAILED) {
        return 1;
    }
    new (shared) Shared{};
    double until = NowMs() + seconds * 1000;
    pid_t child = fork();
    if (child == 0) {
        Charge(shared, 1, usersDir, until);
        _exit(0);
    }
    Charge(shared, 0, usersDir, until);
    int status = 0;
    waitpid(child, &status, 0);

    int logged = std::min(shared->next.load(), kMaxLog);
    int longestRun = 0;
    int firstOther = -1;  // updates by the first side before the other side's first one
    for (int i = 0, run = 0; i < logged; ++i) {
        run = i > 0 && shared->order[i] == shared->order[i - 1] ? run + 1 : 1;
        longestRun = std::max(longestRun, run);
        if (firstOther < 0 && shared->order[i] != shared->order[0]) {
            firstOther = i;
        }
    }
    long long total = shared->updates[0] + shared->updates[1];
    int64_t left = 0;
    users::AdjustCreditChecked(usersDir, "alice", nullptr, 0, true, &left);
    bool exact = left == kStart - total * users::kCreditUnit;
    long long more = std::max(shared->updates[0], shared->updates[1]);
    long long fewer = std::min(shared->updates[0], shared->updates[1]);
    std::printf("two processes charging one credit file for %.1f s (retry every 100 ms)\n",
                seconds);
    std::printf("  updates:            %lld and %lld (ratio %.1f : 1)\n", shared->updates[0],
                shared->updates[1], fewer ? static_cast<double>(more) / fewer : 0.0);
    std::printf("  given up:           %lld and %lld\n", shared->gaveUp[0], shared->gaveUp[1]);
    std::printf("  longest wait:       %.1f ms and %.1f ms\n", shared->longestWaitMs[0],
                shared->longestWaitMs[1]);
    std::printf("  longest run of one side's updates: %d\n", longestRun);
    std::printf("  updates before the other side's first: %d\n",
                firstOther < 0 ? logged : firstOther);
    std::printf("  sum exact:          %s\n", exact ? "yes" : "NO");
    return exact ? 0 : 1;
}
