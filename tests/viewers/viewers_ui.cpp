// The three message viewers and the MMS details on real widgets (offscreen), over files in a
// temporary data root: opening order, column clicks that keep the selection, the minute's refresh
// (on its worker thread, and skipped with two rows selected), reopening, "View" and "Delete",
// including a queue file the gateway simulator holds while it sends it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "libs/zozeziv/zozeziv.h"
#include "platform/file_times.h"
#include "platform/qt/harness.h"
#include "tests/support/temp_root.h"
#include "viewers/message_delete.h"
#include "viewers/mms_details_dialog.h"
#include "viewers/queue_viewer.h"
#include "viewers/received_mms_viewer.h"
#include "viewers/received_sms_viewer.h"

// The process environment, given to posix_spawn so the simulator gets the test's variables,
// including ZELMOSMS_SHM_PREFIX once it is set.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::MbButtons;
using platform::MbIcon;
using testsupport::TempRoot;
using namespace viewers;

// The harness IDs of the viewer's list and header text. kViewerList is the same list as seen by
// the report selection calls.
const std::string kList = "#101";
const std::string kHeader = "#100";

// A data root with the viewers' services: what they open is recorded, file times are the test's.
class ViewerTest : public ::testing::Test {
  protected:
    // Points the INI reader at the data root's config file and records each opened file instead of
    // opening it. File times are routed to times_, and refresh scans are awaited so a minute's
    // refresh has finished when Advance returns.
    ViewerTest() : root_(true) {
        paths_ = monitor::CurrentDataPaths();
        SMSIniSetFilename(paths_.configFile.c_str());
        services_.paths = paths_;
        // Returning true reports the open as done. The path is stored relative to the root, so
        // expectations do not depend on the temporary directory.
        services_.openFile = [this](const std::string& p) {
            opened_.push_back(Relative(p));
            return true;
        };
        services_.gsm7 = &GSM7ToUTF8StringN;
        // Only paths given to File have times, and any other path gets nullopt. Keys are lexically
        // normalised on both sides so that differently spelled paths match.
        platform::SetFileTimesReader([this](const std::string& p) {
            auto it = times_.find(fs::path(p).lexically_normal().string());
            return it == times_.end() ? std::nullopt
                                      : std::optional<platform::FileTimes>(it->second);
        });
        SetScansAwaited(true);
    }
    // Undoes the constructor's settings, so the next test starts without awaited scans, a times
    // reader or an INI file name.
    ~ViewerTest() override {
        SetScansAwaited(false);
        platform::SetFileTimesReader(nullptr);
        SMSIniSetFilename("");
    }

    // Strips the root and the following "/" when the path starts with them (rfind at position 0 is
    // a prefix test). Any other path comes back whole.
    std::string Relative(const std::string& path) const {
        return path.rfind(root_.path() + "/", 0) == 0 ? path.substr(root_.path().size() + 1) : path;
    }
    // A file of the root with its creation time: minutes after 2024-05-01 12:00 local time.
    void File(const std::string& relative, const std::string& content, int minutes = 0) {
        root_.Write(relative, content);
        // tm_year counts from 1900 and tm_mon from 0. tm_isdst -1 lets mktime decide daylight
        // saving, so the result matches what local time formatting shows.
        std::tm tm{};
        tm.tm_year = 124;
        tm.tm_mon = 4;
        tm.tm_mday = 1;
        tm.tm_hour = 12;
        tm.tm_isdst = -1;
        // Each minute adds 60 s. The same time goes into both fields of FileTimes, read back by
        // the reader set in the constructor.
        std::time_t t = std::mktime(&tm) + minutes * 60;
        times_[fs::path(root_.Path(relative)).lexically_normal().string()] = {t, t};
    }
    // The text File's minutes turn into, e.g. At(65) gives hour 13 and minute 05. It stays on the
    // same day only below 720 minutes.
    static std::string At(int minutes) {
        char text[32];
        std::snprintf(text, sizeof text, "2024-05-01 %02d:%02d:00", 12 + minutes / 60,
                      minutes % 60);
        return text;
    }
    // From here on, opening a file also reaches the editor hook; a received SMS is then both
    // opened and edited.
    void UseEditor() {
        services_.openInEditor = [this](const std::string& p) {
            edited_.push_back(Relative(p));
            return true;
        };
    }

