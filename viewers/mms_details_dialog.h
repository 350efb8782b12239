// The MMS Message Details dialog: the whole header of one received MMS and the list of its content
// objects, each of which "View" (or a double click) opens: SMIL and extension-less text in the
// text editor, known media with the associated program, anything else in the console's own
// read-only view (mms_details_settings.h says why). Opened by the Received MMS viewer's "View".
#pragma once

#include <string>

#include "platform/ui/form.h"
#include "viewers/list_viewer.h"

namespace viewers {

// Shows the header file `headerPath` (a header that cannot be read gives an empty dialog).
int RunMmsDetailsDialog(platform::Form* owner, const ViewerServices& services,
                        const std::string& headerPath);

// The console's own read-only view of a content object, titled with its name; nothing when the
// file cannot be read.
int RunMmsContentView(platform::Form* owner, const std::string& name, const std::string& path);

platform::FormTemplate MmsDetailsTemplate();

}  // namespace viewers
