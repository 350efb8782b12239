// The SMSC connections page (tab "SMSC", or "Modems" without the SMPP library): the list of the
// gateway's connections with Properties, Test, Remove, Add and Stats, and three status lines (the
// outbound queue, the service, the connections' last errors). The page owns the connection list
// and stores it when the sheet applies.
#pragma once

#include "app/pagekit/page_services.h"
#include "platform/ui/sheet.h"
#include "smsc/connection_dialogs.h"

namespace smsc {

inline constexpr const char* kSmscTabTitle = "SMSC";
inline constexpr const char* kModemsTabTitle = "Modems";

platform::FormTemplate SmscTemplate();
// The page with the connection dialogs of ConnectionDialogs().
platform::SheetPage MakeSmscPage(const app::PageServices& services);
// The page with another table of dialogs (tests).
platform::SheetPage MakeSmscPage(const app::PageServices& services,
                                 const ConnectionDialogTable& dialogs);

}  // namespace smsc
