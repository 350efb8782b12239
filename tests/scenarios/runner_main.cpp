// zelmo-scenario: runs scenario files (or every *.scn file of a folder) against the console's
// windows on the offscreen platform, and ends with the line "N passed, N failed".
//   zelmo-scenario [--out DIR] FILE|FOLDER ...
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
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
#include "platform/dirs.h"
#include "platform/file_times.h"
#include "platform/net.h"
#include "platform/ui/builder.h"
#include "service/service_control.h"
#include "smsc/mms_settings_dialog.h"
#include "smsc/operator_chooser_dialog.h"
#include "tests/app/watcher_stepper.h"
#include "tests/scenarios/scenario.h"
#include "tests/scenarios/surroundings.h"
#include "tools/modemsim/modemsim.h"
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

// What every start begins from: the program values as a new process has them, no library bound,
// and the library folder of this start (a fresh one when a set was chosen).
void ResetProgram(scenario::Environment& env) {
    app::ReleaseAllLibraries(app::Plugins());
    app::Plugins() = app::PluginLibraries{};
    app::Plugins().directory = env.libraryDirectory;
    app::Program() = app::ProgramValues{};
}

// The console as zelmo-console runs it, in the scenario's data root:
//   start console [ARGUMENT ...]
// The real program directory (manual, "virazad.dll") is $ROOT/Program/ unless "set programdir
// DIR" names another folder of the root; the libraries are bound from the start's library folder
// ("set libraries real|test|none"; the stand-ins log their calls to $ROOT/PLUGIN-CALLS.TXT); the
// per-user clean-up looks under $ROOT/Home; "set sockets fail" fails the socket layer.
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
    hooks.libraryDirectory = env.libraryDirectory;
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

// The serial ports of a page started alone: every COMn is a link in $ROOT/ComPorts (none unless
// an argument makes one) and the telephony lines are the links of $ROOT/SerialById, so that a
// scenario never meets a port of the machine. Arguments:
//   modem:N[:ITEM...]   a simulated modem on COMN (ITEMs: its profile, "pin=1234" ...)
//   port:N              a bare pseudo-terminal on COMN (opens, never answers)
struct PagePorts {
    std::vector<std::unique_ptr<modemsim::Simulator>> modems;
    std::vector<int> masters;  // the bare ports' master sides, kept open while the page runs
    ~PagePorts() {
        for (int fd : masters) {
            ::close(fd);
        }
    }
};

std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(at, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Makes the ports the arguments ask for; false with `error` set when one cannot be made.
bool MakePagePorts(scenario::Environment& env, PagePorts& ports, std::string* error) {
    const std::string comDir = env.root + "/ComPorts";
    const std::string byIdDir = env.root + "/SerialById";
    fs::create_directories(comDir);
    fs::create_directories(byIdDir);
    setenv("ZELMOSMS_COMPORTS", comDir.c_str(), 1);
    setenv("ZELMOSMS_SERIAL_BY_ID", byIdDir.c_str(), 1);
    for (const std::string& a : env.arguments) {
        std::vector<std::string> parts = Split(a, ':');
        if (parts.size() < 2 || (parts[0] != "modem" && parts[0] != "port")) {
            continue;
        }
        std::string device;
        if (parts[0] == "modem") {
            std::string items;
            for (std::size_t i = 2; i < parts.size(); ++i) {
                items += parts[i] + "\n";
            }
            modemsim::Profile profile;
            if (!modemsim::ParseProfile(items, &profile, error)) {
                return false;
            }
            auto sim = std::make_unique<modemsim::Simulator>(profile);
            if (!sim->StartSerial()) {
                *error = "no pseudo-terminal for " + a;
                return false;
            }
            device = sim->devicePath();
            ports.modems.push_back(std::move(sim));
        } else {
            int master = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
                *error = "no pseudo-terminal for " + a;
                return false;
            }
            ports.masters.push_back(master);
            device = ::ptsname(master);
        }
        std::string link = comDir + "/COM" + parts[1];
        ::unlink(link.c_str());
        if (::symlink(device.c_str(), link.c_str()) != 0) {
            *error = "cannot link " + link;
            return false;
        }
    }
    return true;
}

// The MMSC library of the program directory, held loaded for the whole run so that the program
// directory it is told (the scenario's) lasts; and its start-up binding for "start mmsc".
app::PluginLibraries& MmscLibrary() {
    static app::PluginLibraries libs = [] {
        app::PluginLibraries l;
        l.directory = platform::ProgramDirectory();
        app::BindLibrary(l.directory, app::kMmscLibrary, app::MmscStartupNames().names,
                         app::MmscStartupNames().count, &l.mmsc, l.mmscLib);
        return l;
    }();
    return libs;
}

