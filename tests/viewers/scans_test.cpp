// The viewers' scans over real directories: the queue's three groups and their keys, files counted
// but not listed, the row cap against the unlimited count, the received SMS with their statuses
// and decoded texts, the received MMS header lines, the walk and its pruning, and the bad files
// that must still give defined rows.
#include "viewers/message_scans.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "libs/zozeziv/zozeziv.h"
#include "platform/clock.h"
#include "platform/file_times.h"
#include "tests/support/temp_root.h"
#include "viewers/data_dir_walker.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempRoot;
using viewers::Row;
using viewers::ScanResult;

// Every file of the test gets the same creation time, so that rows can be compared whole.
class FixedTimes {
  public:
    // Installs a reader that answers every path with the same time in both fields of FileTimes.
    // Rows then do not depend on when the files were written. 1700000000 is also the time the
    // tests format with LocalTimeText for the expected rows.
    explicit FixedTimes(std::time_t when = 1700000000) {
        platform::SetFileTimesReader([when](const std::string&) {
            return std::optional<platform::FileTimes>({when, when});
        });
    }
    // Clears the installed reader with nullptr when the object leaves scope, so later tests do not
    // get the fixed time.
    ~FixedTimes() { platform::SetFileTimesReader(nullptr); }
};

// Joins all fields with "|". For example, fields "A.REQ", "A.REQ", "alice" give
// "A.REQ|A.REQ|alice", so a whole row compares as one string.
std::string Joined(const Row& r) {
    std::string out;
    for (int i = 0; i < r.FieldCount(); ++i) {
        out += (i ? "|" : "") + std::string(r.Field(i));
    }
    return out;
}

// The scans' row order is not what these tests check, so rows are compared as sorted joined
// strings.
std::vector<std::string> Sorted(const ScanResult& s) {
    std::vector<std::string> rows;
    for (const Row& r : s.rows) {
        rows.push_back(Joined(r));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A minimal queue file: an [SMS] section with recipient, submitting user and data, with CRLF line
// ends.
std::string Queued(const std::string& phone, const std::string& user = "alice") {
    return "[SMS]\r\nPhoneNumber=" + phone + "\r\nSubmitUser=" + user + "\r\nData=hi\r\n";
}

TEST(QueueScan, ListsTheQueueAndItsRoutesWithTheirKeys) {
    TempRoot root;
    FixedTimes times;
    const std::string when = platform::LocalTimeText(1700000000);
    // Three groups: the queue directory itself and two route subdirectories. A key (field 0)
    // carries the route directory in front, while the ID (field 1) is the bare file name.
    root.Write("Q/A.REQ", Queued("+1"));
    // A lower-case ".req" is still counted and listed, so the extension match ignores case.
    root.Write("Q/SMPP - host-2775/B.req", Queued("+2", "bob"));
    root.Write("Q/HTTP - api-443/C.REQ",
               Queued("+3") + "[ErrorDetail]\r\nRetryCount=3\r\nLastErrorInfo=Throttled\r\n");
    // Not a .REQ file: neither counted nor listed.
    root.Write("Q/HTTP - api-443/notes.txt", "not a message");
    // Only the base and its direct subdirectories are scanned, so this file is in neither the
    // count of 3 nor the rows.
    root.Write("Q/deeper/level/D.REQ", Queued("+4"));  // two levels down: not the queue's
    ScanResult s = viewers::ScanOutboundQueue(root.Path("Q/"));
    EXPECT_EQ(s.fileCount, 3u);
    // Row fields: key, ID, submit user, recipient, submit time, status. RetryCount 3 with a
    // LastErrorInfo gives the retry status with the error after " - ".
    EXPECT_EQ(Sorted(s), (std::vector<std::string>{
                             "A.REQ|A.REQ|alice|+1|" + when + "|Queued",
                             "HTTP - api-443/C.REQ|C.REQ|alice|+3|" + when +
                                 "|Retry -  3 attempt(s) - Throttled",
                             "SMPP - host-2775/B.req|B.req|bob|+2|" + when + "|Queued"}));
}

TEST(QueueScan, FilesWithoutRecipientAreCountedButNotListed) {
    TempRoot root;
    // No PhoneNumber line here and an empty one next. These, the empty file and the binary one all
    // count among the five files but give no row.
    root.Write("Q/none.REQ", "[SMS]\r\nSender=x\r\n");
    root.Write("Q/empty.REQ", "[SMS]\r\nPhoneNumber=\r\n");
    root.Write("Q/zero.REQ", "");
    root.Write("Q/garbage.REQ", std::string("\x00\xff\x01[SMS\x80\r\n\xfe", 10));
    root.Write("Q/ok.REQ", Queued("+1"));
    // A FIFO named .REQ is not a plain file, so the count is 5, not 6.
    mkfifo(root.Path("Q/fifo.REQ").c_str(), 0600);  // not a plain file: not a message
    ScanResult s = viewers::ScanOutboundQueue(root.Path("Q/"));
    EXPECT_EQ(s.fileCount, 5u);
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.rows[0].Field(1), "ok.REQ");
}

TEST(QueueScan, StatusTexts) {
    viewers::QueuedMessage m;
    // A default QueuedMessage has no retries and shows "Queued".
    EXPECT_EQ(viewers::QueueStatusText(m), "Queued");
    m.retryCount = 3;
    // The count is right-aligned in two places, so 3 shows as " 3" and 12 as "12". The error
    // follows " - " only once it is set.
    EXPECT_EQ(viewers::QueueStatusText(m), "Retry -  3 attempt(s)");
    m.lastErrorInfo = "No answer";
    EXPECT_EQ(viewers::QueueStatusText(m), "Retry -  3 attempt(s) - No answer");
    m.retryCount = 12;
    EXPECT_EQ(viewers::QueueStatusText(m), "Retry - 12 attempt(s) - No answer");
    // -1 as an unsigned 32-bit value is 2^32 - 1 = 4294967295.
    m.retryCount = -1;  // shown as the unsigned number it is taken for
    EXPECT_EQ(viewers::QueueStatusText(m), "Retry - 4294967295 attempt(s) - No answer");
}

TEST(QueueScan, OddNamesAndAHugeFileGiveDefinedRows) {
    TempRoot root;
    // Blanks, both quote kinds and UTF-8 bytes in a name must come back unchanged as the ID.
    root.Write("Q/with blank \"quote\" 'single' \xC3\xA9t\xC3\xA9.REQ", Queued("+1"));
    std::string huge = Queued("+2");
    // 16 MiB of data after the fields; the row is still made from the recipient near the start.
    huge.append(std::size_t{16} << 20, 'x');
    root.Write("Q/huge.REQ", huge);
    // 3 MiB with no PhoneNumber: counted, not listed.
    root.Write("Q/nophone.REQ", std::string(std::size_t{3} << 20, 'y'));
    ScanResult s = viewers::ScanOutboundQueue(root.Path("Q/"));
    EXPECT_EQ(s.fileCount, 3u);
    ASSERT_EQ(s.rows.size(), 2u);
    std::vector<std::string> ids{std::string(s.rows[0].Field(1)), std::string(s.rows[1].Field(1))};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "huge.REQ", "with blank \"quote\" 'single' \xC3\xA9t\xC3\xA9.REQ"}));
}

