// Connection titles, entries, list items and the stored connection list of config/connections.h.
#include "config/connections.h"

#include <unordered_set>

#include "config/text.h"
#include "libs/zozeziv/support_dirs.h"
#include "platform/ini.h"

namespace config {
namespace {

// Section whose "Modem1", "Modem2" ... keys hold the stored connection titles, in list order;
// ReadConnectionTitles reads it and SaveConnectionList rewrites it.
constexpr std::string_view kZizod = "ZIZOD";
// Passed as a buffer size, so a route name read from the file is cut to 149 characters, and a
// pending one is cut to the same length.
constexpr std::size_t kDisplaySize = 150;  // display column and route name, terminator included
// FindEntryValue cuts the key it searches for to this many characters before it compares.
constexpr std::size_t kKeySearchMax = 498;
// Keys Modem1 to Modem201 are always visited on read and on save, even across empty ones; past 201
// a walk goes on only while the previous key held something.
constexpr std::size_t kListedMax = 201;

// Compares only the first prefix.size() characters, so a title shorter than the prefix is never a
// match, and "smpp - x" matches "SMPP - ".
bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// Only ASCII A-Z are folded; every other byte is kept. The result is used as the key of the sets
// that stand in for case-blind comparisons during the save.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Calls fn(key, value, hasEquals) for every TAB-separated item of `settings`.
template <typename Fn>
void ForEachSetting(std::string_view settings, Fn fn) {
    // Each pass takes the text up to the next TAB. When no TAB is left, that text is the last item
    // and `settings` becomes empty, which ends the loop. Example: "\tA=1\tB" gives
    // fn("A","1",true) and then fn("B","",false).
    while (!settings.empty()) {
        std::size_t tab = settings.find('\t');
        std::string_view item = settings.substr(0, tab);
        settings = tab == std::string_view::npos ? std::string_view() : settings.substr(tab + 1);
        // Empty items are skipped: the leading TAB that EntrySettings keeps, or two TABs in a row.
        if (item.empty()) {
            continue;
        }
        // The split is at the first "=", so a value may itself hold "=".
        std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            fn(item, std::string_view(), false);
        } else {
            fn(item.substr(0, eq), item.substr(eq + 1), true);
        }
    }
}

// Whether the INI writer can store the name: not empty, no blank at either end, no line break or
// NUL, and no "]" in a section or "=" in a key (nor a key starting like a header or comment).
bool Storable(std::string_view name, bool isSection) {
    // A blank at either end is refused, because it would not survive the INI line format.
    if (name.empty() || name.front() == ' ' || name.front() == '\t' || name.back() == ' ' ||
        name.back() == '\t') {
        return false;
    }
    // The four-argument constructor keeps the NUL in the set; a plain literal would stop the view
    // at it.
    std::string_view bad =
        isSection ? std::string_view("]\r\n\0", 4) : std::string_view("=\r\n\0", 4);
    if (name.find_first_of(bad) != std::string_view::npos) {
        return false;
    }
    // Sections are checked only for "]". Keys are also refused when they begin with "[" or ";".
    return isSection || (name.front() != '[' && name.front() != ';');
}

}  // namespace

// ---- Titles and kinds ------------------------------------------------------------------------

ConnectionKind KindOfTitle(std::string_view title) {
    // The prefixes do not overlap, so the order of the tests does not change the result. Any other
    // title, including "COM3:" and the empty title, is a modem.
    if (StartsNoCase(title, kSmppPrefix)) {
        return ConnectionKind::kSmpp;
    }
    if (StartsNoCase(title, kHttpPrefix)) {
        return ConnectionKind::kHttp;
    }
    if (StartsNoCase(title, kUcpPrefix)) {
        return ConnectionKind::kUcp;
    }
    if (StartsNoCase(title, kCimdPrefix)) {
        return ConnectionKind::kCimd;
    }
    if (StartsNoCase(title, kIpModemPrefix)) {
        return ConnectionKind::kIpModem;
    }
    return ConnectionKind::kModem;
}

// kModem falls out of the switch to the empty view, so callers can prepend the result without a
// special case.
std::string_view TitlePrefix(ConnectionKind kind) {
    switch (kind) {
        case ConnectionKind::kSmpp:
            return kSmppPrefix;
        case ConnectionKind::kUcp:
            return kUcpPrefix;
        case ConnectionKind::kCimd:
            return kCimdPrefix;
        case ConnectionKind::kHttp:
            return kHttpPrefix;
        case ConnectionKind::kIpModem:
            return kIpModemPrefix;
        case ConnectionKind::kModem:
            break;
    }
    return {};
}

