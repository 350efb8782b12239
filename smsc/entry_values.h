// What a connection dialog starts from and compares with: the pending settings of the entry it was
// opened with, and the settings stored in the connection's section of ZIZOD.INI. Each is read
// once, so that a dialog with ten thousand routes loads and builds its result in one pass instead
// of one file lookup per key. Keys compare without regard to letter case, as in the file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace smsc {

// Values are cut to `size - 1` characters, as the dialogs' read buffers hold them.
inline constexpr std::size_t kDialogValueSize = 8192;

// One connection section as stored now.
class StoredSection {
  public:
    StoredSection() = default;
    // The section of `title` (ConnectionSectionName) in the file `iniPath`; empty when missing.
    StoredSection(const std::string& iniPath, std::string_view title,
                  std::size_t size = kDialogValueSize);
    // The stored value, nothing when the key is missing.
    std::optional<std::string> Find(std::string_view key) const;
    // The stored value, empty when missing.
    std::string Get(std::string_view key) const { return Find(key).value_or(std::string()); }

  private:
    std::unordered_map<std::string, std::string> values_;  // lower-case key -> value
};

// An entry's pending settings over its stored section.
class EntryValues {
  public:
    EntryValues(const std::string& iniPath, std::string_view entry,
                std::size_t size = kDialogValueSize);
    const std::string& title() const { return title_; }
    // The pending value when the entry carries the key (the first one), else the stored one.
    std::optional<std::string> Find(std::string_view key) const;
    std::string Get(std::string_view key) const { return Find(key).value_or(std::string()); }
    const StoredSection& stored() const { return stored_; }

  private:
    std::string title_;
    std::unordered_map<std::string, std::string> pending_;
    StoredSection stored_;
    std::size_t size_;
};

// Appends TAB, key, "=" and `value` to `entry` when `value` differs from what `stored` holds
// under `key` (a missing key counts as empty); letter case counts only with `matchCase`.
void AppendIfChanged(std::string& entry, const StoredSection& stored, std::string_view key,
                     std::string_view value, bool matchCase);

}  // namespace smsc
