// The SMPP Connection dialog (DIALOG_SMPP): server, login, sender options, reception and routing of
// a connection to an SMSC that speaks SMPP, with the advanced options one button away. On OK it
// checks the fields, forms a unique title, tests the connection with a real bind (unless the
// operator declines while the gateway service runs) and hands back an entry with the settings that
// differ from what ZIZOD.INI stores. Opened with the test marker it tests at once.
#pragma once

#include <string>

#include "platform/ui/form.h"
#include "smsc/connection_dialogs.h"

namespace smsc {

// "Use SSL/TLS" is shown only while TLS is available.
platform::FormTemplate SmppConnectionTemplate();

// Opened with an entry, the test marker and an entry, or nothing (a new connection); returns 1
// with the result entry in `buffer`, or 0 (cancelled, `buffer` untouched). Also without the SMPP
// library: its test then says that the library is not available.
int RunSmppConnectionDialog(const ConnectionDialogContext& context, std::string* buffer);

}  // namespace smsc
