// The "SMS Users" page of the console's sheet: the gateway's user accounts from the user file,
// held open for the page's life and shown as a virtual list of two columns (name, full name), with
// Stats, Edit, Add and Delete, and the gateway-wide per-user sending limits and queue settings.
// On its first showing with an empty user file it moves the older configuration form's web login
// into the file. docs/users.md describes it.
#pragma once

#include "app/pagekit/page_services.h"
#include "platform/ui/sheet.h"

namespace users {

platform::FormTemplate UsersTemplate();
platform::SheetPage MakeUsersPage(const app::PageServices& services);

}  // namespace users
