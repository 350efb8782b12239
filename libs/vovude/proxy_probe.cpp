// The check of the MMS proxy (see proxy_probe.h).
#include "libs/vovude/proxy_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "config/text.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/serial_port.h"

namespace vovude {

namespace {

// A WAP gateway that lost the first datagram gets it again after this pause.
constexpr uint32_t kWspResendMs = 2000;

bool IsBlankOrControl(char c) {
    // Space, each control character and DEL; bytes from 0x80 up are not blank.
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
}

// A socket of `type`, close-on-exec and non-blocking, bound to `interface` when one is named and
// that is allowed.
int ProbeSocket(int type, const std::string& interface) {
    // Non-blocking, so connect, send and recv below wait through PollWait with their own time
    // limits.
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && !interface.empty()) {
        // Binding to an interface needs the right to administer the network; without it the
        // system's routes choose the way, which is what a host with the link as its default
        // route does anyway.
        ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interface.c_str(),
                     static_cast<socklen_t>(interface.size()));
    }
    return fd;
}

sockaddr_in Address(uint32_t address, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // The address is stored unchanged; only the port is converted to network order, e.g. 8080
    // becomes the bytes 0x1F 0x90.
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    return sa;
}

uint32_t Remaining(uint64_t deadline) {
    uint64_t now = platform::TickMs();
    // The difference fits uint32_t, since each deadline is a tick plus a uint32_t span; a passed
    // deadline gives 0.
    return now >= deadline ? 0 : static_cast<uint32_t>(deadline - now);
}

bool SendAll(int fd, const std::string& data, uint64_t deadline) {
    std::size_t done = 0;
    while (done < data.size()) {
        // Partial sends resume at `done`. MSG_NOSIGNAL turns a closed peer into an error instead
        // of SIGPIPE, and EAGAIN, EINTR or a zero return wait for writability until the deadline.
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else if (platform::PollWait(fd, POLLOUT, Remaining(deadline)) != 1) {
            return false;
        }
    }
    return true;
}

// An HTTP status line: "HTTP/" and a line end, or a peer that closed after at least
// "HTTP/1.0 200".
bool HttpAnswered(const ProxyAddress& proxy, uint32_t address, const std::string& interface,
                  const ProbeOptions& options) {
    int fd = ProbeSocket(SOCK_STREAM, interface);
    if (fd < 0) {
        return false;
    }
    bool answered = false;
    sockaddr_in sa = Address(address, proxy.port);
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    // A non-blocking connect ends in EINPROGRESS; `error` starts as ETIMEDOUT, so a poll that ends
    // without writability counts as a failed connect.
    if (r != 0 && errno == EINPROGRESS) {
        int error = ETIMEDOUT;
        socklen_t size = sizeof error;
        if (platform::PollWait(fd, POLLOUT, options.connectMs) == 1) {
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        }
        r = error == 0 ? 0 : -1;
    }
    // One deadline covers both sending the request and reading the status line.
    uint64_t deadline = platform::TickMs() + options.answerMs;
    if (r == 0 && SendAll(fd, HttpProbeRequest(proxy.host), deadline)) {
        std::string text;
        char buffer[512];
        while (!answered && text.size() < 4096) {
            if (platform::PollWait(fd, POLLIN, Remaining(deadline)) != 1) {
                break;
            }
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            // An orderly close (0) and any recv error other than EAGAIN or EINTR both count as the
            // peer having closed.
            bool closed = n <= 0;
            if (n > 0) {
                text.append(buffer, static_cast<std::size_t>(n));
            }
            bool status = text.compare(0, 5, "HTTP/") == 0;
            // Any status code counts: "HTTP/1.1 403 Forbidden\r\n" answers at its newline, and
            // "HTTP/1.0 200" (12 characters) followed by a close answers too, while "HTTP/1.0"
            // followed by a close does not.
            answered =
                status && (text.find('\n') != std::string::npos || (closed && text.size() >= 12));
            if (closed || (text.size() >= 5 && !status)) {
                break;
            }
        }
    }
    ::close(fd);
    return answered;
}

