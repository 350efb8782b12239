// The CIMD2 Connection dialog (DIALOG_CIMD): host, login, sender address and prefix, keep-alive,
// reception and routing of a connection to an SMSC that speaks CIMD2. On OK it checks the fields,
// forms a unique title, tests a login through the CIMD2 library and hands back an entry with the
// settings that differ from what is stored, and the stored-settings title.
#pragma once

#include <string>

#include "platform/ui/form.h"
#include "smsc/connection_dialogs.h"

namespace smsc {

platform::FormTemplate CimdConnectionTemplate();
// -1 at once without the CIMD2 library; else 1 with the result entry in `buffer`, or 0.
int RunCimdConnectionDialog(const ConnectionDialogContext& context, std::string* buffer);

}  // namespace smsc
