// The MMSC library's entry points; see doruvez.h. The service steps, waits and messages are the
// gateway's own (service/service_control.h) with the MMSC's identity.
#include "libs/doruvez/doruvez.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "libs/doruvez/mmsc_page.h"
#include "service/service_control.h"

namespace {

constexpr const char* kMmscServiceName = "ZelmoMMSC";
constexpr const char* kMmscDisplayName = "Zelmo MMSC";
constexpr const char* kMmscExecutable = "zelmommsc";

// The mutex guards g_programDirectory, which MMSCSetProgramDirectory writes and ProgramDirectory
// reads, so a test setting the directory never races a service call reading it.
std::mutex g_mutex;
std::string g_programDirectory;

// The directory this library was loaded from, with a trailing "/": the product's program
// directory, where the MMSC's executable lies beside it.
std::string OwnDirectory() {
    Dl_info info{};
    // dladdr on a function of this very library reports the path of the shared object holding it;
    // if that fails or gives no file name the result is empty, and the executable paths built from
    // it become bare names.
    if (::dladdr(reinterpret_cast<void*>(&OwnDirectory), &info) == 0 || !info.dli_fname) {
        return {};
    }
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    // For example "/opt/z/libdoruvez.so" gives "/opt/z/", slash included; a path with no slash
    // gives an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ProgramDirectory() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // A directory set by MMSCSetProgramDirectory wins; otherwise the library's own directory is
    // looked up again on each call.
    return g_programDirectory.empty() ? OwnDirectory() : g_programDirectory;
}

// The identity is built afresh for every entry point, so a directory set later by
// MMSCSetProgramDirectory applies to the next call.
service::ServiceIdentity MmscService() {
    service::ServiceIdentity s;
    s.name = kMmscServiceName;
    s.displayName = kMmscDisplayName;
    std::string dir = ProgramDirectory();
    s.executable = dir + kMmscExecutable;
    s.helperDirectory = dir;
    s.firewallExecutable = dir + kMmscExecutable;
    // The console's own MMSC switches re-run it with rights.
    s.installSwitch = "/INSTALLMMSSERVICE";
    s.removeSwitch = "/REMOVEMMSSERVICE";
    s.startSwitch = "/STARTMMSSERVICE";
    s.stopSwitch = "/STOPMMSSERVICE";
    s.restartSwitch = "/RESTARTMMSSERVICE";
    return s;
}

}  // namespace

DORUVEZ_API int MMSConfigGetNumberOfPropertySheetPages() {
    return 1;
}

DORUVEZ_API void MMSConfigAddPropertySheetPages(app::MmscSheetHeader* header,
                                                platform::SheetPage* pages) {
    if (!header || !pages) {
        return;
    }
    // The page goes into the slot after the pages already added, so the caller sizes pages from
    // MMSConfigGetNumberOfPropertySheetPages. Its options use the library's own directory, not the
    // one MMSCSetProgramDirectory sets.
    pages[header->pageCount] =
        doruvez::MakeMmscPage(doruvez::ConsoleMmscPageOptions(OwnDirectory()));
    header->pageCount += 1;
}

DORUVEZ_API int InstallMMSCService(int fromCommandLine) {
    return service::InstallService(MmscService(), fromCommandLine != 0);
}

DORUVEZ_API int RemoveMMSCService(int fromCommandLine) {
    return service::RemoveService(MmscService(), fromCommandLine != 0);
}

DORUVEZ_API int StopMMSCService(int fromCommandLine) {
    // The service call's result is dropped; stop, start and restart always return 0.
    service::StopService(MmscService(), fromCommandLine != 0);
    return 0;
}

DORUVEZ_API int StartMMSCService(int fromCommandLine) {
    service::StartService(MmscService(), fromCommandLine != 0);
    return 0;
}

DORUVEZ_API int RestartMMSCService(int fromCommandLine) {
    service::RestartService(MmscService(), fromCommandLine != 0);
    return 0;
}

DORUVEZ_API int IsMMSCServiceActive() {
    return service::IsServiceActive(kMmscServiceName);
}

DORUVEZ_API int IsMMSCServiceInstalled() {
    return service::IsServiceInstalled(kMmscServiceName);
}

DORUVEZ_API void MMSCSetProgramDirectory(const char* directory) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_programDirectory = directory ? directory : "";
    // A missing trailing slash is added so that appending an executable name gives a path:
    // "/tmp/t" becomes "/tmp/t/". An empty value stays empty, so ProgramDirectory falls back to
    // the library's directory.
    if (!g_programDirectory.empty() && g_programDirectory.back() != '/') {
        g_programDirectory += '/';
    }
}
