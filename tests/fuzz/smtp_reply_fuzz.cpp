// libFuzzer target: the final-line rule of SMTP replies on arbitrary bytes, checked against what
// a final line is (a line start, three digits alone or with a blank, a line end after it) and
// against a plain line-by-line reading of the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "monitor/smtp.h"

namespace {

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// Line by line: the start of the first ended line that is a final line.
std::size_t Plain(std::string_view s) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\n') {
            continue;
        }
        std::string_view line = s.substr(start, i - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.size() >= 3 && Digit(line[0]) && Digit(line[1]) && Digit(line[2]) &&
            (line.size() == 3 || line[3] == ' ')) {
            return start;
        }
        start = i + 1;
    }
    return std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view s(reinterpret_cast<const char*>(data), size);
    std::size_t at = monitor::FindFinalSmtpLine(s);
    if (at != Plain(s)) {
        std::abort();
    }
    bool ok = monitor::SmtpReplySucceeded(s);
    if (at == std::string_view::npos) {
        if (ok) {
            std::abort();
        }
        return 0;
    }
    if (at > 0 && s[at - 1] != '\n') {
        std::abort();
    }
    if (ok != (s[at] == '2' || s[at] == '3' || s[at] == '0')) {
        std::abort();
    }
    return 0;
}
