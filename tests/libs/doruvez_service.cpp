// The MMSC library as the console meets it: bound by name from the program directory (the seven
// start-up names, the pages' two queries), adding its one page, and running its service
// "ZelmoMMSC" (the MMSC simulator zelmommsc) through the local supervisor of the test's own root:
// install, stop, start, restart and remove, from a page and from the console's switches, with the
// rights message when the registry cannot be written; and its unit through systemd, against a stub
// systemctl.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/command_line.h"
#include "app/plugins/plugin_libraries.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/dirs.h"
#include "platform/ini.h"
#include "platform/service_manager.h"
#include "platform/shm.h"
#include "service/status_block.h"
#include "tests/service/service_fixture.h"

namespace {

using servicetest::BoxRecorder;
using servicetest::ScopedEnv;

// Polls `done` every 10 ms and returns true as soon as it holds; once `ms` have passed (5000 by
// default, about 500 polls) it returns false. The condition is checked before each sleep, so one
// that already holds costs no wait.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class DoruvezTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so both environment variables are set before the
    // body binds the libraries. The shared-memory prefix carries the process id (pid 4242 gives
    // "zdvtest4242."), so the names differ from one test process to the next.
    DoruvezTest()
        : root_(true),
          manager_("ZELMOSMS_SERVICE_MANAGER", "local"),
          prefix_("ZELMOSMS_SHM_PREFIX", "zdvtest" + std::to_string(::getpid()) + ".") {
        libs_.directory = PROGRAM_DIR;
        app::BindStartupLibraries(libs_);
        // The settings file is in place before any test installs or starts the service.
        root_.Write("ProgramData/GATEWAYSIM.INI", "[Gateway]\nTickMs=60000\n");
    }
    // The body runs before the members are destroyed, so the environment variables still hold
    // while the service is removed and its shared-memory name is formed. The libraries are
    // released last, after the cleanup of the service.
    ~DoruvezTest() override {
        if (platform::LocalServiceManager().installed("ZelmoMMSC")) {
            platform::LocalServiceManager().remove("ZelmoMMSC");
        }
        ::shm_unlink(platform::SharedMemoryObjectName("ZELMO_MMSC_ShMem").c_str());
        app::ReleaseAllLibraries(libs_);
    }

    testsupport::TempRoot root_;
    ScopedEnv manager_;
    ScopedEnv prefix_;
    app::PluginLibraries libs_;
};

// Nothing is installed yet, so both queries answer 0 while they are bound beside the start-up
// binding.
TEST_F(DoruvezTest, BoundByNameWithOnePage) {
    ASSERT_TRUE(libs_.mmscLib.bound());
    app::ScopedMmscBinding queries(PROGRAM_DIR, {"IsMMSCServiceActive", "IsMMSCServiceInstalled"});
    ASSERT_TRUE(queries.bound());
    EXPECT_EQ(queries.calls().IsMMSCServiceInstalled(), 0);
    EXPECT_EQ(queries.calls().IsMMSCServiceActive(), 0);

    EXPECT_EQ(libs_.mmsc.MMSConfigGetNumberOfPropertySheetPages(), 1);
    platform::PropertySheet sheet;
    std::vector<platform::SheetPage> pages(3);
    // With a page count of 1 the library fills `pages[1]` and raises the count to 2. `pages[0]`
    // keeps its empty title, and the third entry stays unused.
    app::MmscSheetHeader header{&sheet, 1};
    libs_.mmsc.MMSConfigAddPropertySheetPages(&header, pages.data());
    EXPECT_EQ(header.pageCount, 2u);
    EXPECT_EQ(pages[1].title, "MMSC");
    EXPECT_EQ(pages[1].form.name, "DIALOG_MMSC");
    EXPECT_TRUE(pages[1].handler);
    EXPECT_TRUE(pages[0].title.empty());
}