    // The rows' first cells (the IDs), in display order.
    std::vector<std::string> Ids() {
        // Each list item is a tab-separated row, and the text before the first tab is the ID
        // column.
        std::vector<std::string> ids;
        for (const std::string& row : h_.Items(kList)) {
            ids.push_back(row.substr(0, row.find('\t')));
        }
        return ids;
    }
    // Indices of the selected rows in display order, read from the top form's kViewerList.
    std::vector<int> SelectedRows() {
        return platform::ReportSelectedRows(h_.TopForm(), kViewerList);
    }

    TempRoot root_;
    monitor::DataPaths paths_;
    ViewerServices services_;
    std::map<std::string, platform::FileTimes> times_;
    std::vector<std::string> opened_, edited_;
    platform::UiHarness h_;
};

// The submit user is "u" plus the phone, so each row's user column is distinct. extra lets a test
// add an [ErrorDetail] section.
std::string Queued(const std::string& phone, const std::string& extra = {}) {
    return "[SMS]\r\nPhoneNumber=" + phone + "\r\nSubmitUser=u" + phone + "\r\n" + extra;
}

TEST_F(ViewerTest, QueueOpensBySubmitTimeAndClicksKeepTheSelection) {
    File("ProgramData/Q/B.REQ", Queued("+3"), 2);
    File("ProgramData/Q/SMPP - h-1/A.REQ", Queued("+1"), 3);
    File("ProgramData/Q/C.REQ",
         Queued("+2", "[ErrorDetail]\r\nRetryCount=3\r\nLastErrorInfo=busy\r\n"), 1);
    // No PhoneNumber: counted in the header's "4 messages" but not listed.
    File("ProgramData/Q/none.REQ", "[SMS]\r\nSender=x\r\n", 0);
    // The table outlives the dialog: it brings the sort state into the viewer and keeps the last
    // one, as checked after the run.
    RowTable table(OutboundQueueText().initialSortState);
    // Registers the callback for the next dialog of that name; it runs while that dialog is open
    // during the viewer call below.
    h_.ExpectDialog("DIALOG_QUEUE", [&] {
        EXPECT_EQ(h_.Text(kHeader), "Outbound SMS Message Queue:  4 messages");
        // Opening order is Submit Time ascending (state 4): C at minute 1, B at 2, A at 3. A's
        // route prefix is in its key, not its ID.
        EXPECT_EQ(
            h_.Items(kList),
            (std::vector<std::string>{"C.REQ\tu+2\t+2\t" + At(1) + "\tRetry -  3 attempt(s) - busy",
                                      "B.REQ\tu+3\t+3\t" + At(2) + "\tQueued",
                                      "A.REQ\tu+1\t+1\t" + At(3) + "\tQueued"}));
        // Nothing is selected on opening.
        EXPECT_TRUE(SelectedRows().empty());
        h_.Choose(kList, "B.REQ");
        // ClickColumn takes the column from 0, the sort state counts from 1, so this click gives
        // state 3.
        h_.ClickColumn(kList, 2);  // Recipient: ascending
        EXPECT_EQ(Ids(), (std::vector<std::string>{"A.REQ", "C.REQ", "B.REQ"}));
        // B stays selected through the sort, now on the last row.
        EXPECT_EQ(SelectedRows(), std::vector<int>{2});
        h_.ClickColumn(kList, 2);  // again: descending
        EXPECT_EQ(Ids(), (std::vector<std::string>{"B.REQ", "C.REQ", "A.REQ"}));
        EXPECT_EQ(SelectedRows(), std::vector<int>{0});
        h_.ClickColumn(kList, 4);  // Status: ascending; the two "Queued" in their keys' order
        EXPECT_EQ(Ids(), (std::vector<std::string>{"B.REQ", "A.REQ", "C.REQ"}));
        EXPECT_EQ(SelectedRows(), std::vector<int>{0});
        h_.Click("Close");
    });
    RunOutboundQueueViewer(nullptr, services_, table);
    EXPECT_TRUE(h_.ok()) << h_.Report();
    // The last click, Status (column 4), is kept in the table as state 5.
    EXPECT_EQ(table.SortState(), 5);
}

