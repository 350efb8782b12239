// Fuzzes what the service managers read: systemctl's "Key=Value" output, the local supervisor's
// state file and the /proc stat line of the process it recorded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/service_manager.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string load = platform::SystemctlShowValue(text, "LoadState");
    std::string active = platform::SystemctlShowValue(text, "ActiveState");
    if (load.find('\n') != std::string::npos || active.find('\n') != std::string::npos) {
        __builtin_trap();
    }
    std::string path = fuzzfile::Put("Services/SMSGateway/state.ini", data, size);
    platform::LocalServiceRecord r = platform::ReadLocalServiceRecord(path);
    if (r.pid < 0 || r.stopRequested < 0) {
        __builtin_trap();
    }
    char state = 0;
    unsigned long long start = 0;
    platform::ParseProcStat(text, &state, &start);
    return 0;
}
