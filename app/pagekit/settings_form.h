// Settings tables on a form: loading walks the table and puts each row's value into its control,
// reading walks it again and takes each control's state back. The tables and codecs themselves
// are plain data in config/settings_table.h.
#pragma once

#include <string>
#include <vector>

#include "config/settings_table.h"
#include "platform/ui/form.h"

namespace app {

// One row's state into its control. A list or drop-down that does not offer the value gets it as
// an extra item, selected, so that a stored value the list does not know is shown and kept.
void ShowRow(platform::Form* f, const config::SettingRow& row, const config::Shown& shown);
// Every row of `table`, loaded from `place`.
void ShowSettings(platform::Form* f, const config::SettingsTable& table,
                  const config::SettingsPlace& place);

config::Shown ReadRow(platform::Form* f, const config::SettingRow& row);
std::vector<config::Shown> ReadSettings(platform::Form* f, const config::SettingsTable& table);

// The text fields of `table` (the rows shown as text) hold no TAB, CR or LF; the first that does
// is refused as CheckFieldTexts does.
bool CheckSettingFields(platform::Form* f, const config::SettingsTable& table);

// A page's apply of a whole table: every row written to `place` in one rewrite. A file that
// cannot be written refuses with RefuseUnsaved naming it; kAllow otherwise.
int ApplySettings(platform::Form* f, const config::SettingsTable& table,
                  const config::SettingsPlace& place);

}  // namespace app
