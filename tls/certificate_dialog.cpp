// The "Generate SSL/TLS Certificate" dialog over the UI API; see certificate_dialog.h.
#include "tls/certificate_dialog.h"

#include "app/pagekit/page.h"
#include "platform/ui/builder.h"
#include "platform/ui/long_operation.h"
#include "tls/ssl_settings.h"

namespace tls {
namespace {

using platform::ControlKind;

constexpr int kFieldWidth = 40;
constexpr platform::Cell kFieldCell{.width = kFieldWidth, .limit = static_cast<int>(kSslValueMax)};

void ShowSubject(platform::Form* f, const CertificateSubject& s) {
    platform::SetText(f, kCertHost, s.host);
    platform::SetText(f, kCertEmail, s.email);
    platform::SetText(f, kCertCompany, s.company);
    platform::SetText(f, kCertDepartment, s.department);
    platform::SetText(f, kCertCity, s.city);
    platform::SetText(f, kCertState, s.state);
    platform::SetText(f, kCertCountry, s.country);
    platform::SetText(f, kCertPassword, s.password);
    platform::SetText(f, kCertPasswordAgain, s.password);
}

CertificateSubject ReadSubject(platform::Form* f) {
    CertificateSubject s;
    s.host = platform::GetText(f, kCertHost);
    s.email = platform::GetText(f, kCertEmail);
    s.company = platform::GetText(f, kCertCompany);
    s.department = platform::GetText(f, kCertDepartment);
    s.city = platform::GetText(f, kCertCity);
    s.state = platform::GetText(f, kCertState);
    s.country = platform::GetText(f, kCertCountry);
    s.password = platform::GetText(f, kCertPassword);
    return s;
}

// The checks, SSL.INI, then the library. False leaves the dialog open.
bool Generate(platform::Form* f, const app::PageServices& services) {
    const CertificateSubject s = ReadSubject(f);
    const CertificateCheck check =
        CheckCertificateFields(s, platform::GetText(f, kCertPasswordAgain));
    if (check.focus != 0) {
        platform::ShowMessageBox(platform::MessageBoxRequest{.owner = f,
                                                             .text = check.message,
                                                             .icon = platform::MbIcon::Error,
                                                             .foreground = check.foreground});
        platform::SetFocus(f, check.focus);
        return false;
    }
    // The subject goes into SSL.INI lines as typed; the password is stored scrambled (letters).
    if (!app::CheckFieldTexts(f, {kCertHost, kCertEmail, kCertCompany, kCertDepartment, kCertCity,
                                  kCertState, kCertCountry})) {
        return false;
    }
    const std::string iniPath = SslIniPath(services.places);
    if (!SaveCertificateSubject(iniPath, s)) {
        app::RefuseUnsaved(f, iniPath);
        return false;
    }
    // A new RSA key takes a moment: the window keeps painting meanwhile. What the library answers
    // is not reported; the page shows what it finds afterwards.
    const app::PluginLibraries* libs = services.libs;
    if (libs && libs->tls.sslGenerateCertificate) {
        platform::RunLongOperation(f, [&] {
            libs->tls.sslGenerateCertificate(s.country.c_str(), s.state.c_str(), s.city.c_str(),
                                             s.company.c_str(), s.department.c_str(),
                                             s.host.c_str(), s.email.c_str(), s.password.c_str());
            return 0;
        });
    }
    return true;
}

}  // namespace

platform::FormTemplate CertificateTemplate() {
    platform::FormBuilder b("DIALOG_SSLCERT", kCertificateCaption);
    b.Field("&Host Name:", kCertHost, ControlKind::Edit, kFieldCell).Row();
    b.Field("Administrator &E-Mail Address:", kCertEmail, ControlKind::Edit, kFieldCell).Row();
    b.Field("&Company or Organization Name:", kCertCompany, ControlKind::Edit, kFieldCell).Row();
    b.Field("&Department Name:", kCertDepartment, ControlKind::Edit, kFieldCell).Row();
    b.Field("C&ity Name:", kCertCity, ControlKind::Edit, kFieldCell).Row();
    b.Field("&State or Province Name:", kCertState, ControlKind::Edit, kFieldCell).Row();
    b.Field("Cou&ntry Name (2 letter code):", kCertCountry, ControlKind::Edit, kFieldCell).Row();
    b.Field("Challenge &Password:", kCertPassword, ControlKind::Password, kFieldCell).Row();
    b.Field("&Re-enter Password:", kCertPasswordAgain, ControlKind::Password, kFieldCell).Row();
    b.DefaultButton(platform::IDOK, "&Generate Server Certificate")
        .Button(platform::IDCANCEL, "Cancel");
    return b.Build();
}

int RunCertificateDialog(platform::Form* owner, const app::PageServices& services) {
    auto handler = [services](platform::Form* f, const platform::FormEvent& e) -> int {
        if (e.type == platform::FormEventType::Init) {
            ShowSubject(f, LoadCertificateSubject(SslIniPath(services.places)));
            return platform::kAllow;
        }
        if (e.type != platform::FormEventType::Command || e.notify != platform::Notify::Clicked) {
            return platform::kAllow;
        }
        if (e.id == platform::IDOK && Generate(f, services)) {
            platform::EndDialog(f, 1);
        } else if (e.id == platform::IDCANCEL) {
            platform::EndDialog(f, 0);
        }
        return platform::kAllow;
    };
    return platform::RunDialog(owner, CertificateTemplate(), handler);
}

}  // namespace tls
