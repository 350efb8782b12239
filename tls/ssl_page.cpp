// The SSL/TLS page over the UI API; see ssl_page.h.
#include "tls/ssl_page.h"

#include <memory>

#include "app/pagekit/page.h"
#include "platform/ui/builder.h"
#include "tls/certificate_dialog.h"
#include "tls/ssl_settings.h"

namespace tls {
namespace {

constexpr int kLineWidth = 80;

// What the library says now. A page built without the library (a page shown alone) finds none.
CertificateState AskLibrary(const app::PageServices& s) {
    CertificateState state;
    if (s.libs && s.libs->tls.sslServerCertExists && s.libs->tls.sslSignedCertExists) {
        state.exists = s.libs->tls.sslServerCertExists() != 0;
        state.isSigned = state.exists && s.libs->tls.sslSignedCertExists() != 0;
    }
    return state;
}

bool CertificateExists(const app::PageServices& s) {
    return s.libs && s.libs->tls.sslServerCertExists && s.libs->tls.sslServerCertExists() != 0;
}

void Refresh(platform::Form* f, const app::PageServices& s) {
    const CertificateState state = AskLibrary(s);
    if (state.exists && s.program) {
        s.program->serverCertificatePresent = true;  // never cleared while the console runs
    }
    platform::SetTextIfChanged(f, kSslLine2, SslLine2(state));
    platform::SetTextIfChanged(f, kSslLine3, SslLine3(state));
    platform::SetVisible(f, kSslRequestCa, RequestCaShown(state));
}

void GenerateCertificate(platform::Form* f, const app::PageServices& s) {
    if (CertificateExists(s) &&
        platform::ShowMessageBox(f, kRegenerateQuestion, platform::MbIcon::Question,
                                 platform::MbButtons::YesNoCancel) != platform::IDYES) {
        return;
    }
    RunCertificateDialog(f, s);
}

}  // namespace

platform::FormTemplate SslPageTemplate() {
    platform::FormBuilder b("DIALOG_SSL");
    b.Label(kSslLine1, kSslLine1Text, {.span = 2, .width = kLineWidth}).Row();
    b.Label(kSslLine2, "", {.span = 2, .width = kLineWidth, .height = 3}).Row();
    b.Label(kSslLine3, "", {.span = 2, .width = kLineWidth, .height = 9}).Row();
    b.Button(kSslRequestCa, std::string("&") + kRequestCaButton)
        .Button(kSslGenerate, std::string("&") + kGenerateButton)
        .Row();
    b.Label(kSslAttribution, "", {.span = 2, .width = kLineWidth, .height = 2});
    return b.Build();
}

platform::SheetPage MakeSslPage(const app::PageServices& services) {
    auto s = std::make_shared<app::PageServices>(services);
    auto own = [s](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        switch (e.type) {
            case FormEventType::Init: {
                const app::TlsEntryPoints* tls = s->libs ? &s->libs->tls : nullptr;
                platform::SetText(
                    f, kSslAttribution,
                    AttributionLine(tls && tls->sslToolkitVersion ? tls->sslToolkitVersion()
                                                                  : nullptr));
                return platform::kAllow;
            }
            case FormEventType::SetActive:
                Refresh(f, *s);
                return platform::kAllow;
            case FormEventType::Command:
                if (e.notify != platform::Notify::Clicked) {
                    return platform::kAllow;
                }
                if (e.id == kSslRequestCa) {
                    platform::ShowMessageBox(f, kRequestCaText, platform::MbIcon::Information);
                    Refresh(f, *s);
                } else if (e.id == kSslGenerate) {
                    GenerateCertificate(f, *s);
                    Refresh(f, *s);
                }
                return platform::kAllow;
            default:
                // Apply writes nothing and leaves ConfigurationChanged as it is; the page never
                // marks itself changed.
                return platform::kAllow;
        }
    };
    return app::ConsolePage(kSslTabTitle, SslPageTemplate(), own);
}

}  // namespace tls
