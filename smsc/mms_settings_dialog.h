// The "MMS Settings" dialog (DIALOG_MMSSETTINGS): the MMS server, the routing of received MMS
// messages and the GPRS data connection of one connection, with a lookup of operator settings and
// a test of the GPRS connection. Unlike the connection dialogs it writes its keys into the
// connection's section of ZIZOD.INI itself, at once, when OK is pressed.
#pragma once

#include <functional>
#include <string>

#include "app/pagekit/page_services.h"
#include "platform/ui/form.h"

namespace smsc {

// What the dialog asks of the host; an empty member stands for the real thing.
struct MmsDialogHooks {
    std::function<int()> elevationCapable;  // service::IsElevationCapableSystem
    std::function<bool()> requestReboot;    // RequestSystemReboot ("systemctl reboot")
};

platform::FormTemplate MmsSettingsTemplate();

// Opens the dialog for the connection whose settings are stored under `title`. 1 after OK (the
// settings are written), 0 after Cancel, for an empty title, after a No to the COM port warning,
// or when ZIZOD.INI cannot be written and the operator cancels then.
int RunMmsSettingsDialog(platform::Form* owner, const app::PageServices& services,
                         const std::string& title, const MmsDialogHooks& hooks = {});

}  // namespace smsc
