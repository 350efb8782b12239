// Fuzzes the statistics counter files and the users' quota files: any content (short, long,
// odd-sized) reads as 366 counts, and a quota read of any day stays within them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "monitor/counters.h"
#include "tests/fuzz/fuzz_file.h"
#include "users/credits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzzfile::Put("Stats/2013.CNT", data, size);
    monitor::CounterFile counts{};
    monitor::ReadCounterFile(path, &counts);
    fuzzfile::Put("USERS/alice/2013.QTA", data, size);
    std::string usersDir = fuzzfile::Directory() + "/USERS/";
    users::ReadQuotaFile(usersDir, "alice", 2013);
    int day = size > 0 ? 1 + data[0] % 31 : 1;
    int month = size > 1 ? 1 + data[1] % 12 : 1;
    users::ReadUserQuota(usersDir, "alice", {2013, month, day});
    return 0;
}
