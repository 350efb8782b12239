// The MMS Message Details dialog; see mms_details_dialog.h.
#include "viewers/mms_details_dialog.h"

#include <memory>

#include "platform/file_scan.h"
#include "platform/ui/builder.h"
#include "viewers/mms_details_settings.h"
#include "viewers/mms_header.h"

namespace viewers {
namespace {

struct Details {
    ViewerServices services;
    std::string headerPath;
    std::vector<MmsContentObject> objects;  // the list's lines, in order
};

// Fills the dialog from the header file. If the file cannot be read, it returns early, so the
// header text, the list and `objects` all stay empty and "View" then finds nothing to open.
void Load(platform::Form* f, Details& d) {
    std::string text;
    if (!platform::ReadFileHead(d.headerPath, kMaxHeaderBytes, &text)) {
        return;  // the dialog opens empty
    }
    // Cuts the text at its first NUL so the text box shows only what ParseMmsHeader decodes. When
    // there is no NUL, find gives npos and the min keeps the whole size.
    text.resize(std::min(text.size(), text.find('\0')));
    platform::SetText(f, kDetailsHeader, text);
    // `objects` is filled in the same order as the list lines added below. ViewObject relies on
    // this, because it indexes `objects` with the list's selection.
    d.objects = ParseMmsHeader(text).objects;
    for (const MmsContentObject& o : d.objects) {
        platform::ListAdd(f, kDetailsObjects, ContentListLine(o));
    }
    // Selecting the first line lets "View" work at once. With no objects nothing is selected, and
    // ViewObject's range check returns.
    if (!d.objects.empty()) {
        platform::ListSelect(f, kDetailsObjects, 0);
    }
}

// Maps the list selection to the object at the same index. A selection of -1 (nothing selected) or
// one past the end of `objects` opens nothing.
void ViewObject(platform::Form* f, const Details& d) {
    int index = platform::ListSelection(f, kDetailsObjects);
    if (index < 0 || static_cast<std::size_t>(index) >= d.objects.size()) {
        return;
    }
    const MmsContentObject& o = d.objects[static_cast<std::size_t>(index)];
    // The object's path is checked against the received-MMS directory each time an object is
    // viewed, not once when the dialog opens.
    std::optional<std::string> path =
        ContentObjectPath(monitor::ResolveMMSDir(d.services.paths), o.location);
    if (!path) {
        return;  // a location that leads out of the received-MMS directory is never opened
    }
    // When no editor function is set, the editor is treated as the associated program. Then an
    // editor-bound object without a known extension goes to the own view, while a ".smil" one
    // still goes to the editor.
    switch (ChooseContentOpening(o, !d.services.openInEditor)) {
        case ContentOpening::kTextEditor:
            OpenInEditor(d.services, *path);
            break;
        case ContentOpening::kAssociatedProgram:
            // With no openFile function, a known-media object is silently not opened.
            if (d.services.openFile) {
                d.services.openFile(*path);
            }
            break;
        case ContentOpening::kOwnView:
            // The own view is owned by this dialog and runs modally over it.
            RunMmsContentView(f, o.name, *path);
            break;
    }
}

}  // namespace

// A four-column grid: the header text (12 lines) and the object list (5 lines) span all columns at
// the same width. The list's one tab stop lies beyond that width, so the location after each
// line's TAB stays out of sight. The last row holds View, a gap, OK as the default button, and
// Cancel.
platform::FormTemplate MmsDetailsTemplate() {
    platform::FormBuilder b(kMmsDetailsTemplate, "MMS Message Details");
    b.Label("Message Header:", {.span = 4}).Row();
    b.Add(platform::ControlKind::MultiLineText, kDetailsHeader, {},
          {.span = 4, .width = kObjectsWidthChars, .height = 12})
        .Row();
    b.Label("Content Objects:", {.span = 4}).Row();
    b.Add(platform::ControlKind::ListBox, kDetailsObjects, {},
          {.span = 4, .width = kObjectsWidthChars, .height = 5, .tabStops = {kObjectsTabStop}})
        .Row();
    b.Button(kDetailsView, "View", {.width = 10})
        .Skip()
        .DefaultButton(platform::IDOK, "OK", {.width = 10})
        .Button(platform::IDCANCEL, "Cancel", {.width = 10});
    return b.Build();
}

int RunMmsDetailsDialog(platform::Form* owner, const ViewerServices& services,
                        const std::string& headerPath) {
    // The handler holds Details through a shared pointer, so every copy of it shares one Details
    // and the objects loaded at Init persist for later Command events.
    auto d = std::make_shared<Details>();
    d->services = services;
    d->headerPath = headerPath;
    auto handler = [d](platform::Form* f, const platform::FormEvent& e) -> int {
        using platform::FormEventType;
        using platform::Notify;
        if (e.type == FormEventType::Init) {
            Load(f, *d);
        } else if (e.type == FormEventType::Command) {
            // OK and Cancel both only end the dialog with their own id; nothing is saved.
            if ((e.id == platform::IDOK || e.id == platform::IDCANCEL) &&
                e.notify == Notify::Clicked) {
                platform::EndDialog(f, e.id);
            } else if ((e.id == kDetailsView && e.notify == Notify::Clicked) ||
                       (e.id == kDetailsObjects && e.notify == Notify::DoubleClicked)) {
                // A click on "View" and a double click on a list line take the same path.
                ViewObject(f, *d);
            }
        }
        return platform::kAllow;
    };
    // Returns RunDialog's result, such as the IDOK or IDCANCEL passed to EndDialog.
    return platform::RunDialog(owner, MmsDetailsTemplate(), handler);
}

int RunMmsContentView(platform::Form* owner, const std::string& name, const std::string& path) {
    std::string bytes;
    // One byte beyond the limit is requested to learn whether the file goes on without reading all
    // of it. An unreadable file shows no dialog and returns IDCANCEL.
    if (!platform::ReadFileHead(path, kContentViewBytes + 1, &bytes)) {
        return platform::IDCANCEL;
    }
    // For example, a 300 KiB file yields 262145 bytes, so `cut` is true and the bytes are trimmed
    // to 262144. A file of exactly 262144 bytes yields 262144 bytes, so `cut` is false.
    const bool cut = bytes.size() > kContentViewBytes;
    bytes.resize(std::min(bytes.size(), kContentViewBytes));
    const std::string shown = ContentViewText(bytes, cut);
    platform::FormBuilder b(kMmsContentTemplate, name);
    b.Add(platform::ControlKind::MultiLineText, kContentText, {},
          {.span = 2, .width = 80, .height = 20})
        .Row();
    b.Skip().DefaultButton(platform::IDOK, "OK", {.width = 10});
    // The shown text is built once before the dialog opens and captured by value; Init puts it
    // into the text box.
    auto handler = [shown](platform::Form* f, const platform::FormEvent& e) -> int {
        if (e.type == platform::FormEventType::Init) {
            platform::SetText(f, kContentText, shown);
        } else if (e.type == platform::FormEventType::Command &&
                   (e.id == platform::IDOK || e.id == platform::IDCANCEL) &&
                   e.notify == platform::Notify::Clicked) {
            platform::EndDialog(f, e.id);
        }
        return platform::kAllow;
    };
    return platform::RunDialog(owner, b.Build(), handler);
}

}  // namespace viewers
