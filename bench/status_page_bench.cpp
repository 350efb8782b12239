// One full refresh of the Status page on the offscreen platform, texts and colours included: 200
// connections (every fortieth with an error), 50 MMSC routes (every tenth with an error), the
// twelve counters, 100 SMPP client flag files, and the service queries against the local
// supervisor with the gateway simulator running as the service and the MMSC library bound from the
// program directory. Reported: a refresh that changes the page, and one with nothing changed
// (which must set no text). Goal: under 5 ms each; the ratio to the goal is printed.
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/pagekit/page_services.h"
#include "bench/bench_root.h"
#include "libs/zozeziv/zozeziv.h"
#include "monitor/status_page.h"
#include "platform/dirs.h"
#include "platform/ini.h"
#include "platform/qt/harness.h"
#include "platform/service_manager.h"
#include "platform/shm.h"
#include "service/service_control.h"
#include "service/status_block.h"

namespace {

void Put(const std::string& path, const std::string& content) {
    platform::MakeDirectories(path.substr(0, path.rfind('/')));
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
}

double Millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("ZELMOSMS_SERVICE_MANAGER", "local", 1);
    bench::ScratchRoot root;
    app::PageServices services;
    app::ProgramValues program;
    app::PluginLibraries libs;
    libs.directory = ZELMO_PROGRAM_DIR "/";
    services.program = &program;
    services.libs = &libs;
    services.places = app::DataPlacesFromSupportLibrary();
    const app::DataPlaces& p = services.places;
    SMSIniSetFilename(p.ZizodIni().c_str());
    MMSCIniSetFilename(p.MmscIni().c_str());

    platform::IniBatch batch;
    for (int i = 1; i <= 200; ++i) {
        std::string title = "SMPP - host" + std::to_string(i) + ":2775";
        batch.Set("ZIZOD", "Modem" + std::to_string(i), title);
        batch.Set(title, "RouteName", "Route " + std::to_string(i));
        if (i % 40 == 0) {
            Put(p.privateData + "SMPP - host" + std::to_string(i) + "-2775.ERR", "Bind failed");
        }
    }
    batch.Set("ZIZOD", "AlertEMailQueueSize", "10");
    platform::IniApply(p.ZizodIni(), batch);
    for (int i = 1; i <= 50; ++i) {
        std::string name = "VASP" + std::to_string(i);
        Put(p.programData + "VASPOUT/" + name + "/VASP.INI", "[VASP]\nProtocol=MM7\n");
        if (i % 10 == 0) {
            Put(p.privateData + "MMSCROUTE--" + name + ".ERR", "timed out");
        }
    }
    for (int i = 1; i <= 100; ++i) {
        Put(p.privateData + "SMPPData/ActiveUsers/C" + std::to_string(i) + "-1-T-u.FLG", "");
    }
    const char* counters[] = {"SMSSUBMIT",   "SMSSENT",     "SMSRECEIVED", "SMSFAILED",
                              "SMSRETRY",    "MMSIN-USER",  "MMSIN-VASP",  "MMSIN-MODEM",
                              "MMSOUT-MMSC", "MMSOUT-VASP", "MMSOUT-SMTP", "MMSRETRIEVED"};
    for (const char* name : counters) {
        for (int year : {2022, 2023}) {
            Put(p.privateData + "STATS/" + name + "-" + std::to_string(year) + ".CTR",
                std::string(1464, '\1'));
        }
    }

    // The gateway simulator as the service: active, its block open, its SMPP server on.
    Put(p.programData + "GATEWAYSIM.INI", "[Gateway]\nTickMs=600000\nEventEvery=0\nMaxQueue=0\n");
    service::SetGatewayProgramDirectory(ZELMO_PROGRAM_DIR "/");
    service::InstallSMSService(false);
    for (int i = 0; i < 500 && !service::ReadGatewayStatus(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    double changed = 0;
    double unchanged = 0;
    int setUnchanged = 0;
    {
        platform::UiHarness h;
        platform::PropertySheet sheet;
        sheet.pages.push_back(monitor::MakeStatusPage(services));
        h.OpenSheet(sheet);
        platform::Form* page = h.TopForm();
        constexpr int kRounds = 50;
        for (int i = 0; i < kRounds; ++i) {
            // A change every round: the queue size goes up and down across the threshold.
            monitor::SetCachedQueueSize(i % 2 ? 5 : 50);
            auto start = std::chrono::steady_clock::now();
            monitor::RefreshStatusPage(page);
            changed += Millis(std::chrono::steady_clock::now() - start);
        }
        changed /= kRounds;
        for (int i = 0; i < kRounds; ++i) {
            auto start = std::chrono::steady_clock::now();
            setUnchanged += monitor::RefreshStatusPage(page);
            unchanged += Millis(std::chrono::steady_clock::now() - start);
        }
        unchanged /= kRounds;
    }
    platform::LocalServiceManager().remove("ZelmoSMS");

    std::printf("Status page refresh, 200 connections, 50 routes, 12 counters, 100 clients:\n");
    std::printf("  with changes:     %7.3f ms   ratio to the 5 ms goal: %.2f (%s)\n", changed,
                changed / 5.0, changed < 5.0 ? "met" : "MISSED");
    std::printf("  nothing changed:  %7.3f ms   ratio to the 5 ms goal: %.2f (%s)\n", unchanged,
                unchanged / 5.0, unchanged < 5.0 ? "met" : "MISSED");
    std::printf("  controls changed by the unchanged refreshes: %d (goal 0)\n", setUnchanged);
    return 0;
}
