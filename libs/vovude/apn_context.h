// The PDP context of an APN on a modem, through "AT+CGDCONT?" over the modem transport.
#pragma once

#include <cstdint>
#include <string>

namespace vovude {

// The context number holding `apn`; with `define`, a free context is defined for it when none
// has it. 0 when the modem cannot be opened, does not answer, or has no such context.
uint16_t CidForApn(const std::string& modem, const std::string& apn, bool define);

}  // namespace vovude
