// Certificates for the TLS tests; see test_certificates.h.
#include "tests/libs/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

#include "tests/libs/protocol_peer.h"

namespace protocoltest {

// A self-signed certificate made out to `name` (subject CN and DNS alternative name).
bool WriteNamedCertificate(const std::string& name, const std::string& key, const std::string& cert,
                           std::string* out) {
    return RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                       "-subj", "/CN=" + name, "-addext", "subjectAltName=DNS:" + name, "-keyout",
                       key, "-out", cert},
                      out) == 0;
}

// Writes a key and a self-signed certificate that expired yesterday.
void WriteExpiredCertificate(const std::string& key, const std::string& cert) {
    EVP_PKEY* pkey = EVP_RSA_gen(2048);
    X509* x = X509_new();
    X509_set_version(x, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 7);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("expired.test"), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509_gmtime_adj(X509_getm_notBefore(x), -3L * 24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(x), -1L * 24 * 3600);
    X509_set_pubkey(x, pkey);
    X509_sign(x, pkey, EVP_sha256());
    FILE* f = std::fopen(key.c_str(), "w");
    PEM_write_PrivateKey(f, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    f = std::fopen(cert.c_str(), "w");
    PEM_write_X509(f, x);
    std::fclose(f);
    X509_free(x);
    EVP_PKEY_free(pkey);
}

}  // namespace protocoltest
