// The message viewers as data; see list_viewer_settings.h.
#include "viewers/list_viewer_settings.h"

namespace viewers {

const ListViewerText& OutboundQueueText() {
    // The fields follow ListViewerText's order: title, header lead, empty word, column heads, then
    // the opening sort and the sort state before the first opening.
    static const ListViewerText t{"Outbound SMS Queue",
                                  "Outbound SMS Message Queue:",
                                  "Empty",
                                  {"ID", "Submit User", "Recipient", "Submit Time", "Status"},
                                  4,
                                  4};
    return t;
}

const ListViewerText& ReceivedSmsText() {
    // Same layout; the heads here include a "Text" column, six in all, while the other two viewers
    // have five.
    static const ListViewerText t{"Received SMS Messages",
                                  "Received SMS Messages:",
                                  "None",
                                  {"ID", "Sender", "Recipient", "Receive Time", "Status", "Text"},
                                  -4,
                                  -4};
    return t;
}

const ListViewerText& ReceivedMmsText() {
    static const ListViewerText t{"Received MMS Messages",
                                  "Received MMS Messages:",
                                  "None",
                                  {"ID", "Sender", "Recipient", "Receive Time", "Subject"},
                                  -4,
                                  -4};
    return t;
}

// With lead "Received SMS Messages:", a count of 0 gives "Received SMS Messages:  None", 1 gives
// "...  1 message" and 3 gives "...  3 messages".
std::string ViewerHeaderText(const ListViewerText& text, uint64_t fileCount) {
    std::string header = text.headerLead + "  ";
    if (fileCount == 0) {
        return header + text.emptyWord;
    }
    return header + std::to_string(fileCount) + " message" + (fileCount >= 2 ? "s" : "");
}

std::string DeleteQuestion(std::size_t rows) {
    // One row asks "Delete Message?"; 3 rows ask "Delete 3 messages?".
    return rows == 1 ? "Delete Message?" : "Delete " + std::to_string(rows) + " messages?";
}

std::vector<int> ColumnWidths(std::size_t columns) {
    // 120 characters at 7 pixels make 840 pixels, so each column but the last is 140 wide and the
    // last is 840.
    const int whole = kListWidthChars * kPixelsPerChar;
    std::vector<int> widths(columns, whole / 6);
    // Zero columns give an empty vector, which has no last element to widen.
    if (!widths.empty()) {
        widths.back() = whole;
    }
    return widths;
}

}  // namespace viewers
