// smsc_portholder DEVICE: holds a serial device the way the gateway does (exclusively, locked)
// until it is ended, and says "ready" on standard output once it holds it.
#include <unistd.h>

#include <cstdio>

#include "platform/serial_port.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    platform::SystemError error;
    int fd = platform::SerialOpen(argv[1], &error);
    if (fd < 0) {
        std::printf("failed %s\n", error.text.c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        ::pause();
    }
}
