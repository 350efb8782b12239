// The "HTTP Connection" dialog (DIALOG_HTTP): edits an HTTP connection (server URL, credentials,
// server type and URL templates, proxy, sender address, encoding switches, character set,
// connections, the routing group), tests it on OK with a connect to the server or the proxy and,
// for https without a proxy, a TLS handshake, and hands back an entry with the settings that differ
// from what is stored.
#pragma once

#include <string>

#include "platform/ui/form.h"
#include "smsc/connection_dialogs.h"

namespace smsc {

platform::FormTemplate HttpConnectionTemplate();

// Opened with an entry (Properties), "TEST:" and an entry (Test: OK is pressed at once; a test
// that fails leaves the dialog open showing why) or nothing (Add). Returns 1 with the result entry
// in `buffer`, or 0 (cancelled, `buffer` untouched).
int RunHttpConnectionDialog(const ConnectionDialogContext& context, std::string* buffer);

}  // namespace smsc
