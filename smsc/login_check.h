// The UCP/EMI and CIMD2 Connection dialogs' tests (one session, no TLS: connect and log in through
// the protocol library, then close), and what the connection tests share: the libraries'
// transcripts gathered for a result box's details, and the TLS handshake through the host-aware
// entry point when the TLS library has it. Plain blocking calls, bounded by the libraries'
// time-outs.
#pragma once

#include <string>

#include "app/plugins/plugin_libraries.h"
#include "platform/ui/long_operation.h"

namespace smsc {

struct LoginTestRequest {
    std::string host;             // the title's host text, "#n" suffix included
    unsigned port = 0;            // the title's port
    unsigned long localPort = 0;  // UCP/EMI only: bind the socket to it first when not 0
    std::string user;
    std::string password;
};

// UCPConnect and UCPBind; "UCP Connection OK" or the first failure ("Save connection?" boxes).
// `ucp` null: the library is not bound (the dialog does not run then).
platform::TestOutcome RunUcpTest(const LoginTestRequest& request, const app::UcpEntryPoints* ucp);
// CIMDConnect and CIMDBind, as above with "CIMD Connection OK".
platform::TestOutcome RunCimdTest(const LoginTestRequest& request,
                                  const app::CimdEntryPoints* cimd);

// ---- Shared by the connection tests --------------------------------------------------------

// Appends the library's transcript of its last session (its optional ...GetTranscript entry
// point; nothing when it has none), each line with `prefix` in front.
void AppendLibraryTranscript(std::string& transcript, const char* prefix,
                             int (*getTranscript)(char* buffer, int size));

// The client handshake over the connected socket: sslInitSessionHost with the host name (the
// "#n" suffix cut off) when the library has it, else sslInitSession. The handshake's transcript
// is appended with "TLS: " in front. Returns the reason of a failure ("" on success); `session`
// is set on success. `tls` null: the TLS library is not available.
std::string StartTlsSession(const app::TlsEntryPoints* tls, int socket, const std::string& host,
                            DeveriSession* session, std::string& transcript);

}  // namespace smsc
