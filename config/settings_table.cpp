// Settings tables and the common codecs; see settings_table.h.
#include "config/settings_table.h"

#include <cstdint>

#include "config/text.h"

namespace config {
namespace {

// The stored text is shown as it is. TextSaved returns the text even when it is empty, so an empty
// field writes an empty value instead of deleting the key.
Shown TextShown(const std::string& stored) {
    return {.text = stored};
}
std::optional<std::string> TextSaved(const Shown& s) {
    return s.text;
}
Shown CheckShown(const std::string& stored) {
    return {.checked = IsYes(stored)};
}
// Example: "25" gives "25", while a value DecimalValue reads as 0 gives an empty field. The cast
// to uint32_t wraps larger results.
std::string NumberText(const std::string& text) {
    auto n = static_cast<uint32_t>(DecimalValue(text));
    return n == 0 ? std::string() : std::to_string(n);
}

}  // namespace

const Codec kText{ShownAs::Text, TextShown, TextSaved, false};
// Differs from kText only in matchCase, which makes DiffersFromStored and BuildConnectionResult
// compare with letter case.
const Codec kCasedText{ShownAs::Text, TextShown, TextSaved, true};
// An empty field deletes the key instead of storing an empty value.
const Codec kTextOrDelete{ShownAs::Text, TextShown,
                          [](const Shown& s) -> std::optional<std::string> {
                              if (s.text.empty()) {
                                  return std::nullopt;
                              }
                              return s.text;
                          },
                          false};
// Always writes a value, "Yes" or "No", so the key is never removed.
const Codec kYesNo{
    ShownAs::Check, CheckShown,
    [](const Shown& s) -> std::optional<std::string> { return s.checked ? "Yes" : "No"; }, false};
// An unchecked box deletes the key.
const Codec kYesOrDelete{ShownAs::Check, CheckShown,
                         [](const Shown& s) -> std::optional<std::string> {
                             if (!s.checked) {
                                 return std::nullopt;
                             }
                             return "Yes";
                         },
                         false};
// An unchecked box keeps the key with an empty value.
const Codec kYesOrEmpty{
    ShownAs::Check, CheckShown,
    [](const Shown& s) -> std::optional<std::string> { return s.checked ? "Yes" : ""; }, false};
// The box is checked when the stored value is not Yes, absent included. Checking it deletes the
// key, and clearing it writes "Yes".
const Codec kInvertedYes{ShownAs::Check,
                         [](const std::string& stored) { return Shown{.checked = !IsYes(stored)}; },
                         [](const Shown& s) -> std::optional<std::string> {
                             if (s.checked) {
                                 return std::nullopt;
                             }
                             return "Yes";
                         },
                         false};
// The number is normalised both ways; 0 is written as an empty value.
const Codec kNumberOrEmpty{
    ShownAs::Text, [](const std::string& stored) { return Shown{.text = NumberText(stored)}; },
    [](const Shown& s) -> std::optional<std::string> { return NumberText(s.text); }, false};
// Like kNumberOrEmpty, except that 0 deletes the key.
const Codec kNumberOrDelete{
    ShownAs::Text, [](const std::string& stored) { return Shown{.text = NumberText(stored)}; },
    [](const Shown& s) -> std::optional<std::string> {
        std::string n = NumberText(s.text);
        if (n.empty()) {
            return std::nullopt;
        }
        return n;
    },
    false};

const Codec kListItem{ShownAs::Choice, TextShown,
                      [](const Shown& s) -> std::optional<std::string> {
                          if (s.text.empty()) {
                              return std::nullopt;
                          }
                          return s.text;
                      },
                      false};

// Items and values pair by index, and only the shorter length counts. Load shows the item of the
// first non-empty value equal to the stored one without case, else item `otherwise` when in range,
// else nothing. Save matches the item text with case; an empty value or no match deletes. Example:
// items {"Auto","GSM"}, values {"","gsm"}, otherwise 0: stored "GSM" shows "GSM", stored "x" shows
// "Auto", and saving "Auto" deletes.
Codec ChoiceCodec(std::vector<std::string> items, std::vector<std::string> values, int otherwise) {
    auto load = [items, values, otherwise](const std::string& stored) {
        for (std::size_t i = 0; i < values.size() && i < items.size(); ++i) {
            if (!values[i].empty() && EqualNoCase(values[i], stored)) {
                return Shown{.text = items[i]};
            }
        }
        return Shown{.text = otherwise >= 0 && otherwise < static_cast<int>(items.size())
                                 ? items[static_cast<std::size_t>(otherwise)]
                                 : std::string()};
    };
    auto save = [items, values](const Shown& s) -> std::optional<std::string> {
        for (std::size_t i = 0; i < values.size() && i < items.size(); ++i) {
            if (items[i] == s.text) {
                if (values[i].empty()) {
                    return std::nullopt;
                }
                return values[i];
            }
        }
        return std::nullopt;
    };
    return Codec{ShownAs::Choice, load, save, false};
}

// The choice is the index of the first non-empty value equal to the stored one, else `otherwise`.
// A choice out of range writes an empty value rather than deleting the key.
Codec RadioCodec(std::vector<std::string> values, int otherwise) {
    auto load = [values, otherwise](const std::string& stored) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!values[i].empty() && EqualNoCase(values[i], stored)) {
                return Shown{.choice = static_cast<int>(i)};
            }
        }
        return Shown{.choice = otherwise};
    };
    auto save = [values](const Shown& s) -> std::optional<std::string> {
        if (s.choice < 0 || s.choice >= static_cast<int>(values.size())) {
            return std::string();
        }
        return values[static_cast<std::size_t>(s.choice)];
    };
    const int buttons = static_cast<int>(values.size());
    return Codec{ShownAs::Radio, load, save, false, buttons};
}

