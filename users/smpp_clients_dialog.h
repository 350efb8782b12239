// The "SMPP Client Connections" dialog, opened from the Status page: the users connected to the
// gateway's SMPP server now, refreshed every 5 seconds from the gateway's flag files, with the
// details of the user picked and "User Stats", "Edit User" and "Suspend User".
// docs/users.md describes it.
#pragma once

#include <string>

#include "app/pagekit/page_services.h"
#include "platform/ui/form.h"

namespace users {

platform::FormTemplate SmppClientsTemplate();
// Runs the dialog until OK (1) or Cancel, Escape, the close box (0).
int RunSmppClientsDialog(platform::Form* owner, const app::PageServices& services);

// Edit User for the account named `*user`, stored in the user file on OK under the name it was
// opened with (shown read only); an empty `*user` edits a new account, stored under the name
// typed, which `*user` then holds. 1 after OK, 0 after Cancel, for a user the file does not
// hold, or when the file cannot be opened or changed (a refusal is shown then).
int EditUserByName(platform::Form* owner, const app::PageServices& services, std::string* user);

}  // namespace users
