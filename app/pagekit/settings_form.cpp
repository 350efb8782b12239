// Settings tables on a form; see settings_form.h.
#include "app/pagekit/settings_form.h"

#include "app/pagekit/page.h"

namespace app {

using config::Shown;
using config::ShownAs;

void ShowRow(platform::Form* f, const config::SettingRow& row, const Shown& shown) {
    // The codec's shownAs decides which kind of control the row's control id refers to.
    switch (row.codec->shownAs) {
        case ShownAs::Text:
            platform::SetText(f, row.control, shown.text);
            break;
        case ShownAs::Check:
            platform::SetChecked(f, row.control, shown.checked);
            break;
        case ShownAs::Choice: {
            // An empty value clears the selection (-1) rather than adding an empty item.
            if (shown.text.empty()) {
                platform::ListSelect(f, row.control, -1);
                break;
            }
            // The lookup is tried first with the explicit flags and then with the defaults. Only
            // when both miss is the stored value appended; for example, a stored "57600" that the
            // list does not offer becomes a new, selected item.
            int at = platform::ListFind(f, row.control, shown.text, false, true);
            if (at < 0) {
                at = platform::ListFind(f, row.control, shown.text);
            }
            if (at < 0) {
                at = platform::ListAdd(f, row.control, shown.text);
            }
            platform::ListSelect(f, row.control, at);
            break;
        }
        case ShownAs::Radio:
            // Radio buttons follow the row's control id, so choice 2 checks control + 2. A
            // negative choice leaves every button as it was.
            if (shown.choice >= 0) {
                platform::SetChecked(f, row.control + shown.choice, true);
            }
            break;
    }
}

void ShowSettings(platform::Form* f, const config::SettingsTable& table,
                  const config::SettingsPlace& place) {
    for (const config::SettingRow& row : table) {
        ShowRow(f, row, config::LoadRow(row, place));
    }
}

Shown ReadRow(platform::Form* f, const config::SettingRow& row) {
    Shown s;
    switch (row.codec->shownAs) {
        case ShownAs::Text:
            s.text = platform::GetText(f, row.control);
            break;
        case ShownAs::Check:
            s.checked = platform::IsChecked(f, row.control);
            break;
        case ShownAs::Choice: {
            int at = platform::ListSelection(f, row.control);
            // No selection reads back as empty text, which ShowRow shows again as no selection, so
            // the value survives a load and save unchanged.
            s.text = at < 0 ? std::string() : platform::ListItemText(f, row.control, at);
            break;
        }
        case ShownAs::Radio:
            // The buttons of a group follow the row's control id.
            for (int i = 0; i < row.codec->buttons; ++i) {
                if (platform::IsChecked(f, row.control + i)) {
                    s.choice = i;
                    break;
                }
            }
            break;
    }
    return s;
}

std::vector<Shown> ReadSettings(platform::Form* f, const config::SettingsTable& table) {
    std::vector<Shown> out;
    out.reserve(table.size());
    for (const config::SettingRow& row : table) {
        out.push_back(ReadRow(f, row));
    }
    return out;
}

bool CheckSettingFields(platform::Form* f, const config::SettingsTable& table) {
    for (const config::SettingRow& row : table) {
        // Only rows shown as text are checked; checks, choices and radios hold no typed text. The
        // check stops at the first bad field.
        if (row.codec->shownAs == ShownAs::Text && !CheckFieldTexts(f, {row.control})) {
            return false;
        }
    }
    return true;
}

int ApplySettings(platform::Form* f, const config::SettingsTable& table,
                  const config::SettingsPlace& place) {
    platform::IniBatch batch;
    // The controls are read, turned into INI changes by SaveRows and gathered into one batch, so
    // the file is rewritten once.
    config::AddToBatch(batch, config::SaveRows(table, ReadSettings(f, table), place));
    // An empty batch allows the apply without touching the file. Only a write that actually fails
    // is refused.
    if (!batch.empty() && !platform::IniApply(place.iniPath, batch)) {
        return RefuseUnsaved(f, place.iniPath);
    }
    return platform::kAllow;
}

}  // namespace app
