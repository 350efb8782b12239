// The TLS library's transcript; see tls_transcript.h.
#include "app/plugins/tls_transcript.h"

#include <algorithm>

namespace app {

std::string LastTlsTranscript(const TlsEntryPoints* tls) {
    if (!tls || !tls->sslGetTranscript) {
        return {};
    }
    // The size first, then the text: the call writes at most size - 1 characters and a NUL.
    int n = std::max(tls->sslGetTranscript(nullptr, 0), 0);
    std::string t(static_cast<std::size_t>(n) + 1, '\0');
    n = std::clamp(tls->sslGetTranscript(t.data(), static_cast<int>(t.size())), 0, n);
    t.resize(static_cast<std::size_t>(n));
    return t;
}

}  // namespace app