// Example: (kSmpp, "host", 2775) gives "SMPP - host:2775". For kModem the prefix is empty and the
// port is ignored, so the title is the host alone.
std::string MakeDirectTitle(ConnectionKind kind, std::string_view host, unsigned port) {
    std::string title(TitlePrefix(kind));
    title.append(host);
    if (kind != ConnectionKind::kModem) {
        title += ':';
        title += std::to_string(port);
    }
    return title;
}

// SerialModemTitle(3) is "COM3:". It has no prefix, so KindOfTitle treats it as a modem.
std::string SerialModemTitle(unsigned port) {
    return "COM" + std::to_string(port) + ":";
}

// ---- Entries ---------------------------------------------------------------------------------

std::string_view EntryTitle(std::string_view entry) {
    // Without a TAB, find gives npos and the whole entry is the title.
    return entry.substr(0, entry.find('\t'));
}

// The leading TAB is kept, so the settings can be passed straight to FindEntryValue or
// ForEachSetting, which both skip the empty first item.
std::string_view EntrySettings(std::string_view entry) {
    std::size_t tab = entry.find('\t');
    return tab == std::string_view::npos ? std::string_view() : entry.substr(tab);
}

// Reserves room for the TAB and "=" separators. Key and value are appended as they are given.
void AppendSetting(std::string& entry, std::string_view key, std::string_view value) {
    entry.reserve(entry.size() + key.size() + value.size() + 2);
    entry += '\t';
    entry.append(key);
    entry += '=';
    entry.append(value);
}

// Walks the items one TAB at a time. An item matches only when the character right after the key
// is "=", so key "Port" does not match "PortX=1". The first match wins. Example: in
// "\tHost=a\tport=5", key "PORT" gives "5".
std::optional<std::string_view> FindEntryValue(std::string_view settings, std::string_view key) {
    key = key.substr(0, kKeySearchMax);
    while (true) {
        std::size_t tab = settings.find('\t');
        std::string_view item = settings.substr(0, tab);
        if (item.size() > key.size() && item[key.size()] == '=' &&
            EqualNoCase(item.substr(0, key.size()), key)) {
            return item.substr(key.size() + 1);
        }
        if (tab == std::string_view::npos) {
            return std::nullopt;
        }
        // Skips past the TAB to the next item; the npos check above ends the walk on the last one.
        settings.remove_prefix(tab + 1);
    }
}

ConnectionEntry MakeTestMarker(std::string_view title) {
    return std::string(kTestMarker) + std::string(title);
}

// The marker is compared without case but has a fixed length, so slicing off kTestMarker.size()
// characters strips "test:" as well.
std::optional<std::string_view> TestMarkerTitle(std::string_view entry) {
    if (!StartsNoCase(entry, kTestMarker)) {
        return std::nullopt;
    }
    return entry.substr(kTestMarker.size());
}

// A pending value wins even when it is empty, because an empty pending value stands for a
// deletion; the stored value is read only when the key is absent from the entry.
std::string ReadEntrySetting(std::string_view entry, std::string_view key, std::size_t size) {
    std::string value;
    if (auto pending = FindEntryValue(EntrySettings(entry), key)) {
        value.assign(*pending);
    } else {
        value = zozeziv::SupportIniValue(ConnectionSectionName(EntryTitle(entry)), key, size);
    }
    // Applies the C buffer rule of one character for the terminator; a size of 0 leaves the value
    // uncut.
    if (size > 0 && value.size() > size - 1) {
        value.resize(size - 1);
    }
    return value;
}

// ---- Sections --------------------------------------------------------------------------------

std::string EntryFormOfTitle(std::string_view stored) {
    // Example: the stored title "A<TAB>B" becomes "A\x09B", so it stays a single TAB-free first
    // field.
    std::string title;
    title.reserve(stored.size());
    for (char c : stored) {
        if (c == '\t') {
            title.append(kTitleTabEscape);
        } else {
            title += c;
        }
    }
    return title;
}

// Only the exact four-character \x09 turns back into a TAB; any other backslash is copied as it
// is.
std::string StoredFormOfTitle(std::string_view title) {
    std::string stored;
    stored.reserve(title.size());
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (title[i] == '\\' && title.substr(i, kTitleTabEscape.size()) == kTitleTabEscape) {
            stored += '\t';
            // Skips the three remaining escape characters; the loop's ++ skips the fourth.
            i += kTitleTabEscape.size() - 1;
        } else {
            stored += title[i];
        }
    }
    return stored;
}

