// Fuzzes the IP modem's prompt wait over a socket: whatever the remote end sends (telnet commands
// cut anywhere, NUL bytes, a flood), the wait answers within the buffer and never overruns it.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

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
    // The remote end reads what the wait answers (the telnet negotiation), as a real one does:
    // otherwise hundreds of answers fill the socket and the wait's writes block for their time-out.
    std::thread reader([fd = pair[1]] {
        char sink[4096];
        while (read(fd, sink, sizeof sink) > 0) {
        }
    });
    char buffer[256];
    std::size_t got =
        modem::WaitForPrompt(pair[0], buffer, sizeof buffer, "login:+++Password+++OK", 0);
    shutdown(pair[0], SHUT_WR);
    reader.join();
    if (got >= sizeof buffer || buffer[sizeof buffer - 1] != '\0') {
        __builtin_trap();
    }
    close(pair[0]);
    close(pair[1]);
    return 0;
}
