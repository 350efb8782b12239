// Which dialog serves which kind of connection. The SMSC page opens dialogs only through this
// table, so a connection dialog that lands fills its row here and the page stays as it is. A row
// whose dialog has not landed yet is empty: Properties, Test and Add for that kind do nothing.
#pragma once

#include <string>
#include <vector>

#include "app/pagekit/page_services.h"
#include "config/connections.h"
#include "platform/ui/form.h"

namespace smsc {

// What a connection dialog is given besides its buffer.
struct ConnectionDialogContext {
    platform::Form* owner = nullptr;
    const app::PageServices* services = nullptr;
    // The SMSC page's list items (display column, TAB, entry), read to keep titles unique and to
    // leave out modems already configured.
    const std::vector<std::string>* listItems = nullptr;
};

// A connection dialog: opened with `buffer` holding an entry (Properties), the test marker
// followed by an entry (Test) or nothing (Add). Returns 1 with the result entry in `buffer`, 0
// when cancelled, -1 when its library is missing.
using ConnectionDialog = int (*)(const ConnectionDialogContext& context, std::string* buffer);

struct KindDialogs {
    const char* kind;             // "modem", "SMPP" ... (for tests and the documentation)
    ConnectionDialog properties;  // Properties, and Test of the direct kinds
    ConnectionDialog add;         // Add
};

// The dialogs of each kind: kSmpp, kUcp, kCimd, kHttp, and the modems (kModem and kIpModem).
struct ConnectionDialogTable {
    KindDialogs smpp{"SMPP", nullptr, nullptr};
    KindDialogs ucp{"UCP/EMI", nullptr, nullptr};
    KindDialogs cimd{"CIMD2", nullptr, nullptr};
    KindDialogs http{"HTTP", nullptr, nullptr};
    KindDialogs modem{"modem", nullptr, nullptr};

    const KindDialogs& Of(config::ConnectionKind kind) const;
};

// The dialogs as far as they have landed.
const ConnectionDialogTable& ConnectionDialogs();

// The connection type chooser's choices, in the order it numbers them.
inline constexpr config::ConnectionKind kChoiceKinds[] = {
    config::ConnectionKind::kModem, config::ConnectionKind::kSmpp, config::ConnectionKind::kHttp,
    config::ConnectionKind::kUcp, config::ConnectionKind::kCimd};

}  // namespace smsc
