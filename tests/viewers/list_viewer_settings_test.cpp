// The viewers as data: header texts, the delete question, the columns of each viewer.
#include "viewers/list_viewer_settings.h"

#include <gtest/gtest.h>

namespace {

using namespace viewers;

// Each case pairs a viewer's texts with a file count and the exact header expected. Zero gives
// each viewer its own empty word, "Empty" or "None". One gives the singular "message" and more
// give the plural. The largest case, 250000, goes past any row limit.
TEST(ViewerTexts, Headers) {
    struct Case {
        const ListViewerText& text;
        uint64_t files;
        const char* header;
    } cases[] = {
        {OutboundQueueText(), 0, "Outbound SMS Message Queue:  Empty"},
        {OutboundQueueText(), 1, "Outbound SMS Message Queue:  1 message"},
        {OutboundQueueText(), 2, "Outbound SMS Message Queue:  2 messages"},
        {OutboundQueueText(), 250000, "Outbound SMS Message Queue:  250000 messages"},
        {ReceivedSmsText(), 0, "Received SMS Messages:  None"},
        {ReceivedSmsText(), 1, "Received SMS Messages:  1 message"},
        {ReceivedMmsText(), 0, "Received MMS Messages:  None"},
        {ReceivedMmsText(), 7, "Received MMS Messages:  7 messages"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ViewerHeaderText(c.text, c.files), c.header);
    }
}

// For one row the question is singular with a capital "Message" and no number. From two rows on it
// carries the count.
TEST(ViewerTexts, DeleteQuestion) {
    EXPECT_EQ(DeleteQuestion(1), "Delete Message?");
    EXPECT_EQ(DeleteQuestion(2), "Delete 2 messages?");
    EXPECT_EQ(DeleteQuestion(31), "Delete 31 messages?");
}

// A sort state is a column number counted from 1, and its sign gives the direction: positive
// ascending, negative descending.
TEST(ViewerTexts, ColumnsAndOrders) {
    EXPECT_EQ(OutboundQueueText().title, "Outbound SMS Queue");
    EXPECT_EQ(OutboundQueueText().heads, (std::vector<std::string>{"ID", "Submit User", "Recipient",
                                                                   "Submit Time", "Status"}));
    // 4 is the fourth column, Submit Time, ascending, so the queue opens oldest first.
    EXPECT_EQ(OutboundQueueText().openingSort, 4);
    EXPECT_EQ(ReceivedSmsText().title, "Received SMS Messages");
    EXPECT_EQ(
        ReceivedSmsText().heads,
        (std::vector<std::string>{"ID", "Sender", "Recipient", "Receive Time", "Status", "Text"}));
    // -4 is Receive Time, descending, so the newest received message comes first.
    EXPECT_EQ(ReceivedSmsText().openingSort, -4);
    EXPECT_EQ(ReceivedMmsText().title, "Received MMS Messages");
    EXPECT_EQ(ReceivedMmsText().heads,
              (std::vector<std::string>{"ID", "Sender", "Recipient", "Receive Time", "Subject"}));
    EXPECT_EQ(ReceivedMmsText().initialSortState, -4);
    // Widths for six columns. The checks bear out that the first and fifth are equal and that the
    // last is six times the first.
    std::vector<int> w = ColumnWidths(6);
    ASSERT_EQ(w.size(), 6u);
    EXPECT_EQ(w[0] * 6, w[5]);  // a sixth each, the last as wide as the list
    EXPECT_EQ(w[0], w[4]);
}

}  // namespace
