// The network connections the GPRS test can use (see connections.h).
#include "libs/vovude/connections.h"

namespace vovude {

std::vector<std::string> ListConnections() {
    return {};
}

bool ConnectionCredentials(const std::string&, std::string*, std::string*) {
    return false;
}

std::string ConnectionModem(const std::string&) {
    return {};
}

}  // namespace vovude
