// The AT dialogue of the GPRS dial and the connect helper around it (see gprs_dialogue.h).
#include "libs/vovude/gprs_dialogue.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "modem/modem.h"
#include "platform/clock.h"
#include "platform/fd_io.h"
#include "platform/safe_open.h"
#include "platform/serial_port.h"

namespace vovude {

namespace {

// Each command is tried this often before the modem counts as silent: a modem that was just
// switched to the port may lose the first characters.
constexpr int kAttentionTries = 3;
// The cap of IsSendableApn; it also bounds the length of the AT+CGDCONT command that carries the
// APN.
constexpr std::size_t kMaxApn = 100;
// Characters past this many in one answer line are dropped, so a modem that never sends a line end
// cannot grow the line without bound; the line is classified by its first 512 characters.
constexpr std::size_t kMaxLine = 512;
// The most ReadRegularFile may read of the settings file.
constexpr std::size_t kMaxSettingsFile = 4096;

// kNone stands both for a line that is no final result code and for a deadline reached without
// one; kLinkFailed for a port that could not be read or written.
enum class Final {
    kNone,
    kOk,
    kConnect,
    kError,
    kNoCarrier,
    kBusy,
    kNoDialtone,
    kNoAnswer,
    kLinkFailed
};

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The final result code a line of the modem's answer is, if any.
Final Classify(std::string_view line) {
    if (line == "OK") {
        return Final::kOk;
    }
    // A speed suffix such as "CONNECT 115200" still counts as CONNECT; "CONNECTED" does not.
    if (line == "CONNECT" || StartsWith(line, "CONNECT ")) {
        return Final::kConnect;
    }
    if (line == "ERROR" || StartsWith(line, "+CME ERROR") || StartsWith(line, "+CMS ERROR")) {
        return Final::kError;
    }
    if (line == "NO CARRIER") {
        return Final::kNoCarrier;
    }
    if (line == "BUSY") {
        return Final::kBusy;
    }
    if (line == "NO DIALTONE" || line == "NO DIAL TONE") {
        return Final::kNoDialtone;
    }
    if (line == "NO ANSWER") {
        return Final::kNoAnswer;
    }
    return Final::kNone;
}

// Reads the answer line by line until a final result code, for at most `timeoutMs`.
Final AwaitFinal(int fd, uint32_t timeoutMs) {
    const uint64_t deadline = platform::TickMs() + timeoutMs;
    std::string line;
    for (;;) {
        // The deadline is checked on each pass, so a modem that keeps sending lines without a
        // final code still ends the wait.
        uint64_t now = platform::TickMs();
        if (now >= deadline) {
            return Final::kNone;
        }
        char buffer[256];
        long n =
            platform::LinkRead(fd, buffer, sizeof buffer, static_cast<uint32_t>(deadline - now));
        if (n < 0) {
            return Final::kLinkFailed;
        }
        for (long i = 0; i < n; ++i) {
            char c = buffer[i];
            // CR and LF each end a line, so CR LF yields an empty line in between, which Classify
            // reports as kNone, as it does an echoed command. Bytes after a final code in the same
            // read are discarded.
            if (c == '\r' || c == '\n') {
                Final f = Classify(line);
                line.clear();
                if (f != Final::kNone) {
                    return f;
                }
            } else if (line.size() < kMaxLine) {
                line += c;
            }
        }
    }
}

Final Exchange(int fd, std::string_view command, uint32_t timeoutMs) {
    if (!modem::ModemWrite(fd, command)) {
        return Final::kLinkFailed;
    }
    return AwaitFinal(fd, timeoutMs);
}

// OK and CONNECT both become kConnected; RunGprsDialogue turns the one it did not expect into
// kError before calling this.
DialogueResult ResultOf(Final f) {
    switch (f) {
        case Final::kNone:
            return DialogueResult::kNoResponse;
        case Final::kOk:
        case Final::kConnect:
            return DialogueResult::kConnected;
        case Final::kError:
            return DialogueResult::kError;
        case Final::kNoCarrier:
            return DialogueResult::kNoCarrier;
        case Final::kBusy:
            return DialogueResult::kBusy;
        case Final::kNoDialtone:
            return DialogueResult::kNoDialtone;
        case Final::kNoAnswer:
            return DialogueResult::kNoAnswer;
        case Final::kLinkFailed:
            return DialogueResult::kLinkFailed;
    }
    return DialogueResult::kError;
}

bool ParseNumber(std::string_view text, uint32_t* value) {
    // Nine digits at most keep 999999999 within uint32_t, so the sum cannot overflow; signs,
    // blanks and an empty text fail, and `value` is written only on success.
    if (text.empty() || text.size() > 9) {
        return false;
    }
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    *value = v;
    return true;
}

}  // namespace

bool IsSendableApn(std::string_view apn) {
    if (apn.size() > kMaxApn) {
        return false;
    }
    for (char c : apn) {
        // DEL and every byte below 0x20 are refused; bytes from 0x80 up pass.
        if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

DialogueResult RunGprsDialogue(int fd, const DialogueSettings& settings) {
    if (!IsSendableApn(settings.apn)) {
        return DialogueResult::kBadSettings;
    }
    Final f = Final::kNone;
    // Up to three tries, each after draining stale input; only silence (kNone) leads to another
    // try. For example, two silent tries and then OK go on with OK.
    for (int i = 0; i < kAttentionTries && f == Final::kNone; ++i) {
        modem::ModemDrain(fd);
        f = Exchange(fd, "AT\r", settings.commandTimeoutMs);
    }
    if (f != Final::kOk) {
        // A CONNECT to AT or ATE0 is reported as kError, not as the kConnected that ResultOf would
        // give.
        return f == Final::kConnect ? DialogueResult::kError : ResultOf(f);
    }
    f = Exchange(fd, "ATE0\r", settings.commandTimeoutMs);
    if (f != Final::kOk) {
        return f == Final::kConnect ? DialogueResult::kError : ResultOf(f);
    }
    if (!settings.apn.empty()) {
        f = Exchange(fd, "AT+CGDCONT=1,\"IP\",\"" + settings.apn + "\"\r",
                     settings.commandTimeoutMs);
        // ERROR to the context definition has its own outcome, kApnRefused, so it can be told
        // apart from an ERROR to the other commands.
        if (f == Final::kError) {
            return DialogueResult::kApnRefused;
        }
        if (f != Final::kOk) {
            return f == Final::kConnect ? DialogueResult::kError : ResultOf(f);
        }
    }
    // Only the dial waits dialTimeoutMs; CONNECT maps to kConnected, NO CARRIER, BUSY and the like
    // to their own outcomes.
    f = Exchange(fd, "ATD*99***1#\r", settings.dialTimeoutMs);
    if (f == Final::kOk) {
        return DialogueResult::kError;  // a dial that ends in OK went nowhere
    }
    return ResultOf(f);
}

std::string FormatDialogueSettings(const DialogueSettings& settings,
                                   const std::string& resultFile) {
    // The lines are read back by ParseDialogueSettings, which refuses the file unless the APN
    // passes IsSendableApn.
    return "apn=" + settings.apn +
           "\ncommand-timeout-ms=" + std::to_string(settings.commandTimeoutMs) +
           "\ndial-timeout-ms=" + std::to_string(settings.dialTimeoutMs) +
           "\nresult=" + resultFile + "\n";
}

bool ParseDialogueSettings(std::string_view text, DialogueSettings* settings,
                           std::string* resultFile) {
    DialogueSettings s;
    std::string result;
    std::size_t start = 0;
    // Empty lines are skipped and the value is everything after the first '=', so "apn=a=b" gives
    // the APN "a=b". A repeated key keeps its last value, a missing one keeps its default, and a
    // line without '=' or with an unknown key fails the whole file.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            return false;
        }
        std::string_view key = line.substr(0, eq);
        std::string_view value = line.substr(eq + 1);
        if (key == "apn") {
            s.apn = std::string(value);
        } else if (key == "command-timeout-ms") {
            if (!ParseNumber(value, &s.commandTimeoutMs)) {
                return false;
            }
        } else if (key == "dial-timeout-ms") {
            if (!ParseNumber(value, &s.dialTimeoutMs)) {
                return false;
            }
        } else if (key == "result") {
            result = std::string(value);
        } else {
            return false;
        }
    }
    if (!IsSendableApn(s.apn)) {
        return false;
    }
    *settings = s;
    *resultFile = result;
    return true;
}

int ConnectHelperMain(int argc, char** argv) {
    DialogueSettings settings;
    std::string resultFile;
    std::string text;
    // Starts as kBadSettings, so a wrong argument count, an unreadable file or a file that does
    // not parse all end with status 1.
    DialogueResult result = DialogueResult::kBadSettings;
    if (argc == 2 && platform::ReadRegularFile(argv[1], kMaxSettingsFile, &text) &&
        ParseDialogueSettings(text, &settings, &resultFile)) {
        // pppd hands the port over in raw mode; a port reached any other way is made raw here,
        // so that answers arrive as they come and not line by line.
        termios t{};
        // The port is made raw only when it is a terminal; a failure of tcsetattr is not checked.
        if (::isatty(0) && ::tcgetattr(0, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(0, TCSANOW, &t);
        }
        result = RunGprsDialogue(0, settings);
    }
    // resultFile is set only by a successful parse, so with unusable settings the exit status is
    // the only report.
    if (!resultFile.empty()) {
        int fd =
            ::open(resultFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            platform::WriteAllFd(fd, std::to_string(static_cast<int>(result)) + "\n");
            ::close(fd);
        }
    }
    return static_cast<int>(result);
}

}  // namespace vovude