TEST_F(ViewerTest, ReopeningShowsSubmitTimeFirstAndTheRefreshTheKeptOrder) {
    File("ProgramData/Q/A.REQ", Queued("+2"), 1);
    File("ProgramData/Q/B.REQ", Queued("+1"), 2);
    RowTable table(OutboundQueueText().initialSortState);
    h_.ExpectDialog("DIALOG_QUEUE", [&] {
        h_.ClickColumn(kList, 2);  // Recipient
        EXPECT_EQ(Ids(), (std::vector<std::string>{"B.REQ", "A.REQ"}));
        h_.Click("Close");
    });
    RunOutboundQueueViewer(nullptr, services_, table);
    File("ProgramData/Q/C.REQ", Queued("+0"), 3);
    h_.ExpectDialog("DIALOG_QUEUE", [&] {
        // Reopened, the rows show in Submit Time order although the table kept state 3 from the
        // first run.
        EXPECT_EQ(Ids(), (std::vector<std::string>{"A.REQ", "B.REQ", "C.REQ"}));
        EXPECT_EQ(h_.Text(kHeader), "Outbound SMS Message Queue:  3 messages");
        // One millisecond short of the minute: no refresh yet.
        h_.Advance(59999);
        EXPECT_EQ(Ids(), (std::vector<std::string>{"A.REQ", "B.REQ", "C.REQ"}));
        // At 60000 ms the refresh sorts by the kept Recipient state: +0, +1, +2.
        h_.Advance(1);
        EXPECT_EQ(Ids(), (std::vector<std::string>{"C.REQ", "B.REQ", "A.REQ"}));
        h_.Click("Close");
    });
    RunOutboundQueueViewer(nullptr, services_, table);
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(ViewerTest, RefreshKeepsOneSelectionAndSkipsTwo) {
    File("ProgramData/Q/A.REQ", Queued("+1"), 1);
    File("ProgramData/Q/B.REQ", Queued("+2"), 2);
    RowTable table(OutboundQueueText().initialSortState);
    h_.ExpectDialog("DIALOG_QUEUE", [&] {
        // With two rows selected, the refresh tick below skips the scan, so neither the new files
        // nor their count show.
        platform::ReportSelect(h_.TopForm(), kViewerList, 0);
        platform::ReportSelect(h_.TopForm(), kViewerList, 1);
        File("ProgramData/Q/0.REQ", Queued("+0"), 0);
        // An empty .REQ is counted in the header after the next refresh but is not listed.
        root_.Write("ProgramData/Q/none.REQ", "");
        h_.Advance(60000);  // two rows selected: nothing changes
        EXPECT_EQ(Ids(), (std::vector<std::string>{"A.REQ", "B.REQ"}));
        EXPECT_EQ(h_.Text(kHeader), "Outbound SMS Message Queue:  2 messages");
        EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1}));
        // One row selected: the refresh replaces the list and reselects B at its new index 2.
        h_.Choose(kList, "B.REQ");
        h_.Advance(60000);  // one row selected: the new list, the row still selected
        EXPECT_EQ(Ids(), (std::vector<std::string>{"0.REQ", "A.REQ", "B.REQ"}));
        EXPECT_EQ(h_.Text(kHeader), "Outbound SMS Message Queue:  4 messages");
        EXPECT_EQ(SelectedRows(), std::vector<int>{2});
        h_.Click("Close");
    });
    RunOutboundQueueViewer(nullptr, services_, table);
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// Not awaited, as in the console: the scan runs on its thread while the dialog goes on, and the
// poll timer swaps the list in once it is done.
TEST_F(ViewerTest, RefreshScansOnAWorkerThread) {
    // Only this test turns off awaited scans; the destructor sets the same value again.
    SetScansAwaited(false);
    File("ProgramData/Q/A.REQ", Queued("+1"), 1);
    RowTable table(OutboundQueueText().initialSortState);
    h_.ExpectDialog("DIALOG_QUEUE", [&] {
        File("ProgramData/Q/B.REQ", Queued("+2"), 2);
        h_.Advance(60000);
        // Polls up to 500 times, sleeping 10 ms and advancing the dialog's timers by 100 ms, so
        // the poll timer can swap in the worker's result. This is at most about 5 s of real sleep.
        for (int i = 0; i < 500 && Ids().size() < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            h_.Advance(100);
        }
        EXPECT_EQ(Ids(), (std::vector<std::string>{"A.REQ", "B.REQ"}));
        EXPECT_EQ(h_.Text(kHeader), "Outbound SMS Message Queue:  2 messages");
        h_.Click("Close");
    });
    RunOutboundQueueViewer(nullptr, services_, table);
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(ViewerTest, QueueViewOpensTheEditorAndDeleteAsks) {
    File("ProgramData/Q/A.REQ", Queued("+1"), 1);
    File("ProgramData/Q/r/B b \"q\" \xC3\xA9.REQ", Queued("+2"), 2);
    File("ProgramData/Q/C.REQ", Queued("+3"), 3);
    RowTable table(OutboundQueueText().initialSortState);
    h_.ExpectDialog("DIALOG_QUEUE", [&] {
        // With nothing selected, View opens nothing, so opened_ ends with three entries, not four.
        h_.Click("View");  // nothing selected: nothing happens
        // Double-click, Enter and View each open the selected file once. The route file opens by
        // its full path with the odd characters unchanged.
        h_.DoubleClick(kList, "B b \"q\" \xC3\xA9.REQ");
        h_.Choose(kList, "A.REQ");
        h_.PressKey(kList, "Enter");
        h_.Click("View");
        EXPECT_EQ(opened_,
                  (std::vector<std::string>{"ProgramData/Q/r/B b \"q\" \xC3\xA9.REQ",
                                            "ProgramData/Q/A.REQ", "ProgramData/Q/A.REQ"}));
        // The registered box answers the next question; IDNO leaves all three rows.
        h_.ExpectBox("Delete Message?", MbIcon::Question, MbButtons::YesNo, platform::IDNO);
        h_.PressKey(kList, "Delete");
        EXPECT_EQ(Ids().size(), 3u);
        // A is still selected; adding row 2 makes two rows, so the question carries the count.
        platform::ReportSelect(h_.TopForm(), kViewerList, 2);
        h_.ExpectBox("Delete 2 messages?", MbIcon::Question, MbButtons::YesNo, platform::IDYES);
        h_.Click("Delete");
        // Deleted rows leave the list at once, and the selection is cleared.
        EXPECT_EQ(Ids(), (std::vector<std::string>{"B b \"q\" \xC3\xA9.REQ"}));
        EXPECT_TRUE(SelectedRows().empty());
        EXPECT_EQ(h_.Text(kHeader),
                  "Outbound SMS Message Queue:  3 messages");  // until the refresh
        // The header counts files only at a refresh, so it drops from 3 to 1 with this tick.
        h_.Advance(60000);
        EXPECT_EQ(h_.Text(kHeader), "Outbound SMS Message Queue:  1 message");
        h_.Click("Delete");  // nothing selected: no question
        h_.Click("Close");
    });
    RunOutboundQueueViewer(nullptr, services_, table);
    EXPECT_TRUE(h_.ok()) << h_.Report();
    EXPECT_FALSE(root_.Exists("ProgramData/Q/A.REQ"));
    EXPECT_FALSE(root_.Exists("ProgramData/Q/C.REQ"));
    EXPECT_TRUE(root_.Exists("ProgramData/Q/r/B b \"q\" \xC3\xA9.REQ"));
}

TEST_F(ViewerTest, EmptyQueueAndAMissingSmsDirectory) {
    RowTable queue(OutboundQueueText().initialSortState);
    h_.ExpectDialog("DIALOG_QUEUE", [&] {
        EXPECT_EQ(h_.Text(kHeader), "Outbound SMS Message Queue:  Empty");
        EXPECT_TRUE(Ids().empty());
        // Clicking a column of an empty list leaves the sort state at 4, as checked after the run.
        h_.ClickColumn(kList, 1);  // an empty list does not sort
        // Escape closes the viewer like Close.
        h_.PressKey(kList, "Escape");
    });
    RunOutboundQueueViewer(nullptr, services_, queue);
    EXPECT_EQ(queue.SortState(), 4);
    // No SMS-IN directory exists under the root, and the viewer opens with "None".
    RowTable sms(ReceivedSmsText().initialSortState);
    h_.ExpectDialog("DIALOG_QUEUE", [&] {
        EXPECT_EQ(h_.Text(kHeader), "Received SMS Messages:  None");
        h_.Click("Close");
    });
    RunReceivedSmsViewer(nullptr, services_, sms);
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(ViewerTest, ReceivedSmsNewestFirstAndViewOpensOnceOrTwice) {
    // The .IN file shows "Queued" and its text as it is; the .SMS file shows "Received" and its
    // UCS-2 data decoded.
    File("ProgramData/SMS-IN/A.IN", "[SMS-IN]\r\nSender=+9\r\nPhoneNumber=+1\r\nData=one\r\n", 1);
    File("ProgramData/SMS-IN/A.SMS",
         "[SMS-IN]\r\nSender=+9\r\nPhoneNumber=+1\r\nbinary=Yes\r\ndcs=08\r\n"
         "Data=004B00F6006C006E\r\n",
         2);
    // State -4 is Receive Time descending, so A.SMS (minute 2) comes before A.IN (minute 1).
    RowTable table(ReceivedSmsText().initialSortState);
    h_.ExpectDialog("DIALOG_QUEUE", [&] {
        EXPECT_EQ(h_.Text(kHeader), "Received SMS Messages:  2 messages");
        EXPECT_EQ(h_.Items(kList),
                  (std::vector<std::string>{"A.SMS\t+9\t+1\t" + At(2) + "\tReceived\tK\xC3\xB6ln",
                                            "A.IN\t+9\t+1\t" + At(1) + "\tQueued\tone"}));
        h_.DoubleClick(kList, "A.IN");  // the editor is xdg-open itself: opened once
        EXPECT_EQ(opened_, std::vector<std::string>{"ProgramData/SMS-IN/A.IN"});
        // Installed during the first run but used only in the second.
        UseEditor();
        h_.Click("Close");
    });
    RunReceivedSmsViewer(nullptr, services_, table);
    // Cleared so the second run's opens are checked alone.
    opened_.clear();
    h_.ExpectDialog("DIALOG_QUEUE", [&] {
        h_.DoubleClick(kList, "A.SMS");  // a text editor of its own as well
        // Yes to the question, with A.SMS selected by the double-click, removes its row and, as
        // checked after the run, its file.
        h_.ExpectBox("Delete Message?", MbIcon::Question, MbButtons::YesNo, platform::IDYES);
        h_.PressKey(kList, "Delete");
        EXPECT_EQ(Ids(), std::vector<std::string>{"A.IN"});
        h_.Click("Close");
    });
    RunReceivedSmsViewer(nullptr, services_, table);
    EXPECT_EQ(opened_, std::vector<std::string>{"ProgramData/SMS-IN/A.SMS"});
    EXPECT_EQ(edited_, std::vector<std::string>{"ProgramData/SMS-IN/A.SMS"});
    EXPECT_FALSE(root_.Exists("ProgramData/SMS-IN/A.SMS"));
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

// Fixed From, To and Subject lines, then one content location line per object: the stem, a
// backslash and the object's "name;type;" text.
std::string MmsHeaderText(const std::string& stem, const std::vector<std::string>& objects) {
    std::string text =
        "From: +447700900444/TYPE=PLMN\r\nTo: +447700900111/TYPE=PLMN\r\n"
        "Subject: Holiday photo\r\n";
    for (const std::string& o : objects) {
        text += "X-ZelmoMMS-Content-Location: " + stem + "\\" + o + "\r\n";
    }
    return text;
}

TEST_F(ViewerTest, ReceivedMmsDetailsOpenEachObjectByItsRule) {
    UseEditor();
    // The last location climbs two levels with ".."; it is listed like the others.
    File("ProgramData/MMS-IN/MMS1.HDR",
         MmsHeaderText("MMS1", {"smil.smil;application/smil;", "text.txt;text/plain;",
                                "note;text/plain;", "card.vcf;text/x-vcard;", "bare"}) +
             "X-ZelmoMMS-Content-Location: ..\\..\\ZIZOD.INI;text/plain;\r\n",
         5);
    // Only card.vcf and bare are given content. The other objects go to the hooks by path, which
    // record them without reading them.
    File("ProgramData/MMS-IN/MMS1/card.vcf", "BEGIN:VCARD\nEND:VCARD\n");
    // No extension, no type and binary bytes, so its own view shows a hex dump.
    File("ProgramData/MMS-IN/MMS1/bare", std::string("\x7f"
                                                     "ELF\x02\x01",
                                                     6));
    // An older message in a subdirectory: second under Receive Time descending, with an empty To.
    File("ProgramData/MMS-IN/old/MMS0.HDR", "From: a\r\nSubject: older\r\n", 1);
    RowTable table(ReceivedMmsText().initialSortState);
    h_.ExpectDialog("DIALOG_QUEUE", [&] {
        EXPECT_EQ(h_.Text(kHeader), "Received MMS Messages:  2 messages");
        EXPECT_EQ(h_.Items(kList),
                  (std::vector<std::string>{
                      "MMS1.HDR\t+447700900444\t+447700900111\t" + At(5) + "\tHoliday photo",
                      "MMS0.HDR\ta\t\t" + At(1) + "\tolder"}));
        // Registered for the details dialog that the View click below opens for MMS1.HDR.
        h_.ExpectDialog("DIALOG_MMSDETAILS", [&] {
            // The header view shows the file's lines ending in "\n" instead of "\r\n"; the first
            // line with its end is 30 characters.
            EXPECT_EQ(h_.Text("Message Header:").substr(0, 30), "From: +447700900444/TYPE=PLMN\n");
            EXPECT_EQ(h_.Items("Content Objects:"),
                      (std::vector<std::string>{
                          "smil.smil (application/smil)\tMMS1\\smil.smil",
                          "text.txt (text/plain)\tMMS1\\text.txt", "note (text/plain)\tMMS1\\note",
                          "card.vcf (text/x-vcard)\tMMS1\\card.vcf", "bare\tMMS1\\bare",
                          "ZIZOD.INI (text/plain)\t..\\..\\ZIZOD.INI"}));
            h_.Click("View");  // the first line is selected: SMIL, in the editor
            // A .txt with a text type goes to the associated program and is recorded in opened_.
            h_.DoubleClick("Content Objects:", "text.txt (text/plain)\tMMS1\\text.txt");
            // note has no extension and a text type, so View sends it to the editor.
            h_.Choose("Content Objects:", "note (text/plain)\tMMS1\\note");
            h_.Click("View");
            // Registered before the double-click below. card.vcf is not a known media extension,
            // so it opens in the dialog's own view, shown as text.
            h_.ExpectDialog("DIALOG_MMSCONTENT", [&] {
                EXPECT_EQ(h_.Text("#100"), "BEGIN:VCARD\nEND:VCARD\n");
                h_.Click("OK");
            });
            h_.DoubleClick("Content Objects:", "card.vcf (text/x-vcard)\tMMS1\\card.vcf");
            // bare holds binary bytes, so the own view shows hex from offset 00000000.
            h_.ExpectDialog("DIALOG_MMSCONTENT", [&] {
                EXPECT_EQ(h_.Text("#100").substr(0, 27), "00000000  7f 45 4c 46 02 01");
                h_.Click("OK");
            });
            h_.DoubleClick("Content Objects:", "bare\tMMS1\\bare");
            // The location leading out of MMS-IN is refused: neither hook records it and no
            // content dialog opens.
            h_.DoubleClick("Content Objects:", "ZIZOD.INI (text/plain)\t..\\..\\ZIZOD.INI");
            h_.Click("OK");
        });
        // View on the selected row opens the details dialog registered above.
        h_.Choose(kList, "MMS1.HDR");
        h_.Click("View");
        h_.Click("Close");
    });
    RunReceivedMmsViewer(nullptr, services_, table);
    EXPECT_TRUE(h_.ok()) << h_.Report();
    EXPECT_EQ(edited_, (std::vector<std::string>{"ProgramData/MMS-IN/MMS1/smil.smil",
                                                 "ProgramData/MMS-IN/MMS1/note"}));
    EXPECT_EQ(opened_, std::vector<std::string>{"ProgramData/MMS-IN/MMS1/text.txt"});
}

TEST_F(ViewerTest, ReceivedMmsDeleteTakesTheContentAlong) {
    File("ProgramData/MMS-IN/MMS1.HDR", MmsHeaderText("MMS1", {"a.txt;text/plain;"}), 1);
    File("ProgramData/MMS-IN/MMS1/a.txt", "a");
    // A header named only ".HDR" is still listed and deleted.
    File("ProgramData/MMS-IN/.HDR", "Subject: no stem\r\n", 2);
    // Not a header: the delete leaves it.
    File("ProgramData/MMS-IN/keep.txt", "keep");
    RowTable table(ReceivedMmsText().initialSortState);
    h_.ExpectDialog("DIALOG_QUEUE", [&] {
        // Newest first: ".HDR" at minute 2, MMS1.HDR at minute 1.
        EXPECT_EQ(Ids(), (std::vector<std::string>{".HDR", "MMS1.HDR"}));
        platform::ReportSelect(h_.TopForm(), kViewerList, 0);
        platform::ReportSelect(h_.TopForm(), kViewerList, 1);
        h_.ExpectBox("Delete 2 messages?", MbIcon::Question, MbButtons::YesNo, platform::IDYES);
        h_.Click("Delete");
        EXPECT_TRUE(Ids().empty());
        h_.Advance(60000);
        EXPECT_EQ(h_.Text(kHeader), "Received MMS Messages:  None");
        h_.Click("Close");
    });
    RunReceivedMmsViewer(nullptr, services_, table);
    EXPECT_TRUE(h_.ok()) << h_.Report();
    EXPECT_FALSE(root_.Exists("ProgramData/MMS-IN/MMS1.HDR"));
    // Deleting MMS1.HDR also removes the content directory of the same stem.
    EXPECT_FALSE(root_.Exists("ProgramData/MMS-IN/MMS1"));
    EXPECT_TRUE(root_.Exists("ProgramData/MMS-IN/keep.txt"));
    // The base directory stays once its messages are gone.
    EXPECT_TRUE(fs::is_directory(root_.Path("ProgramData/MMS-IN")));
}

// Real time, ten times faster: the retry thread's 5 s pauses take half a second, its two minutes
// twelve seconds.
struct FastClock {
    // Steady time in milliseconds times 10, so the retry thread's clock runs ten times as fast.
    static uint64_t Tick(void*) {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count()) *
               10;
    }
    static std::time_t Wall(void*) { return std::time(nullptr); }
    // Each sleep is divided by 10 for the same speed-up; sleeps below 10 ms become a zero wait.
    static void Sleep(void*, uint32_t ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms / 10));
    }
    // Tick, wall time, sleep and a context pointer, which these functions ignore.
    platform::TimeSource source{Tick, Wall, Sleep, nullptr};
};