TEST(QueueScan, LinksToOtherDirectoriesAreNotRoutes) {
    TempRoot root;
    root.Write("Q/A.REQ", Queued("+1"));
    root.Write("elsewhere/X.REQ", Queued("+9"));
    // A directory symlink inside the queue is not taken for a route, so X.REQ in its target is
    // neither counted nor listed.
    fs::create_directory_symlink(root.Path("elsewhere"), root.Path("Q/link"));
    ScanResult s = viewers::ScanOutboundQueue(root.Path("Q/"));
    EXPECT_EQ(s.fileCount, 1u);
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.rows[0].Field(0), "A.REQ");
}

TEST(QueueScan, MissingQueueIsEmpty) {
    TempRoot root;
    // A queue directory that does not exist gives a zero count and no rows.
    ScanResult s = viewers::ScanOutboundQueue(root.Path("nothing/"));
    EXPECT_EQ(s.fileCount, 0u);
    EXPECT_TRUE(s.rows.empty());
}

// 100,000 rows at most, however many files there are.
TEST(QueueScan, RowsStopAtTheCapWhileFilesAreCounted) {
    TempRoot root;
    const std::string text = Queued("+1");
    fs::create_directories(root.Path("Q/r"));
    // kMaxRows + 3 files, every second one in route "r", so the cap is crossed while filling both
    // groups.
    const std::size_t files = viewers::kMaxRows + 3;
    for (std::size_t i = 0; i < files; ++i) {
        std::string path = root.Path(i % 2 ? "Q/r/" : "Q/") + std::to_string(i) + ".REQ";
        std::ofstream(path, std::ios::binary) << text;
    }
    ScanResult s = viewers::ScanOutboundQueue(root.Path("Q/"));
    // fileCount keeps counting past the cap and tells how many files exist, while rows stop at
    // kMaxRows.
    EXPECT_EQ(s.fileCount, files);
    EXPECT_EQ(s.rows.size(), viewers::kMaxRows);
}

