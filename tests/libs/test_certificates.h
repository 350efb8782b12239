// Certificates for the TLS tests: a self-signed one made out to a name, and one that expired
// yesterday.
#pragma once

#include <string>

namespace protocoltest {

// A key and a self-signed certificate made out to `name` (subject CN and DNS alternative name),
// valid for two days, written by the openssl command; false (with its output) when it failed.
bool WriteNamedCertificate(const std::string& name, const std::string& key, const std::string& cert,
                           std::string* out);

// A key and a self-signed certificate for "expired.test" that expired yesterday.
void WriteExpiredCertificate(const std::string& key, const std::string& cert);

}  // namespace protocoltest
