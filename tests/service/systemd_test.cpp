// The service operations through the systemd implementation, against a stub systemctl on the PATH
// that records its calls and plays the unit's state (active, activating, deactivating, inactive,
// or "denied": every changing call refused for lack of rights).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/clock.h"
#include "platform/service_manager.h"
#include "platform/spawn.h"
#include "service/service_control.h"
#include "tests/service/service_fixture.h"

namespace {

using servicetest::ScopedEnv;
using testsupport::ReadFile;

// The stub appends every call's arguments to calls and reads the unit state from state. A show
// call reports LoadState from whether the unit file exists, and reports denied as inactive. Every
// other call fails with exit 4 and an access-denied message when the state is denied. Otherwise a
// fail-<verb> file makes that verb exit with the code it holds.
constexpr const char* kStubSystemctl = R"(#!/bin/sh
d="$ZELMO_STUB_SYSTEMCTL"
printf '%s\n' "$*" >> "$d/calls"
read -r state < "$d/state"
if [ "$1" = show ]; then
    if [ -f "$ZELMO_STUB_UNITDIR/ZelmoSMS.service" ]; then
        echo LoadState=loaded
    else
        echo LoadState=not-found
    fi
    if [ "$state" = denied ]; then state=inactive; fi
    echo "ActiveState=$state"
    exit 0
fi
if [ "$state" = denied ]; then
    echo "Failed to $1 ZelmoSMS.service: Access denied" >&2
    exit 4
fi
if [ -f "$d/fail-$1" ]; then
    read -r code < "$d/fail-$1"
    echo "Job for ZelmoSMS.service failed." >&2
    exit "$code"
fi
exit 0
)";

// What every unit carries besides its name and executable: started once the network is up,
// restarted when it fails, files group-writable for the operators, and hardened only as far as
// serial devices and the network stay reachable (docs/service.md, "The unit file").
const std::string kAfterNetwork = "Wants=network-online.target\nAfter=network-online.target\n";
// Shared by the expected unit texts below, so each test spells out only what differs.
const std::string kServiceConventions =
    "Restart=on-failure\nRestartSec=5\nUMask=0002\nProtectSystem=full\nPrivateTmp=yes\n"
    "ProtectKernelTunables=yes\nProtectKernelModules=yes\nProtectControlGroups=yes\n"
    "DeviceAllow=char-tty* rw\nDeviceAllow=char-pts rw\nDeviceAllow=char-rfcomm rw\n";

class SystemdTest : public ::testing::Test {
  protected:
    // PATH is replaced by the stub directory alone, so the only systemctl found is the stub. The
    // scoped clock runs the service code's waits on time_, which Elapsed then measures.
    SystemdTest()
        : manager_("ZELMOSMS_SERVICE_MANAGER", "systemd"),
          path_("PATH", root_.Path("path")),
          stub_("ZELMO_STUB_SYSTEMCTL", root_.Path("stub")),
          units_("ZELMO_STUB_UNITDIR", root_.Path("units")),
          clock_(time_.source) {
        for (const char* dir : {"path", "stub", "units"}) {
            ::mkdir(root_.Path(dir).c_str(), 0755);
        }
        servicetest::WriteScript(root_.Path("path/systemctl"), kStubSystemctl);
        // Units are written to the temporary directory instead of the system one.
        platform::SetSystemdUnitDirectory(root_.Path("units"));
        // Gives the ExecStart path /opt/zelmo/smsgwnt expected in the unit text.
        service::SetGatewayProgramDirectory("/opt/zelmo");
        // The stub reads the state file on every call, so it must exist before any service call.
        SetState("inactive");
    }
    // Clears the overrides set in the constructor, so they do not leak into later tests.
    ~SystemdTest() override {
        platform::SetSystemdUnitDirectory("");
        service::SetGatewayProgramDirectory("");
    }

    void SetState(const char* state) { root_.Write("stub/state", std::string(state) + "\n"); }
    void PutUnit() { root_.Write("units/ZelmoSMS.service", "[Unit]\n"); }
    std::string Unit() const { return root_.Read("units/ZelmoSMS.service"); }
    // The calls that change something (the queries left out), and forget them.
    std::vector<std::string> Changes() {
        std::vector<std::string> calls;
        std::string text = root_.Read("stub/calls");
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            std::string line = text.substr(pos, end - pos);
            // A prefix test: only lines beginning with "show " are dropped.
            if (line.rfind("show ", 0) != 0) {
                calls.push_back(line);
            }
            pos = end + 1;
        }
        // Emptying the log makes the next call report only what happened since this one.
        root_.Write("stub/calls", "");
        return calls;
    }
    uint64_t Elapsed() const { return time_.Tick() - start_; }

    // The declaration order matters. root_ must exist before the ScopedEnv members use its paths,
    // and time_ must exist before clock_ and start_.
    testsupport::TempRoot root_{true};
    ScopedEnv manager_, path_, stub_, units_;
    platform::VirtualTime time_;
    platform::ScopedClock clock_;
    uint64_t start_ = time_.Tick();
    servicetest::BoxRecorder boxes_;
};

