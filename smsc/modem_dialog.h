// The Modem Connection dialog (DIALOG_ROUTING): edits the settings of a modem connection (route
// name, phone number, PIN, SMS access, reception and storage, local routing, the routing group and
// the reboot switch) and hands back an entry with the settings that differ from what is stored.
#pragma once

#include <string>

#include "platform/ui/form.h"
#include "smsc/connection_dialogs.h"
#include "smsc/modem_settings.h"

namespace smsc {

platform::FormTemplate ModemConnectionTemplate();
// Opened with the connection's entry in `buffer`; returns 1 with the result entry there, or 0
// (cancelled, `buffer` untouched).
int RunModemConnectionDialog(const ConnectionDialogContext& context, std::string* buffer);

}  // namespace smsc
