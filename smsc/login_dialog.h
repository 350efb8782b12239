// What the UCP/EMI and CIMD2 Connection dialogs share beyond the other direct dialogs: one
// handler for both (they differ in a few fields, their test and their messages), run over each
// dialog's own template.
#pragma once

#include <string>

#include "config/connections.h"
#include "platform/ui/form.h"
#include "smsc/connection_dialogs.h"

namespace smsc {

// Runs the dialog of `kind` (kUcp or kCimd) with `form`. Returns -1 at once when the kind's
// library is not bound, 1 with the result entry in `buffer`, or 0 (cancelled).
int RunLoginConnectionDialog(const ConnectionDialogContext& context, std::string* buffer,
                             config::ConnectionKind kind, const platform::FormTemplate& form);

}  // namespace smsc
