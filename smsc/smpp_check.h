// The SMPP Connection dialog's test: a real connect and bind through the SMPP library, with TLS
// through the TLS library when asked for, first of the transmitter (or transceiver) session and
// then, when the connection receives on a session of its own, of the receiver session. One plain
// blocking call, bounded by the libraries' time-outs, returning the first failure or success with
// the transcript of every session for the result box's details.
#pragma once

#include <string>

#include "app/plugins/plugin_libraries.h"
#include "platform/ui/long_operation.h"
#include "smsc/smpp_settings.h"

namespace smsc {

struct SmppTestRequest {
    std::string host;      // the title's host text, "#n" suffix included
    unsigned port = 0;     // the title's port
    bool tls = false;      // TLS available and "Use SSL/TLS" ticked
    int version = 0x34;    // 0x33 or 0x34
    bool receive = false;  // "Receive SMS Messages"
    SmppSessionSettings session;
    std::string addressRange;
    std::string user;
    std::string password;
    std::string systemType;
    std::string iniPath;  // ZIZOD.INI: the [SMPP] keys the library reads during the bind
};

// Which sessions the test binds.
struct SmppSessions {
    bool transmitter = true;  // bind command 9 (transceiver) or 2
    bool receiver = false;    // bind command 1, after the transmitter
};
// The transmitter session is skipped for a receive-only connection: receiving on sessions of its
// own (not transceiver) with 0 transmitter sessions. The receiver session is tested when
// receiving without transceiver.
SmppSessions PlanSmppSessions(const SmppTestRequest& request);

// The port each session connects to: the remote part of its own key (SenderPort for the
// transmitter, ReceiverPort for the receiver) when not 0, else the title's port.
unsigned long SmppSessionPort(const SmppTestRequest& request, bool receiverSession);

// Runs the test. `smpp` null: the SMPP library is not bound, and the test says so. `tls` null
// (or not bound): a TLS test fails at the handshake saying the TLS library is not available.
// The host-aware handshake is used when the TLS library has it. A long operation.
platform::TestOutcome RunSmppTest(const SmppTestRequest& request, const app::SmppEntryPoints* smpp,
                                  const app::TlsEntryPoints* tls);

}  // namespace smsc
