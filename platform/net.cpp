// POSIX sockets behind platform/net.h.
#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace platform {
namespace {

// Asks only for IPv4 stream addresses and appends every AF_INET result in the order getaddrinfo
// lists them, so a caller can try each in turn. The vector is appended to, not cleared. The result
// is 1 when the lookup fails or the vector ends up empty.
int SystemResolve(void*, const std::string& host, std::vector<uint32_t>* addresses) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) {
        return 1;
    }
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            addresses->push_back(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
        }
    }
    // The addresses were copied out above, so the list can go before the return.
    freeaddrinfo(list);
    return addresses->empty() ? 1 : 0;
}

int SystemConnect(void*, int fd, uint32_t address, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = address;
    int r;
    // A connect cut short by a signal is started again; any other failure returns 1 with errno as
    // connect left it.
    do {
        r = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : 1;
}

// Neither system function reads ctx, so the table carries none.
const NetOps kSystem{SystemResolve, SystemConnect, nullptr};

int LoopbackResolve(void*, const std::string& host, std::vector<uint32_t>* addresses) {
    if (strcasecmp(host.c_str(), "localhost") == 0) {
        addresses->push_back(htonl(INADDR_LOOPBACK));
        return 0;
    }
    // Numeric literals only: no name service is asked.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) {
        return 1;
    }
    // A numeric literal resolves to exactly one address, so only the first entry is taken.
    addresses->push_back(reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(list);
    return 0;
}

int LoopbackConnect(void* ctx, int fd, uint32_t address, uint16_t port) {
    if ((ntohl(address) >> 24) != 127) {
        return 1;
    }
    return SystemConnect(ctx, fd, address, port);
}

const NetOps kLoopbackOnly{LoopbackResolve, LoopbackConnect, nullptr};
// Atomic so that a table swapped on one thread is seen whole by Net() on another; it starts as the
// system table.
std::atomic<const NetOps*> g_ops{&kSystem};

}  // namespace

const NetOps& SystemNetOps() {
    return kSystem;
}
const NetOps& Net() {
    return *g_ops.load();
}
void SetNetOps(const NetOps* ops) {
    g_ops.store(ops ? ops : &kSystem);
}

const NetOps& LoopbackOnlyNetOps() {
    return kLoopbackOnly;
}

std::string DottedQuad(uint32_t address) {
    const uint32_t h = ntohl(address);
    return std::to_string(h >> 24) + "." + std::to_string((h >> 16) & 0xff) + "." +
           std::to_string((h >> 8) & 0xff) + "." + std::to_string(h & 0xff);
}

std::vector<uint32_t> LocalIPv4Addresses(std::size_t limit) {
    std::vector<uint32_t> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return out;
    }
    // The loop stops as soon as `limit` addresses are held, so a limit of 0 returns an empty
    // vector.
    for (ifaddrs* a = list; a && out.size() < limit; a = a->ifa_next) {
        // Entries with no address, non-IPv4 families and interfaces that are down are passed over.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) {
            continue;
        }
        uint32_t address = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        // An address listed under two interface entries is kept once, at its first position.
        if (std::find(out.begin(), out.end(), address) == out.end()) {
            out.push_back(address);
        }
    }
    freeifaddrs(list);
    return out;
}

int TcpSocket() {
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

bool BindLocalPort(int fd, unsigned long port) {
    // The cast to uint16_t below would wrap larger values (65536 would become 0), so they are
    // refused first.
    if (port > 65535) {
        return false;
    }
    int on = 1;
    // SO_REUSEADDR lets a port still in TIME_WAIT be bound; a failure here is ignored and bind
    // decides.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool SetNonBlocking(int fd, bool on) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        return false;
    }
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

bool SetSendBufferSize(int fd, int size) {
    return setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == 0;
}

bool ShutdownSend(int fd) {
    return shutdown(fd, SHUT_WR) == 0;
}

long BytesWaiting(int fd) {
    int n = 0;
    // FIONREAD stores the count in an int; the query's failure, not the count, yields -1.
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

long SocketReadNow(int fd, char* buffer, std::size_t size) {
    // MSG_DONTWAIT keeps this one call from blocking whatever mode the socket is in, so "nothing
    // yet" comes back as -1.
    ssize_t n = recv(fd, buffer, size, MSG_DONTWAIT);
    return n < 0 ? -1 : static_cast<long>(n);
}

int ListenLoopback(uint16_t* port) {
    // Port 0 lets the system pick a free port; getsockname then reads back which one.
    int fd = ListenLoopbackOn(0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // On failure the socket is closed here so no descriptor is left open.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        close(fd);
        return -1;
    }
    if (port) {
        *port = ntohs(sa.sin_port);
    }
    return fd;
}

int ListenLoopbackOn(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // A port left in TIME_WAIT by an earlier run may be taken again; a port someone listens on
    // may not.
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    // The backlog of 8 bounds connections waiting to be accepted.
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 8) != 0) {
        // errno is saved across close, which may change it, so the caller still sees the bind or
        // listen error, EADDRINUSE for instance.
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace platform
