// SMTP for the e-mail alerts: the two primitives every SMTP exchange of the console is made of
// (send a command line, read a whole reply), Base64 for AUTH LOGIN, the date forms of the test
// alert, the test alert message itself, and the SMTP test of the "E-Mail System Alerts" dialog
// (connect, STARTTLS or implicit TLS, EHLO/HELO, AUTH LOGIN, MAIL FROM, RCPT TO, DATA, QUIT).
// Plain functions without windows: the test returns an outcome record that the dialog shows.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "app/plugins/plugin_libraries.h"
#include "platform/ui/message_box.h"

namespace monitor {

// ---- Primitives ---------------------------------------------------------------------------------

// A TLS session of the TLS library over the socket, and the calls that carry data through it.
struct SmtpTls {
    DeveriSession session = nullptr;
    const app::TlsEntryPoints* calls = nullptr;
};

// Sends `text` followed by CR LF, through the TLS session when `tls` is given, else plainly. True
// when everything was sent.
bool SendSmtpLine(int socket, const SmtpTls* tls, std::string_view text);

// Reads one reply: until its final line ("ddd " and the line's end) has arrived, `idleSeconds`
// have passed since the last data, the peer closed, or 1 MiB has arrived. True when the final
// line's code starts with "2", "3" or "0". Zero bytes received become blanks. `received` (when
// given) gets everything read.
bool ReadSmtpReply(int socket, const SmtpTls* tls, unsigned idleSeconds,
                   std::string* received = nullptr);

inline constexpr std::size_t kSmtpReplyLimit = 1048576;  // bytes read for one reply at most

// Where the first final line of `received` starts, or npos. A line ends at a line feed (a
// carriage return before it belongs to the line's end); a final line starts with three decimal
// digits and a blank, or holds the three digits alone, and has ended.
std::size_t FindFinalSmtpLine(std::string_view received);
// True when `received` holds a final line whose code starts with "2", "3" or "0".
bool SmtpReplySucceeded(std::string_view received);

// Base64 with the standard alphabet and "=" padding (RFC 4648), without line breaks, of `text`
// up to its first zero byte.
std::string Base64Encode(std::string_view text);

// ---- The test alert -----------------------------------------------------------------------------

// The "Date:" header's value in local time: "Wed, 9 Dec 2026 18:35:57 +0100".
std::string SmtpDate(std::time_t when);
// The body's long date ("December 9, 2026") and its time without seconds ("18:35").
std::string LongDate(std::time_t when);
std::string ShortTime(std::time_t when);

// The recipients of a list: split at ","; blanks after a comma are skipped and empty entries are
// left out (an empty address would be sent as "RCPT TO:<>").
std::vector<std::string> SplitRecipients(std::string_view list);

// The test alert as sent over SMTP (From, To, Date, X-Mailer, Subject, blank line, body) and as
// dropped for the MMSC service, one file per recipient (To, X-MMSC-RCPT-TO, Date, From, X-Mailer,
// Subject, blank line, body). Every line ends in CR LF.
std::string SmtpTestMessage(const std::string& sender, const std::vector<std::string>& recipients,
                            std::time_t when);
std::string MmscTestMessage(const std::string& sender, const std::string& recipient,
                            std::time_t when);

// What the dialog's "Send Test E-Mail Message" hands over: the fields as they are.
struct AlertTestRequest {
    std::string recipients;
    std::string sender;
    std::string server;  // empty: the test goes through the MMSC service
    unsigned port = 25;  // 0 counts as 25
    bool useTls = false;
    std::string user;
    std::string password;
    std::string clientName;  // the name given with EHLO/HELO; empty: this host's name
};

// How a test ended: the one box still to show (empty when everything was shown on the way), the
// control to focus after it (0: none), and the dialogue with the server, AUTH data masked.
struct AlertTestOutcome {
    bool ok = false;
    std::string message;
    std::string caption = platform::kCaption;
    platform::MbIcon icon = platform::MbIcon::Error;
    int focus = 0;
    bool offerSave = false;
    std::string transcript;
};

// This host's name for EHLO/HELO (at most 249 characters), "zelmosms" when it has none.
std::string SmtpClientName();

// The SMTP test through `request.server`. `tls` is the TLS library's table, null when it is not
// bound (then a test with TLS fails at the handshake, saying so). The host-aware handshake is used
// when the library has it. A long operation: it blocks for up to the reply time-outs.
AlertTestOutcome RunSmtpTest(const AlertTestRequest& request, const app::TlsEntryPoints* tls,
                             std::time_t now);

}  // namespace monitor
