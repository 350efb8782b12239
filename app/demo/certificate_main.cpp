// zelmo-demo-certificate: gives a data root (the demo's) a server certificate made the way the
// SSL/TLS page's "Generate SSL/TLS Certificate" dialog makes it: the subject in SSL.INI, the
// challenge password scrambled with the host name, and the key, certificate and sign request from
// the TLS library of the program directory. scripts/demo.sh runs it once per demo root, so that
// the SSL/TLS page and the Web page's TLS port show a live certificate.
#include <cstdio>

#include "app/pagekit/data_places.h"
#include "app/plugins/plugin_libraries.h"
#include "tls/ssl_settings.h"

int main() {
    app::PluginLibraries& libs = app::Plugins();
    if (!app::BindTlsLibrary(libs) || !libs.tls.sslInitLib()) {
        std::fprintf(stderr, "zelmo-demo-certificate: no TLS library in %s\n",
                     libs.directory.c_str());
        return 1;
    }
    const app::DataPlaces places = app::DataPlacesFromSupportLibrary();
    tls::CertificateSubject s;
    s.host = "gateway.demo.example";
    s.email = "ops@demo.example";
    s.company = "Zelmo Demo";
    s.department = "Operations";
    s.city = "Springfield";
    s.country = "US";
    s.password = "demo-challenge";
    if (!tls::SaveCertificateSubject(tls::SslIniPath(places), s)) {
        std::fprintf(stderr, "zelmo-demo-certificate: cannot write %s\n",
                     tls::SslIniPath(places).c_str());
        return 1;
    }
    if (!libs.tls.sslGenerateCertificate(s.country.c_str(), s.state.c_str(), s.city.c_str(),
                                         s.company.c_str(), s.department.c_str(), s.host.c_str(),
                                         s.email.c_str(), s.password.c_str())) {
        std::fprintf(stderr, "zelmo-demo-certificate: the certificate could not be made in %s\n",
                     places.programData.c_str());
        return 1;
    }
    return 0;
}
