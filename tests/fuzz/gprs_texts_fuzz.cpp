// Fuzzes the texts the WAP/GPRS library reads from others: nmcli's terse output, a modem's
// answers to the PDP context commands, a proxy address as typed, and the connect helper's
// settings file. Each reader must end, and what it returns must hold only what the input held.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "libs/vovude/apn_context.h"
#include "libs/vovude/connections.h"
#include "libs/vovude/gprs_dialogue.h"
#include "libs/vovude/proxy_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    std::size_t fieldBytes = 0;
    for (const std::string& field : vovude::SplitTerse(text)) {
        fieldBytes += field.size();
    }
    if (fieldBytes > size) {
        __builtin_trap();  // unescaping never makes text
    }
    vovude::ParseProperties(text);

    for (const vovude::ListedContext& context : vovude::ParseContextList(text)) {
        if (context.apn.size() > size) {
            __builtin_trap();
        }
    }
    unsigned first = 0, last = 0;
    vovude::ParseContextRange(text, &first, &last);
    vovude::AcceptableApn(text);

    vovude::ProxyAddress proxy;
    if (vovude::ParseProxyAddress(text, &proxy) && (proxy.host.empty() || proxy.port == 0)) {
        __builtin_trap();
    }

    vovude::DialogueSettings settings;
    std::string resultFile;
    vovude::ParseDialogueSettings(text, &settings, &resultFile);
    return 0;
}