std::string Received(const std::string& body) {
    // PhoneNumber is the recipient and Sender the sender; the rows show them as "+200|+100",
    // sender first.
    return "[SMS-IN]\r\nPhoneNumber=+100\r\nSender=+200\r\n" + body;
}

TEST(SmsScan, BothFilesOfOneStemShowWithTheirStatus) {
    TempRoot root;
    FixedTimes times;
    const std::string when = platform::LocalTimeText(1700000000);
    // Files of the same stem with .IN and .SMS are both listed. .IN shows as "Queued" and .SMS as
    // "Received".
    root.Write("SMS-IN/A.IN", Received("Data=first\r\n"));
    root.Write("SMS-IN/A.SMS", Received("Data=second\r\n"));
    // A lower-case ".rec" in a subdirectory is listed too, and the "\n" escape in Data becomes a
    // real line break.
    root.Write("SMS-IN/sub/B.rec", Received("Data=third\\nline\r\n"));
    // .TXT is not one of the received extensions, so the count is 3.
    root.Write("SMS-IN/C.TXT", Received("Data=not listed\r\n"));
    // None of these files asks for GSM 7-bit decoding, so no decoder is passed.
    ScanResult s = viewers::ScanReceivedSms(root.Path("SMS-IN/"), nullptr);
    EXPECT_EQ(s.fileCount, 3u);
    EXPECT_EQ(Sorted(s), (std::vector<std::string>{
                             "A.IN|A.IN|+200|+100|" + when + "|Queued|first",
                             "A.SMS|A.SMS|+200|+100|" + when + "|Received|second",
                             "sub/B.rec|B.rec|+200|+100|" + when + "|Queued|third\nline"}));
}

TEST(SmsScan, TextsAreDecodedForDisplay) {
    TempRoot root;
    // Binary payloads are hexadecimal, and dcs picks how they are shown. 08 is UCS-2, four hex
    // digits per character, e.g. 0048 then 00E9. 04 is 8-bit data, kept as hex. 00 goes through
    // the GSM 7-bit function passed to the scan.
    root.Write("SMS-IN/ucs2.IN", Received("binary=Yes\r\ndcs=08\r\nData=004800E9006C006C006F\r\n"));
    root.Write("SMS-IN/data.IN", Received("binary=Yes\r\ndcs=04\r\nData=48656C6C6F\r\n"));
    root.Write("SMS-IN/gsm.IN", Received("binary=Yes\r\ndcs=00\r\nData=C8329BFD06\r\n"));
    // D800 is a high surrogate with no low surrogate after it, standing between 0041 and 0042.
    root.Write("SMS-IN/lone.IN", Received("binary=Yes\r\ndcs=08\r\nData=0041D8000042\r\n"));
    // Latin-1 bytes that are not valid UTF-8; only the plain "caf" prefix is pinned.
    root.Write("SMS-IN/latin.IN", Received("Data=caf\xE9 \xC3\r\n"));  // not UTF-8
    std::string longText(9000, 'z');
    // 9000 characters, longer than the display capacity that the check below measures.
    root.Write("SMS-IN/long.IN", Received("Data=" + longText + "\r\n"));
    // No [SMS-IN] section at all: still listed, with an empty text, unlike queue files without a
    // recipient.
    root.Write("SMS-IN/garbage.IN", std::string("\x00\x01\x02\xff\xfe", 5));
    ScanResult s = viewers::ScanReceivedSms(root.Path("SMS-IN/"), &GSM7ToUTF8StringN);
    std::map<std::string, std::string> texts;
    for (const Row& r : s.rows) {
        texts[std::string(r.Field(1))] = std::string(r.Field(6));
    }
    EXPECT_EQ(texts["ucs2.IN"], "H\xC3\xA9llo");
    EXPECT_EQ(texts["data.IN"], "48656C6C6F");  // 8-bit data stays hexadecimal
    EXPECT_EQ(texts["gsm.IN"], "Hello");
    EXPECT_EQ(texts["lone.IN"],
              "A\xEF\xBF\xBD"
              "B");  // a lone surrogate shows as U+FFFD
    EXPECT_EQ(texts["latin.IN"].substr(0, 3), "caf");
    EXPECT_EQ(texts["long.IN"].size(), 7167u);  // the display capacity, less its terminator
    EXPECT_EQ(texts["garbage.IN"], "");
    // All seven .IN files are counted.
    EXPECT_EQ(s.fileCount, 7u);
    EXPECT_EQ(s.rows.size(), 7u);  // received files are listed whatever they hold
}

// A minimal MMS header: From, To and Subject lines, where "/TYPE=PLMN" suffixes are dropped from
// the row.
std::string Header(const std::string& from, const std::string& subject) {
    return "From: " + from + "\r\nTo: +111/TYPE=PLMN\r\nSubject: " + subject + "\r\n";
}

