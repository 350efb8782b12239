// The VASP connection dialog of the MMSC page: a VASP's name (the folder under VASPOUT, fixed once
// the connection exists), its protocol, URL and login. It edits a copy and hands it back.
#pragma once

#include <string>
#include <vector>

#include "libs/doruvez/mmsc_settings.h"
#include "platform/ui/form.h"

namespace doruvez {

platform::FormTemplate VaspTemplate();

// Shows the dialog for `vasp` (a new one when `isNew`); on OK `vasp` holds the edited connection
// and the result is IDOK. `taken` are the names of the other connections.
int RunVaspDialog(platform::Form* owner, Vasp* vasp, bool isNew,
                  const std::vector<std::string>& taken);

}  // namespace doruvez
