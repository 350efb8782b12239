// The SMTP pieces of the e-mail alerts without a server: Base64 against RFC 4648's vectors, the
// date forms at fixed instants in zones east and west of UTC and with half-hour offsets, the
// final-line rule, the recipient list, the two forms of the test message, and ReadSmtpReply over
// a socket pair (split replies, multi-line replies, zero bytes, a peer that closes, one that
// never answers, a reply without end).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "monitor/smtp.h"
#include "platform/clock.h"

namespace {

using monitor::Base64Encode;

TEST(Base64, Rfc4648Vectors) {
    // Inputs of one and four bytes leave one byte over a group of three and end in "==", inputs of
    // two and five leave two bytes and end in one "=", and the empty input gives an empty string.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [in, out] : vectors) {
        EXPECT_EQ(Base64Encode(in), out) << in;
    }
}

TEST(Base64, StopsAtTheFirstZeroByteAndNeverBreaksLines) {
    // The expected "YWI=" encodes only "ab", so the length of 5 passed here proves nothing after
    // the zero byte is read.
    EXPECT_EQ(Base64Encode(std::string("ab\0cd", 5)), "YWI=");
    // Bytes above 0x7f must be encoded as unsigned values: 0xff 0xfe 0xfd give "//79".
    EXPECT_EQ(Base64Encode("\xff\xfe\xfd"), "//79");
    // A password of 149 characters: 200 characters of Base64 on one line.
    std::string encoded = Base64Encode(std::string(149, 'p'));
    // 149 bytes are 49 full groups of three plus two bytes, so 50 groups of four characters make
    // 200, all on one line.
    EXPECT_EQ(encoded.size(), 200u);
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
    // The last group encodes the leftover "pp" and carries one "=".
    EXPECT_EQ(encoded.substr(196), "cHA=");
}

// Sets TZ for the test and puts the previous zone back afterwards.
class Zone {
  public:
    // The constructor remembers whether TZ was set at all, so the destructor can either put the
    // old value back or unset it; tzset makes the local-time conversions see each change.
    explicit Zone(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        old_ = old ? old : "";
        setenv("TZ", tz, 1);
        tzset();
    }
    ~Zone() {
        if (had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    bool had_ = false;
    std::string old_;
};

struct DateCase {
    const char* zone;
    std::time_t when;
    const char* header;
    const char* longDate;
    const char* time;
};

TEST(AlertDates, HeaderLongDateAndTimeInZones) {
    // 2026-12-09 17:35:57 UTC and 2026-07-01 02:05:09 UTC (a summer instant).
    const std::time_t winter = 1796837757;
    const std::time_t summer = 1782871509;
    // POSIX TZ strings write the offset with the opposite sign, so "CET-1" is +0100 and turns
    // 17:35:57 UTC into 18:35:57, while "NST3:30" is -0330 and gives 14:05:57; the summer instant
    // 02:05:09 UTC at -0400 falls back to 22:05:09 on Tuesday, June 30.
    const DateCase cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", winter, "Wed, 9 Dec 2026 18:35:57 +0100", "December 9, 2026",
         "18:35"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", summer, "Wed, 1 Jul 2026 04:05:09 +0200", "July 1, 2026",
         "04:05"},
        {"UTC0", winter, "Wed, 9 Dec 2026 17:35:57 +0000", "December 9, 2026", "17:35"},
        // West of UTC, across midnight, with and without daylight saving.
        {"EST5EDT,M3.2.0,M11.1.0", winter, "Wed, 9 Dec 2026 12:35:57 -0500", "December 9, 2026",
         "12:35"},
        {"EST5EDT,M3.2.0,M11.1.0", summer, "Tue, 30 Jun 2026 22:05:09 -0400", "June 30, 2026",
         "22:05"},
        // Half-hour offsets, east and west.
        {"IST-5:30", winter, "Wed, 9 Dec 2026 23:05:57 +0530", "December 9, 2026", "23:05"},
        {"NST3:30NDT,M3.2.0,M11.1.0", winter, "Wed, 9 Dec 2026 14:05:57 -0330", "December 9, 2026",
         "14:05"},
        {"NST3:30NDT,M3.2.0,M11.1.0", summer, "Tue, 30 Jun 2026 23:35:09 -0230", "June 30, 2026",
         "23:35"},
        {"<+0545>-5:45", winter, "Wed, 9 Dec 2026 23:20:57 +0545", "December 9, 2026", "23:20"},
    };
    for (const DateCase& c : cases) {
        // The zone object lives for one pass of the loop, so each case restores TZ before the next
        // one sets its own.
        Zone zone(c.zone);
        SCOPED_TRACE(c.zone);
        EXPECT_EQ(monitor::SmtpDate(c.when), c.header);
        EXPECT_EQ(monitor::LongDate(c.when), c.longDate);
        EXPECT_EQ(monitor::ShortTime(c.when), c.time);
    }
}

