// The certificate lines of the handshake transcript; see cert_text.h.
#include "libs/deveri/cert_text.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>

namespace deveri {
namespace {

// What the toolkit printed into a memory buffer; "" when it could not.
template <typename Print>
std::string Printed(Print print) {
    std::string out;
    BIO* mem = BIO_new(BIO_s_mem());
    if (mem && print(mem)) {
        char* data = nullptr;
        long n = BIO_get_mem_data(mem, &data);
        if (data && n > 0) {
            out.assign(data, static_cast<size_t>(n));
        }
    }
    BIO_free(mem);
    return out;
}

std::string AsnTime(const ASN1_TIME* time) {
    return Printed([time](BIO* mem) { return time && ASN1_TIME_print(mem, time) == 1; });
}

// RFC 2253 form, which escapes separators and control characters: a hostile name cannot add
// lines to the transcript.
std::string NameText(const X509_NAME* name) {
    return Printed([name](BIO* mem) {
        return name && X509_NAME_print_ex(mem, name, 0, XN_FLAG_RFC2253) >= 0;
    });
}

}  // namespace

std::string CertificateLines(X509* cert) {
    std::string t;
    t += "Peer certificate subject: " + NameText(X509_get_subject_name(cert)) + "\n";
    t += "Peer certificate issuer: " + NameText(X509_get_issuer_name(cert)) + "\n";
    t += "Valid from: " + AsnTime(X509_get0_notBefore(cert)) + "\n";
    t += "Valid until: " + AsnTime(X509_get0_notAfter(cert)) + "\n";
    return t;
}

}  // namespace deveri