// Each step waits for the state it causes, because the supervisor starts and stops the simulator
// without blocking the call.
TEST_F(DoruvezTest, TheServiceRunsTheMmscSimulator) {
    const app::MmscEntryPoints& mmsc = libs_.mmsc;
    app::ScopedMmscBinding queries(PROGRAM_DIR, {"IsMMSCServiceActive", "IsMMSCServiceInstalled"});
    auto active = [&] { return queries.calls().IsMMSCServiceActive() != 0; };

    // Removing a service that was never installed still returns 1.
    EXPECT_EQ(mmsc.RemoveMMSCService(0), 1);  // not installed: nothing to do
    ASSERT_EQ(mmsc.InstallMMSCService(0), 1);
    EXPECT_EQ(queries.calls().IsMMSCServiceInstalled(), 1);
    std::string registry = platform::LocalServiceRegistry() + "ZelmoMMSC/service.ini";
    EXPECT_EQ(platform::IniGetString(registry, "Service", "DisplayName"), "Zelmo MMSC");
    EXPECT_EQ(platform::IniGetString(registry, "Service", "Executable"),
              std::string(PROGRAM_DIR) + "zelmommsc");
    // Both must hold: the supervisor reports the service active, and the simulator's status block
    // can be read.
    EXPECT_TRUE(WaitFor([&] { return active() && service::ReadMmscStatus().has_value(); }));

    mmsc.StopMMSCService(0);
    EXPECT_TRUE(WaitFor([&] { return !active(); }));
    EXPECT_FALSE(service::ReadMmscStatus());
    mmsc.StartMMSCService(0);
    EXPECT_TRUE(WaitFor([&] { return service::ReadMmscStatus().has_value(); }));
    mmsc.RestartMMSCService(0);
    EXPECT_TRUE(WaitFor([&] { return active() && service::ReadMmscStatus().has_value(); }));

    EXPECT_EQ(mmsc.RemoveMMSCService(0), 1);
    EXPECT_EQ(queries.calls().IsMMSCServiceInstalled(), 0);
    EXPECT_FALSE(service::ReadMmscStatus());
}

// The console's MMSC switches report by the library's results.
TEST_F(DoruvezTest, TheConsolesSwitchesInstallAndRemoveIt) {
    // `boxes` collects the texts of the message boxes shown while it lives.
    BoxRecorder boxes;
    app::DataDirectoryPlaces places{root_.Path("Private/"), root_.Path("Program/")};
    EXPECT_EQ(app::RunSwitch(app::SwitchAction::InstallMmsc, libs_, false, places), 0);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Service successfully installed!"}));
    EXPECT_TRUE(platform::LocalServiceManager().installed("ZelmoMMSC"));
    // The stop between install and remove adds no text, since the list still holds only two after
    // the removal.
    EXPECT_EQ(app::RunSwitch(app::SwitchAction::StopMmsc, libs_, false, places), 0);
    EXPECT_EQ(app::RunSwitch(app::SwitchAction::RemoveMmsc, libs_, false, places), 0);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Service successfully installed!",
                                                       "Service successfully removed!"}));
    EXPECT_FALSE(platform::LocalServiceManager().installed("ZelmoMMSC"));
}

// Without the rights to change services, a switch run says so and re-runs nothing.
TEST_F(DoruvezTest, MissingRightsFromASwitchShowTheMessage) {
    BoxRecorder boxes;
    std::string registry = platform::LocalServiceRegistry();
    platform::MakeDirectories(registry);
    {
        // The registry path ends in "/" (see the `service.ini` path built in the previous test),
        // so one character is cut to name the directory itself. The write block ends with the
        // scope, before the checks and the fixture's cleanup.
        servicetest::ScopedNoWrite noWrite(registry.substr(0, registry.size() - 1));
        EXPECT_EQ(libs_.mmsc.InstallMMSCService(1), 0);
    }
    EXPECT_EQ(
        boxes.Texts(),
        (std::vector<std::string>{"Administrator rights are required for service installation."}));
    EXPECT_FALSE(platform::LocalServiceManager().installed("ZelmoMMSC"));
}

