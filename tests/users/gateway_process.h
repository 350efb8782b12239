// The gateway simulator (tools/gateway-sim) as the other process of the users tests: it lays down
// a scenario's users, credit and quota files in the test's data root and then runs, holding SMPP
// client flag files and charging credits, until the test stops it.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace userstest {

class GatewayProcess {
  public:
    GatewayProcess() {
        // Status blocks of this process only, apart from any other simulator on the machine.
        static int serial = 0;
        std::string prefix =
            "zuserstest" + std::to_string(::getpid()) + "n" + std::to_string(++serial) + ".";
        ::setenv("ZELMOSMS_SHM_PREFIX", prefix.c_str(), 1);
    }
    ~GatewayProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::unsetenv("ZELMOSMS_SHM_PREFIX");
    }
    GatewayProcess(const GatewayProcess&) = delete;
    GatewayProcess& operator=(const GatewayProcess&) = delete;

    // Lays down the scenario file `scenario` in the data root of ZELMOSMS_ROOT and runs it.
    bool Start(const std::string& scenario) {
        std::vector<std::string> args = {GATEWAY_SIM_EXE, "--scenario", scenario, "--lay-down"};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        return ::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
    }

    // Ends it as the service manager does (SIGTERM): its flag files stay on disk, released.
    bool Stop() {
        if (pid_ <= 0 || ::kill(pid_, SIGTERM) != 0) {
            return false;
        }
        int status = 0;
        bool ended = ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Waits in real time (the simulator runs on the wall clock) for `done`, at most `ms`.
    static bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

  private:
    pid_t pid_ = -1;
};

}  // namespace userstest
