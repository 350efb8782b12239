// The diagnostics page over the UI API; see diagnostics_page.h.
#include "tls/diagnostics_page.h"

#include <sys/stat.h>

#include <memory>

#include "app/pagekit/page.h"
#include "platform/ui/builder.h"
#include "tls/diagnostics_settings.h"

namespace tls {
namespace {

constexpr int kViewTimer = 1;
constexpr uint32_t kViewPeriodMs = 5000;

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A "View" button is there to press only while its log exists.
void UpdateViewButtons(platform::Form* f, const app::DataPlaces& places) {
    for (const DebugSwitch& s : kDebugSwitches) {
        platform::SetEnabled(f, s.viewId, FileExists(SwitchLogPath(places, s)));
    }
}

}  // namespace

platform::FormTemplate DiagnosticsTemplate() {
    platform::FormBuilder b("DIALOG_DEBUGLOGS");
    b.Label(kDebugHeading, "Enable Debug Logs:", {.span = 2}).Row();
    for (const DebugSwitch& s : kDebugSwitches) {
        b.Check(s.checkId, s.label).Button(s.viewId, "View", {.width = 10}).Row();
    }
    return b.Build();
}

platform::SheetPage MakeDiagnosticsPage(const app::PageServices& services) {
    auto s = std::make_shared<app::PageServices>(services);
    auto own = [s](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        const app::DataPlaces& places = s->places;
        switch (e.type) {
            case FormEventType::Init:
                for (const DebugSwitch& d : kDebugSwitches) {
                    platform::SetChecked(f, d.checkId, LoadDebugSwitch(places, d));
                }
                UpdateViewButtons(f, places);
                platform::SetTimer(f, kViewTimer, kViewPeriodMs);
                return platform::kAllow;
            case FormEventType::Timer:
                UpdateViewButtons(f, places);
                return platform::kAllow;
            case FormEventType::Command:
                if (e.notify != platform::Notify::Clicked) {
                    return platform::kAllow;
                }
                for (const DebugSwitch& d : kDebugSwitches) {
                    if (e.id == d.checkId) {
                        platform::MarkConfigurationChanged(f);
                    } else if (e.id == d.viewId && s->openFile) {
                        s->openFile(SwitchLogPath(places, d));
                    }
                }
                return platform::kAllow;
            case FormEventType::Apply: {
                // Applying leaves ConfigurationChanged as it is. Each switch lives in its own
                // file, so one that cannot be written does not hold back the others; it is
                // reported and keeps the sheet open rather than closing as if saved.
                const DebugSwitch* failed = nullptr;
                for (const DebugSwitch& d : kDebugSwitches) {
                    if (!SaveDebugSwitch(places, d, platform::IsChecked(f, d.checkId)) && !failed) {
                        failed = &d;
                    }
                }
                if (failed) {
                    platform::ShowMessageBox(
                        f, "Could not save the debug setting in " + SwitchIniPath(places, *failed),
                        platform::MbIcon::Error);
                    return platform::kRefuse;
                }
                return platform::kAllow;
            }
            default:
                return platform::kAllow;
        }
    };
    return app::ConsolePage(kDiagnosticsTabTitle, DiagnosticsTemplate(), own);
}

}  // namespace tls