// Any datagram of the gateway that carries our transaction id.
bool WspAnswered(const ProxyAddress& proxy, uint32_t address, const std::string& interface,
                 const ProbeOptions& options) {
    int fd = ProbeSocket(SOCK_DGRAM, interface);
    if (fd < 0) {
        return false;
    }
    // Connected, so that only the gateway's datagrams arrive and a closed port is reported.
    sockaddr_in sa = Address(address, proxy.port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return false;
    }
    // Low seven bits of the clock with bit 0 set, so the id is an odd number from 1 to 127; a tick
    // of 200 gives 73.
    const uint8_t tid = static_cast<uint8_t>(platform::TickMs() & 0x7f) | 1;
    const std::string pdu = WspGetPdu(tid, "http://" + proxy.host + "/");
    const uint64_t deadline = platform::TickMs() + options.answerMs;
    bool answered = false;
    bool failed = false;
    // The PDU is sent again every kWspResendMs until an answer, a refusal or the deadline: with
    // answerMs 5000 it goes out at about 0, 2000 and 4000 ms.
    while (!answered && !failed && Remaining(deadline) > 0) {
        // A refusal reported on send does not end the probe; only one reported by recv does.
        if (::send(fd, pdu.data(), pdu.size(), MSG_NOSIGNAL) < 0 && errno != ECONNREFUSED) {
            break;
        }
        uint64_t resend = platform::TickMs() + kWspResendMs;
        while (!answered && Remaining(deadline) > 0 && Remaining(resend) > 0) {
            uint32_t wait = std::min(Remaining(deadline), Remaining(resend));
            if (platform::PollWait(fd, POLLIN, wait) != 1) {
                continue;
            }
            char buffer[1500];
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == ECONNREFUSED) {
                // Nobody listens there (the system said so): asking again changes nothing.
                failed = true;
                break;
            }
            // Datagrams of fewer than two bytes or with another first byte are ignored, and so are
            // recv errors other than ECONNREFUSED.
            answered = n >= 2 && static_cast<uint8_t>(buffer[0]) == tid;
        }
    }
    ::close(fd);
    return answered;
}

}  // namespace

bool ParseProxyAddress(std::string_view text, ProxyAddress* address) {
    while (!text.empty() && IsBlankOrControl(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlankOrControl(text.back())) {
        text.remove_suffix(1);
    }
    if (text.size() >= 7 && config::EqualNoCase(text.substr(0, 7), "http://")) {
        text.remove_prefix(7);
    }
    text = text.substr(0, text.find('/'));
    std::string_view host = text.substr(0, text.find(':'));
    if (host.empty() || host.size() > 253) {
        return false;
    }
    for (char c : host) {
        if (IsBlankOrControl(c) || c == '@') {
            return false;
        }
    }
    uint16_t port = kDefaultProxyPort;
    if (host.size() < text.size()) {
        std::string_view digits = text.substr(host.size() + 1);
        if (digits.empty() || digits.size() > 5) {
            return false;
        }
        unsigned long value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + static_cast<unsigned long>(c - '0');
        }
        if (value == 0 || value > 65535) {
            return false;
        }
        port = static_cast<uint16_t>(value);
    }
    address->host = std::string(host);
    address->port = port;
    return true;
}

std::string HttpProbeRequest(const std::string& host) {
    // The absolute URI is the form a request to a proxy uses; "Connection: close" asks the proxy
    // to close after answering, which lets HttpAnswered accept a short status line followed by a
    // close.
    return "GET http://" + host + "/ HTTP/1.0\r\nHost: " + host +
           "\r\nUser-Agent: ZelmoSMS GPRS test\r\nConnection: close\r\n\r\n";
}

std::string Uintvar(uint32_t value) {
    // Seven bits per byte, most significant first, with 0x80 set on every byte but the last: 300
    // gives 0x82 0x2C, and 0 gives one zero byte.
    std::string bytes(1, static_cast<char>(value & 0x7f));
    for (value >>= 7; value != 0; value >>= 7) {
        bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7f)));
    }
    return bytes;
}

std::string WspGetPdu(uint8_t tid, std::string_view uri) {
    std::string pdu;
    // The PDU is the transaction id, the Get type 0x40, the URI's length as a uintvar and the URI
    // itself.
    pdu += static_cast<char>(tid);
    pdu += static_cast<char>(0x40);
    pdu += Uintvar(static_cast<uint32_t>(uri.size()));
    pdu.append(uri);
    return pdu;
}

bool ProbeProxy(const ProxyAddress& proxy, const std::string& interface,
                const ProbeOptions& options) {
    std::vector<uint32_t> addresses;
    const platform::NetOps& net = platform::Net();
    // A failed resolution gives false, and so does an empty list; each address gets its own full
    // connect and answer time, tried in order until one answers.
    if (net.resolve(net.ctx, proxy.host, &addresses) != 0) {
        return false;
    }
    for (uint32_t address : addresses) {
        // WSP is used only when the proxy's port equals options.wspPort; every other port is asked
        // by HTTP.
        bool answered = proxy.port == options.wspPort
                            ? WspAnswered(proxy, address, interface, options)
                            : HttpAnswered(proxy, address, interface, options);
        if (answered) {
            return true;
        }
    }
    return false;
}

}  // namespace vovude
