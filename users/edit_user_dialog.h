// The "Edit User" dialog (DIALOG_USERINFO): one gateway user account, opened by the SMS Users page
// for Add and Edit and by the SMPP client connections dialog. It edits the record in place and,
// on OK, changes the user's credit balance and writes the user's keys of ZIZOD.INI; storing the
// record in the user file is the caller's. docs/users.md describes it.
#pragma once

#include <cstdint>
#include <string>

#include "libs/zozeziv/user_record.h"
#include "platform/ui/form.h"

namespace users {

struct EditUserOptions {
    std::string iniPath;   // ZIZOD.INI
    std::string usersDir;  // the users directory, ending in "/"
    // The name is shown read only: the SMPP client connections dialog stores the record under
    // the name it opened, so an edited name would only misplace the user's keys.
    bool nameReadOnly = false;
};

platform::FormTemplate EditUserTemplate(bool nameReadOnly = false);

// Runs the dialog on `record` (all zero for a new user); `userFile` is the open user file, used
// to find a name that another account has. 1 after OK (record updated, credit and ZIZOD.INI
// written), 0 after Cancel (nothing changed).
int RunEditUserDialog(platform::Form* owner, UserRecord* record, uint32_t userFile,
                      const EditUserOptions& options);

}  // namespace users
