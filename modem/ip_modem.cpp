// IP modems over TCP with telnet negotiation, and the TCP connect and close helpers.
#include "modem/ip_modem.h"

#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "config/text.h"
#include "modem/box.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/net.h"
#include "platform/serial_port.h"

namespace modem {
namespace {

// Upper bound on the alternatives text that WaitForPrompt looks at. It also caps how much of the
// newest input is kept when the buffer fills, so a single alternative still fits in what is kept.
constexpr std::size_t kAlternativesMax = 1023;
// HostWithoutSuffix cuts the host to this many characters before it looks for a "#" suffix.
constexpr std::size_t kHostMax = 249;
// Length limit passed to IniGetString for each setting that OpenIpModem reads.
constexpr std::size_t kSettingSize = 500;

// An empty view also passes, so "gw#" counts as a suffix and becomes "gw".
bool AllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Scanning resumes after the inserted text, so a replacement that contains `from` is not replaced
// again. Example: "[" to "\x5B" does not rescan its own output.
void Replace(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// Sends the three-byte telnet reply IAC verb option through ModemWrite. Once the IP modem flag is
// set, it goes out one byte at a time.
void SendCommand(int socket, unsigned char verb, unsigned char option) {
    const char reply[3] = {static_cast<char>(kIac), static_cast<char>(verb),
                           static_cast<char>(option)};
    ModemWrite(socket, std::string_view(reply, 3));
}

// Handles the telnet commands at the head of the buffer. Returns false when the head holds a
// command whose rest has not arrived yet (it stays until it does).
bool HandleCommands(int socket, char* buffer, std::size_t& count, bool& offered, bool& text) {
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(buffer[i]); };
    // Shifts the rest of the buffer to the front and zero-fills the freed tail, so the buffer
    // stays zero-ended for Matches and for later string views.
    auto remove = [&](std::size_t n) {
        std::memmove(buffer, buffer + n, count - n);
        count -= n;
        std::memset(buffer + count, 0, n);
    };
    // Commands are taken only from the head, and only until text has arrived. After that, an IAC
    // passes through as data. Example: IAC DO 1 followed by "login:" is answered and removed, then
    // 'l' sets text.
    while (!text && count >= 1 && at(0) == kIac) {
        // A lone IAC may begin any command, so it is kept until the next byte arrives.
        if (count < 2) {
            return false;
        }
        unsigned char verb = at(1);
        // IAC IAC: the first byte is dropped and the second stays as a data byte.
        if (verb == kIac) {
            // An escaped data byte: the text begins here.
            remove(1);
            text = true;
            break;
        }
        // Verbs below SE (240) are not telnet commands, so the IAC and what follows count as data.
        if (verb < kSe) {
            text = true;  // not a command: data
            break;
        }
        if (verb >= kWill) {  // WILL, WONT, DO, DONT
            if (count < 3) {
                return false;
            }
            unsigned char option = at(2);
            // The first DO of a wait also offers suppress-go-ahead in both directions; offered
            // starts false in each WaitForPrompt call. Every DO is then agreed to only for
            // suppress-go-ahead and refused for any other option. WILL and WONT are removed
            // without an answer.
            if (verb == kDo) {
                if (!offered) {
                    offered = true;
                    SendCommand(socket, kDo, kSuppressGoAhead);
                    SendCommand(socket, kWill, kSuppressGoAhead);
                }
                SendCommand(socket, option == kSuppressGoAhead ? kWill : kWont, option);
            } else if (verb == kDont) {
                SendCommand(socket, kWont, option);
            }
            remove(3);
        } else if (verb == kSb) {
            std::size_t end = 2;
            while (end + 1 < count && !(at(end) == kIac && at(end + 1) == kSe)) {
                ++end;
            }
            if (end + 1 >= count) {
                return false;  // its IAC SE has not arrived yet
            }
            remove(end + 2);
        } else {
            remove(2);  // GA, EL, EC, AYT, AO, IP, BRK, DM, NOP, SE
        }
    }
    // Data at the head ends negotiation for the rest of this wait.
    if (count > 0 && at(0) != kIac) {
        text = true;
    }
    return true;
}

// Splits the alternatives at each "+++" and returns true when any piece occurs anywhere in the
// received bytes. An empty piece ends the search with false. Example: "Username+++Login" checks
// "Username", then "Login", against "...Login: ".
bool Matches(const char* buffer, std::size_t count, std::string_view alternatives) {
    std::string_view received(buffer, count);
    std::size_t start = 0;
    while (start <= alternatives.size()) {
        std::size_t end = alternatives.find("+++", start);
        std::string_view alt = alternatives.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (alt.empty()) {
            return false;
        }
        if (received.find(alt) != std::string_view::npos) {
            return true;
        }
        if (end == std::string_view::npos) {
            return false;
        }
        start = end + 3;
    }
    return false;
}

// Setting the caller's socket to -1 keeps it from being used as a link after it is closed.
void Fail(int& socket, const std::string& text) {
    ShowError(text);
    platform::LinkClose(socket);
    socket = -1;
}

}  // namespace

// Each pass reads what arrives within the remaining time, handles telnet commands at the head, and
// tests for a match only when no command is left incomplete. A match returns the byte count, which
// is never zero.
std::size_t WaitForPrompt(int socket, char* buffer, std::size_t size, std::string_view alternatives,
                          unsigned seconds) {
    // With no room for the terminating zero, nothing can be held.
    if (size == 0) {
        return 0;
    }
    alternatives = alternatives.substr(0, std::min(alternatives.size(), kAlternativesMax));
    std::memset(buffer, 0, size);
    // Example: the 2048-byte prompt buffer holds at most 2047 bytes of received data.
    const std::size_t capacity = size - 1;
    const uint64_t limit = uint64_t{seconds} * 1000;
    const uint64_t start = platform::TickMs();
    std::size_t count = 0;
    bool offered = false;  // the suppress-go-ahead offers went out in this wait
    bool text = false;     // ordinary text has arrived: later commands are data
    for (;;) {
        uint64_t elapsed = platform::TickMs() - start;
        if (elapsed > limit) {
            return 0;
        }
        // Example: with capacity 2047, keep is 1023. The kept tail may start mid-stream, so text
        // is set and its leading bytes are no longer taken as commands.
        if (count >= capacity) {
            // Full without a match: keep the newest part, long enough for any alternative.
            std::size_t keep = std::min(capacity / 2, kAlternativesMax);
            std::memmove(buffer, buffer + count - keep, keep);
            std::memset(buffer + keep, 0, size - keep);
            count = keep;
            text = true;
        }
        // The read waits at most for the time that is left before the deadline.
        long n = platform::LinkRead(socket, buffer + count, capacity - count,
                                    static_cast<uint32_t>(limit - elapsed));
        if (n < 0) {
            return 0;
        }
        count += static_cast<std::size_t>(n);
        // While a partial command sits at the head, matching waits until the rest of the command
        // arrives.
        bool complete = HandleCommands(socket, buffer, count, offered, text);
        if (complete && count > 0 && Matches(buffer, count, alternatives)) {
            return count;
        }
        // An empty read that ends at or after the deadline finishes the wait without a match.
        if (n == 0 && platform::TickMs() - start >= limit) {
            return 0;
        }
    }
}

bool NormalizeDottedIpv4(std::string& text) {
    config::TrimRight(text);
    std::string_view s = config::SkipBlanks(std::string_view(text));
    long groups[4] = {0, 0, 0, 0};
    int dots = 0;
    bool digits = false;
    for (char c : s) {
        if (c == '.') {
            if (++dots > 3) {
                return false;
            }
            digits = false;
        } else if (c >= '0' && c <= '9') {
            groups[dots] = groups[dots] * 10 + (c - '0');
            if (groups[dots] > 255) {
                return false;
            }
            digits = true;
        } else {
            return false;
        }
    }
    (void)digits;
    text = Format("%ld.%ld.%ld.%ld", groups[0], groups[1], groups[2], groups[3]);
    return true;
}

// Only the first "#" is examined. Example: "gw#2" gives "gw", while "a#b#3" stays whole because
// "b#3" is not all digits.
std::string HostWithoutSuffix(std::string_view host) {
    std::string name(host.substr(0, std::min(host.size(), kHostMax)));
    if (std::size_t hash = name.find('#');
        hash != std::string::npos && AllDigits(std::string_view(name).substr(hash + 1))) {
        name.resize(hash);
    }
    return name;
}

// A dotted literal is connected to directly. A name is resolved, and each address is tried once,
// starting from a clock-chosen index so repeated connects spread over the addresses. Example: 3
// addresses and a tick of 10001 give the order 2, 0, 1.
int ConnectTcp(int socket, std::string_view host, uint16_t port) {
    std::string name = HostWithoutSuffix(host);
    const platform::NetOps& net = platform::Net();
    if (NormalizeDottedIpv4(name)) {
        in_addr addr{};
        if (inet_pton(AF_INET, name.c_str(), &addr) != 1) {
            return 1;
        }
        return net.connect(net.ctx, socket, addr.s_addr, port) == 0 ? 0 : 1;
    }
    std::vector<uint32_t> addresses;
    if (net.resolve(net.ctx, name, &addresses) != 0 || addresses.empty()) {
        return 1;
    }
    const std::size_t n = addresses.size();
    const std::size_t first = static_cast<std::size_t>(platform::TickMs() % n);
    for (std::size_t i = 0; i < n; ++i) {
        if (net.connect(net.ctx, socket, addresses[(first + i) % n], port) == 0) {
            return 0;
        }
    }
    return 1;
}

// Each poll waits up to 5 s, and a quiet poll sleeps 100 ms before the time limit is checked
// again. The drain ends when a poll fails, when the socket is readable with nothing waiting (the
// peer has closed), or when a read fails. Each pass discards at most 500 bytes.
void DrainSocket(int socket, unsigned seconds) {
    const uint64_t start = platform::TickMs();
    const uint64_t limit = uint64_t{seconds} * 1000;
    while (platform::TickMs() - start < limit) {
        int r = platform::PollWait(socket, POLLIN, 5000);
        if (r < 0) {
            return;
        }
        if (r == 0) {
            platform::SleepMs(100);
            continue;
        }
        long waiting = platform::BytesWaiting(socket);
        if (waiting <= 0) {
            return;
        }
        char discard[500];
        long got = platform::SocketReadNow(
            socket, discard, static_cast<std::size_t>(std::min<long>(waiting, sizeof discard)));
        if (got <= 0) {
            return;
        }
    }
}

// Only a socket with a peer is half-closed and drained. This lets the peer see the end of data
// while its last bytes are still read.
void CloseSocketGracefully(int socket) {
    if (socket < 0) {
        return;
    }
    if (platform::SocketHasPeer(socket)) {
        platform::ShutdownSend(socket);
        DrainSocket(socket, 60);
    }
    platform::LinkClose(socket);
}

// The "\r" escapes are replaced first, then the "\n" escapes.
void UnescapeCrLf(std::string& text) {
    Replace(text, "\\r", "\r");
    Replace(text, "\\n", "\n");
}

// Example: "IPModem - [a]" becomes "IPModem - \x5Ba\x5D", written as literal backslash sequences.
std::string IpModemSectionName(std::string_view title) {
    std::string s(title);
    Replace(s, "[", "\\x5B");
    Replace(s, "]", "\\x5D");
    return s;
}

ModemConnection OpenIpModem(const std::string& title) {
    ModemConnection c;
    // Skips the 10-character "IPModem - " prefix. Example: "IPModem - gw#2:23" gives host "gw#2"
    // and port 23, and ConnectTcp later drops the "#2".
    std::string rest = title.size() > 10 ? title.substr(10) : std::string();
    std::size_t colon = rest.find(':');
    std::string host = rest.substr(0, colon);
    long port = colon == std::string::npos ? 0 : config::DecimalValue(rest.substr(colon + 1));
    // A missing colon leaves the port at 0, so it is rejected here as well.
    if (port <= 0 || port > 65535) {
        ShowError("Cannot parse port number for IP Modem - " + rest);
        return c;
    }
    int s = platform::TcpSocket();
    if (s < 0) {
        ShowError("IP Modem Failure -- General Socket Error");
        return c;
    }
    if (ConnectTcp(s, host, static_cast<uint16_t>(port)) != 0) {
        Fail(s, Format("Cannot connect to IP Modem at %s:%u", host.c_str(),
                       static_cast<unsigned>(port)));
        return c;
    }
    // The flag is set before the first write, so every ModemWrite on this socket from here on goes
    // byte by byte.
    SetIpModemFlag();
    platform::SetNonBlocking(s, true);
    platform::SetSendBufferSize(s, 0);

    const std::string file = ModemConfigFile();
    const std::string section = IpModemSectionName(title);
    // Settings are read from the title's escaped section in the configured file. A missing key
    // reads as "", which skips the step that depends on it.
    auto setting = [&](const std::string& key) {
        return platform::IniGetString(file, section, key, "", kSettingSize);
    };
    // All waits share this buffer. After a failed wait it still holds, zero-ended, what that wait
    // received; the username check below reads it.
    std::vector<char> buffer(kPromptBufferSize);
    auto wait = [&](std::string_view alternatives, unsigned seconds) {
        return WaitForPrompt(s, buffer.data(), buffer.size(), alternatives, seconds) != 0;
    };

    if (std::string user = setting("Username"); !user.empty()) {
        if (!wait("Username+++User name+++User+++Login", 10)) {
            Fail(s, "IP Modem connection failed, waiting for login/username prompt");
            return c;
        }
        ModemWrite(s, user + "\r\n");
    }
    if (std::string password = setting("Password"); !password.empty()) {
        if (!wait("Password+++pass", 10)) {
            Fail(s, "IP Modem connection failed, waiting for password prompt");
            return c;
        }
        ModemWrite(s, password + "\r\n");
    }
    // Script pairs are numbered from 1 up to 1000, and the first missing WaitFor ends the script.
    // A WaitFor with no Send only waits. Both values may use the \r and \n escapes, and a WaitFor
    // may list "+++"-separated alternatives.
    for (unsigned n = 1; n <= 1000; ++n) {
        std::string waitFor = setting("IPModemInitWaitFor" + std::to_string(n));
        if (waitFor.empty()) {
            break;
        }
        UnescapeCrLf(waitFor);
        if (!wait(waitFor, 30)) {
            Fail(s, "IP Modem connection failed, waiting for prompt:  " + waitFor);
            return c;
        }
        std::string send = setting("IPModemInitSend" + std::to_string(n));
        if (!send.empty()) {
            UnescapeCrLf(send);
            ModemWrite(s, send);
            platform::SleepMs(1000);
        }
    }

    // The modem is given time to settle, pending output is discarded, and two carriage returns go
    // out a second apart before echo is switched on with ATE1.
    platform::SleepMs(3000);
    ModemDrain(s);
    ModemWrite(s, "\r");
    platform::SleepMs(1000);
    ModemWrite(s, "\r");
    platform::SleepMs(1000);
    ModemWrite(s, "ATE1\r");
    platform::SleepMs(100);

    const char* kNoOk = "IP Modem connection failed, waiting for prompt:  OK";
    // The link is handed over only after an OK to ATE1 and a second OK to "AT".
    if (wait("OK", 30)) {
        ModemWrite(s, "AT\r");
        if (wait("OK", 30)) {
            c.link = s;
            return c;
        }
        Fail(s, kNoOk);
        return c;
    }
    std::string_view received(buffer.data());
    // Matched case-insensitively against the bytes of the failed wait: a login prompt there means
    // the server asked for a username that no setting supplied.
    if (config::FindNoCase(received, "Username") || config::FindNoCase(received, "User") ||
        config::FindNoCase(received, "Login")) {
        Fail(s,
             "IP Modem requires username for connection.\r\nEdit ZIZOD.INI, and add Username= "
             "setting under [" +
                 section + "] header.");
        return c;
    }
    // Otherwise the error is shown, but one more "AT" is still tried, and a late OK still yields
    // the link.
    ShowError(kNoOk);
    ModemWrite(s, "AT\r");
    if (wait("OK", 30)) {
        c.link = s;
        return c;
    }
    Fail(s, kNoOk);
    return c;
}

}  // namespace modem
