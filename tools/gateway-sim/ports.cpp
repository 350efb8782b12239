// The simulated services' listening ports; see ports.h.
#include "tools/gateway-sim/ports.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "config/text.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/net.h"

namespace gatewaysim {
namespace {

// Counted from the accept, not from the client's last data, so even a client that keeps sending is
// dropped after ten seconds.
constexpr uint64_t kClientLimitMs = 10000;  // a silent client is let go after this
// A client that sends more than this before its request is complete is dropped unanswered.
constexpr std::size_t kRequestLimit = 65536;

// MSG_NOSIGNAL keeps a peer that has gone from raising SIGPIPE, and MSG_DONTWAIT keeps the main
// loop from waiting on a full buffer.
void SendText(int fd, std::string_view text) {
    // Replies are a few hundred bytes: the socket's buffer takes them whole.
    ssize_t ignored = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)ignored;
}

}  // namespace

uint16_t ConfiguredPort(const std::string& path, const std::string& section,
                        const std::string& key) {
    long n = config::DecimalValue(platform::IniGetString(path, section, key));
    // Example: "8080" gives 8080; "0", "70000" or a missing key give 0.
    return n >= 1 && n <= 65535 ? static_cast<uint16_t>(n) : 0;
}

std::string HttpAnswer(const std::string& title) {
    std::string body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
                       "</title></head>\n<body><h1>" + title +
                       "</h1>\n<p>The simulated service answers on this port.</p></body></html>\n";
    // Connection: close matches what Answer does: the client is closed right after the page is
    // sent.
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

bool Listener::Open(uint16_t port, Kind kind, std::string title) {
    // Reopening first drops the old socket and every client of it.
    Close();
    port_ = port;
    kind_ = kind;
    title_ = std::move(title);
    taken_ = false;
    if (port == 0) {
        return false;
    }
    fd_ = platform::ListenLoopbackOn(port);
    if (fd_ < 0) {
        // Only EADDRINUSE counts as taken; any other failure returns false with taken() still
        // false.
        taken_ = errno == EADDRINUSE;
        return false;
    }
    // Non-blocking, so accept4 in Serve returns at once when nobody waits.
    platform::SetNonBlocking(fd_, true);
    return true;
}

void Listener::Close() {
    for (Client& c : clients_) {
        ::close(c.fd);
    }
    clients_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool Listener::Answer(Client& c) {
    char buffer[4096];
    for (;;) {
        // Everything that has arrived is drained first; EAGAIN ends the reading, EINTR retries.
        ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            c.received.append(buffer, static_cast<std::size_t>(n));
            if (c.received.size() > kRequestLimit) {
                return false;
            }
            continue;
        }
        if (n == 0) {
            return false;  // the peer closed
        }
        if (errno == EINTR) {
            continue;
        }
        break;  // nothing more now
    }
    if (kind_ == Kind::kHttp) {
        // The header ends at a blank line, with CRLF or bare LF; until then the client is kept for
        // later calls.
        if (c.received.find("\r\n\r\n") == std::string::npos &&
            c.received.find("\n\n") == std::string::npos) {
            return true;  // the request is not complete yet
        }
        SendText(c.fd, HttpAnswer(title_));
        return false;
    }
    // SMTP: a line at a time.
    for (;;) {
        std::size_t end = c.received.find('\n');
        if (end == std::string::npos) {
            return true;
        }
        std::string line = c.received.substr(0, end);
        c.received.erase(0, end + 1);
        // Only a line beginning with QUIT ends the session; every other line, complete or not as a
        // command, gets "250 OK".
        if (config::FindNoCase(line, "QUIT") == std::size_t{0}) {
            SendText(c.fd, "221 Bye\r\n");
            return false;
        }
        SendText(c.fd, "250 OK\r\n");
    }
}

void Listener::Serve() {
    if (fd_ < 0) {
        return;
    }
    // Read once per call: clients accepted now get this tick as `since`.
    const uint64_t now = platform::TickMs();
    for (;;) {
        // Accepts until the queue is empty (accept4 then fails), so one call takes every waiting
        // connection.
        int client = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) {
            break;
        }
        // The SMPP port's kind: the connection is accepted and closed without a word.
        if (kind_ == Kind::kCloseAtOnce) {
            ::close(client);
            continue;
        }
        if (kind_ == Kind::kSmtp) {
            SendText(client, "220 " + title_ + " ESMTP ready\r\n");
        }
        clients_.push_back({client, {}, now});
    }
    for (std::size_t i = 0; i < clients_.size();) {
        Client& c = clients_[i];
        // Answer runs before the age test, so data that has arrived is still read and answered in
        // the same call that drops an old client; the index only moves on when the client is kept.
        if (!Answer(c) || now - c.since > kClientLimitMs) {
            ::close(c.fd);
            clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

}  // namespace gatewaysim
