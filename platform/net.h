// TCP sockets for the console's connection tests and IP modems: IPv4 stream sockets, name
// resolution and connect through a replaceable table (tests record the order of attempts and keep
// every real connect on loopback), readiness waits on the injectable clock, bytes waiting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Name resolution and connect. `resolve` fills IPv4 addresses (network byte order) and returns 0,
// or non-zero when the name cannot be resolved. `connect` connects `fd` to an address (network
// order) and port (host order), blocking with the system's own time-out; 0 on success.
struct NetOps {
    int (*resolve)(void* ctx, const std::string& host, std::vector<uint32_t>* addresses);
    int (*connect)(void* ctx, int fd, uint32_t address, uint16_t port);
    void* ctx;
};
// The system's: getaddrinfo and connect.
const NetOps& SystemNetOps();
const NetOps& Net();
// Installs a table (null restores the system's); the caller keeps it alive while installed.
void SetNetOps(const NetOps* ops);

// A table that never leaves the machine, for tests and scenarios: it resolves "localhost" (any
// letter case) to 127.0.0.1 and numeric IPv4 literals to themselves, and nothing else; it connects
// only to 127.0.0.0/8 (other addresses are refused without a packet sent).
const NetOps& LoopbackOnlyNetOps();

// An address (network order) as dotted-quad text, "192.168.1.20".
std::string DottedQuad(uint32_t address);

// The IPv4 addresses of the machine's own interfaces that are up (getifaddrs), in network order,
// each once, in the order the system lists them; at most `limit`. Empty when the list cannot be
// read.
std::vector<uint32_t> LocalIPv4Addresses(std::size_t limit);

// A new IPv4 TCP socket (close-on-exec), or -1.
int TcpSocket();
bool SetNonBlocking(int fd, bool on);
// Binds the socket to a local port on any local address, before it connects (a connection whose
// SMSC admits only a fixed client port). Ports a connection just closed by this machine still
// holds may be taken again; a port in use by a listener or a live connection may not. False also
// for a port beyond 65535.
bool BindLocalPort(int fd, unsigned long port);
bool SetSendBufferSize(int fd, int size);
// Shuts down the sending direction.
bool ShutdownSend(int fd);
// Bytes waiting to be read (FIONREAD), or -1 when the query fails.
long BytesWaiting(int fd);
// Reads what is there without waiting; the count, 0 when the peer has closed, -1 on error (also
// when nothing is waiting).
long SocketReadNow(int fd, char* buffer, std::size_t size);

// A listening IPv4 TCP socket on 127.0.0.1 with a system-chosen port (for tests and simulators);
// -1 on failure. `port` receives the port.
int ListenLoopback(uint16_t* port);
// A listening IPv4 TCP socket on 127.0.0.1 at `port` (a simulated service's own port); -1 with
// errno set when it cannot be had (EADDRINUSE: someone listens there already).
int ListenLoopbackOn(uint16_t port);

}  // namespace platform
