// Certificates for the TLS tests; see test_certificates.h. Both come from the test peers' one
// self-signed certificate writer.
#include "tests/libs/test_certificates.h"

#include "tests/libs/protocol_peer.h"

namespace protocoltest {

bool WriteNamedCertificate(const std::string& name, const std::string& key, const std::string& cert,
                           std::string* out) {
    if (out) {
        out->clear();
    }
    return WriteSelfSignedCertificate(key, cert, name, 0, 2);
}

void WriteExpiredCertificate(const std::string& key, const std::string& cert) {
    WriteSelfSignedCertificate(key, cert, "expired.test", -3, -1);
}

}  // namespace protocoltest
