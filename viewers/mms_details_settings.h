// The MMS Message Details dialog as data, without any windowing: its control ids, and how a
// content object is opened. The objects of a received MMS are named by whoever sent it, so the
// console hands one to another program only when its file extension is a known image, audio,
// video, plain-text or SMIL one (the content type is the sender's word and is not trusted);
// anything else is shown in the console's own read-only view.
#pragma once

#include <string>
#include <string_view>

#include "config/form_ids.h"
#include "viewers/mms_header.h"

namespace viewers {

// "DIALOG_MMSDETAILS": "Message Header:" (read-only text), "Content Objects:" (a list with one
// tab stop beyond its visible width, so that only name and type show), "View", "OK", "Cancel".
enum MmsDetailsId : int {
    kDetailsHeader = config::kFormIds,
    kDetailsObjects,
    kDetailsView,
};
inline constexpr const char* kMmsDetailsTemplate = "DIALOG_MMSDETAILS";
inline constexpr int kObjectsTabStop = 300;  // quarter characters, as the list's tab stops count
inline constexpr int kObjectsWidthChars = 60;

// "DIALOG_MMSCONTENT": the console's own view of one content object, titled with its name.
enum MmsContentId : int { kContentText = config::kFormIds };
inline constexpr const char* kMmsContentTemplate = "DIALOG_MMSCONTENT";
// The most of an object the own view reads.
inline constexpr std::size_t kContentViewBytes = 256 * 1024;

enum class ContentOpening {
    kTextEditor,         // SMIL, and extension-less text, go to the text editor
    kAssociatedProgram,  // everything else with a known extension goes to xdg-open
    kOwnView,            // anything else: the console's read-only view
};

// True for the extensions of images, audio, video, plain text and SMIL that xdg-open may be given
// ("png", "JPG", "amr", "mp4", "txt", "smil" ...), letter case ignored.
bool IsKnownMediaExtension(std::string_view extension);

// How the object of a list line is opened. The line's own rule first: the text editor when the
// line holds "application/smil" (any case), or when the location has no "." and the line holds
// "text/"; otherwise the associated program. Then the extension's: the associated program only
// for a known extension, and the text editor, when it is xdg-open itself
// (`editorIsAssociatedProgram`), likewise; what fails goes to the own view.
ContentOpening ChooseContentOpening(const MmsContentObject& object, bool editorIsAssociatedProgram);

// What the own view shows of an object's bytes: the text when it is UTF-8 without control
// characters other than TAB, CR and LF; else a hexadecimal dump, 16 bytes a line with their
// offset and printable characters. `cut` adds a last line saying the object goes on.
std::string ContentViewText(std::string_view bytes, bool cut);

}  // namespace viewers
