// The service controls of the Status and Service pages; see service_controls.h.
#include "monitor/service_controls.h"

#include <memory>

#include "app/plugins/plugin_libraries.h"
#include "platform/dirs.h"
#include "platform/ui/long_operation.h"
#include "platform/ui/sheet.h"
#include "service/service_control.h"

namespace monitor {
namespace {

// The state of the "Run as a service" box decides what each click does: install or remove, and
// whether Start and Stop act at all.
bool BoxTicked(platform::Form* page, int runId) {
    return platform::IsChecked(page, runId);
}

// Service control waits for the service manager for up to two minutes: a long operation, so the
// window keeps painting and takes no clicks meanwhile.
void RunServiceCall(platform::Form* page, const std::function<void()>& call) {
    // The operation always reports 0, so nothing the service call returns reaches the caller. The
    // lambda holds `call` by reference, which the caller keeps alive for the whole run.
    platform::RunLongOperation(page, [&call] {
        call();
        return 0;
    });
}

}  // namespace

// Only an empty string falls back to the program directory. A configured directory is used exactly
// as given.
std::string MmscLibraryDirectory(const std::string& configured) {
    return configured.empty() ? platform::ProgramDirectory() : configured;
}

bool OfferToSaveChanges(platform::Form* page, const ServiceActions& actions) {
    // The shared changed flag is read first. The sibling pages are asked only when that flag is
    // clear, and with neither set the action goes ahead with no question.
    if (!platform::ConfigurationChanged && !platform::SheetQuerySiblings(page)) {
        return true;
    }
    platform::MessageBoxRequest r;
    r.owner = page;
    r.text = "Save configuration changes?";
    r.icon = platform::MbIcon::Question;
    r.buttons = platform::MbButtons::YesNoCancel;
    // No, Cancel and any other close of the box all let the action go ahead without saving.
    if (platform::ShowMessageBox(r) != platform::IDYES) {
        return true;
    }
    // With no `applySheet` set there is nothing to apply, and this counts as a successful save.
    return !actions.applySheet || actions.applySheet(page);
}

bool ConfirmRemoveService(platform::Form* page) {
    platform::MessageBoxRequest r;
    r.owner = page;
    r.text = "Are you sure?";
    r.caption = "Remove Service";
    r.icon = platform::MbIcon::Question;
    r.buttons = platform::MbButtons::YesNoCancel;
    // Index 1 makes the second button, No, the default, so pressing Enter alone does not remove
    // the service.
    r.defaultButton = 1;
    return platform::ShowMessageBox(r) == platform::IDYES;
}

// True also when the removal question gets No. The box then stays cleared while the service
// remains, until a refresh of the page sets the box from the service's state again.
bool ClickGatewayRun(platform::Form* page, int runId, const ServiceActions& actions) {
    if (BoxTicked(page, runId)) {
        if (!OfferToSaveChanges(page, actions)) {
            return false;
        }
        RunServiceCall(page, [&] { service::InstallSMSService(false); });
    } else if (ConfirmRemoveService(page)) {
        RunServiceCall(page, [&] { service::RemoveSMSService(false); });
    }
    return true;
}

void ClickGatewayStart(platform::Form* page, int runId, const ServiceActions& actions) {
    // The box is read before the offer to save, so a click while the box is clear asks nothing.
    if (!BoxTicked(page, runId) || !OfferToSaveChanges(page, actions)) {
        return;
    }
    RunServiceCall(page, [&] { service::StartSMSService(false); });
}

void ClickGatewayStop(platform::Form* page, int runId) {
    if (!BoxTicked(page, runId)) {
        return;
    }
    RunServiceCall(page, [&] { service::StopSMSService(false); });
}

void ClickMmscRun(platform::Form* page, int runId, const ServiceActions& actions) {
    // The library is bound before the box is read, whichever way the box went. If the binding
    // fails, neither install nor removal happens.
    app::ScopedMmscBinding mmsc(MmscLibraryDirectory(actions.libraryDirectory),
                                {"InstallMMSCService", "RemoveMMSCService", "StopMMSCService"});
    if (!mmsc.bound()) {
        return;
    }
    if (BoxTicked(page, runId)) {
        if (!OfferToSaveChanges(page, actions)) {
            return;
        }
        RunServiceCall(page, [&] { mmsc.calls().InstallMMSCService(0); });
    } else if (ConfirmRemoveService(page)) {
        RunServiceCall(page, [&] { mmsc.calls().RemoveMMSCService(0); });
    }
}

void ClickMmscStart(platform::Form* page, int runId, const ServiceActions& actions) {
    // The box is read first, so a clear box loads no library. The offer to save comes only after
    // binding succeeded, so nothing is asked when the library cannot be used.
    if (!BoxTicked(page, runId)) {
        return;
    }
    app::ScopedMmscBinding mmsc(MmscLibraryDirectory(actions.libraryDirectory),
                                {"InstallMMSCService", "RemoveMMSCService", "StartMMSCService"});
    if (!mmsc.bound() || !OfferToSaveChanges(page, actions)) {
        return;
    }
    RunServiceCall(page, [&] { mmsc.calls().StartMMSCService(0); });
}

void ClickMmscStop(platform::Form* page, int runId, const ServiceActions& actions) {
    if (!BoxTicked(page, runId)) {
        return;
    }
    app::ScopedMmscBinding mmsc(MmscLibraryDirectory(actions.libraryDirectory),
                                {"InstallMMSCService", "RemoveMMSCService", "StopMMSCService"});
    if (!mmsc.bound()) {
        return;
    }
    RunServiceCall(page, [&] { mmsc.calls().StopMMSCService(0); });
}

// The binding is held as `void*` and cast back at each use. When the library is not bound, both
// queries keep their default values.
MmscQueryBinding::MmscQueryBinding(const std::string& libraryDirectory)
    : binding_(new app::ScopedMmscBinding(MmscLibraryDirectory(libraryDirectory),
                                          {"IsMMSCServiceActive", "IsMMSCServiceInstalled"})) {
    auto* b = static_cast<app::ScopedMmscBinding*>(binding_);
    if (b->bound()) {
        queries_.installed = b->calls().IsMMSCServiceInstalled;
        queries_.active = b->calls().IsMMSCServiceActive;
    }
}

MmscQueryBinding::~MmscQueryBinding() {
    // This is the only place the binding is released. Copying is deleted so that no two objects
    // delete it.
    delete static_cast<app::ScopedMmscBinding*>(binding_);
}

// Each control is touched only when its state differs from the wanted one. The count lets a caller
// tell whether anything changed on this pass.
int ShowServiceButtons(platform::Form* page, const ServiceControlIds& ids,
                       const ServiceButtons& buttons, bool leaveBox) {
    int changes = 0;
    auto enable = [&](int id, bool on) {
        if (platform::IsEnabled(page, id) != on) {
            platform::SetEnabled(page, id, on);
            ++changes;
        }
    };
    // A disabled row greys all four controls but leaves the box's tick as it was.
    if (!buttons.rowEnabled) {
        for (int id : {ids.label, ids.run, ids.start, ids.stop}) {
            enable(id, false);
        }
        return changes;
    }
    enable(ids.label, true);
    enable(ids.run, true);
    // With `leaveBox` set the tick is left alone, so a refresh does not undo a click that is still
    // being handled.
    if (!leaveBox && platform::IsChecked(page, ids.run) != buttons.checked) {
        platform::SetChecked(page, ids.run, buttons.checked);
        ++changes;
    }
    enable(ids.start, buttons.startEnabled);
    enable(ids.stop, buttons.stopEnabled);
    return changes;
}

}  // namespace monitor
