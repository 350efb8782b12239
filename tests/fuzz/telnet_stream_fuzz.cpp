// Fuzzes the IP modem's prompt wait over a socket: whatever the remote end sends (telnet commands
// cut anywhere, NUL bytes, a flood), the wait answers within the buffer and never overruns it.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "modem/ip_modem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return 0;
    }
    // The remote end's bytes are all there; the wait then finds no more and returns at once.
    std::size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(pair[1], data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    shutdown(pair[1], SHUT_WR);
    char buffer[256];
    std::size_t got =
        modem::WaitForPrompt(pair[0], buffer, sizeof buffer, "login:+++Password+++OK", 0);
    if (got >= sizeof buffer || buffer[sizeof buffer - 1] != '\0') {
        __builtin_trap();
    }
    close(pair[0]);
    close(pair[1]);
    return 0;
}
