// The page kit's conventions; see page.h.
#include "app/pagekit/page.h"

#include <string_view>

#include "config/settings_table.h"

namespace app {

platform::FormHandler WithSheetConventions(platform::FormHandler own, PageRules rules) {
    // The wrapper captures `own` by move and `rules` by value, so the page handler lives as long
    // as the returned handler does.
    return [own = std::move(own), rules](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        switch (e.type) {
            case FormEventType::QueryCancel:
                // The platform answers the cancel question itself; the page's own handler never
                // sees QueryCancel.
                return platform::AnswerQueryCancel(f);
            case FormEventType::QuerySiblings:
                // Siblings are told 1 while any page has left ConfigurationChanged set, and 0
                // otherwise.
                return platform::ConfigurationChanged ? 1 : 0;
            case FormEventType::Help:
                platform::OpenHelp();
                return platform::kAllow;
            case FormEventType::Apply: {
                int answer = own(f, e);
                // The flag is cleared only when the page allowed the apply and its rules say it
                // stores every edit. A refused apply leaves the flag set, so the cancel question
                // still warns.
                if (answer == platform::kAllow && rules.applyClearsChanged) {
                    platform::ConfigurationChanged = false;
                }
                return answer;
            }
            default:
                return own(f, e);
        }
    };
}

platform::SheetPage ConsolePage(std::string title, platform::FormTemplate form,
                                platform::FormHandler own, PageRules rules) {
    platform::SheetPage page;
    page.title = std::move(title);
    page.form = std::move(form);
    page.handler = WithSheetConventions(std::move(own), rules);
    return page;
}

// Puts `path` in place of the "%s" in kCouldNotSave, for example "Could not save the settings in
// /data/ZIZOD.INI". kCouldNotSave must keep its "%s" for this split to work.
int RefuseUnsaved(platform::Form* f, const std::string& path) {
    const std::string_view format = kCouldNotSave;
    const std::size_t at = format.find("%s");
    std::string text =
        std::string(format.substr(0, at)) + path + std::string(format.substr(at + 2));
    platform::ShowMessageBox(f, text, platform::MbIcon::Error);
    return platform::kRefuse;
}

// Fields are checked in the order of `ids`. The first bad one gets the message and the focus, and
// the rest are not looked at.
bool CheckFieldTexts(platform::Form* f, std::initializer_list<int> ids) {
    for (int id : ids) {
        if (!config::IsSafeFieldText(platform::GetText(f, id))) {
            platform::ShowMessageBox(f, config::kUnsafeFieldMessage, platform::MbIcon::Error);
            platform::SetFocus(f, id);
            return false;
        }
    }
    return true;
}

}  // namespace app