// The services a page or dialog gets in a scenario: the scenario's data root (ZIZOD.INI read
// through the support library, as in the console), the libraries bound from the start's library
// folder as the console binds them at start-up (with what the TLS library says of the
// certificate), the Help button shown, the files it opens recorded, and the dialog table.
// Settings made before "start" (besides the library sets of docs/scenarios.md):
//   set ssl available                             SslAvailable, whatever the libraries say
//   set certificate unsigned|signed               ServerCertificatePresent too
//   set statuspage off                            StatusPageEnabled clear
//   set service active                            the gateway service counts as running
//   set phprc DIR / set path TEXT                 PHPRC and PATH as the page sees them
//   set programdir DIR                            the real program directory is $ROOT/DIR/
//                                                 (default $ROOT/Program/)
// A program searched on the disks (php-cgi) is looked for in the data root only.
app::PageServices ScenarioServices(scenario::Environment& env) {
    app::ProgramValues& program = app::Program();
    program.manualPresent = true;
    app::PluginLibraries& libs = app::Plugins();
    if (!libs.directory.empty() && !libs.tlsLib.attempted) {
        app::BindStartupLibraries(libs);
        if (app::BindTlsLibrary(libs) && libs.tls.sslInitLib()) {
            program.sslAvailable = true;
            program.serverCertificatePresent = libs.tls.sslServerCertExists() != 0;
        }
    }
    if (Setting(env, "ssl") == "available") {
        program.sslAvailable = true;
    }
    if (Setting(env, "certificate") == "unsigned" || Setting(env, "certificate") == "signed") {
        program.serverCertificatePresent = true;
    }
    program.statusPageEnabled = Setting(env, "statuspage") != "off";
    app::PageServices services;
    services.program = &program;
    services.libs = &app::Plugins();
    services.places = app::DataPlacesFromSupportLibrary();
    // The real program directory (the HTTP dialog's server types under "HTTPSMSC") lies in the
    // root too, as for the console: $ROOT/Program/, or the folder "set programdir" names.
    std::string programDir = Setting(env, "programdir");
    services.places.program = env.root + "/" + (programDir.empty() ? "Program" : programDir) + "/";
    SMSIniSetFilename(services.places.ZizodIni().c_str());
    MMSCIniSetFilename(services.places.MmscIni().c_str());
    // The gateway's and the MMSC's executables are looked for in $ROOT/Program/, where there are
    // none, so that nothing a scenario installs runs.
    service::SetGatewayProgramDirectory(env.root + "/Program/");
    app::PluginLibraries& mmsc = MmscLibrary();
    if (mmsc.mmscLib.bound()) {
        using SetDirectory = void (*)(const char*);
        if (auto set = reinterpret_cast<SetDirectory>(
                ::dlsym(mmsc.mmscLib.handle, "MMSCSetProgramDirectory"))) {
            set((env.root + "/Program/").c_str());
        }
    }
    // VOVUDE is bound on first need, as the console binds it.
    services.bindGprsLibrary = [] { return app::BindGprsLibrary(app::Plugins()); };
    services.openFile = [&env](const std::string& path) {
        env.opened.push_back(path);
        return true;
    };
    if (Setting(env, "service") == "active") {
        services.serviceActive = [] { return 1; };
    }
    if (env.settings.count("phprc")) {
        services.programSearch.phprc = Setting(env, "phprc");
    }
    if (env.settings.count("path")) {
        services.programSearch.path = Setting(env, "path");
    }
    services.programSearch.diskRoots = std::vector<std::string>{env.root};
    app::AddDialogs(services.dialogs, services);
    // The MMS settings dialog never reboots the machine here (a reboot asked for is the event
    // "reboot"), and asks the elevation question only after "set elevation capable".
    smsc::MmsDialogHooks mmsHooks;
    mmsHooks.elevationCapable = [capable = Setting(env, "elevation") == "capable"] {
        return capable ? 1 : 0;
    };
    mmsHooks.requestReboot = [&env] {
        env.events.push_back("reboot");
        return Setting(env, "reboot") != "fails";
    };
    services.dialogs.mmsSettings = [services, mmsHooks](platform::Form* owner,
                                                        const std::string& title) {
        return smsc::RunMmsSettingsDialog(owner, services, title, mmsHooks);
    };
    env.onAbandon = [] { app::ReleaseAllLibraries(app::Plugins()); };
    return services;
}

