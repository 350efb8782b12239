// The final-line rule of SMTP replies; see smtp.h. Apart from the rest of the SMTP code, so that
// the fuzz target builds it alone.
#include <string_view>

#include "monitor/smtp.h"

namespace monitor {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::size_t FindFinalSmtpLine(std::string_view received) {
    std::size_t start = 0;
    while (start < received.size()) {
        std::size_t end = received.find('\n', start);
        if (end == std::string_view::npos) {
            return std::string_view::npos;  // the line has not ended yet
        }
        // The code alone on its line ("250\r\n") is a final line too: the reply's text is optional.
        std::size_t length = end - start;
        if (length > 0 && received[end - 1] == '\r') {
            --length;
        }
        if (length >= 3 && IsDigit(received[start]) && IsDigit(received[start + 1]) &&
            IsDigit(received[start + 2]) && (length == 3 || received[start + 3] == ' ')) {
            return start;
        }
        start = end + 1;
    }
    return std::string_view::npos;
}

bool SmtpReplySucceeded(std::string_view received) {
    std::size_t at = FindFinalSmtpLine(received);
    if (at == std::string_view::npos) {
        return false;
    }
    char c = received[at];
    return c == '2' || c == '3' || c == '0';
}

}  // namespace monitor
