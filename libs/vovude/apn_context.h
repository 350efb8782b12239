// The PDP context of an APN on a modem, through "AT+CGDCONT?" over the modem transport. Called
// from a dialog's test, so it never shows a message box: every failure is a 0 result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vovude {

// The context number holding `apn` (letter case ignored); with `define`, when none has it, the
// lowest free context is defined for it ("AT+CGDCONT=<cid>,"IP","<apn>"") and its number
// returned. 0 when the APN is empty, too long or holds a quote or a control character (refused
// before anything is sent), when the modem cannot be opened or does not answer, or has no such
// context. The modem is closed again.
uint16_t CidForApn(const std::string& modem, const std::string& apn, bool define);

// ---- The pieces, for tests ------------------------------------------------------------------

struct ListedContext {
    unsigned cid = 0;
    std::string apn;
};
// The "+CGDCONT: <cid>,"<type>","<apn>",..." lines of an answer to "AT+CGDCONT?".
std::vector<ListedContext> ParseContextList(std::string_view answer);
// The context numbers "AT+CGDCONT=?" offers for "IP" ("(1-16)"); false when the answer has none.
bool ParseContextRange(std::string_view answer, unsigned* first, unsigned* last);
// True when the APN can be put between quotes in a command.
bool AcceptableApn(std::string_view apn);

}  // namespace vovude