// True when another process holds the file locked, since a non-blocking exclusive flock then
// fails. A file that cannot be opened counts as not held. Closing the descriptor lets go of any
// lock taken here.
bool Held(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// Calls done every 10 ms until it returns true or ms milliseconds of steady time have passed;
// returns false on timeout.
bool WaitFor(const std::function<bool()>& done, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

#ifdef GATEWAY_SIM_EXE
// The gateway simulator sends HELD.REQ: it holds the file for 30 of its steps (3 seconds). The
// row goes at once, the file stays while held, and the retry thread deletes it once let go.
TEST_F(ViewerTest, HeldQueueFileIsLeftToTheRetryThread) {
    // A per-process prefix for the shared memory names, so concurrent runs do not share objects;
    // they are unlinked under the same prefix at the end.
    const std::string prefix = "zviewtest" + std::to_string(::getpid()) + ".";
    ::setenv("ZELMOSMS_SHM_PREFIX", prefix.c_str(), 1);
    // 100 ms steps, so 30 held steps last 3 s of the simulator's time. HELD.REQ is kept locked
    // while FREE.REQ is not.
    root_.Write("ProgramData/GATEWAYSIM.INI",
                "[Gateway]\nTickMs=100\nMaxQueue=0\nEventEvery=0\n"
                "[Queue1]\nStem=HELD\nHeldSteps=30\nPhoneNumber=+1\n"
                "[Queue2]\nStem=FREE\nPhoneNumber=+2\n");
    std::vector<std::string> args = {GATEWAY_SIM_EXE, "--lay-down"};
    std::vector<char*> argv{args[0].data(), args[1].data(), nullptr};
    pid_t sim = -1;
    ASSERT_EQ(::posix_spawn(&sim, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    const std::string held = root_.Path("ProgramData/Q/HELD.REQ");
    // Waits up to 10 s for the simulator to lay down both files and lock HELD.REQ.
    ASSERT_TRUE(
        WaitFor([&] { return Held(held) && root_.Exists("ProgramData/Q/FREE.REQ"); }, 10000));

    FastClock fast;
    // The retry thread started by the delete runs on the fast clock.
    services_.retryClock = &fast.source;
    RowTable table(OutboundQueueText().initialSortState);
    h_.ExpectDialog("DIALOG_QUEUE", [&] {
        ASSERT_EQ(Ids().size(), 2u);
        platform::ReportSelect(h_.TopForm(), kViewerList, 0);
        platform::ReportSelect(h_.TopForm(), kViewerList, 1);
        h_.ExpectBox("Delete 2 messages?", MbIcon::Question, MbButtons::YesNo, platform::IDYES);
        h_.Click("Delete");
        EXPECT_TRUE(Ids().empty());
        // The locked file stays on disk though its row is gone, while the free one is deleted at
        // once.
        EXPECT_TRUE(root_.Exists("ProgramData/Q/HELD.REQ"));
        EXPECT_FALSE(root_.Exists("ProgramData/Q/FREE.REQ"));
        h_.Click("Close");
    });
    RunOutboundQueueViewer(nullptr, services_, table);
    EXPECT_TRUE(h_.ok()) << h_.Report();
    // One retry is still running after the viewer has closed.
    EXPECT_EQ(RunningDeleteRetries(), 1u);
    // Waits up to 20 s for the retries to end; by then the simulator has let go and the file is
    // deleted.
    EXPECT_TRUE(WaitForDeleteRetries(20000));
    EXPECT_FALSE(root_.Exists("ProgramData/Q/HELD.REQ"));

    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);
    // Removes the shared memory objects made under the prefix, so none outlive the test.
    for (const char* name : {"ZELMO_ZIZOD_ShMem", "ZELMO_MMSC_ShMem"}) {
        ::shm_unlink(("/" + prefix + name).c_str());
    }
    ::unsetenv("ZELMOSMS_SHM_PREFIX");
}

// The viewers over the demo data that scripts/demo.sh lays down. The pictures go into the data
// root, and into $ZELMO_SCREENSHOT_DIR when it is set (that is how docs/ gets them).
TEST_F(ViewerTest, DemoDataScreenshots) {
    // With --once the simulator lays down the scenario and exits; exit status 0 is required before
    // the viewers open.
    std::vector<std::string> args = {GATEWAY_SIM_EXE, "--scenario", DEMO_SCENARIO, "--once"};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t sim = -1;
    ASSERT_EQ(::posix_spawn(&sim, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = -1;
    ASSERT_EQ(::waitpid(sim, &status, 0), sim);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    UseEditor();
    std::vector<std::string> pictures;
    // Each picture goes into the data root, and its name is kept for the size check and copy at
    // the end.
    auto shoot = [&](const std::string& name) {
        pictures.push_back(name);
        EXPECT_TRUE(h_.Screenshot(root_.Path(name)));
    };
    RowTable queue(OutboundQueueText().initialSortState);
    h_.ExpectDialog("DIALOG_QUEUE", [&] {
        EXPECT_EQ(h_.Text(kHeader), "Outbound SMS Message Queue:  4 messages");
        // Selected so the picture shows a highlighted row.
        h_.Choose(kList, "RETRY.REQ");
        shoot("viewer_queue.png");
        h_.Click("Close");
    });
    RunOutboundQueueViewer(nullptr, services_, queue);
    RowTable sms(ReceivedSmsText().initialSortState);
    h_.ExpectDialog("DIALOG_QUEUE", [&] {
        EXPECT_EQ(h_.Text(kHeader), "Received SMS Messages:  3 messages");
        shoot("viewer_sms.png");
        h_.Click("Close");
    });
    RunReceivedSmsViewer(nullptr, services_, sms);
    RowTable mms(ReceivedMmsText().initialSortState);
    h_.ExpectDialog("DIALOG_QUEUE", [&] {
        EXPECT_EQ(h_.Text(kHeader), "Received MMS Messages:  2 messages");
        h_.Choose(kList, "MMS1.HDR");
        shoot("viewer_mms.png");
        // Registered before the View click below, which opens MMS1.HDR's details.
        h_.ExpectDialog("DIALOG_MMSDETAILS", [&] {
            shoot("mms_details.png");
            h_.Click("OK");
        });
        h_.Click("View");
        h_.Click("Close");
    });
    RunReceivedMmsViewer(nullptr, services_, mms);
    EXPECT_TRUE(h_.ok()) << h_.Report();
    const char* out = std::getenv("ZELMO_SCREENSHOT_DIR");
    for (const std::string& name : pictures) {
        // More than 1000 bytes: the picture holds more than an empty image.
        EXPECT_GT(fs::file_size(root_.Path(name)), 1000u) << name;
        // Copied only when ZELMO_SCREENSHOT_DIR is set and not empty, overwriting any file of the
        // same name.
        if (out && *out) {
            fs::copy_file(root_.Path(name), fs::path(out) / name,
                          fs::copy_options::overwrite_existing);
        }
    }
}
#endif

}  // namespace
