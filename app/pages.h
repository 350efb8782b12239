// Page assembly: the console's property sheet as one table, a row per page in tab order, each
// with its condition, tab title and builder. A page whose code has not landed yet has no builder
// and is not appended; the MMSC library adds its own pages at its row. The console, the scenario
// runner and the demos all build pages from these rows, so a page that lands appears everywhere.
#pragma once

#include <optional>
#include <string>

#include "app/pagekit/page_services.h"
#include "platform/ui/sheet.h"

namespace app {

struct PageRow {
    const char* name;                                  // "diagnostics": scenarios and demos
    bool (*wanted)(const PageServices&);               // the condition of the row
    std::string (*title)(const PageServices&);         // null at the MMSC library's row
    platform::SheetPage (*make)(const PageServices&);  // null: not built (yet)
    bool libraryPages;                                 // the MMSC library's pages go here
};
inline constexpr int kPageRows = 9;
extern const PageRow kPageTable[kPageRows];

// The dialogs that pages open for one another, as far as they have landed, each with what it
// needs of `services` (a copy is kept: data places, libraries, the file opener, the text editor).
void AddDialogs(DialogTable& dialogs, const PageServices& services);

// The sheet: caption, icon (`iconPath`, "" for none), the pages of the table whose condition
// holds, each with Help when the manual is present, and the start page for `modem1`.
platform::PropertySheet AssembleSheet(PageServices services, const std::string& iconPath,
                                      const std::string& modem1);

// A sheet with the page of the row named `name` alone (whatever the row's condition), for the
// scenario runner and the demos; nothing when no row has that name or its page is not built. The
// MMSC library's row ("mmsc") gives the library's pages when `services.libs` has it bound.
std::optional<platform::PropertySheet> SinglePageSheet(const std::string& name,
                                                       PageServices services);

// The start page: the second page (the SMSC connections page) when no connection is defined yet
// (`modem1` empty), else the first; never beyond the last page of a sheet of `pageCount` pages.
int StartPageIndex(const std::string& modem1, int pageCount);

}  // namespace app
