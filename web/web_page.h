// The Web page (tab "Web"): the ports, bound address, menu, authentication and optional features of
// the gateway's web interface, the SMPP server's ports with its options dialog, and the allowed and
// blocked client addresses, all of web_settings.h, written on the sheet's apply. "Access Web
// Interface" opens the running gateway's web interface in the desktop's browser.
#pragma once

#include "app/pagekit/page_services.h"
#include "platform/ui/sheet.h"

namespace web {

inline constexpr const char* kWebTabTitle = "Web";
platform::FormTemplate WebTemplate();
platform::SheetPage MakeWebPage(const app::PageServices& services);

}  // namespace web
