// The three message viewers as data, without any windowing: the control ids of their shared
// dialog template, and for each viewer its title, header words, columns and opening order. The
// viewers' handlers (list_viewer.h) and their tests read these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/form_ids.h"

namespace viewers {

// The shared template "DIALOG_QUEUE": a header text, the report list (full rows, multiple
// selection) and the buttons "View", "Delete" and "Close" (IDCANCEL).
enum ListViewerId : int {
    kViewerHeader = config::kFormIds,
    kViewerList,
    kViewerView,
    kViewerDelete,
};
inline constexpr const char* kListViewerTemplate = "DIALOG_QUEUE";

// The list's least width in average characters; the first columns take a sixth of it each and
// the last one all of it, as wide as the whole visible list.
inline constexpr int kListWidthChars = 120;
inline constexpr int kListHeightLines = 16;
// Pixels of an average character at normal density, to turn the width above into column widths.
inline constexpr int kPixelsPerChar = 7;

struct ListViewerText {
    std::string title;               // the window title
    std::string headerLead;          // "Outbound SMS Message Queue:"
    std::string emptyWord;           // the header's ending with no file: "Empty" or "None"
    std::vector<std::string> heads;  // the column heads, in order
    int openingSort;                 // the order at each opening, whatever the sort state
    int initialSortState;            // the sort state before the first opening of the run
};

// Outbound SMS Queue: ID, Submit User, Recipient, Submit Time, Status; opens by Submit Time,
// oldest first.
const ListViewerText& OutboundQueueText();
// Received SMS Messages: ID, Sender, Recipient, Receive Time, Status, Text; newest first.
const ListViewerText& ReceivedSmsText();
// Received MMS Messages: ID, Sender, Recipient, Receive Time, Subject; newest first.
const ListViewerText& ReceivedMmsText();

// The header: the lead, two blanks, then "%u message%s" with the file count ("s" from 2 on) or
// the empty word.
std::string ViewerHeaderText(const ListViewerText& text, uint64_t fileCount);

// "Delete Message?" for one row, "Delete %u messages?" for more.
std::string DeleteQuestion(std::size_t rows);

// The column widths in pixels at normal density: a sixth of the list for each column but the
// last, the whole list for the last.
std::vector<int> ColumnWidths(std::size_t columns);

}  // namespace viewers
