// The GPRS data link and the MMS proxy check, and the texts of the dial-up error codes.
#pragma once

#include <string>

namespace vovude {

int Dial(const std::string& connection, const std::string& apn, const std::string& login,
         const std::string& password, const std::string& proxy);
void HangUp(const std::string& connection);
// Empty for an unknown code.
std::string DialErrorText(unsigned code);

}  // namespace vovude
