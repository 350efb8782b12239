// The record of the TLS library's last handshake (protocol, cipher, the peer certificate's
// subject, issuer, validity, trust and name check), as the connection tests put it into the
// details of their result boxes.
#pragma once

#include <string>

#include "app/plugins/plugin_libraries.h"

namespace app {

// The text of `sslGetTranscript` when the library has that optional entry point; "" when it does
// not or when `tls` is null.
std::string LastTlsTranscript(const TlsEntryPoints* tls);

}  // namespace app
