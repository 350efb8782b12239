// bystander_gateway: a gateway simulator and an MMSC simulator on a data root of their own, running
// beside the service, scenario and simulator tests as a live gateway runs beside a test run on a
// developer's machine. CTest starts them before those tests (a fixture's set-up) and checks after
// them (its clean-up) that they still run with their status blocks intact, so a test that reaches
// beyond its own root (a stop byte written into another root's block, a block removed or taken
// over, a service of another root stopped) fails the run.
//   bystander_gateway start ROOT SIMULATOR MMSC   lay down a scenario on ROOT and start SIMULATOR
//                                                 and MMSC as the gateway and MMSC services of
//                                                 ROOT's local supervisor
//   bystander_gateway check ROOT                  check them, then stop them, unregister them,
//                                                 remove ROOT
// Exit status 0 when all is well, 1 with the reason on stderr, 2 for a usage error.
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/service_manager.h"
#include "platform/shm.h"
#include "platform/spawn.h"
#include "service/service_control.h"
#include "service/status_block.h"

namespace {

namespace fs = std::filesystem;

// Status bytes unlike the simulator's defaults, so a block that was cleared or replaced shows.
constexpr const char* kScenario =
    "[Gateway]\n"
    "WebPortInUse=Yes\n"
    "SmppServerActive=No\n"
    "SmppPortInUse=Yes\n"
    "MmscHttpPortInUse=Yes\n"
    "MmscSmtpPortInUse=No\n"
    "TickMs=1000\n"
    "EventEvery=0\n";

bool Expected(const service::GatewayStatus& g, const service::MmscStatus& m) {
    return !g.stopRequested && g.webPortInUse && !g.smppServerActive && g.smppPortInUse &&
           m.httpPortInUse && !m.smtpPortInUse;
}

// Waits up to `ms` of real time for `done`.
bool WaitFor(const std::function<bool()>& done, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "bystander gateway: %s\n", why.c_str());
    return 1;
}

constexpr const char* kMmscService = "ZelmoMMSC";

bool Running(const platform::ServiceManager& manager, const char* name) {
    platform::ServiceState state{};
    return manager.query(name, &state) && state == platform::ServiceState::Running;
}

bool Stopped(const platform::ServiceManager& manager, const char* name) {
    platform::ServiceState state{};
    return !manager.query(name, &state) || state == platform::ServiceState::Stopped;
}

// Removes the blocks of the current root, when a killed simulator left them.
void UnlinkBlocks() {
    for (const char* name : {"ZELMO_ZIZOD_ShMem", "ZELMO_MMSC_ShMem"}) {
        ::shm_unlink(platform::SharedMemoryObjectName(name).c_str());
    }
}

// Ends what an earlier run left on the root (its service, its blocks, its files).
void Clear(const std::string& root) {
    const platform::ServiceManager& manager = platform::LocalServiceManager();
    for (const char* name : {service::kServiceName, kMmscService}) {
        if (manager.installed(name)) {
            manager.remove(name);
        }
    }
    UnlinkBlocks();
    std::error_code ec;
    fs::remove_all(root, ec);
}

int Start(const std::string& root, const std::string& simulator, const std::string& mmsc) {
    Clear(root);
    std::error_code ec;
    fs::create_directories(root, ec);
    std::string scenario = root + "/bystander.ini";
    std::ofstream(scenario) << kScenario;
    std::string output;
    int status = platform::RunCaptured({simulator, "--scenario", scenario, "--once"},
                                       platform::SpawnOptions{}, 30000, &output);
    if (status != 0) {
        return Fail("the simulator could not lay down its scenario: " + output);
    }
    const platform::ServiceManager& manager = platform::LocalServiceManager();
    for (const platform::ServiceSettings& settings :
         {platform::ServiceSettings{service::kServiceName, service::kServiceDisplayName, simulator},
          platform::ServiceSettings{kMmscService, "Zelmo MMSC", mmsc}}) {
        if (uint32_t rc = manager.create(settings)) {
            return Fail("cannot register the service " + settings.name + " (error " +
                        std::to_string(rc) + ")");
        }
        if (uint32_t rc = manager.start(settings.name)) {
            return Fail("cannot start the service " + settings.name + " (error " +
                        std::to_string(rc) + ")");
        }
    }
    bool up = WaitFor(
        [] {
            auto g = service::ReadGatewayStatus();
            auto m = service::ReadMmscStatus();
            return g && m && Expected(*g, *m);
        },
        10000);
    if (!up || !Running(manager, service::kServiceName) || !Running(manager, kMmscService)) {
        Clear(root);
        return Fail("the simulator did not publish its status blocks");
    }
    std::printf("bystander gateway runs on %s with the blocks %s and %s\n", root.c_str(),
                platform::SharedMemoryObjectName("ZELMO_ZIZOD_ShMem").c_str(),
                platform::SharedMemoryObjectName("ZELMO_MMSC_ShMem").c_str());
    return 0;
}

int Check(const std::string& root) {
    const platform::ServiceManager& manager = platform::LocalServiceManager();
    std::string problem;
    auto g = service::ReadGatewayStatus();
    auto m = service::ReadMmscStatus();
    if (!manager.installed(service::kServiceName) || !Running(manager, service::kServiceName)) {
        problem = "it no longer runs";
    } else if (!manager.installed(kMmscService) || !Running(manager, kMmscService)) {
        problem = "its MMSC no longer runs";
    } else if (!g || !m) {
        problem = "its status blocks are gone";
    } else if (g->stopRequested) {
        problem = "someone wrote the stop byte into its block";
    } else if (!Expected(*g, *m)) {
        problem = "its status blocks were changed";
    }

    for (const char* name : {service::kServiceName, kMmscService}) {
        manager.stop(name);
        if (!WaitFor([&] { return Stopped(manager, name); }, 10000) && problem.empty()) {
            problem = std::string(name) + " did not stop";
        }
        manager.remove(name);
    }
    if (problem.empty() &&
        (service::ReadGatewayStatus().has_value() || service::ReadMmscStatus().has_value())) {
        problem = "it left its status blocks behind";
    }
    Clear(root);
    if (!problem.empty()) {
        return Fail(problem);
    }
    std::printf("bystander gateway on %s ran undisturbed\n", root.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    std::string root = argc > 2 ? argv[2] : "";
    bool start = command == "start" && argc == 5;
    if ((!start && !(command == "check" && argc == 3)) || root.empty() || root[0] != '/') {
        std::fprintf(stderr, "usage: bystander_gateway start ROOT SIMULATOR MMSC | check ROOT\n");
        return 2;
    }
    // Everything here, and the service the supervisor starts, belongs to ROOT.
    setenv("ZELMOSMS_ROOT", root.c_str(), 1);
    return start ? Start(root, argv[3], argv[4]) : Check(root);
}
