// The UCP/EMI Connection dialog (DIALOG_UCP): host, login, local and receive ports, keep-alive,
// sender address, reception and routing of a connection to an SMSC that speaks UCP/EMI. On OK it
// checks the fields, forms a unique title, tests a login through the UCP/EMI library and hands back
// an entry with the settings that differ from what is stored, and the stored-settings title.
#pragma once

#include <string>

#include "platform/ui/form.h"
#include "smsc/connection_dialogs.h"

namespace smsc {

platform::FormTemplate UcpConnectionTemplate();
// -1 at once without the UCP/EMI library; else 1 with the result entry in `buffer`, or 0.
int RunUcpConnectionDialog(const ConnectionDialogContext& context, std::string* buffer);

}  // namespace smsc
