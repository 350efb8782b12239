// The TLS library's own text for the data of a peer's certificate (the handshake transcript's
// subject, issuer and validity lines). Kept apart so that its fuzz target can reach it: the
// certificate comes from whatever server the console connects to.
#pragma once

#include <openssl/x509.h>

#include <string>

namespace deveri {

// "Peer certificate subject: ...\n", "Peer certificate issuer: ...\n", "Valid from: ...\n" and
// "Valid until: ...\n" for `cert`.
std::string CertificateLines(X509* cert);

}  // namespace deveri
