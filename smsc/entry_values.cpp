// Pending and stored values of a connection entry; see entry_values.h.
#include "smsc/entry_values.h"

#include "config/connections.h"
#include "config/text.h"
#include "platform/ini.h"

namespace smsc {
namespace {

// Folds ASCII A-Z only; all other bytes are kept as they are.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// A size of 0 cuts nothing; otherwise at most size - 1 characters are kept. For example,
// kDialogValueSize 8192 keeps 8191, and a size of 1 keeps none.
std::string Cut(std::string_view value, std::size_t size) {
    return std::string(size > 0 && value.size() > size - 1 ? value.substr(0, size - 1) : value);
}

}  // namespace

StoredSection::StoredSection(const std::string& iniPath, std::string_view title, std::size_t size) {
    std::string section = config::ConnectionSectionName(title);
    // emplace never replaces an existing key, and keys are lower-cased first, so "Host" followed
    // by "HOST" keeps the first value.
    for (auto& [key, value] : platform::IniReadSection(iniPath, section)) {
        values_.emplace(Lower(key), Cut(value, size));  // the first of a repeated key counts
    }
}

std::optional<std::string> StoredSection::Find(std::string_view key) const {
    auto it = values_.find(Lower(key));
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

// stored_ is built from the size parameter rather than size_, because size_ is declared after
// stored_ and is not yet set at that point. title_ is declared first, so it is ready when stored_
// uses it.
EntryValues::EntryValues(const std::string& iniPath, std::string_view entry, std::size_t size)
    : title_(config::EntryTitle(entry)), stored_(iniPath, title_, size), size_(size) {
    std::string_view settings = config::EntrySettings(entry);
    // The settings are split at each TAB. Items with no '=' or an empty key are skipped. For
    // example, "\tA=1\tB" yields the items "", "A=1" and "B", of which only a=1 is kept.
    while (!settings.empty()) {
        std::size_t tab = settings.find('\t');
        std::string_view item = settings.substr(0, tab);
        settings = tab == std::string_view::npos ? std::string_view() : settings.substr(tab + 1);
        std::size_t eq = item.find('=');
        if (eq != std::string_view::npos && eq > 0) {
            pending_.emplace(Lower(item.substr(0, eq)), Cut(item.substr(eq + 1), size_));
        }
    }
}

// Both lookups are lower-cased, so any letter case of a key finds it. A pending value, even an
// empty one, hides the stored value.
std::optional<std::string> EntryValues::Find(std::string_view key) const {
    auto it = pending_.find(Lower(key));
    if (it != pending_.end()) {
        return it->second;
    }
    return stored_.Find(key);
}

void AppendIfChanged(std::string& entry, const StoredSection& stored, std::string_view key,
                     std::string_view value, bool matchCase) {
    // A missing stored key compares as empty, so an empty value for a missing key appends nothing.
    std::optional<std::string> now = stored.Find(key);
    std::string_view was = now ? std::string_view(*now) : std::string_view();
    bool same = matchCase ? was == value : config::EqualNoCase(was, value);
    if (!same) {
        config::AppendSetting(entry, key, value);
    }
}

}  // namespace smsc
