// The SSL/TLS page (tab "SSL/TLS"): whether the gateway can accept TLS connections, asked from the
// TLS library at every activation; the certificate authority's part of the work explained; and
// the gateway's server certificate generated through the "Generate SSL/TLS Certificate" dialog.
// The page stores nothing of its own; it sets ServerCertificatePresent when the library reports a
// certificate, so that the Web page shows its TLS port on its next activation.
#pragma once

#include "app/pagekit/page_services.h"
#include "platform/ui/sheet.h"

namespace tls {

platform::FormTemplate SslPageTemplate();
platform::SheetPage MakeSslPage(const app::PageServices& services);

}  // namespace tls
