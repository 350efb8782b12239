// smsgwnt, the gateway simulator: installed in the program directory as the gateway executable,
// so that the console registers, starts and stops it as the gateway service. Without arguments it
// runs the scenario programData + "GATEWAYSIM.INI" (no such file: counters and queue only).
//
//   smsgwnt [--scenario FILE] [--once | --lay-down]
//     --once       lay down the scenario's files, keep a copy as GATEWAYSIM.INI, and exit
//     --lay-down   lay down the files, then run
//   smsgwnt --choose-ports
//     writes free loopback ports into the data root's files ([ZIZOD] WebPort and SMPPPort of
//     ZIZOD.INI, [MMSC] HTTPPort and SMTPPort of MMSC.INI) and prints them, for a demo root
//
// Built a second time as zelmommsc, the simulated MMSC service (mmsc.h):
//   zelmommsc [--scenario FILE]
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/dirs.h"
#include "platform/file_scan.h"
#include "platform/ini.h"
#include "platform/net.h"
#include "tools/gateway-sim/files.h"
#include "tools/gateway-sim/mmsc.h"
#include "tools/gateway-sim/simulator.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

#ifdef ZELMO_SIM_MMSC
constexpr bool kMmsc = true;
#else
constexpr bool kMmsc = false;
#endif

int Usage() {
    if (kMmsc) {
        std::fprintf(stderr, "usage: zelmommsc [--scenario FILE]\n");
    } else {
        std::fprintf(stderr,
                     "usage: smsgwnt [--scenario FILE] [--once | --lay-down] | --choose-ports\n");
    }
    return 2;
}

// Four ports nobody listens on now, written where the gateway and the MMSC read them.
int ChoosePorts(const gatewaysim::SimPaths& paths) {
    uint16_t ports[4] = {};
    int fds[4] = {-1, -1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        fds[i] = platform::ListenLoopback(&ports[i]);  // held until all four are chosen
    }
    for (int fd : fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    for (uint16_t p : ports) {
        if (p == 0) {
            std::fprintf(stderr, "smsgwnt: no free port\n");
            return 1;
        }
    }
    platform::IniBatch gateway, mmsc;
    gateway.Set("ZIZOD", "WebPort", std::to_string(ports[0]));
    gateway.Set("ZIZOD", "SMPPPort", std::to_string(ports[1]));
    mmsc.Set("MMSC", "HTTPPort", std::to_string(ports[2]));
    mmsc.Set("MMSC", "SMTPPort", std::to_string(ports[3]));
    platform::MakeDirectories(paths.programData);
    if (!platform::IniApply(paths.configFile, gateway) ||
        !platform::IniApply(paths.programData + "MMSC.INI", mmsc)) {
        std::fprintf(stderr, "smsgwnt: the ports could not be written\n");
        return 1;
    }
    std::printf("WebPort=%u SMPPPort=%u HTTPPort=%u SMTPPort=%u\n", ports[0], ports[1], ports[2],
                ports[3]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string scenario;
    bool once = false;
    bool layDown = false;
    bool choosePorts = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scenario") == 0 && i + 1 < argc) {
            scenario = argv[++i];
        } else if (!kMmsc && std::strcmp(argv[i], "--once") == 0) {
            once = true;
        } else if (!kMmsc && std::strcmp(argv[i], "--lay-down") == 0) {
            layDown = true;
        } else if (!kMmsc && std::strcmp(argv[i], "--choose-ports") == 0 && argc == 2) {
            choosePorts = true;
        } else {
            return Usage();
        }
    }
    if (once && layDown) {
        return Usage();
    }
    gatewaysim::SimPaths paths = gatewaysim::ResolvePaths();
    if (choosePorts) {
        return ChoosePorts(paths);
    }
    std::string installed = gatewaysim::DefaultScenarioPath(paths);
    if (scenario.empty()) {
        scenario = installed;
    }

    if (once) {
        gatewaysim::Scenario s;
        std::string error;
        if (!gatewaysim::LoadScenario(scenario, &s, &error)) {
            std::fprintf(stderr, "smsgwnt: %s: %s\n", scenario.c_str(), error.c_str());
            return 1;
        }
        bool ok = gatewaysim::LayDown(s, paths, platform::WallSeconds(), true);
        // The service, started without arguments, runs the same scenario.
        if (scenario != installed) {
            std::string text;
            ok = platform::ReadFileHead(scenario, 1 << 20, &text) &&
                 gatewaysim::WriteFileAtomic(installed, text) && ok;
        }
        if (!ok) {
            std::fprintf(stderr, "smsgwnt: some files could not be written\n");
        }
        return ok ? 0 : 1;
    }

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    if (kMmsc) {
        return gatewaysim::RunMmscService(scenario, &g_stop);
    }
    return gatewaysim::RunService(scenario, layDown, &g_stop);
}