// The MMSC's own unit, ZelmoMMSC.service, through systemd (a stub systemctl that records its calls
// and answers "active" once a start was asked for).
TEST_F(DoruvezTest, ItsOwnUnitThroughSystemd) {
    // Shell built-ins only: the PATH holds nothing but the stub.
    constexpr const char* kStub = R"(#!/bin/sh
d="$ZELMO_STUB_SYSTEMCTL"
printf '%s\n' "$*" >> "$d/calls"
if [ "$1" = show ]; then
    unit="$4"
    if [ -f "$ZELMO_STUB_UNITDIR/$unit" ]; then echo LoadState=loaded; else echo LoadState=not-found; fi
    state=inactive
    if [ -f "$d/state-$unit" ]; then read -r state < "$d/state-$unit"; fi
    echo "ActiveState=$state"
    exit 0
fi
case "$1" in
    start) echo active > "$d/state-$4" ;;
    stop|disable) echo inactive > "$d/state-$4" ;;
esac
exit 0
)";
    // `path` holds the stub `systemctl`, `stub` receives its `calls` log and its state files, and
    // `units` receives the unit files.
    for (const char* dir : {"path", "stub", "units"}) {
        platform::MakeDirectories(root_.Path(dir));
    }
    servicetest::WriteScript(root_.Path("path/systemctl"), kStub);
    ScopedEnv systemd("ZELMOSMS_SERVICE_MANAGER", "systemd");
    // With PATH set to the stub's folder alone, any `systemctl` the library runs is the stub.
    ScopedEnv path("PATH", root_.Path("path"));
    ScopedEnv stub("ZELMO_STUB_SYSTEMCTL", root_.Path("stub"));
    ScopedEnv units("ZELMO_STUB_UNITDIR", root_.Path("units"));
    // This directory is a setting of the platform, not an environment variable, so no ScopedEnv
    // restores it; the test resets it to "" at its end.
    platform::SetSystemdUnitDirectory(root_.Path("units"));
    app::ScopedMmscBinding queries(PROGRAM_DIR, {"IsMMSCServiceActive", "IsMMSCServiceInstalled"});

    ASSERT_EQ(libs_.mmsc.InstallMMSCService(0), 1);
    std::string unit = root_.Read("units/ZelmoMMSC.service");
    EXPECT_NE(unit.find("Description=Zelmo MMSC"), std::string::npos) << unit;
    EXPECT_NE(unit.find(std::string(PROGRAM_DIR) + "zelmommsc"), std::string::npos) << unit;
    EXPECT_FALSE(root_.Exists("units/ZelmoSMS.service"));
    EXPECT_EQ(queries.calls().IsMMSCServiceInstalled(), 1);
    // Install asked the stub to start the unit, so its state file says "active".
    EXPECT_EQ(queries.calls().IsMMSCServiceActive(), 1);
    libs_.mmsc.StopMMSCService(0);
    // The stop makes the stub write "inactive" to the unit's state file, which `show` then
    // reports.
    EXPECT_EQ(queries.calls().IsMMSCServiceActive(), 0);
    EXPECT_EQ(libs_.mmsc.RemoveMMSCService(0), 1);
    EXPECT_FALSE(root_.Exists("units/ZelmoMMSC.service"));
    std::string calls = root_.Read("stub/calls");
    EXPECT_NE(calls.find("enable --no-ask-password ZelmoMMSC.service"), std::string::npos);
    EXPECT_NE(calls.find("start --no-block --no-ask-password ZelmoMMSC.service"),
              std::string::npos);
    EXPECT_NE(calls.find("disable --now --no-ask-password ZelmoMMSC.service"), std::string::npos);
    // No call may name the gateway's own unit: the MMSC library touches only `ZelmoMMSC.service`.
    EXPECT_EQ(calls.find("ZelmoSMS"), std::string::npos);
    platform::SetSystemdUnitDirectory("");
}

}  // namespace
