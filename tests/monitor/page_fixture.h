// What the tests of the Status and Service pages and the Event Log viewer share: a data root of the
// test's own with the local supervisor, the support library's files named, the gateway's and the
// MMSC's executables (the simulators smsgwnt and zelmommsc) and the real MMSC library in the
// program directory of the build, page services that record what they open, and waits in real
// time for what the simulators do in their own processes.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/pagekit/page_services.h"
#include "libs/zozeziv/zozeziv.h"
#include "monitor/counters.h"
#include "platform/ini.h"
#include "platform/net.h"
#include "platform/service_manager.h"
#include "platform/shm.h"
#include "service/service_control.h"
#include "service/status_block.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_root.h"

namespace pagetest {

inline int g_serial = 0;

class PageRoot {
  public:
    PageRoot()
        : root_(true),
          manager_("ZELMOSMS_SERVICE_MANAGER", "local"),
          prefix_("ZELMOSMS_SHM_PREFIX",
                  "zpgtest" + std::to_string(::getpid()) + "n" + std::to_string(++g_serial) + ".") {
        places_ = app::DataPlacesFromSupportLibrary();
        SMSIniSetFilename(places_.ZizodIni().c_str());
        MMSCIniSetFilename(places_.MmscIni().c_str());
        service::SetGatewayProgramDirectory(PROGRAM_DIR);
        libs_.directory = PROGRAM_DIR;
        program_.manualPresent = true;
        services_.program = &program_;
        services_.libs = &libs_;
        services_.places = places_;
        services_.openFile = [this](const std::string& path) {
            opened_.push_back(path);
            return true;
        };
        services_.dialogs.eventLog = [this](platform::Form*) { return Note("eventLog"); };
        services_.dialogs.emailAlerts = [this](platform::Form*) { return Note("emailAlerts"); };
        services_.dialogs.outboundQueue = [this](platform::Form*) { return Note("outboundQueue"); };
        services_.dialogs.smppClients = [this](platform::Form*) { return Note("smppClients"); };
        monitor::SetCachedQueueSize(0);
    }
    ~PageRoot() {
        const platform::ServiceManager& local = platform::LocalServiceManager();
        for (const char* name : {"ZelmoSMS", "ZelmoMMSC"}) {
            if (local.installed(name)) {
                local.remove(name);
            }
        }
        for (const char* name : {"ZELMO_ZIZOD_ShMem", "ZELMO_MMSC_ShMem"}) {
            ::shm_unlink(platform::SharedMemoryObjectName(name).c_str());
        }
        for (int fd : held_) {
            ::close(fd);
        }
        service::SetGatewayProgramDirectory("");
        SMSIniSetFilename("");
        MMSCIniSetFilename("");
        monitor::SetCachedQueueSize(0);
    }
    PageRoot(const PageRoot&) = delete;
    PageRoot& operator=(const PageRoot&) = delete;

    const testsupport::TempRoot& root() const { return root_; }
    const app::DataPlaces& places() const { return places_; }
    app::PageServices& services() { return services_; }
    const std::vector<std::string>& opened() const { return opened_; }
    const std::vector<std::string>& dialogs() const { return dialogs_; }

    void Zizod(const std::string& key, const std::string& value,
               const std::string& section = "ZIZOD") {
        platform::IniWrite(places_.ZizodIni(), section, key, value);
    }
    void Mmsc(const std::string& key, const std::string& value) {
        platform::IniWrite(places_.MmscIni(), "MMSC", key, value);
    }
    // The scenario the simulators run when the service manager starts them.
    void Scenario(const std::string& text) { root_.Write("ProgramData/GATEWAYSIM.INI", text); }
    // A port that some other program listens on for the rest of the test.
    uint16_t TakenPort() {
        uint16_t port = 0;
        held_.push_back(platform::ListenLoopback(&port));
        return port;
    }
    // A port nobody listens on right now.
    static uint16_t FreePort() {
        uint16_t port = 0;
        int fd = platform::ListenLoopback(&port);
        ::close(fd);
        return port;
    }
    // A registered service whose executable only notes that it was started.
    void RegisterMarkerService(const char* name = "ZelmoSMS") {
        std::string script = root_.Path(std::string("bin/") + name);
        root_.Write(std::string("bin/") + name,
                    "#!/bin/sh\necho started >> \"" + Marker(name) + "\"\n");
        ::chmod(script.c_str(), 0755);
        platform::LocalServiceManager().create({name, name, script});
    }
    std::string Marker(const char* name = "ZelmoSMS") const {
        return root_.Path(std::string("bin/") + name + ".started");
    }

    // Waits up to `ms` of real time for `done`.
    static bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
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
    int Note(const std::string& what) {
        dialogs_.push_back(what);
        return 1;
    }

    testsupport::TempRoot root_;
    testsupport::ScopedEnv manager_;
    testsupport::ScopedEnv prefix_;
    app::DataPlaces places_;
    app::ProgramValues program_;
    app::PluginLibraries libs_;
    app::PageServices services_;
    std::vector<std::string> opened_;
    std::vector<std::string> dialogs_;
    std::vector<int> held_;
};

}  // namespace pagetest
