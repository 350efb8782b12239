// Fuzzes the event log reader: any file content gives a span and records without failing, and a
// record that parses formats back to a line that parses to the same record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/eventlog.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? end : end - start);
        if (auto record = platform::ParseEventLine(line)) {
            std::string again = platform::FormatEventLine(*record);
            auto back =
                platform::ParseEventLine(std::string_view(again).substr(0, again.size() - 1));
            if (!back || back->recordNumber != record->recordNumber ||
                back->source != record->source || back->strings != record->strings ||
                back->type != record->type) {
                __builtin_trap();
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    std::string path = fuzzfile::Put("Logs/APPLICATION.EVT", data, size);
    auto span = platform::EventLogInfo(path);
    auto records = platform::ReadEvents(path, 1, 1000);
    if (!span || !records || (span->count < 1000 && records->size() != span->count)) {
        __builtin_trap();
    }
    return 0;
}
