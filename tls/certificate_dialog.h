// The "Generate SSL/TLS Certificate" dialog: the certificate subject and the challenge password,
// filled from SSL.INI, checked, written back to SSL.INI and handed to the TLS library, which makes
// the gateway's key, self-signed certificate and certificate sign request. Opened by the SSL/TLS
// page's "Generate Server Certificate".
#pragma once

#include "app/pagekit/page_services.h"
#include "platform/ui/form.h"

namespace tls {

platform::FormTemplate CertificateTemplate();

// Runs the dialog: 1 after "Generate Server Certificate" (SSL.INI written, the library asked to
// generate, whatever it answered), 0 after Cancel (nothing written).
int RunCertificateDialog(platform::Form* owner, const app::PageServices& services);

}  // namespace tls