TEST_F(SystemdTest, UnitStatesMapToActive) {
    EXPECT_EQ(service::IsSMSServiceInstalled(), 0);
    EXPECT_EQ(service::IsSMSServiceActive(), 0);
    PutUnit();
    EXPECT_EQ(service::IsSMSServiceInstalled(), 1);
    // Activating, deactivating and reloading count as active. The stub reports denied as inactive.
    const std::pair<const char*, int> cases[] = {
        {"active", 1},   {"activating", 1}, {"deactivating", 1}, {"reloading", 1},
        {"inactive", 0}, {"failed", 0},     {"denied", 0},
    };
    for (const auto& [state, active] : cases) {
        SetState(state);
        EXPECT_EQ(service::IsSMSServiceActive(), active) << state;
    }
    // Queries alone must change nothing.
    EXPECT_TRUE(Changes().empty());
}

// The units are machine-wide: without the override, a root that is not the installed one keeps
// its service in its own registry and never calls systemctl.
TEST_F(SystemdTest, WithoutTheOverrideOnlyTheInstalledRootReachesSystemctl) {
    PutUnit();
    SetState("active");
    // The empty value lifts the systemd override, so the manager is chosen automatically.
    ScopedEnv automatic("ZELMOSMS_SERVICE_MANAGER", "");
    ScopedEnv marker("ZELMOSMS_ROOT_MARKER", root_.Path("marker"));
    // The marker file does not exist yet, so the root is not the installed one, and neither query
    // may reach the stub.
    EXPECT_EQ(service::IsSMSServiceInstalled(), 0);
    EXPECT_EQ(service::IsSMSServiceActive(), 0);
    EXPECT_EQ(root_.Read("stub/calls"), "");

    root_.Write("marker", root_.path() + "\n");
    struct stat st;
    // For the installed root the automatic choice depends on the host, so the expectations follow
    // whether /run/systemd/system is a directory.
    bool systemd = ::stat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
    EXPECT_EQ(service::IsSMSServiceActive(), systemd ? 1 : 0);
    EXPECT_EQ(root_.Read("stub/calls").empty(), !systemd);
}

TEST_F(SystemdTest, InstallWritesTheUnitEnablesAndStartsItAndAgainOverAnExistingOne) {
    const std::vector<std::string> calls = {"daemon-reload --no-ask-password",
                                            "enable --no-ask-password ZelmoSMS.service",
                                            "start --no-block --no-ask-password ZelmoSMS.service"};
    const std::string unit = "[Unit]\nDescription=Zelmo SMS/MMS Gateway\n" + kAfterNetwork +
                             "\n[Service]\nType=exec\nExecStart=\"/opt/zelmo/smsgwnt\"\n" +
                             kServiceConventions + "\n[Install]\nWantedBy=multi-user.target\n";
    EXPECT_EQ(service::InstallSMSService(false), 1);
    EXPECT_EQ(Unit(), unit);
    EXPECT_EQ(Changes(), calls);

    // An existing unit with other content is replaced in full, and the same three calls are made
    // again.
    root_.Write("units/ZelmoSMS.service", "[Unit]\nDescription=Old\n");
    EXPECT_EQ(service::InstallSMSService(false), 1);
    EXPECT_EQ(Unit(), unit);
    EXPECT_EQ(Changes(), calls);
    EXPECT_TRUE(boxes_.shown.empty());
    // Installing starts the unit with --no-block and does not wait.
    EXPECT_EQ(Elapsed(), 0u);
}

TEST_F(SystemdTest, TheUnitFileKeepsAnyPathOneWordThatExpandsNothing) {
    // The newline in the description becomes a space, and % is doubled. In ExecStart the quotes
    // and backslashes are escaped, % and $ are doubled, and the whole path is quoted, so the space
    // keeps it one word.
    platform::ServiceSettings s{"ZelmoSMS", "Gateway 100%\nExecStartPre=/bin/evil",
                                "/opt/a b/\"q\"\\%h$HOME/smsgwnt"};
    EXPECT_EQ(
        platform::SystemdUnitText(s),
        "[Unit]\nDescription=Gateway 100%% ExecStartPre=/bin/evil\n" + kAfterNetwork +
            "\n[Service]\nType=exec\nExecStart=\"/opt/a b/\\\"q\\\"\\\\%%h$$HOME/smsgwnt\"\n" +
            kServiceConventions + "\n[Install]\nWantedBy=multi-user.target\n");
}