TEST(AlertMessage, BothFormsInTheirHeaderOrder) {
    // The fixed zone makes the Date header and the "@ 18:35" line reproducible on any machine.
    Zone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const std::time_t when = 1796837757;
    EXPECT_EQ(monitor::SmtpTestMessage("gw@example.com", {"a@example.com", "b@example.com"}, when),
              "From: gw@example.com\r\n"
              "To: a@example.com, b@example.com\r\n"
              "Date: Wed, 9 Dec 2026 18:35:57 +0100\r\n"
              "X-Mailer: Zelmo SMS/MMS Gateway v2013.07.02\r\n"
              "Subject:  ZelmoSMS Alert - Information\r\n"
              "\r\n"
              "This is a test alert message\r\n"
              "December 9, 2026 @ 18:35\r\n");
    // The MMSC form names a single recipient and puts To and X-MMSC-RCPT-TO first and From after
    // Date, while the body lines match the SMTP form.
    EXPECT_EQ(monitor::MmscTestMessage("gw@example.com", "b@example.com", when),
              "To: b@example.com\r\n"
              "X-MMSC-RCPT-TO: b@example.com\r\n"
              "Date: Wed, 9 Dec 2026 18:35:57 +0100\r\n"
              "From: gw@example.com\r\n"
              "X-Mailer: Zelmo SMS/MMS Gateway v2013.07.02\r\n"
              "Subject:  ZelmoSMS Alert - Information\r\n"
              "\r\n"
              "This is a test alert message\r\n"
              "December 9, 2026 @ 18:35\r\n");
}

TEST(AlertRecipients, SplitAtCommasSkippingBlanksAfterThemAndEmptyEntries) {
    using V = std::vector<std::string>;
    EXPECT_EQ(monitor::SplitRecipients("a@x"), V({"a@x"}));
    EXPECT_EQ(monitor::SplitRecipients("a@x, b@y,c@z"), V({"a@x", "b@y", "c@z"}));
    EXPECT_EQ(monitor::SplitRecipients("a@x,,  ,b@y,"), V({"a@x", "b@y"}));
    // A list of commas alone yields no recipients at all.
    EXPECT_EQ(monitor::SplitRecipients(",,"), V());
    // Only blanks after a comma are skipped: the first entry and trailing blanks stay as typed.
    EXPECT_EQ(monitor::SplitRecipients(" a@x ,\tb@y"), V({" a@x ", "\tb@y"}));
}

struct FinalCase {
    // final says whether FindFinalSmtpLine finds a final line, and ok says whether
    // SmtpReplySucceeded accepts the whole reply.
    const char* name;
    std::string received;
    bool final;
    bool ok;
};

TEST(SmtpReply, FinalLineRule) {
    // By this table a final line needs three digits followed by a blank or a line end, and must
    // itself be ended; "099" and "354" count as success while "150" and "535" do not, and the
    // first final line decides, even when a later one would succeed.
    const FinalCase cases[] = {
        {"one line", "250 OK\r\n", true, true},
        {"LF only", "250 OK\n", true, true},
        {"multi-line", "250-smtp.test\r\n250-SIZE 10\r\n250 AUTH LOGIN\r\n", true, true},
        {"multi-line LF", "250-a\n250 b\n", true, true},
        {"mixed line ends", "250-a\n250 b\r\n", true, true},
        {"continuation only", "250-a\r\n250-b\r\n", false, false},
        {"final line not ended", "250 OK", false, false},
        {"refused", "535 5.7.8 Authentication credentials invalid\r\n", true, false},
        {"intermediate", "354 End data with <CR><LF>.<CR><LF>\r\n", true, true},
        {"code starting with 0", "099 odd\r\n", true, true},
        {"code 1", "150 odd\r\n", true, false},
        {"two digits", "25 OK\r\n", false, false},
        {"no blank", "250OK\r\n", false, false},
        {"code alone", "250\r\n", true, true},
        {"code alone LF", "354\n", true, true},
        {"code alone not ended", "250\r", false, false},
        {"code and CR inside", "250\r 1\r\n", false, false},
        {"blank line first", "\r\n220 ready\r\n", true, true},
        {"empty", "", false, false},
        {"first final line counts", "550 no\r\n250 yes\r\n", true, false},
    };
    for (const FinalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // npos from FindFinalSmtpLine means that no final line was found.
        EXPECT_EQ(monitor::FindFinalSmtpLine(c.received) != std::string_view::npos, c.final);
        EXPECT_EQ(monitor::SmtpReplySucceeded(c.received), c.ok);
    }
}

