// Settings tables: a page or dialog that edits many configuration keys lists them as rows, one
// per key, the way an operator's reference reads ("label | key | loaded as | saved as"). A row
// names its control, its key, its codec (how a stored value shows in the control and how the
// control's state is saved back, and whether letter case counts when telling a change) and where
// the value comes from. Loading walks the table, and so does saving or building a connection
// entry's result. No windowing here: the page kit moves `Shown` values in and out of controls.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/connections.h"
#include "platform/ini.h"

namespace config {

// What one control shows, without the control.
struct Shown {
    std::string text{};    // edits; lists and drop-downs: the chosen item ("" for none)
    bool checked = false;  // check boxes
    int choice = -1;       // radio groups: the checked button, counted from the row's control id
};

// Which part of `Shown` a codec fills.
enum class ShownAs { Text, Check, Choice, Radio };

// A stored value and a control's state, both ways. `load` gets the stored value (or the row's
// fallback when the key is missing); `save` gives the value to store, or nullopt when the key is
// to be deleted (in a connection entry: written with no value, which deletes it on apply).
struct Codec {
    ShownAs shownAs = ShownAs::Text;
    std::function<Shown(const std::string& stored)> load;
    std::function<std::optional<std::string>(const Shown& shown)> save;
    bool matchCase = false;  // a change of letter case alone is a change
    int buttons = 0;         // Radio: how many buttons the group has
};

// ---- The common codecs -------------------------------------------------------------------------
extern const Codec kText;       // the text as stored and as typed; case ignored
extern const Codec kCasedText;  // the same, letter case counts (names, passwords, addresses, URLs)
extern const Codec kTextOrDelete;  // as typed; an empty field deletes the key
extern const Codec kYesNo;         // check box: IsYes; saved "Yes" / "No"
extern const Codec kYesOrDelete;   // check box: IsYes; saved "Yes", or the key deleted
extern const Codec kYesOrEmpty;    // check box: IsYes; saved "Yes", or an empty value
extern const Codec kInvertedYes;   // check box ticked when the key is not true ("Enable ..." over
                                   // a "Disable" key); saved: deleted when ticked, "Yes" when clear
extern const Codec kNumberOrEmpty;   // a number: shown in decimal, empty when 0 or not a number;
                                     // saved as the field's decimal value, empty when 0
extern const Codec kNumberOrDelete;  // as kNumberOrEmpty, but 0 deletes the key
extern const Codec kListItem;  // a list or drop-down whose items are the values themselves (a user
                               // name, a charset); nothing chosen deletes the key

// A drop-down whose items stand for stored values: items[i] is shown for values[i] (compared
// without regard to letter case); anything else shows `items[otherwise]`. Saving stores the value
// of the chosen item, or deletes the key when that value is empty.
Codec ChoiceCodec(std::vector<std::string> items, std::vector<std::string> values, int otherwise);
// Radio buttons whose ids follow the row's control: button i stands for values[i] (case ignored);
// anything else checks button `otherwise`. Saving stores the value of the checked button.
Codec RadioCodec(std::vector<std::string> values, int otherwise);

// ---- Rows ---------------------------------------------------------------------------------------

// One key. `section` null means the table's own place (the page's section, or for a connection
// dialog the entry and then the connection's section). When the key is missing there, `inherit`
// names a section whose key of the same name serves instead (a gateway-wide default in
// "ZIZOD"), and last `fallback` is what the codec loads.
struct SettingRow {
    int control = 0;
    const char* key = "";
    const Codec* codec = &kText;
    const char* fallback = "";
    const char* section = nullptr;
    const char* inherit = nullptr;
};
using SettingsTable = std::vector<SettingRow>;

// Where a table's values are stored: an INI file and its section, and for a connection dialog the
// entry being edited, whose pending settings come before the stored ones.
struct SettingsPlace {
    std::string iniPath{};
    std::string section{};
    std::optional<std::string> entry{};  // a ConnectionEntry: the section is its connection's
    std::size_t size = 8192;  // values are cut to size - 1 characters, as the readers' buffers do
};
// The place of a connection entry in the configuration file `iniPath`.
SettingsPlace EntryPlace(const std::string& iniPath, std::string_view entry);

// The value a row loads: pending in the entry, else stored, else inherited, else its fallback.
std::string LoadedValue(const SettingRow& row, const SettingsPlace& place);
// What the row's stored value is right now (the INI only: pending settings do not count), nullopt
// when the key is missing.
std::optional<std::string> StoredValueOf(const SettingRow& row, const SettingsPlace& place);
// The row's control state from the place.
Shown LoadRow(const SettingRow& row, const SettingsPlace& place);

// One value to write back.
struct SavedSetting {
    std::string section{};
    std::string key{};
    std::optional<std::string> value{};  // nullopt: deleted
    bool matchCase = false;
};
// The values of the rows from their controls' states (`shown[i]` for `table[i]`).
std::vector<SavedSetting> SaveRows(const SettingsTable& table, const std::vector<Shown>& shown,
                                   const SettingsPlace& place);

// Writes the values into `batch` (a page's apply).
void AddToBatch(platform::IniBatch& batch, const std::vector<SavedSetting>& values);
// True when a value differs from what is stored, by the codec's case rule (a missing key and an
// empty or deleted value are the same).
bool DiffersFromStored(const SavedSetting& value, const SettingsPlace& place);
// The settings of a connection dialog's result, in table order, for BuildConnectionResult.
std::vector<EditedSetting> EditedSettings(const std::vector<SavedSetting>& values);

// ---- Field checks -------------------------------------------------------------------------------

// A value that goes into a connection entry or an INI line may hold no TAB, CR or LF: a pasted TAB
// would start another setting, a line break another key.
bool IsSafeFieldText(std::string_view text);
inline constexpr const char* kUnsafeFieldMessage =
    "Tabs and line breaks are not allowed in this field";

}  // namespace config
