// What every page and dialog of the console is given: the program-wide values, the bound
// libraries, the data places, the desktop's file opener and the table of dialogs one page opens
// for another. Pages read these instead of globals, so the console, the scenario runner and the
// demos build the same page from the same services, and a test can hand in its own.
#pragma once

#include <functional>
#include <string>

#include "app/pagekit/data_places.h"
#include "app/plugins/plugin_libraries.h"
#include "app/program.h"
#include "platform/ui/form.h"

namespace app {

// Dialogs that one page opens for another, filled in by the page table as each lands; an empty
// entry means the dialog is not there yet and its button does nothing. Each returns what its
// dialog returns.
struct DialogTable {
    // Statistics of a connection (its title) or of a user (its name).
    std::function<int(platform::Form* owner, const std::string& title)> connectionStatistics;
    std::function<int(platform::Form* owner, const std::string& user)> userStatistics;
    // MMS settings of the connection whose stored settings are under `title`.
    std::function<int(platform::Form* owner, const std::string& title)> mmsSettings;
    std::function<int(platform::Form* owner, std::string* user)> editUser;
    std::function<int(platform::Form* owner)> outboundQueue;
    std::function<int(platform::Form* owner)> receivedSms;
    std::function<int(platform::Form* owner)> receivedMms;
    std::function<int(platform::Form* owner)> eventLog;
    std::function<int(platform::Form* owner)> emailAlerts;
    std::function<int(platform::Form* owner)> smppClients;
};

struct PageServices {
    ProgramValues* program = nullptr;  // the SSL/TLS page sets ServerCertificatePresent
    const PluginLibraries* libs = nullptr;
    DataPlaces places{};
    // Opens a file with the desktop's associated program without waiting; tests record instead.
    std::function<bool(const std::string& path)> openFile;
    DialogTable dialogs{};
    // The gateway service as pages ask about it: unset members stand for
    // service::IsSMSServiceActive and service::RestartSMSService(false); tests answer themselves.
    std::function<int()> serviceActive;
    std::function<void()> restartService;
    ProgramSearch programSearch{};
    // Binds VOVUDE.DLL (the WAP/GPRS and modem-sharing library) on first need and tells whether
    // it is bound; its entry points are then in libs->gprs. Empty: the library is never bound.
    std::function<bool()> bindGprsLibrary;
    // Starts the system text editor on a file without waiting; empty when the editor is the
    // associated program itself (xdg-open), so that openFile stands for it.
    std::function<bool(const std::string& path)> openInEditor;
};

// The console's own services: Program(), Plugins(), the support library's places, the desktop.
PageServices ConsoleServices();

}  // namespace app