// ReadSmtpReply on one end of a socket pair, the test writing the other end.
class Reader : public ::testing::Test {
  protected:
    void SetUp() override {
        // ReadSmtpReply reads fds_[0], and the test writes replies into fds_[1].
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
    }
    void TearDown() override {
        close(fds_[0]);
        // A test may close the writing end early and set it to -1 so that it is not closed twice.
        if (fds_[1] >= 0) {
            close(fds_[1]);
        }
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    bool Read(unsigned seconds, std::string* got) {
        // No second argument is passed, and the time-out is given in seconds.
        return monitor::ReadSmtpReply(fds_[0], nullptr, seconds, got);
    }
    int fds_[2] = {-1, -1};
    // Through the scoped clock, the time-outs in ReadSmtpReply follow time_ and not real time, so
    // a 15 s wait costs no real seconds.
    platform::VirtualTime time_;
    platform::ScopedClock clock_{time_.source};
};

TEST_F(Reader, RepliesInPiecesMultiLineAndRefused) {
    std::string got;
    std::thread writer([this] {
        // The pieces come 20 ms apart, and even CR and LF arrive separately, so the reader has to
        // join partial reads before it can judge the reply.
        for (const char* piece : {"22", "0 smtp.test ", "ESMTP\r", "\n"}) {
            Send(piece);
            usleep(20000);
        }
    });
    EXPECT_TRUE(Read(15, &got));
    writer.join();
    EXPECT_EQ(got, "220 smtp.test ESMTP\r\n");
    Send("250-smtp.test\r\n250-AUTH LOGIN\r\n250 8BITMIME\r\n");
    EXPECT_TRUE(Read(15, &got));
    EXPECT_EQ(got, "250-smtp.test\r\n250-AUTH LOGIN\r\n250 8BITMIME\r\n");
    Send("535 5.7.8 Authentication credentials invalid\r\n");
    // A 535 reply is complete, but it is a refusal, so Read returns false.
    EXPECT_FALSE(Read(15, &got));
}

TEST_F(Reader, ZeroBytesBecomeBlanks) {
    std::string got;
    // The explicit length of 17 keeps the zero bytes that the literal contains.
    Send(std::string("250-a\0b\r\n250 \0k\r\n", 17));
    EXPECT_TRUE(Read(15, &got));
    EXPECT_EQ(got, "250-a b\r\n250  k\r\n");
}

TEST_F(Reader, PeerClosingMidReplyAndSilentPeerFail) {
    std::string got;
    Send("250-first\r\n250 sec");
    // Closing the writing end gives the reader end of file before any final line, and the bytes
    // received so far are still left in got.
    close(fds_[1]);
    fds_[1] = -1;
    EXPECT_FALSE(Read(15, &got));
    EXPECT_EQ(got, "250-first\r\n250 sec");
}

TEST_F(Reader, SilentPeerTimesOutInVirtualTime) {
    // got starts as "x" to show that a failed read clears it instead of leaving old content.
    std::string got = "x";
    const uint64_t start = time_.Tick();
    EXPECT_FALSE(Read(15, &got));
    EXPECT_EQ(got, "");
    // The wait has to last the full 15 s of virtual time and must not run far past it.
    EXPECT_GE(time_.Tick() - start, 15000u);
    EXPECT_LT(time_.Tick() - start, 16000u);
}

// The idle time-out counts from the last data, not from the start.
TEST_F(Reader, IdleTimeoutCountsFromTheLastData) {
    std::string got;
    std::thread writer([this] {
        Send("250-a\r\n");
        // Each 4 s pause stays under the 5 s limit, but together they add up to 8 s, so success
        // proves that the timer restarts with each piece of data.
        time_.Advance(4000);
        usleep(20000);
        Send("250-b\r\n");
        time_.Advance(4000);
        usleep(20000);
        Send("250 c\r\n");
    });
    EXPECT_TRUE(Read(5, &got));
    writer.join();
    EXPECT_EQ(got, "250-a\r\n250-b\r\n250 c\r\n");
}

// A reply that never ends is read up to 1 MiB, then fails.
TEST_F(Reader, EndlessReplyIsBounded) {
    std::thread writer([this] {
        std::string chunk(64 * 1024, 'x');
        // 32 chunks of 64 KiB make 2 MiB; MSG_NOSIGNAL turns a write to a closed reader into an
        // error instead of SIGPIPE.
        for (int i = 0; i < 32; ++i) {  // 2 MiB without a line end
            if (send(fds_[1], chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) {
                return;  // the reader stopped and went away
            }
        }
    });
    std::string got;
    EXPECT_FALSE(Read(15, &got));
    // The reader stops at exactly the limit and keeps what it read up to that point.
    EXPECT_EQ(got.size(), monitor::kSmtpReplyLimit);
    // The writer may still be blocked in send on a full buffer, and shutting the reading end down
    // makes that send fail so that join returns.
    shutdown(fds_[0], SHUT_RDWR);
    writer.join();
}

}  // namespace
