// The console's page services; see page_services.h.
#include "app/pagekit/page_services.h"

#include "libs/zozeziv/support_dirs.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/desktop.h"

namespace app {

// Each directory is asked of the support library at the moment of the call, so a later call
// reflects any change the library has made.
DataPlaces DataPlacesFromSupportLibrary() {
    using zozeziv::SupportDirectory;
    DataPlaces p;
    p.programData = SupportDirectory(GetProgramDataDirectory);
    p.privateData = SupportDirectory(GetPrivateDataDirectory);
    p.logs = SupportDirectory(GetLogDirectory);
    p.debugLog = SupportDirectory(GetDebugLogDirectory);
    p.mmscDebugLog = SupportDirectory(GetMMSCDebugLogDirectory);
    p.program = SupportDirectory(GetRealProgramDirectory);
    return p;
}

// serviceActive and restartService stay empty, which stands for the service functions themselves.
// openInEditor is set only when the text editor is not already the associated program. The GPRS
// library is bound into Plugins() on first request.
PageServices ConsoleServices() {
    PageServices s;
    s.program = &Program();
    s.libs = &Plugins();
    s.places = DataPlacesFromSupportLibrary();
    s.openFile = platform::OpenWithAssociatedProgram;
    s.bindGprsLibrary = [] { return BindGprsLibrary(Plugins()); };
    if (!platform::TextEditorIsAssociatedProgram()) {
        s.openInEditor = platform::OpenInTextEditor;
    }
    return s;
}

}  // namespace app
