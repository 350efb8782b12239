// What a scenario runs beside the console's windows: the gateway simulator as the data root's
// running service, files held under the gateway's sharing lock, simulated modems on COM ports,
// test peers on loopback ports, environment variables for the programs started, the set of
// optional libraries and the ages of files. Everything started is stopped when the object ends,
// however the scenario ended; a runner that is killed by a signal still ends the programs it
// started (EndChildrenOnSignal).
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_times.h"
#include "platform/share.h"

namespace modemsim {
class Simulator;
}
namespace protocoltest {
class Peer;
}

namespace scenario {

// Where the programs and libraries of the surroundings lie (the build's own by default).
struct SurroundingPaths {
    std::string gatewaySimulator;  // smsgwnt
    std::string peersDirectory;    // the node peers (tools/protocol-peers)
    std::string realLibraries;     // the program directory with librovivez.so ..., ending in "/"
    std::string testLibraries;     // the stand-ins of tests/app, ending in "/"
};
SurroundingPaths BuildPaths();

// The six optional libraries by the names "set library NAME absent" takes: "ROVIVEZ.DLL" (any
// letter case, with or without ".DLL") is "rovivez"; "" when NAME is none of them.
std::string LibraryStem(const std::string& name);

class HttpPeer;

class Surroundings {
  public:
    // `root` is the scenario's data root, `work` a private folder beside it (COM port links, peer
    // records, library sets, certificates).
    Surroundings(std::string root, std::string work, SurroundingPaths paths);
    ~Surroundings();
    Surroundings(const Surroundings&) = delete;
    Surroundings& operator=(const Surroundings&) = delete;

    // Stops everything and restores the environment; safe to call more than once.
    void StopAll();

    // ---- The gateway: the simulator laid down with `scenarioFile`, registered and started under
    // the root's local supervisor, waited for (real time) until both status blocks are published.
    bool StartGateway(const std::string& scenarioFile, std::string* error);
    // Stops it through the supervisor and waits until its process and blocks are gone.
    bool StopGateway(std::string* error);
    // Running: its process lives and both blocks are published. Stopped: no process of it and no
    // status block of the root. False with the reason otherwise.
    bool GatewayRunning(std::string* why);
    bool GatewayStopped(std::string* why);

    // ---- Files held as the gateway holds them: `shared` as a connected client's flag file (a
    // shared lock: deletes fail), else as a counter being updated (an exclusive lock).
    bool Hold(const std::string& path, bool shared, std::string* error);
    bool Release(const std::string& path, std::string* error);

    // ---- A simulated modem on the pseudo-terminal that COMn names ($ZELMOSMS_COMPORTS).
    bool StartModem(const std::string& port, const std::vector<std::string>& profile,
                    std::string* error);
    // The command lines the modem of `port` received; nothing when there is no such modem.
    std::optional<std::vector<std::string>> ModemCommands(const std::string& port) const;

    // ---- A test peer of `kind` (smpp, ucp, cimd, smtp, http, https, proxy) on a free loopback
    // port, with KEY=VALUE options (docs/scenarios.md).
    bool StartPeer(const std::string& kind, const std::string& name,
                   const std::vector<std::string>& options, int* port, std::string* error);
    // What the peer recorded of its dialogue (smtp, http, proxy); false when it keeps no record.
    bool PeerRecord(const std::string& name, std::string* text, std::string* error) const;

    // ---- Environment of the programs started (and of the in-process stand-ins), restored at the
    // end.
    void SetEnv(const std::string& name, const std::string& value);

    // ---- A fresh folder holding the optional libraries of `set` ("real": the project's own,
    // "test": the stand-ins, "none") less the stems in `absent`.
    bool MakeLibraryDirectory(const std::string& set, const std::set<std::string>& absent,
                              std::string* directory, std::string* error);

    // ---- File times: last written and read `minutes` before the clock's now, and the same birth
    // time as the file-time readers see it.
    bool Age(const std::string& path, long minutes, std::string* error);

  private:
    struct PeerRun;
    std::string Certificate(const std::string& kind, std::string* key, std::string* error);

    std::string root_;
    std::string work_;
    SurroundingPaths paths_;
    bool gatewayRegistered_ = false;
    pid_t gatewayPid_ = -1;
    std::map<std::string, platform::SharedFile> holds_;
    std::map<std::string, std::unique_ptr<modemsim::Simulator>> modems_;
    std::map<std::string, std::unique_ptr<PeerRun>> peers_;
    std::map<std::string, std::optional<std::string>> savedEnv_;
    std::mutex birthsMutex_;
    std::map<std::string, std::time_t> births_;
    bool readerInstalled_ = false;
    int libraryDirectories_ = 0;
};

// Installs handlers for SIGINT, SIGTERM and SIGHUP that end every program the surroundings of
// this process started (their process groups get SIGTERM) before the runner dies of the signal.
void EndChildrenOnSignal();

}  // namespace scenario
