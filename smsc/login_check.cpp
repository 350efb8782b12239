// The UCP/EMI and CIMD2 tests and the shared parts of the connection tests; see login_check.h.
#include "smsc/login_check.h"

#include <algorithm>
#include <functional>

#include "modem/box.h"
#include "modem/ip_modem.h"
#include "platform/net.h"
#include "smsc/login_settings.h"

namespace smsc {
namespace {

using modem::Format;

// Returned when no socket can be created. Like every failure message here it ends in the "Save
// connection?" question, which fail cuts off before logging.
constexpr const char* kSocketError =
    "Unable to connect.  General socket error.\r\n\r\nSave connection?";

// The calls of one protocol library the test makes.
struct LoginCalls {
    const char* name;  // "UCP", "CIMD"
    const char* okMessage;
    // Only when true is a non-zero localPort bound before connecting. The CIMD test sets it false
    // and also clears the port.
    bool canBindLocal;
    std::function<int(int socket, const char* host, int port)> connect;
    std::function<int(int socket, const char* user, const char* password)> bind;
    std::function<const char*(int code)> errorText;
    // A plain function pointer that may be null. AppendLibraryTranscript then adds nothing.
    int (*getTranscript)(char*, int);
};

// Builds the outcome in place: log is a reference to o.transcript. Every line logged, the library
// transcripts included, ends up in the returned outcome on success and on failure.
platform::TestOutcome RunLoginTest(const LoginTestRequest& r, const LoginCalls& calls) {
    platform::TestOutcome o;
    std::string& log = o.transcript;
    log += Format("%s session to %s:%u\n", calls.name, r.host.c_str(), r.port);
    int socket = platform::TcpSocket();
    // Logs the message without its question, closes the socket and returns a copy of o marked
    // failed. offerSave is set, so the box can offer to save anyway.
    auto fail = [&](std::string message, int focus) {
        // For "Unable to connect to UCP server at h:3000\r\n\r\nSave connection?" the log gets
        // "Failed: Unable to connect to UCP server at h:3000". A message without that tail is
        // logged whole, since find gives npos.
        log += "Failed: " + message.substr(0, message.find("\r\n\r\nSave connection?")) + "\n";
        modem::CloseSocketGracefully(socket);
        o.ok = false;
        o.message = std::move(message);
        o.focus = focus;
        o.offerSave = true;
        return o;
    };
    if (socket < 0) {
        return fail(kSocketError, kDirectHost);
    }
    if (calls.canBindLocal && r.localPort != 0) {
        if (!platform::BindLocalPort(socket, r.localPort)) {
            return fail(Format("Unable to bind to local %s port %lu\r\n\r\nSave connection?",
                               calls.name, r.localPort),
                        kUcpLocalPort);
        }
        log += Format("Local port %lu bound\n", r.localPort);
    }
    // The transcript is read here only when the connect fails. On success it is read once, after
    // bind, so it covers connect and login together.
    if (calls.connect(socket, r.host.c_str(), static_cast<int>(r.port)) != 0) {
        AppendLibraryTranscript(log, "", calls.getTranscript);
        return fail(Format("Unable to connect to %s server at %s:%u\r\n\r\nSave connection?",
                           calls.name, r.host.c_str(), r.port),
                    kDirectHost);
    }
    int rc = calls.bind(socket, r.user.c_str(), r.password.c_str());
    AppendLibraryTranscript(log, "", calls.getTranscript);
    if (rc != 0) {
        // errorText may return null. The box then shows an empty line where the library's reason
        // would go.
        const char* text = calls.errorText(rc);
        return fail(Format("Unable to login to %s server with specified parameters.\r\n%s\r\n\r\n"
                           "Save connection?",
                           calls.name, text ? text : ""),
                    kDirectHost);
    }
    log += "Logged in\n";
    modem::CloseSocketGracefully(socket);
    o.ok = true;
    o.message = calls.okMessage;
    return o;
}

}  // namespace

platform::TestOutcome RunUcpTest(const LoginTestRequest& r, const app::UcpEntryPoints* ucp) {
    // A missing table or connect entry returns an outcome with only a message and a focus, without
    // offerSave, so no save question follows.
    if (!ucp || !ucp->UCPConnect) {
        return {.message = "The UCP/EMI library (RIRERA.DLL) is not available.",
                .focus = kDirectHost};
    }
    LoginCalls calls{
        "UCP",
        kUcpOkMessage,
        true,
        [ucp](int s, const char* host, int port) { return ucp->UCPConnect(s, 0, host, port); },
        [ucp](int s, const char* user, const char* password) {
            return ucp->UCPBind(s, nullptr, user, password);
        },
        [ucp](int code) { return ucp->UCPErrorText(code); },
        ucp->UCPGetTranscript};
    return RunLoginTest(r, calls);
}

platform::TestOutcome RunCimdTest(const LoginTestRequest& r, const app::CimdEntryPoints* cimd) {
    if (!cimd || !cimd->CIMDConnect) {
        return {.message = "The CIMD2 library (VIDEDER.DLL) is not available.",
                .focus = kDirectHost};
    }
    LoginCalls calls{
        "CIMD",
        kCimdOkMessage,
        false,
        [cimd](int s, const char* host, int port) { return cimd->CIMDConnect("", s, host, port); },
        [cimd](int s, const char* user, const char* password) {
            return cimd->CIMDBind("", s, user, password);
        },
        [cimd](int code) { return cimd->CIMDErrorText(code); },
        cimd->CIMDGetTranscript};
    LoginTestRequest request = r;
    // The port is cleared on a copy, which leaves the caller's request untouched.
    request.localPort = 0;  // CIMD2 connections have no local port
    return RunLoginTest(request, calls);
}

void AppendLibraryTranscript(std::string& transcript, const char* prefix,
                             int (*getTranscript)(char* buffer, int size)) {
    if (!getTranscript) {
        return;
    }
    // Asks for the length first with a null buffer. It then fetches into a buffer one longer,
    // leaving room for a terminator, and trims back to n characters.
    int n = getTranscript(nullptr, 0);
    if (n <= 0) {
        return;
    }
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    getTranscript(text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(n));
    std::string_view rest = text;
    // Splits on '\n' and drops a trailing '\r', so CRLF and LF transcripts come out alike, and
    // puts prefix before each line. "A\r\nB" with prefix "TLS: " gives "TLS: A\nTLS: B\n", since
    // the last line gets a newline too.
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        transcript += prefix;
        transcript += line;
        transcript += '\n';
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
}

std::string StartTlsSession(const app::TlsEntryPoints* tls, int socket, const std::string& host,
                            DeveriSession* session, std::string& transcript) {
    *session = nullptr;
    if (!tls || !tls->sslInitSession) {
        transcript += "TLS: the TLS library is not available\n";
        return "The TLS library (DEVERI.DLL) is not available";
    }
    char reason[DEVERI_ERROR_TEXT_SIZE] = "";
    const std::string name = modem::HostWithoutSuffix(host);
    // The host-aware call is used only when the entry point exists and the host is not empty after
    // its "#n" suffix is cut.
    if (tls->sslInitSessionHost && !name.empty()) {
        *session = tls->sslInitSessionHost(socket, name.c_str(), reason);
    } else {
        *session = tls->sslInitSession(socket, reason);
    }
    // The transcript is appended whether the handshake succeeded or not, so the details show how a
    // failure came about.
    AppendLibraryTranscript(transcript, "TLS: ", tls->sslGetTranscript);
    // Success is told by *session. On failure the reason the library wrote is returned, and it
    // stays "" if the library wrote none.
    return *session ? std::string() : std::string(reason);
}

}  // namespace smsc