TEST(MmsScan, HeaderLinesMakeTheRow) {
    TempRoot root;
    FixedTimes times;
    const std::string when = platform::LocalTimeText(1700000000);
    root.Write("MMS-IN/M1.HDR", Header("+222/TYPE=PLMN", "Hello"));
    // Control bytes before a lower-case "from:", an "/type=email" suffix, no To line and a subject
    // with no line end. The row gets an empty recipient.
    root.Write("MMS-IN/sub/M2.hdr", "\x01\t  from:   alice@example.org/type=email\nSUBJECT:x");
    // A file in a message's content directory is not an .HDR file, so the count stays 2.
    root.Write("MMS-IN/M1/text.txt", "content directories are not messages");
    ScanResult s = viewers::ScanReceivedMms(root.Path("MMS-IN/"));
    EXPECT_EQ(s.fileCount, 2u);
    EXPECT_EQ(Sorted(s),
              (std::vector<std::string>{"M1.HDR|M1.HDR|+222|+111|" + when + "|Hello",
                                        "sub/M2.hdr|M2.hdr|alice@example.org||" + when + "|x"}));
}

TEST(Walker, YieldsBaseThenSubdirectoryFilesAndSkipsLinks) {
    TempRoot root;
    root.Write("in/a.IN", "");
    root.Write("in/s1/b.in", "");
    root.Write("in/s1/c.SMS", "");
    root.Write("in/s1/deep/d.IN", "");
    root.Write("out/e.IN", "");
    // A directory whose name matches the pattern is not yielded.
    fs::create_directories(root.Path("in/dir.IN"));
    // The linked directory is not followed, so out/e.IN is never seen.
    fs::create_directory_symlink(root.Path("out"), root.Path("in/link"));
    viewers::DataDirWalker w;
    std::vector<std::string> seen;
    // Start yields the first match and Next each further one until either returns false. "*.IN"
    // matches without case, as "s1/b.in" shows, and only one level below the base is visited.
    for (bool more = w.Start(root.Path("in"), "*.IN"); more; more = w.Next()) {
        seen.push_back(w.Current().relative);
        EXPECT_EQ(w.Current().path, root.Path("in/") + w.Current().relative);
    }
    ASSERT_EQ(seen.size(), 2u);
    // The base's own files come before those of its subdirectories.
    EXPECT_EQ(seen[0], "a.IN");
    EXPECT_EQ(seen[1], "s1/b.in");
    // A missing base makes Start return false, and Next after that is false too.
    EXPECT_FALSE(w.Start(root.Path("missing"), "*.IN"));
    EXPECT_FALSE(w.Next());
}

// Sets the access and modification times to whole seconds at when; the ASSERT fails the test if
// utimensat fails.
void SetLastWrite(const std::string& path, std::time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// An empty subdirectory last written 10 minutes ago goes; one written a minute ago stays; one
// with files stays whatever its age.
TEST(Walker, PrunesOnlyStaleEmptySubdirectories) {
    TempRoot root;
    // The walker's "now" comes from this virtual clock, installed for the scope, so directory ages
    // are exact.
    platform::VirtualTime clock(1700000000);
    platform::ScopedClock installed(clock.source);
    for (const char* d : {"in/old", "in/young", "in/full"}) {
        fs::create_directories(root.Path(d));
    }
    root.Write("in/full/keep.txt", "");
    // Empty and 600 s old: stale.
    SetLastWrite(root.Path("in/old"), 1700000000 - 600);
    // Empty but only 60 s old: kept.
    SetLastWrite(root.Path("in/young"), 1700000000 - 60);
    // Old, but it holds a file, so it stays.
    SetLastWrite(root.Path("in/full"), 1700000000 - 600);
    viewers::DataDirWalker w;
    // No *.IN file exists anywhere, so Start returns false, yet the pruning has already run.
    EXPECT_FALSE(w.Start(root.Path("in/"), "*.IN"));
    EXPECT_FALSE(fs::exists(root.Path("in/old")));
    EXPECT_TRUE(fs::exists(root.Path("in/young")));
    EXPECT_TRUE(fs::exists(root.Path("in/full/keep.txt")));
    EXPECT_TRUE(fs::exists(root.Path("in")));  // never the base itself

    // Four minutes on, the young one is stale too: the MMS scan prunes it as well.
    clock.Advance(4 * 60 * 1000 + 1000);
    // The received MMS scan walks through the same pruning, as the young directory's removal
    // shows.
    viewers::ScanReceivedMms(root.Path("in/"));
    EXPECT_FALSE(fs::exists(root.Path("in/young")));
}

}  // namespace
