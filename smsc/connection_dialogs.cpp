// The table of connection dialogs; see connection_dialogs.h.
#include "smsc/connection_dialogs.h"

#include "smsc/add_modem_dialog.h"
#include "smsc/cimd_dialog.h"
#include "smsc/http_dialog.h"
#include "smsc/modem_dialog.h"
#include "smsc/smpp_dialog.h"
#include "smsc/ucp_dialog.h"

namespace smsc {

// Maps a connection kind to its row of dialogs. kSmpp, kUcp, kCimd and kHttp each have their own
// row; kModem, kIpModem and any value the switch does not name all fall through to the modem row.
const KindDialogs& ConnectionDialogTable::Of(config::ConnectionKind kind) const {
    switch (kind) {
        case config::ConnectionKind::kSmpp:
            return smpp;
        case config::ConnectionKind::kUcp:
            return ucp;
        case config::ConnectionKind::kCimd:
            return cimd;
        case config::ConnectionKind::kHttp:
            return http;
        case config::ConnectionKind::kIpModem:
        case config::ConnectionKind::kModem:
            break;
    }
    return modem;
}

const ConnectionDialogTable& ConnectionDialogs() {
    // The table is a function-local static, so the lambda fills it once, on the first call, and
    // every later call returns the same object. The direct kinds and HTTP use one function for
    // both Properties and Add, because their dialogs tell the cases apart by what the buffer
    // holds; modems have a separate Add dialog.
    static const ConnectionDialogTable table = [] {
        ConnectionDialogTable t;
        t.modem.properties = RunModemConnectionDialog;
        t.modem.add = RunAddModemDialog;
        t.http.properties = RunHttpConnectionDialog;
        t.http.add = RunHttpConnectionDialog;
        t.smpp.properties = RunSmppConnectionDialog;
        t.smpp.add = RunSmppConnectionDialog;
        t.ucp.properties = RunUcpConnectionDialog;
        t.ucp.add = RunUcpConnectionDialog;
        t.cimd.properties = RunCimdConnectionDialog;
        t.cimd.add = RunCimdConnectionDialog;
        // The SMPP, UCP/EMI, CIMD2 and HTTP dialogs take their rows here when they land.
        return t;
    }();
    return table;
}

}  // namespace smsc
