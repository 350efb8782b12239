// The "SMPP Server Configuration Options" dialog the Web page's "SMPP Options" button opens: the
// options of smpp_options_settings.h, written at once on OK (not with the page's apply, and
// without marking the page changed); Cancel writes nothing.
#pragma once

#include <string>

#include "platform/ui/form.h"

namespace web {

platform::FormTemplate SmppOptionsTemplate();
// Runs the dialog over the configuration file `iniPath`; IDOK when it wrote, IDCANCEL otherwise.
int RunSmppOptionsDialog(platform::Form* owner, const std::string& iniPath);

}  // namespace web
