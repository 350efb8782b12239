// zelmo-scenario: runs scenario files (or every *.scn file of a folder) against the console's
// windows on the offscreen platform, and ends with the line "N passed, N failed".
//   zelmo-scenario [--out DIR] FILE|FOLDER ...
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "app/pages.h"
#include "app/plugins/plugin_libraries.h"
#include "app/startup.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/file_times.h"
#include "platform/ui/builder.h"
#include "service/service_control.h"
#include "tests/app/watcher_stepper.h"
#include "tests/scenarios/scenario.h"
#include "viewers/queue_viewer.h"
#include "viewers/received_mms_viewer.h"
#include "viewers/received_sms_viewer.h"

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

// The page of one row of the console's page table alone, with the scenario's data root, the
// Help button shown and the files it opens recorded.
std::optional<platform::PropertySheet> StartPage(const std::string& name,
                                                 scenario::Environment& env) {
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
    return app::SinglePageSheet(name, std::move(services));
}

// A file time given by the scenario: 14 digits of local time, or a signed number of seconds from
// the scenario clock's time at the start ("-600": ten minutes before).
std::optional<std::time_t> ScenarioTime(const std::string& value, std::time_t start) {
    if (value.size() == 14 && value.find_first_not_of("0123456789") == std::string::npos) {
        std::tm tm{};
        tm.tm_year = std::stoi(value.substr(0, 4)) - 1900;
        tm.tm_mon = std::stoi(value.substr(4, 2)) - 1;
        tm.tm_mday = std::stoi(value.substr(6, 2));
        tm.tm_hour = std::stoi(value.substr(8, 2));
        tm.tm_min = std::stoi(value.substr(10, 2));
        tm.tm_sec = std::stoi(value.substr(12, 2));
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }
    char* end = nullptr;
    long long seconds = std::strtoll(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0') {
        return std::nullopt;
    }
    return start + static_cast<std::time_t>(seconds);
}

// One message viewer alone:
//   start queueviewer | smsviewer | mmsviewer
// shows a page "Viewer" whose "View" button opens the viewer, as the Status and 2-Way pages do;
// the viewer keeps its rows and sort state from one "View" to the next. Files handed to the
// associated program are recorded ("expect opened"); with "set editor NAME" the text editor is a
// program of its own, whose opens are the events "editor PATH" (PATH relative to the root),
// otherwise it is the associated program. "set \"time PATH\" VALUE" gives a file or directory
// (PATH relative to the root) its creation and last-write time: 14 digits of local time, or
// seconds from the start ("-600").
std::optional<platform::PropertySheet> StartViewer(const std::string& which,
                                                   scenario::Environment& env) {
    const std::time_t start = platform::WallSeconds();
    std::map<std::string, platform::FileTimes> times;
    for (const auto& [key, value] : env.settings) {
        if (key.rfind("time ", 0) == 0) {
            if (std::optional<std::time_t> t = ScenarioTime(value, start)) {
                std::string path =
                    fs::path(env.root + "/" + key.substr(5)).lexically_normal().string();
                times[path] = {*t, *t};
            }
        }
    }
    platform::SetFileTimesReader(
        [times](const std::string& path) -> std::optional<platform::FileTimes> {
            auto it = times.find(fs::path(path).lexically_normal().string());
            if (it == times.end()) {
                return std::nullopt;
            }
            return it->second;
        });
    env.onAbandon = [] { platform::SetFileTimesReader(nullptr); };

    viewers::ViewerServices v;
    app::DataPlaces places = app::DataPlacesFromSupportLibrary();
    v.paths = {places.programData, places.privateData, places.ZizodIni()};
    v.openFile = [&env](const std::string& path) {
        env.opened.push_back(path);
        return true;
    };
    if (!Setting(env, "editor").empty()) {
        v.openInEditor = [&env](const std::string& path) {
            std::string shown = path;
            if (shown.rfind(env.root + "/", 0) == 0) {
                shown = shown.substr(env.root.size() + 1);
            }
            env.events.push_back("editor " + shown);
            return true;
        };
    }
    v.gsm7 = &GSM7ToUTF8StringN;
    using Run = int (*)(platform::Form*, const viewers::ViewerServices&, viewers::RowTable&);
    Run run = which == "queueviewer" ? viewers::RunOutboundQueueViewer
              : which == "smsviewer" ? viewers::RunReceivedSmsViewer
                                     : viewers::RunReceivedMmsViewer;
    const viewers::ListViewerText& text = which == "queueviewer" ? viewers::OutboundQueueText()
                                          : which == "smsviewer" ? viewers::ReceivedSmsText()
                                                                 : viewers::ReceivedMmsText();
    auto table = std::make_shared<viewers::RowTable>(text.initialSortState);

    constexpr int kView = 100;
    platform::FormBuilder b("DIALOG_VIEWERSTART");
    b.Button(kView, "View", {.width = 10});
    platform::SheetPage page;
    page.form = b.Build();
    page.title = "Viewer";
    page.handler = [v, run, table](platform::Form* f, const platform::FormEvent& e) {
        if (e.type == platform::FormEventType::Command && e.id == kView &&
            e.notify == platform::Notify::Clicked) {
            run(f, v, *table);
        }
        return platform::kAllow;
    };
    platform::PropertySheet sheet;
    sheet.pages.push_back(std::move(page));
    return sheet;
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
    for (const char* name : {"queueviewer", "smsviewer", "mmsviewer"}) {
        s.sheets[name] = [name](scenario::Environment& env) { return StartViewer(name, env); };
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Scenarios never touch the machine's own service manager.
    setenv("ZELMOSMS_SERVICE_MANAGER", "local", 1);
    // A viewer's refresh shows its new list within the "advance" that fired it.
    viewers::SetScansAwaited(true);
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
