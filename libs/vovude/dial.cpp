// The GPRS data link and the MMS proxy check (see dial.h).
#include "libs/vovude/dial.h"

namespace vovude {

int Dial(const std::string&, const std::string&, const std::string&, const std::string&,
         const std::string&) {
    return 692;
}

void HangUp(const std::string&) {}

std::string DialErrorText(unsigned) {
    return {};
}

}  // namespace vovude
