// MMS header files; see mms_header.h.
#include "viewers/mms_header.h"

#include <filesystem>

#include "config/text.h"

namespace viewers {
namespace {

// The text of a line after `name` and the blanks that follow it, when the line starts with it.
std::optional<std::string_view> ValueOf(std::string_view line, std::string_view name) {
    // A case-insensitive prefix match: "from:" and "FROM:" both match "From:", while "X-From:"
    // does not.
    if (line.size() < name.size() || !config::EqualNoCase(line.substr(0, name.size()), name)) {
        return std::nullopt;
    }
    return config::SkipBlanks(line.substr(name.size()));
}

// The value is first limited to kMaxAddress bytes, then cut at "/TYPE=". For example,
// "+15550100/type=PLMN" gives "+15550100".
std::string Address(std::string_view value) {
    std::string v(value.substr(0, kMaxAddress));
    if (auto at = config::FindNoCase(v, "/TYPE=")) {
        v.resize(*at);
    }
    return v;
}

// "img/a.jpg;image/jpeg;x" gives location "img/a.jpg", type "image/jpeg" and name "a.jpg". Without
// a ";" the type stays empty. A type with no second ";" is limited to kMaxContentType bytes.
MmsContentObject ContentObject(std::string_view value) {
    MmsContentObject o;
    std::size_t semi = value.find(';');
    o.location = std::string(value.substr(0, semi));
    if (semi != std::string_view::npos) {
        std::string_view rest = value.substr(semi + 1);
        o.type = std::string(rest.substr(0, std::min(rest.find(';'), kMaxContentType)));
    }
    std::size_t cut = o.location.find_last_of("\\/");
    o.name = cut == std::string::npos ? o.location : o.location.substr(cut + 1);
    return o;
}

// True when `inner` lies below `outer` (not `outer` itself); both are absolute and canonical.
bool IsBelow(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    // Each non-empty component of `outer` must equal the next component of `inner`. Then at least
    // one further non-empty component must remain, so `outer` itself, with or without a trailing
    // "/", is not below itself.
    auto i = inner.begin();
    for (const std::filesystem::path& step : outer) {
        if (step.empty()) {
            continue;  // the trailing "/" of a directory
        }
        if (i == inner.end() || *i != step) {
            return false;
        }
        ++i;
    }
    for (; i != inner.end(); ++i) {
        if (!i->empty()) {
            return true;
        }
    }
    return false;
}

}  // namespace

MmsHeader ParseMmsHeader(std::string_view text) {
    // The length limit comes before the NUL cut. A NUL beyond kMaxHeaderBytes has no effect.
    text = text.substr(0, std::min(text.size(), kMaxHeaderBytes));
    text = text.substr(0, text.find('\0'));
    MmsHeader h;
    std::size_t at = 0;
    while (at < text.size()) {
        // Skipping every byte up to 32 also removes the CR and LF that ended the previous line, so
        // blank lines vanish and "\r\n  To: x" yields the line "To: x".
        while (at < text.size() && static_cast<unsigned char>(text[at]) <= 32) {
            ++at;
        }
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        at = end;
        // The line names are tested in turn and the first match wins. Unknown lines are ignored.
        if (auto v = ValueOf(line, "From:")) {
            h.from = Address(*v);
        } else if (auto v = ValueOf(line, "To:")) {
            h.to = Address(*v);
        } else if (auto v = ValueOf(line, "Subject:")) {
            h.subject = std::string(v->substr(0, kMaxSubject));
        } else if (auto v = ValueOf(line, "X-ZelmoMMS-Content-Location:")) {
            h.objects.push_back(ContentObject(*v));
        }
    }
    return h;
}

std::string ContentListLine(const MmsContentObject& object) {
    std::string line = object.name;
    if (!object.type.empty()) {
        line += " (" + object.type + ")";
    }
    // The TAB separates what the list shows from the location, which the list's tab stop pushes
    // beyond its visible width.
    return line + "\t" + object.location;
}

std::optional<std::string> ContentObjectPath(const std::string& mmsDir, std::string_view location) {
    namespace fs = std::filesystem;
    std::string relative(location);
    for (char& c : relative) {
        if (c == '\\') {
            c = '/';
        }
    }
    // After "\" becomes "/", the rejected forms are: an empty location, a location starting with
    // "/" or "\", and one whose second character is ":" ("C:x").
    if (relative.empty() || relative[0] == '/' || (relative.size() >= 2 && relative[1] == ':')) {
        return std::nullopt;
    }
    // Any ".." component is rejected before the file system is consulted, for example "a/../b" or
    // "..\x".
    for (const fs::path& step : fs::path(relative)) {
        if (step == "..") {
            return std::nullopt;
        }
    }
    std::string base = mmsDir;
    if (!base.empty() && base.back() != '/') {
        base += '/';
    }
    std::string path = base + relative;
    // A link inside the directory may still lead out of it.
    std::error_code pathError;
    std::error_code baseError;
    // weakly_canonical resolves links in the part of the path that exists. An error on either path
    // rejects the location.
    fs::path real = fs::weakly_canonical(path, pathError);
    fs::path realBase = fs::weakly_canonical(base, baseError);
    // For example, "sub/x.jpg" where "sub" is a link to a directory elsewhere resolves outside the
    // base and is refused.
    if (pathError || baseError || !IsBelow(real, realBase)) {
        return std::nullopt;
    }
    // The path as joined, not the resolved one, is what gets opened.
    return path;
}

}  // namespace viewers
