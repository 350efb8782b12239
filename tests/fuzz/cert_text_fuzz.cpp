// Fuzzes the TLS library's own text for a peer's certificate: any certificate the toolkit accepts
// (DER bytes from the fuzzer) gives exactly four lines, whatever its names hold.
#include <openssl/x509.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/deveri/cert_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const unsigned char* p = data;
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(size));
    if (!cert) {
        return 0;
    }
    std::string text = deveri::CertificateLines(cert);
    if (std::count(text.begin(), text.end(), '\n') != 4) {
        __builtin_trap();  // a name or time that adds lines to the transcript
    }
    X509_free(cert);
    return 0;
}