// Decodes the title to its stored form first, so the kind test and the section name both use the
// real TAB. Example: "COM3:" gives "Modem - COM3:". "SMPP - a[1]:2775" gives "SMPP -
// a\x5B1\x5D:2775". IP modem titles are not kModem and get no "Modem - ".
std::string ConnectionSectionName(std::string_view entryTitle) {
    const std::string title = StoredFormOfTitle(entryTitle);
    std::string name;
    name.reserve(title.size() + kModemSectionPrefix.size() + 8);
    if (KindOfTitle(title) == ConnectionKind::kModem) {
        name.append(kModemSectionPrefix);
    }
    for (char c : title) {
        if (c == '[') {
            name.append("\\x5B");
        } else if (c == ']') {
            name.append("\\x5D");
        } else {
            name += c;
        }
    }
    return name;
}

std::string UnescapeSectionName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // As with the title escape, i += 3 and the loop's ++ together consume the four characters.
        if (name[i] == '\\' && name.substr(i, 4) == "\\x5B") {
            out += '[';
            i += 3;
        } else if (name[i] == '\\' && name.substr(i, 4) == "\\x5D") {
            out += ']';
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

// Splits at the first ":", and the host is always overwritten. `port` changes only when a colon is
// present.
void SplitHostPort(std::string_view text, std::string* host, unsigned* port) {
    std::size_t colon = text.find(':');
    host->assign(text.substr(0, colon));
    if (colon != std::string_view::npos) {
        *port = static_cast<unsigned>(DecimalValue(text.substr(colon + 1)));
    }
}

// ---- List items ------------------------------------------------------------------------------

std::string RouteDisplayName(std::string_view title) {
    // Reads only the stored RouteName; pending settings are not consulted.
    std::string route =
        zozeziv::SupportIniValue(ConnectionSectionName(title), "RouteName", kDisplaySize);
    return route.empty() ? std::string(title) : route;
}

// A pending RouteName is used even when empty, and then the display column is the title alone.
// This means a pending deletion already shows in the list.
std::string MakeConnectionListItem(std::string_view entry) {
    std::string_view title = EntryTitle(entry);
    std::string route;
    if (auto pending = FindEntryValue(EntrySettings(entry), "RouteName")) {
        // Cut to kDisplaySize - 1 so a pending name is no longer than a stored one read with a
        // kDisplaySize buffer.
        route.assign(pending->substr(0, kDisplaySize - 1));
    } else {
        route = zozeziv::SupportIniValue(ConnectionSectionName(title), "RouteName", kDisplaySize);
    }
    std::string item;
    item.reserve(kDisplaySize + 1 + entry.size());
    // Example: route "Main", title "SMPP - h:1" gives "Main (SMPP - h:1)", then TAB and the entry.
    if (!route.empty()) {
        AppendBounded(item, route, kDisplaySize);
        AppendBounded(item, " (", kDisplaySize);
        AppendBounded(item, title, kDisplaySize);
        AppendBounded(item, ")", kDisplaySize);
    } else {
        AppendBounded(item, title, kDisplaySize);
    }
    // This TAB is what StripDisplayColumn and ItemTitle split on to recover the entry.
    item += '\t';
    item.append(entry);
    return item;
}

std::string_view StripDisplayColumn(std::string_view item) {
    std::size_t tab = item.find('\t');
    return tab == std::string_view::npos ? item : item.substr(tab + 1);
}

// ---- The stored list -------------------------------------------------------------------------

std::vector<std::string> ReadConnectionTitles(std::size_t size) {
    // The loop condition at key n tests the key n-1. Example: if Modem1..Modem202 are set, 203 is
    // read, found empty, and the walk stops. If only 1..3 and 205 are set, 205 is never reached,
    // because 201 was empty.
    std::vector<std::string> titles;
    bool previousEmpty = false;
    for (std::size_t n = 1; n <= kListedMax || !previousEmpty; ++n) {
        std::string title = zozeziv::SupportIniValue(kZizod, "Modem" + std::to_string(n), size);
        previousEmpty = title.empty();
        if (!previousEmpty) {
            titles.push_back(std::move(title));
        }
    }
    return titles;
}

std::vector<std::string> LoadConnectionList() {
    std::vector<std::string> items;
    for (const std::string& stored : ReadConnectionTitles(32768)) {
        // Each stored TAB becomes \x09 before the entry is built, so the title stays one field.
        const std::string title = EntryFormOfTitle(stored);
        std::string item = MakeConnectionListItem(title);
        // The SaveRoute tag names the title the section is stored under now. A later save uses it
        // to copy that section when the title is changed.
        AppendSetting(item, kSaveRouteKey, title);
        items.push_back(std::move(item));
    }
    return items;
}

bool SaveConnectionList(const std::string& iniPath, std::vector<std::string>& items) {
    // Every read below sees the file as it was before this save, since nothing is written until
    // the batch is applied; so a section copied on a title change is always the one stored under
    // the old title, even when another item took that title in the same save.
    std::unordered_set<std::string> listedKeys;  // lower-case "modem%u" keys holding a title
    // Only keys that hold a value are recorded, so the save deletes only "Modem%u" keys that would
    // otherwise keep a stale title.
    for (const auto& [key, value] : platform::IniReadSection(iniPath, kZizod)) {
        if (!value.empty()) {
            listedKeys.insert(Lower(key));
        }
    }

    platform::IniBatch batch;
    const std::size_t count = items.size();
    bool previousChanged = false;
    // Writes one key per item. After the last item it goes on through 201 deleting listed keys,
    // and beyond 201 only while the previous key was deleted. Example: with 3 items and
    // Modem1..205 stored, 4..205 are deleted and 206 ends the walk.
    for (std::size_t n = 1; n <= kListedMax || previousChanged || n <= count; ++n) {
        std::string key = "Modem" + std::to_string(n);
        // An item whose entry is empty is handled like a position past the end: its key is deleted
        // if present and no title is written.
        std::string_view entry = n <= count ? StripDisplayColumn(items[n - 1]) : std::string_view();
        previousChanged = false;
        if (entry.empty()) {
            if (listedKeys.count(Lower(key))) {
                batch.DeleteKey(kZizod, key);
                previousChanged = true;
            }
            continue;
        }
        std::string_view title = EntryTitle(entry);
        std::string_view settings = EntrySettings(entry);
        std::string section = ConnectionSectionName(title);
        // When the section name cannot be written, only the "Modem%u" title below is stored and
        // the item's pending settings are dropped.
        if (Storable(section, true)) {
            // A new connection has no SaveRoute, so `old` is empty and nothing is copied.
            std::string_view old = FindEntryValue(settings, kSaveRouteKey).value_or("");
            std::string oldSection = ConnectionSectionName(old);
            // A rename that changes only letter case keeps the same section, so no copy is made.
            // Copied keys enter the batch before the item's own pending settings.
            if (!old.empty() && !EqualNoCase(section, oldSection)) {
                for (const auto& [k, v] : platform::IniReadSection(iniPath, oldSection)) {
                    if (Storable(k, false)) {  // a damaged line must not fail the whole save
                        batch.Set(section, k, v);
                    }
                }
            }
            // Bare keys without "=" and SaveRoute itself are never written; an empty value deletes
            // the key.
            ForEachSetting(settings, [&](std::string_view k, std::string_view v, bool hasEquals) {
                if (!hasEquals || EqualNoCase(k, kSaveRouteKey) || !Storable(k, false)) {
                    return;  // not a setting the file can hold
                }
                if (v.empty()) {
                    batch.DeleteKey(section, k);
                } else {
                    batch.Set(section, k, v);
                }
            });
        }
        // The stored form puts any real TAB back into the title, and the key is written even when
        // the section could not be.
        batch.Set(kZizod, key, StoredFormOfTitle(title));
        previousChanged = true;
    }

    // Connection sections that no item names any more. A section is also kept when it is exactly
    // the section of an item, so that a title holding the text \x5B keeps its own section.
    std::unordered_set<std::string> titles;
    std::unordered_set<std::string> sections;
    for (const std::string& item : items) {
        std::string_view title = ItemTitle(item);
        titles.insert(Lower(StoredFormOfTitle(title)));
        sections.insert(Lower(ConnectionSectionName(title)));
    }
    // The IP modem prefix is missing from this list, so IP modem sections are never removed.
    // Sections with none of these prefixes, such as ZIZOD itself, are skipped.
    static constexpr std::string_view kExamined[] = {kHttpPrefix, kSmppPrefix, kUcpPrefix,
                                                     kCimdPrefix, kModemSectionPrefix};
    for (const std::string& name : platform::IniSectionNames(iniPath)) {
        std::string plain = UnescapeSectionName(name);
        bool examined = false;
        for (std::string_view prefix : kExamined) {
            examined = examined || StartsNoCase(plain, prefix);
        }
        if (!examined) {
            continue;
        }
        // A modem section is compared without its "Modem - ", so "Modem - COM3:" is kept while an
        // item is titled "COM3:".
        std::string_view compared = plain;
        if (StartsNoCase(compared, kModemSectionPrefix)) {
            compared.remove_prefix(kModemSectionPrefix.size());
        }
        // A section is deleted only when no title and no item section matches it, and only when
        // its name is one the writer can handle.
        if (!titles.count(Lower(compared)) && !sections.count(Lower(name)) &&
            Storable(name, true)) {
            batch.DeleteSection(name);
        }
    }

    // If the apply fails, the function returns before the re-tagging loop, so the items keep their
    // pending settings for another try.
    if (!platform::IniApply(iniPath, batch)) {
        return false;
    }

    for (std::string& item : items) {
        std::string_view entry = StripDisplayColumn(item);
        // Items with no pending settings already have the tagged form or are bare, and are left as
        // they are.
        if (entry.empty() || EntrySettings(entry).empty()) {
            continue;
        }
        std::string title(EntryTitle(entry));
        // The old display column is kept as it is; only the entry part is replaced by the title
        // and a fresh SaveRoute.
        std::string tagged(item.substr(0, item.find('\t')));
        tagged += '\t';
        tagged += title;
        AppendSetting(tagged, kSaveRouteKey, title);
        item = std::move(tagged);
    }
    return true;
}

// ---- Rules the connection dialogs share ------------------------------------------------------

std::string MakeUniqueTitle(ConnectionKind kind, std::string_view host, unsigned port,
                            std::string_view openedTitle,
                            const std::vector<std::string>& listItems) {
    std::string title = MakeDirectTitle(kind, host, port);
    // A dialog that keeps the title it was opened with must not rename the connection away from
    // its own list item.
    if (EqualNoCase(title, openedTitle)) {
        return title;
    }
    // Cutting at "#" makes "h#2" become "h#3" rather than "h#2#3".
    std::string_view bareHost = host.substr(0, host.find('#'));
    unsigned counter = 2;
    for (std::size_t i = 0; i < listItems.size(); ++i) {
        if (!EqualNoCase(ItemTitle(listItems[i]), title)) {
            continue;
        }
        title =
            MakeDirectTitle(kind, std::string(bareHost) + "#" + std::to_string(counter++), port);
        // i wraps to the largest value and the loop's ++ brings it to 0, so each new title is
        // checked against every item again. Example: with items "SMPP - h:1" and "SMPP - h#2:1",
        // the title "SMPP - h:1" becomes "SMPP - h#2:1" and then "SMPP - h#3:1".
        i = static_cast<std::size_t>(-1);  // compare again from the first item
    }
    return title;
}

ConnectionEntry BuildConnectionResult(std::string_view title,
                                      const std::vector<EditedSetting>& edited,
                                      std::string_view incoming, bool carryOthers) {
    ConnectionEntry entry(title);
    const std::string section = ConnectionSectionName(title);
    for (const EditedSetting& s : edited) {
        // Reads through the support library's file with a 500-character buffer. Example: stored
        // Port "2775" and edited "2775" adds nothing, while edited "2776" appends "\tPort=2776".
        std::string stored = zozeziv::SupportIniValue(section, s.key, 500);
        bool same = s.matchCase ? stored == s.value : EqualNoCase(stored, s.value);
        if (!same) {
            AppendSetting(entry, s.key, s.value);
        }
    }
    // A test marker has no settings to carry. Keys the dialog edits are skipped, so an unchanged
    // edited value drops any older pending value. Bare keys are copied without "=".
    if (carryOthers && !TestMarkerTitle(incoming)) {
        ForEachSetting(EntrySettings(incoming),
                       [&](std::string_view k, std::string_view v, bool hasEquals) {
                           for (const EditedSetting& s : edited) {
                               if (EqualNoCase(s.key, k)) {
                                   return;
                               }
                           }
                           entry += '\t';
                           entry.append(k);
                           if (hasEquals) {
                               entry += '=';
                               entry.append(v);
                           }
                       });
    }
    return entry;
}

}  // namespace config
