// The SMSC connection type chooser (DIALOG_SMSCTYPE): what kind of connection Add defines.
#pragma once

#include "app/plugins/plugin_libraries.h"
#include "platform/ui/form.h"

namespace smsc {

platform::FormTemplate ConnectionTypeTemplate();
// 0 "GSM Phone or Modem", 1 "SMPP over TCP/IP", 2 "HTTP over TCP/IP", 3 "UCP/EMI over TCP/IP", 4
// "CIMD2 over TCP/IP"; -1 when cancelled. The UCP/EMI and CIMD2 choices are hidden while their
// libraries are not bound.
int RunConnectionTypeDialog(platform::Form* owner, const app::PluginLibraries& libs);

}  // namespace smsc
