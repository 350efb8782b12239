// The MMS Message Details dialog as data; see mms_details_settings.h.
#include "viewers/mms_details_settings.h"

#include <cstdio>

#include "config/text.h"

namespace viewers {
namespace {

// The extension of the location's file name, without the "."; "" when it has none.
std::string_view ExtensionOf(std::string_view name) {
    // The last dot counts, so "a.tar.gz" gives "gz", "name." gives "" and "name" gives "".
    std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// Accepts printable ASCII plus TAB, CR and LF, and well-formed multi-byte sequences. Lead bytes
// 0xC2-0xDF take two bytes, 0xE0-0xEF three and 0xF0-0xF4 four, and each following byte must be
// 10xxxxxx. Empty input is accepted.
bool ValidUtf8Text(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) {
                return false;
            }
            ++i;
            continue;
        }
        // Bytes 0x80-0xC1 get length 0 and fail. Bytes 0xF5-0xFF fall into the three-byte branch
        // and are rejected by the check below. For example, C3 A9 is one two-byte character.
        std::size_t len = c >= 0xF0 && c <= 0xF4  ? 4
                          : c >= 0xE0             ? 3
                          : c >= 0xC2 && c < 0xE0 ? 2
                                                  : 0;
        // A sequence cut off by the end of the bytes fails. A text whose last character is split
        // by the read limit is therefore shown as a dump.
        if (len == 0 || c > 0xF4 || i + len > bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += len;
    }
    return true;
}

}  // namespace

// A linear search, letter case ignored. An empty extension matches no entry, so a name without a
// dot is never known.
bool IsKnownMediaExtension(std::string_view extension) {
    static constexpr const char* kKnown[] = {
        // images
        "jpg", "jpeg", "jpe", "png", "gif", "bmp", "wbmp", "webp", "tif", "tiff",
        // audio
        "amr", "awb", "mp3", "wav", "mid", "midi", "aac", "m4a", "ogg", "oga", "opus", "imy",
        // video
        "mp4", "m4v", "3gp", "3g2", "mpg", "mpeg", "avi", "mov", "webm", "ogv",
        // plain text and SMIL
        "txt", "smil", "smi"};
    for (const char* k : kKnown) {
        if (config::EqualNoCase(extension, k)) {
            return true;
        }
    }
    return false;
}

ContentOpening ChooseContentOpening(const MmsContentObject& object,
                                    bool editorIsAssociatedProgram) {
    // The rule reads the whole list line, meaning name, type and location, so "text/" found in a
    // name or location counts as well. "application/smil" is matched without regard to case,
    // "text/" with it.
    const std::string line = ContentListLine(object);
    const bool noDot = object.location.find('.') == std::string::npos;
    const bool editor = config::FindNoCase(line, "application/smil").has_value() ||
                        (noDot && line.find("text/") != std::string::npos);
    // Known-ness comes from the name's extension, never from the type.
    const bool known = IsKnownMediaExtension(ExtensionOf(object.name));
    // For example, "readme" of type text/plain with no dot in its location goes to the text editor
    // when an editor of its own exists, but to the own view when the editor is the associated
    // program. "a.smil" goes to the editor either way.
    if (editor) {
        // A text editor of its own only shows what it opens; xdg-open might run it.
        return !editorIsAssociatedProgram || known ? ContentOpening::kTextEditor
                                                   : ContentOpening::kOwnView;
    }
    // For example, "photo.JPG" goes to the associated program whatever its type, and "x.bin" goes
    // to the own view.
    return known ? ContentOpening::kAssociatedProgram : ContentOpening::kOwnView;
}

std::string ContentViewText(std::string_view bytes, bool cut) {
    std::string out;
    if (ValidUtf8Text(bytes)) {
        out.assign(bytes);
    } else {
        char line[96];
        for (std::size_t at = 0; at < bytes.size(); at += 16) {
            // Each dump line starts with its offset as eight hex digits. A full line needs 9 + 16
            // × 3 characters, well within the 96-character buffer.
            int n = std::snprintf(line, sizeof line, "%08zx ", at);
            std::string hex(line, static_cast<std::size_t>(n));
            std::string chars;
            for (std::size_t k = 0; k < 16; ++k) {
                if (at + k < bytes.size()) {
                    unsigned char c = static_cast<unsigned char>(bytes[at + k]);
                    std::snprintf(line, sizeof line, " %02x", c);
                    hex += line;
                    // Only 0x20-0x7E are shown as themselves; every other byte appears as ".".
                    chars += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
                } else {
                    // A short last line is padded with three spaces per missing byte so its
                    // character column lines up with the lines above.
                    hex += "   ";
                }
            }
            out += hex + "  " + chars + "\n";
        }
    }
    if (cut) {
        // The "..." marker always begins a line of its own. When the output is empty, it is the
        // whole output.
        if (!out.empty() && out.back() != '\n') {
            out += '\n';
        }
        out += "...";
    }
    return out;
}

}  // namespace viewers
