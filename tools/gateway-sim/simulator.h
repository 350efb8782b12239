// The gateway simulator: lays down a scenario's files in the data root (the one-shot mode) and
// plays a running gateway service (the running mode): publishes the gateway's status block,
// listens on its web and SMPP ports, holds SMPP client flag files and modem reservations, keeps
// counters, queue and credits moving, records events, reloads when the restart trigger grows and
// ends on SIGTERM or the stop byte. The MMSC service is played by mmsc.h.
#pragma once

#include <csignal>
#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "tools/gateway-sim/files.h"
#include "tools/gateway-sim/ports.h"
#include "tools/gateway-sim/scenario.h"
#include "tools/gateway-sim/status_block.h"

namespace gatewaysim {

// The scenario a service start without arguments runs: programData + "GATEWAYSIM.INI".
std::string DefaultScenarioPath(const SimPaths& paths);

// The "Modem%u" titles of ZIZOD.INI, in order, up to the first missing number.
std::vector<std::string> ConfiguredTitles(const std::string& configFile);

// Writes every file of the scenario: connection titles missing from ZIZOD.INI, gateway and
// connection counters, the queue counter, queue and received messages, MMS messages, error files,
// users' credit and quota files, events and, with `staleFlags`, the flag files of connected
// clients (not held by anyone, as a gateway that ended leaves them). False when a file could not
// be written; the rest is still written.
bool LayDown(const Scenario& scenario, const SimPaths& paths, std::time_t now, bool staleFlags);

class Runner {
  public:
    explicit Runner(std::string scenarioPath) : scenarioPath_(std::move(scenarioPath)) {}
    ~Runner() { Stop(); }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Loads the scenario, creates the status block, opens the ports, connects the clients and
    // takes the modems.
    // False with `error` set when the scenario cannot be read or a block cannot be created.
    bool Start(bool layDownFirst, std::string* error);
    // One step of the moving figures.
    void Step(std::time_t now);
    // The console wrote 1 into the stop byte.
    bool StopRequested() const { return gateway_.Read(kStopRequested) != 0; }
    // Reloads when ConfigurationUpdateTriggerRestart grew; true when it did.
    bool CheckReload();
    // Lets go of the clients and modems (their files stay), removes the blocks, records the stop.
    void Stop();
    uint32_t tickMs() const { return scenario_.gateway.tickMs; }
    // Answers what came in on the ports.
    void Serve();
    // Lends a modem it uses to a borrower that asks for it, and takes a wanted modem (back) once
    // its reservation is free and nobody asks for it; records lending and taking back as events.
    void ShareModems(std::time_t now);

  private:
    struct Client {
        ClientSpec plan;
        HeldFile flag;
    };
    struct Modem {
        ModemSpec plan;
        HeldFile reservation;
        bool wanted = false;  // the gateway means to use it (taken again whenever it can)
        long lentTo = 0;      // the borrower it was lent to, until it is taken back
    };
    struct Sending {  // a queue file held while it is being sent
        HeldFile file;
        uint32_t steps = 0;  // let go after this many steps
    };
    bool Load(std::string* error);
    void OpenPorts();
    void PublishStatus();
    void Connect(Client& c);
    bool Take(Modem& m);
    void Want(Modem& m);
    void Unwant(Modem& m);
    uint32_t Random(uint32_t below);

    std::string scenarioPath_;
    Scenario scenario_;
    SimPaths paths_;
    OwnedBlock gateway_;
    Listener web_, smpp_;
    std::vector<Client> clients_;
    std::vector<Modem> modems_;
    std::vector<Sending> sending_;
    std::deque<std::string> simulatedQueue_;
    std::string triggerSeen_;
    uint32_t rng_ = 1;
    uint64_t steps_ = 0;
    bool running_ = false;
};

// The gateway's ports as the data root's ZIZOD.INI sets them: [ZIZOD] WebPort and SMPPPort.
struct GatewayPorts {
    uint16_t web = 0;
    uint16_t smpp = 0;
};
GatewayPorts ConfiguredGatewayPorts(const SimPaths& paths);

// The running mode: runs until SIGTERM or SIGINT sets `*stop` or the stop byte is written, taking
// its time from the injectable clock. Returns the exit status.
int RunService(const std::string& scenarioPath, bool layDownFirst,
               volatile std::sig_atomic_t* stop);

}  // namespace gatewaysim
