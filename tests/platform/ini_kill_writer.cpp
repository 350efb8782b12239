// The writer the kill test kills: rewrites one INI file through the INI writer in a loop, for ever,
// until a SIGKILL ends it at some random instant. It says "ready" on standard output once its
// first write is done, so that the kill lands among writes rather than during the program's start.
//   ini_kill_writer PATH [named]
// "named" takes the way of file systems without unnamed temporaries.
#include <unistd.h>

#include <string>

#include "platform/ini.h"
#include "platform/replace_file.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    std::string path = argv[1];
    if (argc > 2 && std::string(argv[2]) == "named") {
        platform::AllowUnnamedTemporaries(false);
    }
    // A file of some size, so that a write takes long enough to be killed in the middle.
    std::string filler(64, 'x');
    for (long i = 0;; ++i) {
        platform::IniBatch batch;
        for (int k = 0; k < 200; ++k) {
            batch.Set("Filler", "Key" + std::to_string(k), filler + std::to_string(i));
        }
        batch.Set("ZIZOD", "Counter", std::to_string(i));
        if (!platform::IniApply(path, batch)) {
            return 1;
        }
        if (i == 0 && ::write(1, "ready\n", 6) != 6) {
            return 1;
        }
    }
}
