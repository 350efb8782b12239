// SMTP primitives, the test alert and the SMTP test; see smtp.h.
#include "monitor/smtp.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/plugins/tls_transcript.h"
#include "modem/box.h"
#include "modem/ip_modem.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/serial_port.h"

namespace monitor {
namespace {

using modem::Format;

// The reply buffer starts at this size and grows as needed, but never beyond `kSmtpReplyLimit`.
constexpr std::size_t kReplyStart = 4096;
// Over TLS each read asks for at least this many bytes, since the socket's count of waiting bytes
// need not equal what the session yields.
constexpr std::size_t kTlsReadLeast = 1024;
// The local host name is cut to at most this many characters for EHLO and HELO.
constexpr std::size_t kClientNameMax = 249;
constexpr unsigned kTlsProbeSeconds = 5;  // the plain greeting a STARTTLS server sends at once
constexpr unsigned kReplySeconds = 15;
constexpr unsigned kQuitSeconds = 10;
constexpr const char* kMailer = platform::kCaption;
constexpr const char* kSubject = "Subject:  ZelmoSMS Alert - Information\r\n";

// These arrays are indexed by `tm_wday` and `tm_mon`, so dates come out in English whatever the
// locale.
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

// `localtime_r` fills the caller's own struct. If it fails, the zero-initialised fields remain.
std::tm Local(std::time_t when) {
    std::tm t{};
    localtime_r(&when, &t);
    return t;
}

// Sends all of `data` through TLS or the socket.
bool SendAll(int socket, const SmtpTls* tls, std::string_view data) {
    // Loops until every byte is out, since a write may take only part of the data. Each chunk is
    // capped at 1 << 30 so its length fits the `int` the TLS send takes. A result of zero or below
    // ends the send as failed.
    std::size_t sent = 0;
    while (sent < data.size()) {
        std::size_t chunk = std::min<std::size_t>(data.size() - sent, 1 << 30);
        long n;
        if (tls && tls->session) {
            n = tls->calls->sslSend(tls->session, data.data() + sent, static_cast<int>(chunk));
        } else {
            n = platform::LinkWrite(socket, data.data() + sent, chunk, kReplySeconds * 1000);
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The dialogue with the server as the operator reads it in a box's details.
class Transcript {
  public:
    void Note(const std::string& text) { text_ += text + "\n"; }
    // Each line of what the client sent, "C: " before it.
    void Sent(std::string_view text) { Lines("C: ", text); }
    void Received(std::string_view text, bool complete, unsigned seconds) {
        Lines("S: ", text);
        if (!complete) {
            Note(Format("(no complete reply within %u s of the last data)", seconds));
        }
    }
    void Tls(const app::TlsEntryPoints* tls) { Lines("TLS: ", app::LastTlsTranscript(tls)); }
    const std::string& text() const { return text_; }

  private:
    // Splits at '\n' and drops one trailing '\r' from each line. Text without a final newline
    // still gives its last line; empty text adds nothing. For example, "250-a\r\n250 b" with "S: "
    // becomes "S: 250-a" and "S: 250 b".
    void Lines(const char* prefix, std::string_view text) {
        while (!text.empty()) {
            std::size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            text_ += prefix;
            text_ += line;
            text_ += "\n";
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        }
    }
    std::string text_;
};

// One SMTP session of the test: the socket, the TLS session once there is one, the transcript.
struct Session {
    // -1 stands for no socket, which `Close` checks for.
    int socket = -1;
    const app::TlsEntryPoints* tlsCalls = nullptr;
    SmtpTls tls{};
    Transcript log;

    // Null until a handshake has made a session, so the primitives use the plain socket until
    // then.
    const SmtpTls* Tls() const { return tls.session ? &tls : nullptr; }
    // When `shown` is given, the transcript records that text instead of the real line. This keeps
    // credentials out of the log.
    bool Send(const std::string& line, const char* shown = nullptr) {
        log.Sent(shown ? std::string_view(shown) : std::string_view(line));
        return SendSmtpLine(socket, Tls(), line);
    }
    bool Read(unsigned seconds) {
        std::string received;
        bool ok = ReadSmtpReply(socket, Tls(), seconds, &received);
        // The reply is marked incomplete whenever no final line arrived, whether or not the reply
        // counts as a success.
        log.Received(received, FindFinalSmtpLine(received) != std::string_view::npos, seconds);
        return ok;
    }
    // A command and its reply; the reply is read only when the command went out.
    bool Exchange(const std::string& line, unsigned seconds, const char* shown = nullptr) {
        return Send(line, shown) && Read(seconds);
    }
    // The TLS session is released before the socket is closed, on every path.
    void Close() {
        if (tls.session) {
            tlsCalls->sslFreeSession(tls.session);
            tls.session = nullptr;
        }
        if (socket >= 0) {
            platform::LinkClose(socket);
            socket = -1;
        }
    }
};

// Every return from `RunSmtpTest` passes through here. The socket is closed before the transcript
// is copied, so the transcript is complete.
AlertTestOutcome Finish(Session& s, bool ok, const std::string& message, platform::MbIcon icon) {
    s.Close();
    AlertTestOutcome o;
    o.ok = ok;
    o.message = message;
    o.icon = icon;
    o.transcript = s.log.text();
    return o;
}

}  // namespace

// ---- Primitives ---------------------------------------------------------------------------------

bool SendSmtpLine(int socket, const SmtpTls* tls, std::string_view text) {
    std::string line(text);
    line += "\r\n";
    return SendAll(socket, tls, line);
}

bool ReadSmtpReply(int socket, const SmtpTls* tls, unsigned idleSeconds, std::string* received) {
    // A TLS record without a session is treated as plain, matching `Session::Tls`.
    if (tls && !tls->session) {
        tls = nullptr;
    }
    std::string buffer(kReplyStart, '\0');
    std::size_t held = 0;
    const uint64_t idle = uint64_t{idleSeconds} * 1000;
    uint64_t last = platform::TickMs();
    for (;;) {
        // Reading stops as soon as the final line of a multi-line reply is in, or once the buffer
        // reaches the limit.
        if (FindFinalSmtpLine(std::string_view(buffer.data(), held)) != std::string_view::npos ||
            held >= kSmtpReplyLimit) {
            break;
        }
        // The idle time is measured from the last data received, not from the start. With 15 s and
        // data arriving at second 10, the wait may last until second 25.
        uint64_t quiet = platform::TickMs() - last;
        if (quiet > idle) {
            break;
        }
        // Decrypted data may already wait inside the TLS session, with nothing on the socket.
        if (!tls || tls->calls->sslDataPending(tls->session) <= 0) {
            // The poll waits only for the idle time still left. A timeout or an error ends the
            // read.
            if (platform::PollWait(socket, POLLIN, static_cast<uint32_t>(idle - quiet)) != 1) {
                break;
            }
        }
        long waiting = platform::BytesWaiting(socket);
        if (waiting <= 0 && tls) {
            waiting = tls->calls->sslDataPending(tls->session);
        }
        if (waiting <= 0) {
            break;  // readable with nothing to read: the peer has closed
        }
        std::size_t want = static_cast<std::size_t>(waiting);
        if (tls) {
            want = std::max(want, kTlsReadLeast);
        }
        // The cap keeps `held` from ever exceeding `kSmtpReplyLimit`.
        want = std::min(want, kSmtpReplyLimit - held);
        if (held + want > buffer.size()) {
            // The buffer grows by half, or to the needed size plus 16 if that is larger. For
            // example, with 4096 bytes held at 4000 and 1024 wanted, it grows to max(6144, 5040) =
            // 6144.
            buffer.resize(std::max(buffer.size() + buffer.size() / 2, held + want + 16));
        }
        long n =
            tls ? tls->calls->sslRecv(tls->session, buffer.data() + held, static_cast<int>(want))
                : platform::SocketReadNow(socket, buffer.data() + held, want);
        if (n <= 0) {
            break;
        }
        // NUL bytes become spaces, so the reply stays one searchable string for line finding and
        // for the transcript.
        std::replace(buffer.begin() + static_cast<long>(held),
                     buffer.begin() + static_cast<long>(held) + n, '\0', ' ');
        held += static_cast<std::size_t>(n);
        last = platform::TickMs();
    }
    std::string_view got(buffer.data(), held);
    if (received) {
        received->assign(got);
    }
    // Success is judged on whatever arrived, even when the reply was cut off by the idle time or
    // the limit.
    return SmtpReplySucceeded(got);
}

std::string Base64Encode(std::string_view text) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The input is cut at its first NUL byte, if it has one.
    text = text.substr(0, text.find('\0'));
    std::string out;
    out.reserve((text.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Each three bytes become four characters. The single byte "a" falls through to the tail below
    // and gives "YQ==".
    for (; i + 3 <= text.size(); i += 3) {
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << 16 |
                     static_cast<uint32_t>(static_cast<unsigned char>(text[i + 1])) << 8 |
                     static_cast<unsigned char>(text[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One leftover byte gives two '=' signs; two leftover bytes give one.
    if (std::size_t rest = text.size() - i; rest > 0) {
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << 16;
        if (rest == 2) {
            v |= static_cast<uint32_t>(static_cast<unsigned char>(text[i + 1])) << 8;
        }
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// ---- The test alert -----------------------------------------------------------------------------

std::string SmtpDate(std::time_t when) {
    std::tm t = Local(when);
    // tm_gmtoff is the offset in force: the zone's base offset with its daylight correction.
    long offset = t.tm_gmtoff;
    char sign = offset >= 0 ? '+' : '-';
    // The offset is printed as hours and minutes. For example, -18000 s gives 300 min and "-0500",
    // and 19800 s gives 330 min and "+0530".
    long minutes = std::labs(offset) / 60;
    return Format("%s, %d %s %02d %02d:%02d:%02d %c%04ld", kWeekdays[t.tm_wday], t.tm_mday,
                  kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, sign,
                  minutes / 60 * 100 + minutes % 60);
}

std::string LongDate(std::time_t when) {
    // POSIX locales have no long date format: the English form is used.
    std::tm t = Local(when);
    return Format("%s %d, %d", kMonthNames[t.tm_mon], t.tm_mday, t.tm_year + 1900);
}

std::string ShortTime(std::time_t when) {
    std::tm t = Local(when);
    char text[16] = "";
    // `strftime` returns 0 when it fails; the same form is then built by hand.
    if (std::strftime(text, sizeof text, "%H:%M", &t) == 0) {
        return Format("%02d:%02d", t.tm_hour, t.tm_min);
    }
    return text;
}

// Splits the list at commas. Leading spaces are removed from every item but the first, and empty
// items are dropped. For example, "a@x, b@y,,c" gives a@x, b@y and c; trailing spaces stay.
std::vector<std::string> SplitRecipients(std::string_view list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = list.find(',', start);
        std::string_view item = list.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (start > 0) {
            item.remove_prefix(std::min(item.find_first_not_of(' '), item.size()));
        }
        if (!item.empty()) {
            out.emplace_back(item);
        }
        if (comma == std::string_view::npos) {
            return out;
        }
        start = comma + 1;
    }
}

namespace {

std::string Body(std::time_t when) {
    return "This is a test alert message\r\n" + LongDate(when) + " @ " + ShortTime(when) + "\r\n";
}

}  // namespace

std::string SmtpTestMessage(const std::string& sender, const std::vector<std::string>& recipients,
                            std::time_t when) {
    std::string to;
    for (const std::string& r : recipients) {
        // The recipients are joined with ", " into the single To header.
        to += (to.empty() ? "" : ", ") + r;
    }
    // `kSubject` ends in CRLF, and the CRLF after it is the empty line that separates the headers
    // from the body.
    return "From: " + sender + "\r\n" + "To: " + to + "\r\n" + "Date: " + SmtpDate(when) + "\r\n" +
           "X-Mailer: " + kMailer + "\r\n" + kSubject + "\r\n" + Body(when);
}

std::string MmscTestMessage(const std::string& sender, const std::string& recipient,
                            std::time_t when) {
    return "To: " + recipient + "\r\n" + "X-MMSC-RCPT-TO: " + recipient + "\r\n" +
           "Date: " + SmtpDate(when) + "\r\n" + "From: " + sender + "\r\n" +
           "X-Mailer: " + kMailer + "\r\n" + kSubject + "\r\n" + Body(when);
}

std::string SmtpClientName() {
    char name[256] = "";
    // One byte is held back so the name stays NUL-terminated even when `gethostname` truncates it.
    // On failure the name is empty.
    if (gethostname(name, sizeof name - 1) != 0) {
        name[0] = '\0';
    }
    std::string s(name);
    s.resize(std::min(s.size(), kClientNameMax));
    // An empty host name is replaced by a fixed name, so EHLO and HELO always carry one.
    return s.empty() ? "zelmosms" : s;
}

// ---- The SMTP test ------------------------------------------------------------------------------

AlertTestOutcome RunSmtpTest(const AlertTestRequest& r, const app::TlsEntryPoints* tls,
                             std::time_t now) {
    using platform::MbIcon;
    // Port 0 means the SMTP default, 25.
    const unsigned port = r.port == 0 ? 25 : r.port;
    const std::string client = r.clientName.empty() ? SmtpClientName() : r.clientName;
    const std::vector<std::string> recipients = SplitRecipients(r.recipients);
    Session s;
    // The TLS calls are used only when `sslInitSession` exists; the host-aware variant is optional
    // on top of it.
    s.tlsCalls = tls && tls->sslInitSession ? tls : nullptr;

    // 1. Connect. A port beyond 65535 names no port: it is not cut down to another one.
    s.log.Note(Format("Connecting to %s:%u", r.server.c_str(), port));
    s.socket = platform::TcpSocket();
    // The range check runs before the cast, so a port above 65535 is never narrowed to a different
    // port.
    if (s.socket < 0 || port > 65535 ||
        modem::ConnectTcp(s.socket, r.server, static_cast<uint16_t>(port)) != 0) {
        s.log.Note("(the connection could not be made)");
        return Finish(s, false,
                      Format("Unable to connect to SMTP server %s:%u", r.server.c_str(), port),
                      MbIcon::Error);
    }

    // 2. TLS: by STARTTLS when the server greets in plain text and offers it, else at once (a
    // server on an implicit-TLS port says nothing until the handshake).
    bool startTls = false;
    if (r.useTls) {
        // Each probe step waits 5 s. If the greeting, EHLO or STARTTLS fails, `startTls` stays
        // false and the handshake still starts on the same socket.
        if (s.Read(kTlsProbeSeconds) && s.Exchange("EHLO " + client, kTlsProbeSeconds) &&
            s.Exchange("STARTTLS", kTlsProbeSeconds)) {
            startTls = true;
        }
        char reason[DEVERI_ERROR_TEXT_SIZE] = "";
        if (!s.tlsCalls) {
            std::snprintf(reason, sizeof reason, "the TLS library is not available");
        } else if (s.tlsCalls->sslInitSessionHost) {
            const std::string host = modem::HostWithoutSuffix(r.server);
            // The host-aware handshake gets the server name after `HostWithoutSuffix`.
            s.tls.session = s.tlsCalls->sslInitSessionHost(s.socket, host.c_str(), reason);
        } else {
            s.tls.session = s.tlsCalls->sslInitSession(s.socket, reason);
        }
        s.tls.calls = s.tlsCalls;
        // The TLS library's own transcript is added whether the handshake succeeded or not.
        s.log.Tls(s.tlsCalls);
        if (!s.tls.session) {
            return Finish(s, false,
                          Format("SSL Connection failed for SMTP server %s:%u (%s)",
                                 r.server.c_str(), port, reason),
                          MbIcon::Error);
        }
    }

    // 3.-5. The greeting (unless it came before STARTTLS), then EHLO over TLS or HELO without.
    // After STARTTLS the server may or may not greet again: failures here do not count then.
    bool failed = false;
    if (!startTls) {
        // The greeting is read here only when the STARTTLS probe has not already consumed it.
        failed = !s.Read(kReplySeconds);
    }
    if (!failed) {
        // EHLO is used only once a TLS session exists; a plain connection always uses HELO.
        failed = !s.Exchange((s.tls.session ? "EHLO " : "HELO ") + client, kReplySeconds);
    }
    if (startTls) {
        failed = false;
    }

    // 6. AUTH LOGIN, the user name and the password in Base64 (never shown in the transcript).
    if (!failed && !r.user.empty()) {
        // AUTH LOGIN is attempted only when a user name is set. An empty password is still sent,
        // as an empty line.
        if (!s.Exchange("AUTH LOGIN", kReplySeconds) ||
            !s.Exchange(Base64Encode(r.user), kReplySeconds, "(user name in Base64, not shown)") ||
            !s.Exchange(Base64Encode(r.password), kReplySeconds,
                        "(password in Base64, not shown)")) {
            return Finish(s, false,
                          "SMTP Authentication failed.  User name and/or password incorrect.",
                          MbIcon::Error);
        }
    }

    // 7.-9. Sender, each recipient, DATA.
    if (failed || !s.Exchange("MAIL FROM:<" + r.sender + ">", kReplySeconds)) {
        // A failure in the greeting or HELO also lands here, so it is reported as a rejected
        // sender.
        return Finish(s, false, "SMTP Server rejected sender address:  " + r.sender, MbIcon::Error);
    }
    for (const std::string& to : recipients) {
        // The first rejected recipient ends the test. With no recipients the test goes straight to
        // DATA.
        if (!s.Exchange("RCPT TO:<" + to + ">", kReplySeconds)) {
            return Finish(s, false, "SMTP Server rejected recipient address:  " + to,
                          MbIcon::Error);
        }
    }
    if (!s.Exchange("DATA", kReplySeconds)) {
        return Finish(s, false, "SMTP Server rejected message submission", MbIcon::Error);
    }

    // 10. The message, then an empty line and the terminating dot.
    s.Send(SmtpTestMessage(r.sender, recipients, now));
    // `SendSmtpLine` appends CRLF, so this ends the message with an empty line and then a line
    // holding only a dot.
    if (!s.Exchange("\r\n.", kReplySeconds)) {
        return Finish(s, false, "SMTP Server rejected message", MbIcon::Error);
    }

    // 11. QUIT; whatever the server answers, the message is in.
    s.Exchange("QUIT", kQuitSeconds);
    // The reply to QUIT is not checked; the test counts as passed once the message was accepted.
    return Finish(s, true, "Message submitted", MbIcon::Information);
}

}  // namespace monitor
