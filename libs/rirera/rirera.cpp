// The UCP/EMI client library (librirera.so): the C entry points and the login exchange.
#include "libs/rirera/rirera.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "libs/rirera/ucp_frame.h"
#include "libs/wire/wire.h"
#include "platform/clock.h"

namespace rirera {
namespace {

// Ten seconds; UCPSetTimeout falls back to it for any value below 1.
constexpr int kDefaultTimeoutMs = 10000;

std::atomic<int> timeoutMs{kDefaultTimeoutMs};
std::atomic<int> debugMode{0};
// The transaction reference for logins: fetch_add, then modulo 100, so it stays within two digits,
// 00 to 99, and the first bind uses 1.
std::atomic<int> nextTrn{1};
wire::Transcript transcript;
// The codes that wire::ReadMore returns for a close, a close inside a frame, a time-out and a
// socket error.
const wire::ReadFailures kReadFailures{RIRERA_E_CLOSED, RIRERA_E_CLOSED_MID_FRAME, RIRERA_E_TIMEOUT,
                                       RIRERA_E_SOCKET, "frame"};
// The socket the transcript belongs to: a bind on the socket just connected adds to the connect's
// lines, and a bind on another socket starts a new transcript.
int transcriptFd = -1;

// The server's own text with the error code it came with, for UCPErrorText.
wire::ServerText serverText;
// Why the last UCPBind of this thread refused its arguments without sending anything, for
// UCPErrorText of RIRERA_E_ARGUMENT on the same thread; empty otherwise.
thread_local std::string refusal;

// The user name is the OAdC field, sent as it is: a "/" would end the field early and a control
// character (STX and ETX among them) has no place in a frame. The password travels as IRA hex
// and may hold any character.
bool BreaksUserName(unsigned char c) {
    return c == '/' || wire::IsControlCharacter(c);
}

// `masked` names what was starred in the frame before logging it, for the label of its dump.
void Log(const char* direction, const Frame& frame, std::string_view masked = {}) {
    // The hex dump is added only while debug mode is non-zero.
    transcript.Frame(direction, Describe(frame), frame.raw, debugMode.load() != 0, masked);
}

// Cuts frames from `buffer` and reads more only when no complete frame is there yet; bytes after a
// cut frame stay in `buffer` for the next call, which is why UCPBind passes the same buffer on
// each turn of its loop.
int ReadFrame(const wire::Channel& channel, std::string& buffer, Frame* frame, uint64_t deadline) {
    for (;;) {
        switch (CutFrame(buffer, frame)) {
            case Cut::kFrame:
                Log("received", *frame);
                return 0;
            case Cut::kGarbage:
                transcript.Line("received bytes that are no UCP frame: " +
                                wire::Printable(buffer.substr(0, 32)));
                return RIRERA_E_GARBAGE;
            case Cut::kTooLong:
                transcript.Line("received more than 100001 bytes without an end of frame");
                return RIRERA_E_TOO_LONG;
            case Cut::kMalformed:
                transcript.Line("received a malformed frame: " + wire::Printable(frame->raw));
                return RIRERA_E_BAD_RESPONSE;
            case Cut::kNeedMore:
                break;
        }
        if (int rc = wire::ReadMore(channel, buffer, deadline, kReadFailures, transcript)) {
            return rc;
        }
    }
}

// Puts back the "/" separators of the server's text, so fields {"N","07","bad","pw"} from 2 give
// "bad/pw".
std::string Join(const std::vector<std::string>& fields, size_t from) {
    std::string out;
    for (size_t i = from; i < fields.size(); ++i) {
        out += (i > from ? "/" : "") + fields[i];
    }
    return out;
}

}  // namespace
}  // namespace rirera

using namespace rirera;

