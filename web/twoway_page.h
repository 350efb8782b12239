// The 2-Way page (tab "2-Way"): whether received SMS and MMS are processed, the command table run
// for received SMS with its editor, the received-SMS charset, the MMS post URL and local PHP
// processing, all of twoway_settings.h, written on the sheet's apply. Its "View" buttons open the
// received SMS and MMS viewers.
#pragma once

#include "app/pagekit/page_services.h"
#include "platform/ui/sheet.h"

namespace web {

inline constexpr const char* kTwoWayTabTitle = "2-Way";
platform::FormTemplate TwoWayTemplate();
platform::SheetPage MakeTwoWayPage(const app::PageServices& services);

}  // namespace web
