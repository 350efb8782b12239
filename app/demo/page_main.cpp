// zelmo-page: one page of the console alone in a property sheet, for trying a page out over a
// data root without the console's start-up (no service switches, no restart watcher).
//   zelmo-page NAME      NAME is a row of the page table: diagnostics, smsc, web ...
//   zelmo-page stats TITLE | stats user NAME
//                        the Statistics dialog of a connection or a user, alone
//   zelmo-page queueviewer | smsviewer | mmsviewer     one of the message viewers alone
//   zelmo-page mmssettings TITLE
//                        the MMS Settings dialog of the connection TITLE, alone
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "app/pages.h"
#include "app/program.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/ui/sheet.h"
#include "smsc/operator_chooser_dialog.h"

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "stats") {
        app::PageServices services = app::ConsoleServices();
        app::DialogTable& dialogs = services.dialogs;
        app::AddDialogs(dialogs, services);
        const bool user = argc == 4 && std::string(argv[2]) == "user";
        (user ? dialogs.userStatistics : dialogs.connectionStatistics)(nullptr, argv[argc - 1]);
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "mmssettings") {
        app::PageServices services = app::ConsoleServices();
        SMSIniSetFilename(services.places.ZizodIni().c_str());
        MMSCIniSetFilename(services.places.MmscIni().c_str());
        smsc::InstallOperatorChooser();
        app::AddDialogs(services.dialogs, services);
        return services.dialogs.mmsSettings(nullptr, argv[2]) == 1 ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(
            stderr,
            "usage: zelmo-page NAME | stats TITLE | stats user NAME | mmssettings TITLE\npages:");
        for (const app::PageRow& row : app::kPageTable) {
            if (row.make || row.libraryPages) {
                std::fprintf(stderr, " %s", row.name);
            }
        }
        std::fprintf(stderr, "\nviewers: queueviewer smsviewer mmsviewer\n");
        return 2;
    }
    // The product family's libraries of the program directory: the MMSC library brings its page.
    // The TLS library follows as the console binds it, with what it says of the certificate.
    app::BindStartupLibraries(app::Plugins());
    if (app::BindTlsLibrary(app::Plugins()) && app::Plugins().tls.sslInitLib()) {
        app::Program().sslAvailable = true;
        app::Program().serverCertificatePresent = app::Plugins().tls.sslServerCertExists() != 0;
    }
    app::PageServices services = app::ConsoleServices();
    // Pages read through the support library, as in the console.
    SMSIniSetFilename(services.places.ZizodIni().c_str());
    MMSCIniSetFilename(services.places.MmscIni().c_str());
    const std::string name = argv[1];
    if (name == "queueviewer" || name == "smsviewer" || name == "mmsviewer") {
        // The received-message directories are read through the support library, as the
        // console's start-up sets it up.
        app::AddDialogs(services.dialogs, services);
        const app::DialogTable& d = services.dialogs;
        (name == "queueviewer" ? d.outboundQueue
         : name == "smsviewer" ? d.receivedSms
                               : d.receivedMms)(nullptr);
        return 0;
    }
    struct stat st {};
    app::Program().manualPath = services.places.program + "zelmosms.pdf";
    app::Program().manualPresent = stat(app::Program().manualPath.c_str(), &st) == 0;
    platform::SetHelpOpener(app::OpenManual);
    // Pages read ZIZOD.INI of the data root through the support library, as in the console.
    SMSIniSetFilename(services.places.ZizodIni().c_str());
    auto sheet = app::SinglePageSheet(argv[1], std::move(services));
    if (!sheet) {
        std::fprintf(stderr, "zelmo-page: no page named %s\n", argv[1]);
        return 2;
    }
    platform::RunPropertySheet(*sheet);
    return 0;
}
