// The PDP context of an APN (see apn_context.h).
#include "libs/vovude/apn_context.h"

namespace vovude {

uint16_t CidForApn(const std::string&, const std::string&, bool) {
    return 0;
}

}  // namespace vovude
