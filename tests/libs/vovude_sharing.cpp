// Borrowing a modem from the gateway service, against the gateway simulator running for real in
// the test's data root: a free modem is taken at once, a modem the gateway uses is lent on request
// and taken back after the release (both in the gateway's own event log), a holder that never
// lets go makes the borrower give up at its limit without leaving its request, a request whose
// borrower died counts for nothing, and the reservation is never inherited by a child process.
#include "libs/vovude/sharing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "libs/zozeziv/support_dirs.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/clock.h"
#include "platform/dirs.h"
#include "platform/eventlog.h"
#include "platform/file_scan.h"
#include "platform/share.h"
#include "platform/shm.h"
#include "platform/spawn.h"
#include "tests/support/temp_root.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Whether some open file (of another process, or another open of ours) holds a lock on `path`.
bool Held(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

class ModemSharing : public ::testing::Test {
  protected:
    ModemSharing() : root_(true) {
        ::setenv("ZELMOSMS_SHM_PREFIX", ("vovudetest" + std::to_string(::getpid()) + ".").c_str(),
                 1);
        privateData_ = zozeziv::SupportDirectory(GetPrivateDataDirectory);
    }
    ~ModemSharing() override {
        StopGateway();
        ::shm_unlink(platform::SharedMemoryObjectName("ZELMO_ZIZOD_ShMem").c_str());
        ::unsetenv("ZELMOSMS_SHM_PREFIX");
    }

    // The gateway simulator in running mode, using COM1: from the start; COM2: is configured but
    // not in use.
    void StartGateway() {
        root_.Write("gateway.ini",
                    "[Gateway]\nTickMs=100\nEventEvery=0\n[Modem1]\nName=COM1:\n"
                    "[Modem2]\nName=COM2:\nInUse=No\n");
        platform::SpawnOptions options;
        gateway_ = platform::SpawnChild({GATEWAY_SIM_EXE, "--scenario", root_.Path("gateway.ini")},
                                        options);
        ASSERT_GT(gateway_, 0);
        ASSERT_TRUE(WaitFor([&] { return Held(Rsv("COM1:")); }));
    }
    void StopGateway() {
        if (gateway_ > 0) {
            ::kill(gateway_, SIGTERM);
            ::waitpid(gateway_, nullptr, 0);
            gateway_ = -1;
        }
    }

    std::string Rsv(const std::string& modem) const {
        return vovude::ReservationPath(privateData_, modem);
    }
    // The request files left in the reservation directory.
    std::vector<std::string> Requests() const {
        std::vector<std::string> names;
        platform::ListDirectory(vovude::ReservationDirectory(privateData_),
                                [&](std::string_view name, platform::EntryType) {
                                    if (name.size() > 4 && name.substr(name.size() - 4) == ".ASK") {
                                        names.emplace_back(name);
                                    }
                                });
        return names;
    }
    std::vector<std::string> Events() const {
        std::vector<std::string> out;
        auto events = platform::ReadEvents(platform::ApplicationEventLogPath(), 0, 1000);
        for (const auto& e : events.value_or(std::vector<platform::EventRecord>{})) {
            if (!e.strings.empty() && e.strings[0].rfind("Modem ", 0) == 0) {
                out.push_back(e.strings[0]);
            }
        }
        return out;
    }

    testsupport::TempRoot root_;
    std::string privateData_;
    pid_t gateway_ = -1;
};

TEST_F(ModemSharing, TheRuleNamesFilesByTheFileSafeName) {
    EXPECT_EQ(vovude::ReservationPath("/r/Private/", "COM1:"),
              "/r/Private/ModemReservations/COM1-.RSV");
    EXPECT_EQ(vovude::ReservationPath("/r/Private/", "IPModem - a/b:23"),
              "/r/Private/ModemReservations/IPModem - a-b-23.RSV");
    EXPECT_EQ(vovude::RequestName("COM1:", 42, 7), "COM1-.42-7.ASK");
}

// No gateway has ever used the modem: the reservation file and its directory are made and the
// lock is the borrower's at once, until it gives the modem back.
TEST_F(ModemSharing, AModemNobodyHoldsIsTakenAtOnceAndFreedOnRelease) {
    uint32_t waited = 99;
    vovude::Reservation* r = vovude::AllocateModem("COM5:", 60, &waited);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(waited, 0u);
    EXPECT_TRUE(Held(Rsv("COM5:")));
    // A second borrower with no time to wait gets nothing, and leaves nothing behind.
    EXPECT_EQ(vovude::AllocateModem("COM5:", 0, nullptr), nullptr);
    EXPECT_TRUE(Requests().empty());
    vovude::ReleaseModem(r);
    EXPECT_FALSE(Held(Rsv("COM5:")));
    vovude::ReleaseModem(nullptr);
    EXPECT_EQ(vovude::AllocateModem("", 0, nullptr), nullptr);
}

TEST_F(ModemSharing, AFreeModemOfARunningGatewayIsTakenAtOnce) {
    StartGateway();
    uint32_t waited = 99;
    vovude::Reservation* r = vovude::AllocateModem("COM2:", 10, &waited);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(waited, 0u);
    EXPECT_TRUE(Held(Rsv("COM2:")));
    vovude::ReleaseModem(r);
    EXPECT_TRUE(Events().empty());
}

// The gateway sees the request, lets go and records it; it does not take the modem back while
// the borrower holds it, and takes it back (recorded again) once it is given back.
TEST_F(ModemSharing, AModemTheGatewayUsesIsLentOnRequestAndTakenBackAfterTheRelease) {
    StartGateway();
    uint32_t waited = 99;
    vovude::Reservation* r = vovude::AllocateModem("COM1:", 10, &waited);
    ASSERT_NE(r, nullptr);
    EXPECT_LT(waited, 10u);
    EXPECT_TRUE(Requests().empty());
    const std::string lent = "Modem COM1: lent to process " + std::to_string(::getpid()) + ".";
    ASSERT_TRUE(WaitFor([&] { return !Events().empty(); }));
    EXPECT_EQ(Events(), std::vector<std::string>{lent});
    // Still ours a while later: the gateway does not take it while we hold it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Events(), std::vector<std::string>{lent});
    EXPECT_EQ(vovude::AllocateModem("COM1:", 0, nullptr), nullptr);

    vovude::ReleaseModem(r);
    ASSERT_TRUE(WaitFor([&] { return Events().size() == 2; }));
    EXPECT_EQ(Events(), (std::vector<std::string>{lent, "Modem COM1: taken back."}));
    EXPECT_TRUE(Held(Rsv("COM1:")));
    EXPECT_EQ(root_.Read("Private/ModemReservations/COM1-.RSV"),
              "ZelmoSMS " + std::to_string(gateway_) + "\n");

    // And lent again to the next borrower.
    r = vovude::AllocateModem("COM1:", 10, nullptr);
    ASSERT_NE(r, nullptr);
    vovude::ReleaseModem(r);
    EXPECT_TRUE(WaitFor([&] { return Events().size() == 4; }));
}

// A request nobody holds (its borrower died) is no request: the gateway keeps the modem and the
// file is cleared away.
TEST_F(ModemSharing, ARequestWhoseBorrowerIsGoneCountsForNothing) {
    StartGateway();
    root_.Write("Private/ModemReservations/" + vovude::RequestName("COM1:", 1, 1), "1\n");
    ASSERT_TRUE(WaitFor([&] { return Requests().empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Held(Rsv("COM1:")));
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(vovude::PendingRequests(privateData_, "COM1:").empty());
}

// A holder that never lets go: the borrower asks for the whole limit (on the injectable clock),
// then gives up and withdraws its request.
TEST_F(ModemSharing, AHolderThatNeverLetsGoMakesTheBorrowerGiveUpAtItsLimit) {
    ASSERT_TRUE(platform::MakeDirectories(vovude::ReservationDirectory(privateData_)));
    platform::SharedOpenResult holder =
        platform::OpenShared(Rsv("COM3:"), platform::FileAccess::kReadWrite,
                             platform::FileShare::kRead, platform::FileDisposition::kOpenAlways);
    ASSERT_TRUE(holder.ok());

    struct Watch {
        platform::VirtualTime time;
        platform::TimeSource source{};
        std::string privateData;
        std::vector<long> asking;  // what the service saw at the last sleep
        int sleeps = 0;
    } watch;
    watch.privateData = privateData_;
    watch.source = watch.time.source;
    watch.source.ctx = &watch;
    watch.source.tickMs = [](void* ctx) { return static_cast<Watch*>(ctx)->time.Tick(); };
    watch.source.wallSeconds = [](void* ctx) { return static_cast<Watch*>(ctx)->time.Wall(); };
    watch.source.sleepMs = [](void* ctx, uint32_t ms) {
        auto* w = static_cast<Watch*>(ctx);
        w->asking = vovude::PendingRequests(w->privateData, "COM3:");
        ++w->sleeps;
        w->time.Advance(ms);
    };
    platform::ScopedClock clock(watch.source);

    const uint64_t start = watch.time.Tick();
    uint32_t waited = 0;
    EXPECT_EQ(vovude::AllocateModem("COM3:", 30, &waited), nullptr);
    const uint64_t elapsed = watch.time.Tick() - start;
    EXPECT_GE(elapsed, 30000u);
    EXPECT_LT(elapsed, 30200u);
    EXPECT_EQ(waited, 30u);
    EXPECT_GT(watch.sleeps, 100);
    EXPECT_EQ(watch.asking, std::vector<long>{::getpid()});
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(Held(Rsv("COM3:")));
}

// The reservation's descriptor is not inherited: a child started while the modem is borrowed does
// not keep the lock after the release.
TEST_F(ModemSharing, AChildProcessDoesNotInheritTheReservation) {
    vovude::Reservation* r = vovude::AllocateModem("COM4:", 0, nullptr);
    ASSERT_NE(r, nullptr);
    // A bare posix_spawn, which closes nothing itself (as a library in some other program might
    // start a child): only the close-on-exec flag keeps the descriptor out of the child.
    char program[] = "/bin/sleep";
    char seconds[] = "30";
    char* argv[] = {program, seconds, nullptr};
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, program, nullptr, nullptr, argv, environ), 0);
    vovude::ReleaseModem(r);
    EXPECT_FALSE(Held(Rsv("COM4:")));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

}  // namespace
