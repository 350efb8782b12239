// Setting a control's text only when it changes, for the pages that refresh themselves
// periodically. The rule works on two small hooks, so that it does not depend on the windowing
// layer; for a control of a form it is platform::SetTextIfChanged of the UI API, which the form
// overload below calls.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/form.h"

namespace monitor {

struct TextControl {
    std::string (*getText)(void* ctx);                  // the control's whole current text
    void (*setText)(void* ctx, std::string_view text);  // replaces it
    void* ctx;
};

// Sets `text` unless the control already shows it (letter case ignored). Returns 1 when the text
// was replaced, 0 when it was already equal; the caller repaints on 1 when a colour follows it.
int SetTextIfChanged(const TextControl& control, std::string_view text);

// The same for control `id` of a form (a page's label): platform::SetTextIfChanged, as 1 or 0.
inline int SetTextIfChanged(platform::Form* form, int id, std::string_view text) {
    return platform::SetTextIfChanged(form, id, std::string(text)) ? 1 : 0;
}

}  // namespace monitor
