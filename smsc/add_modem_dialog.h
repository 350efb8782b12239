// The Add Modem dialog (DIALOG_ADDMODEM): lists the modems present on this machine that are not
// configured yet, and adds the chosen one only after it has passed the modem test.
#pragma once

#include <string>

#include "platform/ui/form.h"
#include "smsc/connection_dialogs.h"

namespace smsc {

platform::FormTemplate AddModemTemplate();
// Returns 1 with the new modem's entry in `buffer` (its title, and "\tPIN=" with the PIN when one
// was typed), 0 when cancelled.
int RunAddModemDialog(const ConnectionDialogContext& context, std::string* buffer);

}  // namespace smsc
