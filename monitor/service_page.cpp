// The Service page over the UI API; see service_page.h.
#include "monitor/service_page.h"

#include <memory>

#include "app/pagekit/page.h"
#include "monitor/service_settings.h"
#include "platform/ui/builder.h"
#include "service/service_control.h"

namespace monitor {
namespace {

using platform::Form;
using platform::FormEvent;
using platform::FormEventType;

constexpr ServiceControlIds kGatewayIds{kServiceGatewayLabel, kServiceGatewayRun,
                                        kServiceGatewayStart, kServiceGatewayStop};
constexpr ServiceControlIds kMmscIds{kServiceMmscLabel, kServiceMmscRun, kServiceMmscStart,
                                     kServiceMmscStop};

// One state per page, held by the event handler through a shared pointer. It lives as long as any
// copy of the handler does.
struct ServiceState {
    app::PageServices services;
    ServicePageOptions options;
    bool webPortWarned = false;  // the latch
};

// Runs once at Init and then on every tick of `kServiceTimer`.
void Refresh(Form* f, ServiceState& st) {
    ServiceQuery gateway;
    gateway.installed = service::IsSMSServiceInstalled() != 0;
    // The active query runs only for an installed service; an uninstalled one counts as inactive.
    gateway.active = gateway.installed && service::IsSMSServiceActive() != 0;
    // Unlike the Status page, no suspension while a click is handled.
    ShowServiceButtons(f, kGatewayIds, ButtonsFor(gateway), false);

    {
        // The scope ends right after the row is shown, so the library is bound and released again
        // on every refresh.
        MmscQueryBinding mmsc(st.options.actions.libraryDirectory);
        ServiceButtons buttons;
        if (MmscQueries q = mmsc.queries(); q.available()) {
            ServiceQuery state;
            state.installed = q.installed() != 0;
            state.active = state.installed && q.active() != 0;
            buttons = ButtonsFor(state);
        } else {
            // When the library or one of its two queries is missing, the whole MMSC row is greyed.
            // The other button fields keep their defaults.
            buttons.rowEnabled = false;
        }
        ShowServiceButtons(f, kMmscIds, buttons, false);
    }

    // The status block is read only while a warning could still be due. An empty block makes
    // `WebPortWarningDue` return false.
    std::optional<service::GatewayStatus> block;
    if (gateway.active && !st.webPortWarned) {
        block = service::ReadGatewayStatus();
    }
    if (WebPortWarningDue(gateway.active, block, &st.webPortWarned)) {
        // The latch is already set when this box opens, so timer ticks that come while it is shown
        // raise no second warning.
        platform::ShowMessageBox(f, kWebPortWarning, platform::MbIcon::Error);
    }
}

// The Start and Stop cases pass the id of their service's Run box rather than their own, because
// those clicks act only while that box is ticked.
void OnClick(Form* f, ServiceState& st, int id) {
    const ServiceActions& actions = st.options.actions;
    switch (id) {
        case kServiceGatewayRun:
            // A save that failed abandons the click, and the latch keeps its value.
            if (ClickGatewayRun(f, id, actions)) {
                st.webPortWarned = false;
            }
            break;
        case kServiceGatewayStart:
            ClickGatewayStart(f, kServiceGatewayRun, actions);
            break;
        case kServiceGatewayStop:
            ClickGatewayStop(f, kServiceGatewayRun);
            break;
        case kServiceMmscRun:
            ClickMmscRun(f, id, actions);
            break;
        case kServiceMmscStart:
            ClickMmscStart(f, kServiceMmscRun, actions);
            break;
        case kServiceMmscStop:
            ClickMmscStop(f, kServiceMmscRun, actions);
            break;
        case kServiceEventLog:
            // A dialog the services did not supply makes its button do nothing.
            if (st.services.dialogs.eventLog) {
                st.services.dialogs.eventLog(f);
            }
            break;
        case kServiceManageAlerts:
            if (st.services.dialogs.emailAlerts) {
                st.services.dialogs.emailAlerts(f);
            }
            break;
        default:
            break;
    }
}

}  // namespace

platform::FormTemplate ServiceTemplate() {
    platform::FormBuilder b("DIALOG_SERVICE");
    b.Group(kServiceGroup, "Service Settings",
            [](platform::FormBuilder& g) {
                // Both services get the same four-control row. The ids come from the same
                // constants the refresh uses, so `ShowServiceButtons` reaches the right controls.
                for (const auto& [ids, label] : {std::pair{kGatewayIds, "SMS Gateway Service:"},
                                                 std::pair{kMmscIds, "MMSC Service:"}}) {
                    g.Label(ids.label, label)
                        .Check(ids.run, "Run as a service")
                        .Button(ids.start, "Start", {.width = 8})
                        .Button(ids.stop, "Stop", {.width = 8})
                        .Row();
                }
            },
            {.span = 2})
        .Row();
    b.Button(kServiceEventLog, "Event Log").Button(kServiceManageAlerts, "Manage Alerts");
    return b.Build();
}

platform::SheetPage MakeServicePage(const app::PageServices& services) {
    ServicePageOptions options;
    // Without `libs` the directory is empty, which `MmscLibraryDirectory` turns into the program
    // directory.
    options.actions.libraryDirectory = services.libs ? services.libs->directory : std::string();
    return MakeServicePage(services, std::move(options));
}

platform::SheetPage MakeServicePage(const app::PageServices& services, ServicePageOptions options) {
    // The handler lambda may be copied by the page kit. The shared pointer keeps one state and one
    // latch across all copies.
    auto st = std::make_shared<ServiceState>();
    st->services = services;
    st->options = std::move(options);
    auto own = [st](Form* f, const FormEvent& e) -> int {
        switch (e.type) {
            case FormEventType::Init:
                // The first refresh runs at once, so the page shows the services' state without
                // waiting for the first one-second tick.
                platform::SetTimer(f, kServiceTimer, kServicePeriodMs);
                Refresh(f, *st);
                return platform::kAllow;
            case FormEventType::Timer:
                // Timers with other ids cause no refresh.
                if (e.id == kServiceTimer) {
                    Refresh(f, *st);
                }
                return platform::kAllow;
            case FormEventType::Command:
                if (e.notify == platform::Notify::Clicked) {
                    OnClick(f, *st, e.id);
                }
                return platform::kAllow;
            // Every event, handled or not, is allowed to continue.
            default:
                return platform::kAllow;
        }
    };
    // The page is made with `applyClearsChanged` set.
    return app::ConsolePage("Service", ServiceTemplate(), own, {.applyClearsChanged = true});
}

}  // namespace monitor
