// The network connections the GPRS test can use: the host's mobile broadband connections
// (NetworkManager, asked through nmcli) and one "Modem: NAME" entry per modem the console knows.
#pragma once

#include <string>
#include <vector>

namespace vovude {

std::vector<std::string> ListConnections();
bool ConnectionCredentials(const std::string& name, std::string* user, std::string* password);
std::string ConnectionModem(const std::string& name);

}  // namespace vovude