// The section comes from the entry's title, and the entry is kept so LoadedValue can prefer its
// pending values.
SettingsPlace EntryPlace(const std::string& iniPath, std::string_view entry) {
    SettingsPlace p;
    p.iniPath = iniPath;
    p.section = ConnectionSectionName(EntryTitle(entry));
    p.entry = std::string(entry);
    return p;
}

namespace {

// The same size - 1 cut as ReadEntrySetting; size 0 cuts nothing.
std::string Cut(std::string value, std::size_t size) {
    if (size > 0 && value.size() > size - 1) {
        value.resize(size - 1);
    }
    return value;
}

// A row naming its own section reads and writes there instead of the place's section.
std::string SectionOf(const SettingRow& row, const SettingsPlace& place) {
    return row.section ? std::string(row.section) : place.section;
}

}  // namespace

std::optional<std::string> StoredValueOf(const SettingRow& row, const SettingsPlace& place) {
    std::optional<std::string> v = platform::IniRead(place.iniPath, SectionOf(row, place), row.key);
    if (v) {
        *v = Cut(std::move(*v), place.size);
    }
    return v;
}

// The order is a pending value (only for rows in the place's own section, and empty counts), the
// stored value, the value in the row's inherit section, and finally the fallback.
std::string LoadedValue(const SettingRow& row, const SettingsPlace& place) {
    if (place.entry && !row.section) {
        if (auto pending = FindEntryValue(EntrySettings(*place.entry), row.key)) {
            return Cut(std::string(*pending), place.size);
        }
    }
    if (auto stored = StoredValueOf(row, place)) {
        return *stored;
    }
    if (row.inherit) {
        if (auto v = platform::IniRead(place.iniPath, row.inherit, row.key)) {
            return Cut(std::move(*v), place.size);
        }
    }
    return row.fallback;
}

Shown LoadRow(const SettingRow& row, const SettingsPlace& place) {
    return row.codec->load(LoadedValue(row, place));
}

// Rows and shown values pair by index, stopping at the shorter list. A nullopt value means the key
// is to be deleted.
std::vector<SavedSetting> SaveRows(const SettingsTable& table, const std::vector<Shown>& shown,
                                   const SettingsPlace& place) {
    std::vector<SavedSetting> out;
    out.reserve(table.size());
    for (std::size_t i = 0; i < table.size() && i < shown.size(); ++i) {
        const SettingRow& row = table[i];
        out.push_back(
            {SectionOf(row, place), row.key, row.codec->save(shown[i]), row.codec->matchCase});
    }
    return out;
}

void AddToBatch(platform::IniBatch& batch, const std::vector<SavedSetting>& values) {
    for (const SavedSetting& v : values) {
        if (v.value) {
            batch.Set(v.section, v.key, *v.value);
        } else {
            batch.DeleteKey(v.section, v.key);
        }
    }
}

// An absent key reads as "" and a deletion compares as "", so deleting a key that is not stored
// counts as no change.
bool DiffersFromStored(const SavedSetting& value, const SettingsPlace& place) {
    std::string stored =
        platform::IniGetString(place.iniPath, value.section, value.key, "", place.size);
    std::string now = value.value.value_or(std::string());
    return value.matchCase ? stored != now : !EqualNoCase(stored, now);
}

// A deletion becomes an empty value, which in an entry also stands for deleting the key.
std::vector<EditedSetting> EditedSettings(const std::vector<SavedSetting>& values) {
    std::vector<EditedSetting> out;
    out.reserve(values.size());
    for (const SavedSetting& v : values) {
        out.push_back({v.key, v.value.value_or(std::string()), v.matchCase});
    }
    return out;
}

// TAB, CR and LF are refused because they would split an entry's fields or an INI line.
bool IsSafeFieldText(std::string_view text) {
    return text.find_first_of("\t\r\n") == std::string_view::npos;
}

}  // namespace config
