// Fuzzes the gateway simulator's scenario files: any file loads or is refused with a reason,
// never fails otherwise; count lists parse or are refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_file.h"
#include "tools/gateway-sim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzzfile::Put("fuzz.scn", data, size);
    gatewaysim::Scenario scenario;
    std::string error;
    if (!gatewaysim::LoadScenario(path, &scenario, &error) && error.empty()) {
        __builtin_trap();
    }
    std::vector<uint32_t> values;
    gatewaysim::ParseCountList(std::string(reinterpret_cast<const char*>(data), size), &values);
    return 0;
}
