// The header files of received MMS messages (".HDR"), as the Received MMS viewer and the MMS
// Message Details dialog read them: sender, recipient and subject for the list, and the content
// objects with their locations. A header file is plain text written by the gateway; whatever it
// holds gives a defined result.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace viewers {

// The part of a header file that is read; the rest is ignored.
inline constexpr std::size_t kMaxHeaderBytes = 8191;
inline constexpr std::size_t kMaxAddress = 149;      // "From:" and "To:" values
inline constexpr std::size_t kMaxSubject = 499;      // "Subject:" value
inline constexpr std::size_t kMaxContentType = 149;  // a content object's type

// One "X-ZelmoMMS-Content-Location:" line: "location;content-type;more".
struct MmsContentObject {
    std::string location;  // relative to the received-MMS directory, "\" or "/" separated
    std::string type;      // "" when the line has no ";"
    std::string name;      // the location after its last "\" or "/"
};

struct MmsHeader {
    std::string from;  // cut before "/TYPE=" (any case)
    std::string to;    // likewise
    std::string subject;
    std::vector<MmsContentObject> objects;  // in file order
};

// Decodes a header file's text (at most kMaxHeaderBytes are looked at; text after a NUL byte is
// not). Every line is examined after its leading characters with codes 1 to 32; names are matched
// without regard to case; a later line of the same name replaces an earlier one (content objects
// add up).
MmsHeader ParseMmsHeader(std::string_view text);

// The line of the details dialog's list: the name, " (type)" when there is a type, a TAB and the
// location.
std::string ContentListLine(const MmsContentObject& object);

// The object's path inside `mmsDir` (ending in "/"), with "\" turned into "/"; nothing when the
// location is empty, absolute, names a drive ("C:"), holds a ".." step, or (once links are
// resolved) leads out of `mmsDir`: such a location is never opened.
std::optional<std::string> ContentObjectPath(const std::string& mmsDir, std::string_view location);

}  // namespace viewers
