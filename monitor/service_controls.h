// The service controls that the Status page and the Service page share: for the gateway service
// and the MMSC service each, a "Run as a service" box with "Start" and "Stop". A click installs,
// removes, starts or stops the service (the gateway through service/, the MMSC through its
// library, bound for the one use); installing and starting first offer to save the sheet's
// changes. The refresh shows a service's state on its controls.
#pragma once

#include <functional>
#include <string>

#include "monitor/status_settings.h"
#include "platform/ui/form.h"
#include "platform/ui/sheet.h"

namespace monitor {

// The ids of one service's controls on a page.
struct ServiceControlIds {
    int label;
    int run;
    int start;
    int stop;
};

// What the buttons need besides the service manager. `applySheet` applies the whole sheet as its
// Apply button does (KillActive and Apply to every page created so far), false when a page
// refused; tests put their own in.
struct ServiceActions {
    std::function<bool(platform::Form* page)> applySheet = platform::SheetApplyAll;
    std::string libraryDirectory;  // where DORUVEZ.DLL is bound from, ending in "/"
};

// When the sheet holds unsaved changes, asks "Save configuration changes?" (Yes/No/Cancel); on Yes
// the whole sheet is applied. False only when that apply failed: the action that asked is then
// abandoned. No and Cancel go ahead without saving.
bool OfferToSaveChanges(platform::Form* page, const ServiceActions& actions);

// "Are you sure?" with the caption "Remove Service" (Yes/No/Cancel, second button default); true
// only for Yes.
bool ConfirmRemoveService(platform::Form* page);

// The gateway's "Run as a service" box after a click: ticked installs (after the offer to save),
// cleared removes (after the question). False when the offer to save abandoned it.
bool ClickGatewayRun(platform::Form* page, int runId, const ServiceActions& actions);
// "Start" and "Stop" act only while the box is ticked.
void ClickGatewayStart(platform::Form* page, int runId, const ServiceActions& actions);
void ClickGatewayStop(platform::Form* page, int runId);

// The same for the MMSC service, through the library's InstallMMSCService, RemoveMMSCService,
// StartMMSCService and StopMMSCService (each click binds the names it needs; without them nothing
// happens).
void ClickMmscRun(platform::Form* page, int runId, const ServiceActions& actions);
void ClickMmscStart(platform::Form* page, int runId, const ServiceActions& actions);
void ClickMmscStop(platform::Form* page, int runId, const ServiceActions& actions);

// The MMSC library bound for one refresh, with its two queries when it exports both.
class MmscQueryBinding {
  public:
    explicit MmscQueryBinding(const std::string& libraryDirectory);
    ~MmscQueryBinding();
    MmscQueryBinding(const MmscQueryBinding&) = delete;
    MmscQueryBinding& operator=(const MmscQueryBinding&) = delete;
    MmscQueries queries() const { return queries_; }

  private:
    void* binding_;
    MmscQueries queries_;
};

// Shows `buttons` on one service's controls. The box is changed only when it differs, and not at
// all with `leaveBox` (a click on it is being handled). Returns the number of changes made.
int ShowServiceButtons(platform::Form* page, const ServiceControlIds& ids,
                       const ServiceButtons& buttons, bool leaveBox);

// The directory the page binds DORUVEZ.DLL from: `configured`, else the program directory.
std::string MmscLibraryDirectory(const std::string& configured);

}  // namespace monitor
