// The page kit: what every page and dialog of the console shares, so that a page handler handles
// only what is its own. A page answers the sheet's conventions through ConsolePage (the cancel
// question, the sibling query, Help, and ConfigurationChanged on apply where the page stores
// everything); a settings write that fails refuses with one message; fields whose text goes into a
// connection entry or an INI line are checked by one function. See docs/ui.md for the page layout.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/ui/form.h"
#include "platform/ui/sheet.h"

namespace app {

struct PageRules {
    // Apply clears ConfigurationChanged: the page stores every edit of the sheet it knows of.
    bool applyClearsChanged = false;
};

// Wraps a page's own handler: QueryCancel, QuerySiblings and Help are answered here, Apply goes to
// `own` and, when it allows and `rules` say so, clears ConfigurationChanged. Every other event
// goes to `own` as it came.
platform::FormHandler WithSheetConventions(platform::FormHandler own, PageRules rules = {});

// A page of the console's sheet with the conventions above.
platform::SheetPage ConsolePage(std::string title, platform::FormTemplate form,
                                platform::FormHandler own, PageRules rules = {});

// The refusal of a page or dialog whose settings cannot be written: "Could not save the settings
// in PATH" (error icon). Returns kRefuse, the answer of the Apply that failed.
inline constexpr const char* kCouldNotSave = "Could not save the settings in %s";
int RefuseUnsaved(platform::Form* f, const std::string& path);

// Fields whose text ends up in a connection entry or an INI line: the first that holds a TAB, CR
// or LF gets "Tabs and line breaks are not allowed in this field" (error icon) and the focus;
// false then. Hidden or disabled fields are checked too: their text is stored all the same.
bool CheckFieldTexts(platform::Form* f, std::initializer_list<int> ids);

}  // namespace app