extern "C" {

// Every connect starts a fresh transcript for this socket; the "#n" suffix of the host is left out
// of the logged line.
int UCPConnect(int socket, int /*reserved*/, const char* host, int port) {
    transcript.Clear();
    transcriptFd = socket;
    std::string why;
    int rc = wire::ConnectSocket(socket, host, port, timeoutMs.load(), &why);
    transcript.Line("connect to " + wire::HostWithoutSuffix(host ? host : "") + ":" +
                    std::to_string(port) + (rc == 0 ? ": connected" : ": failed, " + why));
    return rc;
}

int UCPBind(int socket, void* tlsSession, const char* user, const char* password) {
    if (socket != transcriptFd) {
        transcript.Clear();
        transcriptFd = socket;
    }
    serverText.Clear();
    refusal.clear();
    wire::Channel channel;
    channel.fd = socket;
    channel.timeoutMs = timeoutMs.load();
    // Checked after `refusal` is cleared, so UCPErrorText gives "Invalid socket" for this failure.
    if (socket < 0) {
        return RIRERA_E_ARGUMENT;
    }
    // A user name the frame cannot carry would reach the server as a malformed frame, answered
    // with a misleading error or not at all: refused before a byte is sent.
    refusal =
        wire::RefuseUnsendable("user name", user ? user : "", BreaksUserName, "a UCP/EMI frame");
    if (!refusal.empty()) {
        transcript.Line("login not sent: " + refusal);
        return RIRERA_E_ARGUMENT;
    }
    // The TLS operations are looked up before anything is sent; when they are missing the bind
    // fails with nothing on the wire.
    if (tlsSession) {
        channel.tls = tlsSession;
        channel.ops = wire::DeveriOps();
        if (!channel.ops) {
            return RIRERA_E_TLS_UNAVAILABLE;
        }
    }
    LoginRequest request;
    request.trn = nextTrn.fetch_add(1) % 100;
    request.oadc = user ? user : "";
    request.password = password ? password : "";
    std::string raw = BuildLogin(request);
    {
        // Logged from a copy whose password is starred, so that no dump shows it.
        LoginRequest masked = request;
        masked.password.assign(request.password.size(), '*');
        std::string copy = BuildLogin(masked);
        Frame sent;
        CutFrame(copy, &sent);
        Log("sent", sent, "password");
    }
    if (wire::SendAll(channel, raw.data(), raw.size()) != 0) {
        return RIRERA_E_SOCKET;
    }
    std::string buffer;
    // One deadline covers the whole wait: ignored frames do not extend it.
    uint64_t deadline = platform::TickMs() + static_cast<uint64_t>(channel.timeoutMs);
    for (;;) {
        Frame frame;
        int rc = ReadFrame(channel, buffer, &frame, deadline);
        if (rc != 0) {
            return rc;
        }
        // A frame that is not the result of operation 60 with this transaction reference is
        // skipped, and reading goes on until the deadline.
        if (frame.kind != 'R' || frame.operation != 60 || frame.trn != request.trn) {
            transcript.Line("not the answer to the login; ignored");
            continue;
        }
        // The checksum counts only on the answer to this login.
        if (!frame.checksumOk) {
            return RIRERA_E_CHECKSUM;
        }
        if (!frame.fields.empty() && frame.fields[0] == "A") {
            return 0;
        }
        // The error code must be a whole decimal number from 1 to 99: "07" returns 7, while "0",
        // "7x" or "" give RIRERA_E_BAD_RESPONSE.
        if (frame.fields.size() >= 2 && frame.fields[0] == "N") {
            char* end = nullptr;
            long code = std::strtol(frame.fields[1].c_str(), &end, 10);
            if (end == frame.fields[1].c_str() || *end || code <= 0 || code > 99) {
                return RIRERA_E_BAD_RESPONSE;
            }
            serverText.Set(static_cast<int>(code), Join(frame.fields, 2));
            return static_cast<int>(code);
        }
        return RIRERA_E_BAD_RESPONSE;
    }
}

const char* UCPErrorText(int code) {
    // Indexed by the server's error code; null entries fall through to "Unknown error".
    static const char* const texts[] = {
        nullptr,
        "Checksum error",
        "Syntax error",
        "Operation not supported by system",
        "Operation not allowed",
        "Call barring active",
        "AdC invalid",
        "Authentication failure",
        "Legitimisation code for all calls, failure",
        "GA not valid",
        "Repetition not allowed",
        "Legitimisation code for repetition, failure",
        "Priority call not allowed",
        "Legitimisation code for priority call, failure",
        "Urgent message not allowed",
        "Legitimisation code for urgent message, failure",
        "Reverse charging not allowed",
        "Legitimisation code for rev. charging, failure",
        "Deferred delivery not allowed",
        "New AC not valid",
        "New legitimisation code not valid",
        "Standard text not valid",
        "Time period not valid",
        "Message type not supported by system",
        "Message too long",
        "Requested standard text not valid",
        "Message type not valid for the pager type",
        "Message not found in SMSC",
        nullptr,
        nullptr,
        "Subscriber hang-up",
        "Fax group not supported",
        "Fax message type not supported",
        "Address already in list",
        "Address not in list",
        "List full, cannot add address to list",
        "RPID already in use",
        "Delivery in progress",
        "Message forwarded",
    };
    static const struct {
        int code;
        const char* text;
    } local[] = {
        {RIRERA_E_SOCKET, "Socket error while talking to the UCP server"},
        {RIRERA_E_TIMEOUT, "No answer from the UCP server within the time-out"},
        {RIRERA_E_CLOSED, "The UCP server closed the connection"},
        {RIRERA_E_CLOSED_MID_FRAME,
         "The UCP server closed the connection in the middle of a frame"},
        {RIRERA_E_GARBAGE, "The server sent data that is not UCP/EMI"},
        {RIRERA_E_TOO_LONG, "The UCP server sent an over-long frame"},
        {RIRERA_E_BAD_RESPONSE, "The UCP server sent a malformed or unexpected response"},
        {RIRERA_E_ARGUMENT, "Invalid socket"},
        {RIRERA_E_TLS_UNAVAILABLE, "The TLS library is not available"},
        {RIRERA_E_CHECKSUM, "The UCP server's response has a wrong checksum"},
    };
    // Thread-local, so each thread's text stays valid until its own next call.
    thread_local char buffer[512];
    // `refusal` is thread-local, so only the thread whose bind refused the user name gets the
    // detailed text.
    if (code == RIRERA_E_ARGUMENT && !refusal.empty()) {
        std::snprintf(buffer, sizeof buffer, "%s", refusal.c_str());
        return buffer;
    }
    // The library's own codes get fixed texts with no number and no server text.
    for (const auto& l : local) {
        if (l.code == code) {
            return l.text;
        }
    }
    const char* text =
        code > 0 && code < static_cast<int>(sizeof texts / sizeof texts[0]) ? texts[code] : nullptr;
    std::snprintf(buffer, sizeof buffer, "%02d: %s", code, text ? text : "Unknown error");
    // The server text recorded by UCPBind is handed the same code here before the text is
    // returned.
    serverText.AppendTo(code, buffer, sizeof buffer);
    return buffer;
}

void UCPSetDebugMode(int mode) {
    debugMode = mode;
}

void UCPSetTimeout(int milliseconds) {
    // Read again by each connect and bind, so a change applies from the next call on.
    timeoutMs = milliseconds > 0 ? milliseconds : kDefaultTimeoutMs;
}

// Copies the transcript into the caller's buffer through wire::CopyOut.
int UCPGetTranscript(char* buffer, int size) {
    return wire::CopyOut(transcript.Text(), buffer, size);
}

}  // extern "C"
