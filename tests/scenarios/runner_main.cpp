// zelmo-scenario: runs scenario files (or every *.scn file of a folder) against the console's
// windows on the offscreen platform, and ends with the line "N passed, N failed".
//   zelmo-scenario [--out DIR] FILE|FOLDER ...
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "app/pages.h"
#include "app/plugins/plugin_libraries.h"
#include "app/startup.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/ui/builder.h"
#include "service/service_control.h"
#include "tests/app/watcher_stepper.h"
#include "tests/scenarios/scenario.h"

extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1";
}
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
// Leaks inside the system libraries (fontconfig, the Qt platform plug-ins) are not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6\nleak:libglib\nleak:libdbus\nleak:qoffscreen\n";
}

namespace {

namespace fs = std::filesystem;

// A console run beside its sheet: the restart watcher, stepped with the scenario's clock.
struct ConsoleRun {
    app::RestartTriggerWatcher watcher;
    apptest::WatcherStepper stepper;
    std::mutex mutex;
    int relaunches = 0;  // written by the watcher thread
};

std::string Setting(const scenario::Environment& env, const std::string& key) {
    auto it = env.settings.find(key);
    return it == env.settings.end() ? std::string() : it->second;
}

// The console as zelmo-console runs it, in the scenario's data root:
//   start console [ARGUMENT ...]
// The real program directory (manual, "virazad.dll", the libraries) is $ROOT/Program/ unless
// "set programdir DIR" names another folder of the root; "set libraries test" binds the
// stand-ins of the six optional libraries instead (they log their calls to
// $ROOT/PLUGIN-CALLS.TXT); the per-user clean-up looks under $ROOT/Home; "set sockets fail"
// fails the socket layer.
// Events: "rights DIR" for each grant of rights (DIR relative to the root), "relaunch".
// Actions: "do restart" restarts the gateway service as a page would.
std::optional<platform::PropertySheet> StartConsole(scenario::Environment& env) {
    auto folder = [&env](const std::string& key, const char* fallback) {
        std::string name = Setting(env, key);
        return env.root + "/" + (name.empty() ? fallback : name) + "/";
    };
    app::StartupHooks hooks;
    hooks.startSockets = [&env] { return Setting(env, "sockets") != "fail"; };
    hooks.grantRights = [&env](const std::string& directory) {
        std::string shown = directory;
        if (shown.rfind(env.root + "/", 0) == 0) {
            shown = shown.substr(env.root.size() + 1);
        }
        env.events.push_back("rights " + shown);
        SetZelmoSMSTrustees(directory.c_str());
    };
    hooks.realProgramDirectory = folder("programdir", "Program");
    hooks.libraryDirectory = Setting(env, "libraries") == "test" ? std::string(FAKE_LIBRARY_DIR)
                                                                 : folder("programdir", "Program");
    hooks.userProfile = [&env] { return env.root + "/Home"; };
    hooks.openFile = [&env](const std::string& path) {
        env.opened.push_back(path);
        return true;
    };
    // The gateway's executables would lie beside the console: none there, so that nothing a
    // scenario installs ever runs.
    service::SetGatewayProgramDirectory(hooks.realProgramDirectory);
    std::string arguments;
    for (const std::string& a : env.arguments) {
        arguments += (arguments.empty() ? "" : " ") + a;
    }
    app::StartupOutcome outcome = app::StartUp(arguments, hooks);
    if (outcome.ended) {
        env.exitStatus = outcome.exitStatus;
        app::ReleaseAllLibraries(app::Plugins());
        return std::nullopt;
    }
    platform::PropertySheet sheet = app::BuildConsoleSheet(outcome, hooks);

    auto run = std::make_shared<ConsoleRun>();
    app::WatcherHooks watch;
    watch.relaunch = [raw = run.get()] {
        std::lock_guard<std::mutex> lock(raw->mutex);
        ++raw->relaunches;
    };
    run->watcher.Start(run->stepper.Hooks(std::move(watch)));
    auto noteRelaunches = [run, &env] {
        std::lock_guard<std::mutex> lock(run->mutex);
        for (; run->relaunches > 0; --run->relaunches) {
            env.events.push_back("relaunch");
        }
    };
    env.onAdvance = [run, noteRelaunches](uint64_t ms) {
        run->stepper.Advance(ms);
        noteRelaunches();
    };
    env.onClose = [run] {
        run->stepper.Release();
        app::ShutDown(run->watcher, [run](uint32_t) { run->stepper.WaitFinished(); });
        app::ReleaseAllLibraries(app::Plugins());
    };
    env.onAbandon = [run] {
        run->stepper.Release();
        run->watcher.StopAndWait([run](uint32_t) { run->stepper.WaitFinished(); });
        app::ReleaseAllLibraries(app::Plugins());
    };
    env.actions["restart"] = [] { service::RestartSMSService(false); };
    return sheet;
}

// The services a page or dialog gets in a scenario: the scenario's data root, the Help button
// shown, the files it opens recorded, and the dialog table.
app::PageServices ScenarioServices(scenario::Environment& env) {
    static app::ProgramValues program;
    program = app::ProgramValues{};
    program.manualPresent = true;
    app::PageServices services;
    services.program = &program;
    services.libs = &app::Plugins();
    services.places = app::DataPlacesFromSupportLibrary();
    services.openFile = [&env](const std::string& path) {
        env.opened.push_back(path);
        return true;
    };
    app::AddDialogs(services.dialogs, services);
    return services;
}

// The page of one row of the console's page table alone.
std::optional<platform::PropertySheet> StartPage(const std::string& name,
                                                 scenario::Environment& env) {
    return app::SinglePageSheet(name, ScenarioServices(env));
}

// A dialog of the dialog table as a page opens it: a sheet whose one page (tab `tab`) has the
// button `button` that runs it, and a label "Result:" with what it returned.
platform::PropertySheet DialogStarter(const std::string& tab, const std::string& button,
                                      std::function<int(platform::Form*)> open) {
    constexpr int kOpen = 100, kResult = 101;
    platform::FormBuilder b("DIALOG_STARTER");
    b.Button(kOpen, button).Row();
    b.Label("Result:").Label(kResult, "");
    auto handler = [open](platform::Form* f, const platform::FormEvent& e) -> int {
        if (e.type == platform::FormEventType::Command && e.id == kOpen &&
            e.notify == platform::Notify::Clicked && open) {
            platform::SetText(f, kResult, std::to_string(open(f)));
        }
        return platform::kAllow;
    };
    platform::PropertySheet sheet;
    sheet.pages.push_back(platform::SheetPage{.form = b.Build(), .handler = handler, .title = tab});
    return sheet;
}

// The Statistics dialog:
//   start stats TITLE        the statistics of the connection TITLE ("Stats" on tab "SMSC")
//   start stats user NAME    the statistics of the user NAME ("Stats" on tab "SMS Users")
std::optional<platform::PropertySheet> StartStatistics(scenario::Environment& env) {
    const bool user = env.arguments.size() == 2 && env.arguments[0] == "user";
    std::string name = env.arguments.empty() ? std::string() : env.arguments.back();
    app::PageServices services = ScenarioServices(env);
    auto open = user ? services.dialogs.userStatistics : services.dialogs.connectionStatistics;
    return DialogStarter(user ? "SMS Users" : "SMSC", "Stats",
                         [open, name](platform::Form* f) { return open(f, name); });
}

// The "E-Mail System Alerts" dialog, as the Status and Service pages open it ("Manage Alerts" on
// tab "Alerts"):
//   start alerts
// "set libraries test" makes the stand-in MMSC library the one the dialog's test binds;
// "set mmscinstalled no" and "set mmscactive no" make it answer no; "set tz ZONE" sets the local
// time zone (TZ) of the test message's dates.
std::optional<platform::PropertySheet> StartAlerts(scenario::Environment& env) {
    app::Plugins().directory = Setting(env, "libraries") == "test" ? std::string(FAKE_LIBRARY_DIR)
                                                                   : env.root + "/Program/";
    setenv("FAKE_MMSC_INSTALLED", Setting(env, "mmscinstalled") == "no" ? "0" : "1", 1);
    setenv("FAKE_MMSC_ACTIVE", Setting(env, "mmscactive") == "no" ? "0" : "1", 1);
    if (std::string tz = Setting(env, "tz"); !tz.empty()) {
        setenv("TZ", tz.c_str(), 1);
        tzset();
    }
    return DialogStarter("Alerts", "Manage Alerts", ScenarioServices(env).dialogs.emailAlerts);
}

// The "SMPP Client Connections" dialog as the Status page opens it ("SMPP Clients" on tab
// "Status"):
//   start smppclients
// and Edit User as the dialog table opens it for a named account ("Edit User" on tab "Status"):
//   start edituser NAME
std::optional<platform::PropertySheet> StartSmppClients(scenario::Environment& env) {
    return DialogStarter("Status", "SMPP Clients", ScenarioServices(env).dialogs.smppClients);
}
std::optional<platform::PropertySheet> StartEditUser(scenario::Environment& env) {
    auto open = ScenarioServices(env).dialogs.editUser;
    std::string name = env.arguments.empty() ? std::string() : env.arguments.front();
    return DialogStarter("Status", "Edit User", [open, name](platform::Form* f) {
        std::string user = name;
        return open ? open(f, &user) : 0;
    });
}

// The sheets a scenario can start: the console, and each page of the page table alone (by the
// row's name: "start diagnostics").
scenario::Setup MakeSetup() {
    scenario::Setup s;
    for (const app::PageRow& row : app::kPageTable) {
        if (row.make) {
            std::string name = row.name;
            s.sheets[name] = [name](scenario::Environment& env) { return StartPage(name, env); };
        }
    }
    s.sheets["console"] = StartConsole;
    s.sheets["stats"] = StartStatistics;
    s.sheets["alerts"] = StartAlerts;
    s.sheets["smppclients"] = StartSmppClients;
    s.sheets["edituser"] = StartEditUser;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Scenarios never touch the machine's own service manager.
    setenv("ZELMOSMS_SERVICE_MANAGER", "local", 1);
    scenario::Setup setup = MakeSetup();
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) {
            setup.outDir = argv[++i];
            continue;
        }
        std::error_code ec;
        if (fs::is_directory(a, ec)) {
            std::vector<fs::path> found;
            for (const auto& e : fs::directory_iterator(a, ec)) {
                if (e.path().extension() == ".scn") {
                    found.push_back(e.path());
                }
            }
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else {
            files.emplace_back(a);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: zelmo-scenario [--out DIR] FILE|FOLDER ...\n");
        return 2;
    }
    int passed = 0;
    int failed = 0;
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        if (!in) {
            std::printf("FAIL %s: cannot be read\n", f.c_str());
            ++failed;
            continue;
        }
        std::ostringstream text;
        text << in.rdbuf();
        scenario::Outcome o = scenario::Run(text.str(), setup);
        if (o.passed) {
            std::printf("PASS %s\n", f.c_str());
            ++passed;
        } else {
            std::printf("FAIL %s:%d: %s\n", f.c_str(), o.line, o.message.c_str());
            ++failed;
        }
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