// The page of one row of the console's page table alone, with the ports its arguments make.
std::optional<platform::PropertySheet> StartPage(const std::string& name,
                                                 scenario::Environment& env) {
    app::PageServices services = ScenarioServices(env);
    auto ports = std::make_shared<PagePorts>();
    std::string error;
    if (!MakePagePorts(env, *ports, &error)) {
        std::fprintf(stderr, "start %s: %s\n", name.c_str(), error.c_str());
        env.exitStatus = 2;
        return std::nullopt;
    }
    env.onAbandon = [ports]() mutable {
        ports.reset();
        app::ReleaseAllLibraries(app::Plugins());
    };
    env.onClose = [ports]() mutable { ports.reset(); };
    if (name == "mmsc") {
        services.libs =
            &MmscLibrary();  // the MMSC library's page, bound from the program directory
    }
    return app::SinglePageSheet(name, std::move(services));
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
// "set libraries test" makes the stand-in MMSC library the one the dialog's test binds ("real":
// the project's TLS library for the SMTP test); "set mmscinstalled no" and "set mmscactive no"
// make the stand-in answer no; "set tz ZONE" sets the local time zone (TZ) of the test message's
// dates.
std::optional<platform::PropertySheet> StartAlerts(scenario::Environment& env) {
    setenv("FAKE_MMSC_INSTALLED", Setting(env, "mmscinstalled") == "no" ? "0" : "1", 1);
    setenv("FAKE_MMSC_ACTIVE", Setting(env, "mmscactive") == "no" ? "0" : "1", 1);
    if (std::string tz = Setting(env, "tz"); !tz.empty()) {
        setenv("TZ", tz.c_str(), 1);
        tzset();
    }
    return DialogStarter("Alerts", "Manage Alerts", ScenarioServices(env).dialogs.emailAlerts);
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

    return DialogStarter("Viewer", "View",
                         [v, run, table](platform::Form* f) { return run(f, v, *table); });
}

// The "MMS Settings" dialog of a connection as the connection dialogs open it ("MMS Settings" on
// tab "SMSC"), with the ports of the page's arguments ("modem:N", "port:N"):
//   start mmssettings TITLE [ARG ...]
// "set elevation capable" makes the test ask the elevation question; a reboot asked for is the
// event "reboot", and "set reboot fails" makes the request fail.
std::optional<platform::PropertySheet> StartMmsSettings(scenario::Environment& env) {
    app::PageServices services = ScenarioServices(env);
    auto ports = std::make_shared<PagePorts>();
    std::string error;
    if (!MakePagePorts(env, *ports, &error)) {
        std::fprintf(stderr, "start mmssettings: %s\n", error.c_str());
        env.exitStatus = 2;
        return std::nullopt;
    }
    env.onAbandon = [ports]() mutable {
        ports.reset();
        app::ReleaseAllLibraries(app::Plugins());
    };
    env.onClose = [ports]() mutable { ports.reset(); };
    std::string title = env.arguments.empty() ? std::string() : env.arguments.front();
    auto open = services.dialogs.mmsSettings;
    return DialogStarter("SMSC", "MMS Settings",
                         [open, title](platform::Form* f) { return open(f, title); });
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
        if (row.make || row.libraryPages) {
            std::string name = row.name;
            s.sheets[name] = [name](scenario::Environment& env) { return StartPage(name, env); };
        }
    }
    s.sheets["console"] = StartConsole;
    s.sheets["stats"] = StartStatistics;
    s.sheets["alerts"] = StartAlerts;
    s.resetProgram = ResetProgram;
    for (const char* name : {"queueviewer", "smsviewer", "mmsviewer"}) {
        s.sheets[name] = [name](scenario::Environment& env) { return StartViewer(name, env); };
    }
    s.sheets["smppclients"] = StartSmppClients;
    s.sheets["edituser"] = StartEditUser;
    s.sheets["mmssettings"] = StartMmsSettings;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Scenarios never touch the machine's own service manager, nor any name service: host names
    // resolve only when they are "localhost" or numeric.
    setenv("ZELMOSMS_SERVICE_MANAGER", "local", 1);
    platform::SetNetOps(&platform::LoopbackOnlyNetOps());
    // A runner stopped by a signal still ends the gateways and peers its scenarios started.
    scenario::EndChildrenOnSignal();
    // A viewer's refresh shows its new list within the "advance" that fired it.
    viewers::SetScansAwaited(true);
    // "Lookup Operator Settings" shows the console's chooser, as in the console.
    smsc::InstallOperatorChooser();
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
