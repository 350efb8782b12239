// Fuzzes the reading of a modem's replies: whatever the modem sends, each read ends within the
// response buffer, zero-ended, and the final-result test looks only at what was read.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "modem/modem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return 0;
    }
    std::size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(pair[1], data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    modem::ResponseBuffer response;
    // A wait of 0 s reads what is there: one reply after another until the line is quiet.
    for (int replies = 0; replies < 64; ++replies) {
        std::size_t n = modem::ModemRead(pair[0], response, 0);
        if (n >= response.size() || response[response.size() - 1] != '\0') {
            __builtin_trap();
        }
        modem::IsOkResponse(std::string_view(response.data(), n));
        if (n == 0) {
            break;
        }
    }
    close(pair[0]);
    close(pair[1]);
    return 0;
}
