// What the tests of the SMPP, UCP/EMI and CIMD2 connection tests share: the SMSC tests' data root,
// the product family's own protocol and TLS libraries bound from the program directory as the
// console binds them (with short time-outs), and the test peers on loopback.
#pragma once

#include <string>

#include "app/plugins/plugin_libraries.h"
#include "tests/libs/protocol_peer.h"
#include "tests/smsc/smsc_env.h"

namespace smsc {

class PeerEnv : public SmscEnv {
  protected:
    PeerEnv() {
        libs_.directory = PROGRAM_DIR;
        app::BindStartupLibraries(libs_);
        if (app::BindTlsLibrary(libs_)) {
            libs_.tls.sslInitLib();
        }
        SetTimeouts(3000);
    }
    ~PeerEnv() override {
        SetTimeouts(0);
        app::ReleaseAllLibraries(libs_);
    }
    void SetTimeouts(int ms) {
        if (libs_.smpp.SMPPSetTimeout) {
            libs_.smpp.SMPPSetTimeout(ms);
        }
        if (libs_.ucp.UCPSetTimeout) {
            libs_.ucp.UCPSetTimeout(ms);
        }
        if (libs_.cimd.CIMDSetTimeout) {
            libs_.cimd.CIMDSetTimeout(ms);
        }
        if (libs_.tls.sslSetTimeout) {
            libs_.tls.sslSetTimeout(ms);
        }
    }
    // "" when the node peers can run, else the reason to skip.
    static std::string Missing() { return protocoltest::NodePeersMissing(); }

    app::PluginLibraries libs_;
};

}  // namespace smsc
