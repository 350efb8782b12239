// The diagnostics page (tab "Diagnostics"): the debug-log switches of diagnostics_settings.h as
// check boxes, each with a "View" button that opens its log file when it exists.
#pragma once

#include "app/pagekit/page_services.h"
#include "platform/ui/sheet.h"

namespace tls {

inline constexpr const char* kDiagnosticsTabTitle = "Diagnostics";
platform::FormTemplate DiagnosticsTemplate();
platform::SheetPage MakeDiagnosticsPage(const app::PageServices& services);

}  // namespace tls
