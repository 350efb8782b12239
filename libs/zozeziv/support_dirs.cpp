// The C++ side of the support library's directory and configuration calls; see support_dirs.h.
#include "libs/zozeziv/support_dirs.h"

#include <cstring>

#include "libs/zozeziv/zozeziv.h"

namespace zozeziv {

std::string SupportDirectory(void (*get)(char*)) {
    std::string buffer(ZOZEZIV_MAX_PATH, '\0');
    get(buffer.data());
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

std::string SupportIniValue(std::string_view section, std::string_view key, std::size_t size) {
    if (size == 0) {
        return {};
    }
    std::string s(section), k(key);
    std::string buffer(size, '\0');
    SMSIniGetProfileString(s.c_str(), k.c_str(), "", buffer.data(), static_cast<unsigned>(size));
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

}  // namespace zozeziv
