// The MMSC service's side of the simulator (the program zelmommsc, built from these sources): it
// publishes the MMSC's status block, listens on the HTTP and SMTP ports of the data root's
// MMSC.INI, moves the MMS counters, takes the mails the console leaves in "MMSCOUT" (recording an
// event for each) and ends on SIGTERM or SIGINT. Registered as the service "ZelmoMMSC" by the MMSC
// library (libdoruvez.so), so the console's MMSC controls start and stop it.
#pragma once

#include <csignal>
#include <cstdint>
#include <ctime>
#include <string>

#include "tools/gateway-sim/files.h"
#include "tools/gateway-sim/ports.h"
#include "tools/gateway-sim/scenario.h"
#include "tools/gateway-sim/status_block.h"

namespace gatewaysim {

// The MMSC's ports as the data root's MMSC.INI sets them: [MMSC] HTTPPort and SMTPPort.
struct MmscPorts {
    uint16_t http = 0;
    uint16_t smtp = 0;
};
MmscPorts ConfiguredMmscPorts(const SimPaths& paths);

// programData + "MMSCOUT/": the outbound mail the MMSC takes and sends.
std::string MmscOutDirectory(const SimPaths& paths);

class MmscRunner {
  public:
    explicit MmscRunner(std::string scenarioPath) : scenarioPath_(std::move(scenarioPath)) {}
    ~MmscRunner() { Stop(); }
    MmscRunner(const MmscRunner&) = delete;
    MmscRunner& operator=(const MmscRunner&) = delete;

    // Loads the scenario (its [Gateway] MmscHttpPortInUse, MmscSmtpPortInUse, TickMs and Seed),
    // creates the MMSC block and opens the ports. False with `error` when it cannot.
    bool Start(std::string* error);
    // One step: the MMS counters move and the mail waiting in MMSCOUT is taken.
    void Step(std::time_t now);
    // Takes every mail of MMSCOUT: each file is deleted (unless someone holds it) and recorded as
    // an event; MMSOUT-SMTP counts it. Returns the number taken.
    int TakeOutboundMail(std::time_t now);
    void Serve();
    void Stop();
    uint32_t tickMs() const { return scenario_.gateway.tickMs; }

  private:
    uint32_t Random(uint32_t below);

    std::string scenarioPath_;
    Scenario scenario_;
    SimPaths paths_;
    OwnedBlock block_;
    Listener http_, smtp_;
    uint32_t rng_ = 1;
    bool running_ = false;
};

int RunMmscService(const std::string& scenarioPath, volatile std::sig_atomic_t* stop);

}  // namespace gatewaysim
