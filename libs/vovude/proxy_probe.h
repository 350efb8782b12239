// The check of the MMS proxy after the data link came up: an HTTP proxy is asked for a page over
// TCP, a WAP gateway (the WSP port, 9200) gets a connectionless WSP Get over UDP. Any answer of
// the protocol counts: the check asks whether the proxy is reachable and speaks, not whether the
// page exists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vovude {

// The port taken when the proxy address names none.
inline constexpr uint16_t kDefaultProxyPort = 8080;
// The port of connectionless WSP, on which a WAP gateway listens.
inline constexpr uint16_t kWspPort = 9200;

struct ProxyAddress {
    std::string host;
    uint16_t port = kDefaultProxyPort;
};

// Reads "host", "host:port" or either behind "http://" (letter case ignored) and before an
// optional "/path"; blanks and control characters around it are dropped. False for an empty host,
// a host with blanks, control characters or "@", and a port that is not 1 to 65535.
bool ParseProxyAddress(std::string_view text, ProxyAddress* address);

struct ProbeOptions {
    uint32_t connectMs = 10000;   // TCP connect
    uint32_t answerMs = 10000;    // the first answer, after the request was sent
    uint16_t wspPort = kWspPort;  // a proxy on this port is asked by WSP over UDP
};

// The request line an HTTP proxy is sent: "GET http://<host>/ HTTP/1.0".
std::string HttpProbeRequest(const std::string& host);
// The connectionless WSP Get PDU: transaction id, PDU type Get (0x40), the URI's length as a
// uintvar, the URI.
std::string WspGetPdu(uint8_t tid, std::string_view uri);
// A uintvar: 7 bits per byte, most significant first, the top bit set on all but the last.
std::string Uintvar(uint32_t value);

// True when the proxy answered. With `interface` (such as "ppp0") the sockets are bound to it,
// so that the check goes through the link just brought up; where that is not allowed (it needs
// the right to administer the network) the system's routes decide.
bool ProbeProxy(const ProxyAddress& proxy, const std::string& interface,
                const ProbeOptions& options);

}  // namespace vovude
