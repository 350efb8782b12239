// The connection test of the "HTTP Connection" dialog: a TCP connect to the provider's server, or
// to the proxy when one is used, and for https without a proxy a TLS handshake on that connection.
// Plain logic without windows: it blocks for as long as the connect and the handshake take and
// returns an outcome that the dialog shows, with what happened on the way as the box's details.
#pragma once

#include "app/plugins/plugin_libraries.h"
#include "platform/ui/long_operation.h"
#include "smsc/http_settings.h"

namespace smsc {

// Runs the test. `tls` is the TLS library's table, null when it is not bound; an https server
// without a proxy is then tested with the TCP connect only, which the success box's details say.
// The host-aware handshake (server name sent, certificate checked against it) is used when the
// library has it. A certificate that is not trusted or made out to another name passes, and the
// details say so; an expired one fails with the library's reason. The failure's `focus` is the
// field to put the focus on.
platform::TestOutcome RunHttpTest(const HttpTestRequest& request, const app::TlsEntryPoints* tls);

// "Unable to connect to server %s:%u" and its siblings with the host and the port as typed.
std::string ConnectFailure(const char* format, const std::string& host, long port);

}  // namespace smsc