// systemd's own checker accepts the unit: every directive is known and valid, and the executable
// exists. Skipped where systemd's tools are not installed.
TEST(SystemdUnit, SystemdAnalyzeVerifiesTheUnit) {
    // This is a plain TEST, so PATH is the real one here and not the stub directory.
    std::string analyze = platform::FindOnPath("systemd-analyze");
    if (analyze.empty()) {
        GTEST_SKIP() << "systemd-analyze is not installed";
    }
    testsupport::TempRoot root;
    root.Write("smsgwnt", "#!/bin/sh\nexit 0\n");
    ::chmod(root.Path("smsgwnt").c_str(), 0755);
    root.Write("ZelmoSMS.service", platform::SystemdUnitText({"ZelmoSMS", "Zelmo SMS/MMS Gateway",
                                                              root.Path("smsgwnt")}));
    std::string output;
    int status = platform::RunCaptured(
        {analyze, "verify", "--man=no", root.Path("ZelmoSMS.service")}, {}, 60000, &output);
    // A zero status with empty output means the checker found nothing to report.
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "");
}

TEST_F(SystemdTest, StartEndsOnActivatingWhileStopWaitsThroughDeactivating) {
    PutUnit();
    SetState("activating");
    // Starting returns as soon as the unit is activating, without waiting.
    service::StartSMSService(false);
    EXPECT_EQ(Elapsed(), 0u);
    EXPECT_EQ(Changes(),
              std::vector<std::string>{"start --no-block --no-ask-password ZelmoSMS.service"});

    SetState("deactivating");
    service::StopSMSService(false);
    // Stopping keeps polling while the unit stays deactivating. With n polls one second apart, n -
    // 1 pauses of 1000 pass; for example, 10 polls give 9000.
    EXPECT_EQ(Elapsed(), (service::kServicePolls - 1) * 1000u);
    EXPECT_EQ(Changes(),
              std::vector<std::string>{"stop --no-block --no-ask-password ZelmoSMS.service"});

    SetState("inactive");
    // Resets the reference point so only the next stop is measured.
    start_ = time_.Tick();
    service::StopSMSService(false);
    EXPECT_EQ(Elapsed(), 0u);
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(SystemdTest, ARefusedStartShowsSystemctlsStatusAndStillWaits) {
    PutUnit();
    // The start call then fails with exit code 5. The box reports that code, and the state stays
    // inactive, so every poll still runs.
    root_.Write("stub/fail-start", "5\n");
    service::StartSMSService(false);
    ASSERT_EQ(boxes_.Texts(), std::vector<std::string>{"Error 5 starting service"});
    EXPECT_EQ(boxes_.shown[0].icon, platform::MbIcon::Error);
    EXPECT_EQ(Elapsed(), (service::kServicePolls - 1) * 1000u);
}

TEST_F(SystemdTest, AnAccessDeniedIsMissingRights) {
    PutUnit();
    SetState("denied");
    const std::string rights =
        "Administrator rights are required for service installation or modification.";
    // Both refusals show the rights message and return at once, without polling.
    service::StartSMSService(true);
    service::StopSMSService(true);
    EXPECT_EQ(boxes_.Texts(), (std::vector<std::string>{rights, rights}));
    EXPECT_EQ(Elapsed(), 0u);

    // A unit directory we may not write: the manager does not open for changes at all.
    boxes_.shown.clear();
    SetState("inactive");
    ::unlink(root_.Path("units/ZelmoSMS.service").c_str());
    // Discards the calls made so far, so the check after the install sees only its own.
    Changes();
    {
        // The unit directory loses its write bits and, when running as root, the capabilities that
        // override them. Installing then fails before any systemctl call and leaves no unit file.
        servicetest::ScopedNoWrite noRights(root_.Path("units"));
        EXPECT_EQ(service::InstallSMSService(true), 0);
    }
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{
                                  "Administrator rights are required for service installation."});
    EXPECT_TRUE(Changes().empty());
    EXPECT_FALSE(root_.Exists("units/ZelmoSMS.service"));
}

TEST_F(SystemdTest, RemoveStopsDisablesAndDeletesTheUnit) {
    PutUnit();
    EXPECT_EQ(service::RemoveSMSService(false), 1);
    EXPECT_FALSE(root_.Exists("units/ZelmoSMS.service"));
    // The order is stop, then disable, then daemon-reload once the unit file is gone.
    EXPECT_EQ(Changes(),
              (std::vector<std::string>{"stop --no-block --no-ask-password ZelmoSMS.service",
                                        "disable --now --no-ask-password ZelmoSMS.service",
                                        "daemon-reload --no-ask-password"}));
    EXPECT_TRUE(boxes_.shown.empty());
    // The stub now reports the unit as not-found.
    EXPECT_EQ(service::IsSMSServiceInstalled(), 0);
}

TEST_F(SystemdTest, WithoutSystemctlNothingIsInstalledOrActive) {
    ::unlink(root_.Path("path/systemctl").c_str());
    PutUnit();
    EXPECT_EQ(service::IsSMSServiceInstalled(), 0);
    EXPECT_EQ(service::IsSMSServiceActive(), 0);
}

}  // namespace
