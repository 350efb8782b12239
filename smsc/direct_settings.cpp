// The rules the direct connection dialogs share; see direct_settings.h.
#include "smsc/direct_settings.h"

#include "config/text.h"

namespace smsc {
namespace {

// Trims only spaces and tabs; line breaks and other whitespace stay.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Compares the prefix letter case ignored; text shorter than the prefix never matches.
bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           config::EqualNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// The test marker is removed first, so empty describes the text after it. The entry and title are
// kept only when that text starts with the kind's prefix. For example, the marker followed by an
// SMPP entry, opened in the CIMD2 dialog, gives test true and empty false, with entry and title
// both empty.
DirectOpening ReadOpening(std::string_view buffer, config::ConnectionKind kind) {
    DirectOpening o;
    if (std::optional<std::string_view> rest = config::TestMarkerTitle(buffer)) {
        o.test = true;
        buffer = *rest;
    }
    o.empty = buffer.empty();
    if (StartsNoCase(buffer, config::TitlePrefix(kind))) {
        o.entry.assign(buffer);
        o.title.assign(config::EntryTitle(buffer));
    }
    return o;
}

// A SaveRoute key that is present is returned even when its value is empty. ComparisonTitle
// instead falls back to the title in that case.
std::string StoredSettingsTitle(const DirectOpening& opening) {
    if (auto saved =
            config::FindEntryValue(config::EntrySettings(opening.entry), config::kSaveRouteKey)) {
        return std::string(*saved);
    }
    return opening.title;
}

// The result is the comparison title followed directly by the entry's settings text, unchanged.
std::string StoredView(std::string_view entry) {
    std::string view = ComparisonTitle(config::EntryTitle(entry), config::EntrySettings(entry));
    view += config::EntrySettings(entry);
    return view;
}

std::string ComparisonTitle(std::string_view newTitle, std::string_view settings) {
    if (auto saved = config::FindEntryValue(settings, config::kSaveRouteKey);
        saved && !saved->empty()) {
        return std::string(*saved);
    }
    return std::string(newTitle);
}

// The prefix is removed only when the title starts with it (letter case ignored); otherwise the
// whole title is split into host and port.
HostPort TitleHostPort(std::string_view title, config::ConnectionKind kind) {
    HostPort hp;
    std::string_view prefix = config::TitlePrefix(kind);
    if (StartsNoCase(title, prefix)) {
        title.remove_prefix(prefix.size());
    }
    config::SplitHostPort(title, &hp.host, &hp.port);
    return hp;
}

std::string PortFieldText(unsigned port) {
    return port == 0 ? std::string() : std::to_string(port);
}

std::optional<unsigned> PortNumber(std::string_view text) {
    text = TrimBlanks(text);
    // Allowing at most five digits keeps n at 99999 or below, so the unsigned accumulation cannot
    // overflow. For example, " 80 " gives 80, while "65536" passes this check but is rejected by
    // the range test.
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    unsigned n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n < 1 || n > 65535) {
        return std::nullopt;
    }
    return n;
}

std::string HostFieldValue(std::string_view text) {
    return std::string(TrimBlanks(text));
}

// The checks run in order: host, then a blank port ("Field is required"), then a bad port
// ("Invalid Port Number"). Only the first problem is returned.
FieldProblem CheckHostAndPort(std::string_view host, std::string_view port) {
    if (HostFieldValue(host).empty()) {
        return {kFieldRequired, kDirectHost};
    }
    if (TrimBlanks(port).empty()) {
        return {kFieldRequired, kDirectPort};
    }
    if (!PortNumber(port)) {
        return {kInvalidPortNumber, kDirectPort};
    }
    return {};
}

// A blank field is not a problem; text that is present must be a valid port.
FieldProblem CheckOptionalPort(std::string_view text, int control) {
    if (!TrimBlanks(text).empty() && !PortNumber(text)) {
        return {kInvalidPortNumber, control};
    }
    return {};
}

bool SenderOverrideShown(std::string_view senderAddress, std::string_view stored) {
    return senderAddress.empty() || stored.empty() || config::IsYes(stored);
}

// || binds tighter than ?:, so this reads (empty address || ticked) ? "Yes" : "No".
std::string SenderOverrideSaved(std::string_view senderAddress, bool ticked) {
    return senderAddress.empty() || ticked ? "Yes" : "No";
}

}  // namespace smsc
