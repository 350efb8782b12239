// The surroundings of a scenario; see surroundings.h.
#include "tests/scenarios/surroundings.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/service_manager.h"
#include "platform/shm.h"
#include "platform/spawn.h"
#include "service/service_control.h"
#include "service/status_block.h"
#include "tests/libs/protocol_peer.h"
#include "tools/modemsim/modemsim.h"

namespace scenario {

namespace fs = std::filesystem;

// ---- Programs to end on a signal ---------------------------------------------------------------

namespace {

// Process groups (negative) and processes started here, for the signal handler: a fixed table of
// atomics, the only kind of state a handler may read.
constexpr size_t kChildSlots = 64;
// Each slot holds 0 when free, a positive pid for a single process, or a negative value that
// kill() treats as a whole process group. Once all 64 slots are taken, NoteChild drops further
// entries without notice.
std::array<std::atomic<pid_t>, kChildSlots> g_children{};

// Claims the first free slot by atomically swapping 0 for target, so two threads never take the
// same slot. If every slot is taken, target goes unrecorded and a fatal signal will not end it.
void NoteChild(pid_t target) {
    for (auto& slot : g_children) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, target)) {
            return;
        }
    }
}

// Clears every slot that holds target, not just the first, so a value noted twice is fully
// forgotten. The compare-exchange fails on slots holding other values, which leaves them
// untouched.
void ForgetChild(pid_t target) {
    for (auto& slot : g_children) {
        pid_t same = target;
        slot.compare_exchange_strong(same, 0);
    }
}

// Sends SIGTERM to each recorded process or group. It then restores the default disposition and
// re-raises the signal, so the test program still dies of that same signal.
void OnFatalSignal(int signal) {
    for (auto& slot : g_children) {
        if (pid_t target = slot.load(); target != 0) {
            ::kill(target, SIGTERM);
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Waits up to `ms` of real time for `done`.
bool WaitReal(const std::function<bool()>& done, int ms) {
    // Uses steady_clock, not the platform's wall clock, so a scenario that shifts wall time cannot
    // stretch or cut the wait.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // done is checked before the deadline, so a condition that is already true returns true even
    // when ms is 0. Polling every 20 ms means the wait can overrun ms by one sleep plus the time
    // done() takes.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// These are the base names compared by LibraryStem, after lowering and stripping ".dll".
// MakeLibraryDirectory links each one as lib<stem>.so.
const char* const kLibraryStems[] = {"doruvez", "rovivez", "rirera", "videder", "deveri", "vovude"};

std::string Lower(std::string s) {
    for (char& c : s) {
        // Casting to unsigned char before tolower keeps bytes above 127 out of tolower's negative,
        // undefined range.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// KEY=VALUE options of a peer; a word without "=" is KEY=yes.
bool ParseOptions(const std::vector<std::string>& words, const std::set<std::string>& allowed,
                  const std::string& kind, std::map<std::string, std::string>* out,
                  std::string* error) {
    for (const std::string& w : words) {
        // Only the first "=" splits, and a word with none becomes its whole self as key. For
        // example, {"user=bob", "refuse", "a=b=c"} gives user=bob, refuse=yes and a="b=c". A
        // repeated key overwrites the earlier value. The first disallowed key stops the loop and
        // leaves out partly filled.
        size_t eq = w.find('=');
        std::string key = w.substr(0, eq);
        if (!allowed.count(key)) {
            *error = "peer " + kind + " takes no option \"" + key + "\"";
            return false;
        }
        (*out)[key] = eq == std::string::npos ? "yes" : w.substr(eq + 1);
    }
    return true;
}

std::string Option(const std::map<std::string, std::string>& o, const std::string& key,
                   const std::string& fallback = "") {
    // The fallback applies only when the key is absent; a given but empty option such as "body="
    // yields the empty string.
    auto it = o.find(key);
    return it == o.end() ? fallback : it->second;
}

// A live process of the supervisor's record, or -1.
pid_t RecordedPid() {
    // Reads the Pid entry of the State section from the gateway service's state.ini under the
    // local service registry. A missing file or entry gives -1, and a non-numeric value gives 0
    // through atoi. Both count as gone in ProcessGone.
    std::string state =
        platform::LocalServiceRegistry() + std::string(service::kServiceName) + "/state.ini";
    auto pid = platform::IniRead(state, "State", "Pid");
    return pid ? static_cast<pid_t>(std::atoi(pid->c_str())) : -1;
}

bool ProcessGone(pid_t pid) {
    // Zero and negative pids count as gone, which covers the -1 from RecordedPid.
    if (pid <= 0) {
        return true;
    }
    int status;
    ::waitpid(pid, &status, WNOHANG);  // our child: reap it if it ended
    // Signal 0 only probes for the process. Only ESRCH counts as gone, so a process that exists
    // but refuses the probe (EPERM) still counts as present.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool BlocksGone() {
    // True only when neither status block can be read; GatewayStopped uses this to confirm the
    // gateway withdrew both.
    return !service::ReadGatewayStatus().has_value() && !service::ReadMmscStatus().has_value();
}

}  // namespace

void EndChildrenOnSignal() {
    // Installs OnFatalSignal for interrupt, terminate and hangup with no extra signals blocked.
    // The handler itself resets the disposition before re-raising, so SA_RESETHAND is not needed.
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(s, &action, nullptr);
    }
}

SurroundingPaths BuildPaths() {
    // Each path is set only when the build defines the matching macro and otherwise stays empty.
    // An empty gatewaySimulator makes StartGateway report the simulator as not built.
    SurroundingPaths p;
#ifdef ZELMO_GATEWAY_SIM
    p.gatewaySimulator = ZELMO_GATEWAY_SIM;
#endif
#ifdef ZELMO_PEERS_DIR
    p.peersDirectory = ZELMO_PEERS_DIR;
#endif
#ifdef ZELMO_REAL_LIBRARY_DIR
    p.realLibraries = ZELMO_REAL_LIBRARY_DIR;
#endif
#ifdef ZELMO_TEST_LIBRARY_DIR
    p.testLibraries = ZELMO_TEST_LIBRARY_DIR;
#endif
    return p;
}

std::string LibraryStem(const std::string& name) {
    // For example, "Rirera.DLL" lowers to "rirera.dll", loses ".dll" and returns "rirera". A name
    // outside kLibraryStems returns the empty string, and so does ".dll" itself, since its size is
    // not above 4 and it stays unstripped.
    std::string s = Lower(name);
    if (s.size() > 4 && s.compare(s.size() - 4, 4, ".dll") == 0) {
        s.resize(s.size() - 4);
    }
    for (const char* stem : kLibraryStems) {
        if (s == stem) {
            return s;
        }
    }
    return "";
}

// ---- The HTTP peer -----------------------------------------------------------------------------

// A small HTTP server on a thread: one connection at a time, each request recorded as its request
// line and header lines, answered with a fixed status and body (or, for the failure scenarios, in
// pieces, not at all, or with half a status line and a close).
class HttpPeer {
  public:
    HttpPeer(int status, std::string body, std::string scenario)
        : status_(status), body_(std::move(body)), scenario_(std::move(scenario)) {}
    ~HttpPeer() { Stop(); }

    bool Start() {
        // Binding port 0 on loopback lets the kernel pick a free port, which getsockname then
        // reads back. The wake pipe lets Stop break Serve out of a blocking poll. If setup fails
        // part way, the descriptors already opened remain for Stop or the destructor to close.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
            ::pipe2(wake_, O_CLOEXEC) != 0) {
            return false;
        }
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
        return true;
    }

    void Stop() {
        // stop_ is set before the wake byte is written, so Serve sees it when woken. Joining
        // before closing keeps the thread from polling closed descriptors. A second call finds the
        // thread unjoinable and every descriptor already -1, so it does nothing.
        if (thread_.joinable()) {
            stop_ = true;
            [[maybe_unused]] ssize_t n = ::write(wake_[1], "x", 1);
            thread_.join();
        }
        for (int* fd : {&listener_, &wake_[0], &wake_[1]}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
    }

    int port() const { return port_; }
    std::string Record() const {
        // Returns a copy under the mutex because Answer appends to record_ on the serving thread.
        std::lock_guard<std::mutex> lock(mutex_);
        return record_;
    }

  private:
    // Waits for `fd` or the stop; false on the stop.
    bool WaitFor(int fd, int ms) {
        // An ms of -1 waits without limit. The result is false on timeout, a poll error, a wake
        // byte or stop_. A hangup or error on fd still returns true and leaves the following recv
        // to see it.
        pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        return ::poll(p, 2, ms) > 0 && !(p[1].revents & POLLIN) && !stop_;
    }

    void Serve() {
        // Each connection is served to the end before the next is accepted, so a silent client
        // holds up later ones. The wake byte is never drained, so after Stop every WaitFor returns
        // false and the loop ends.
        while (!stop_ && WaitFor(listener_, -1)) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                Answer(fd);
                ::close(fd);
            }
        }
    }

    void Answer(int fd) {
        std::string in;
        char buffer[4096];
        size_t headEnd;
        // Reads only until the blank line that ends the head; any request body is left unread. It
        // gives up without answering if nothing arrives for 10 s or the client closes first.
        while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
            if (!WaitFor(fd, 10000)) {
                return;
            }
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            in.append(buffer, static_cast<size_t>(n));
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // headEnd + 2 keeps the last header line's CRLF but drops the blank line. record_ thus
            // becomes CRLF-terminated lines, one request's head after another.
            record_ += in.substr(0, headEnd + 2);
        }
        // silent reads and discards until the client closes or Stop wakes the thread, and never
        // answers.
        if (scenario_ == "silent") {
            while (WaitFor(fd, -1) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
            return;
        }
        static const std::map<int, const char*> kReasons = {{200, "OK"},
                                                            {204, "No Content"},
                                                            {301, "Moved Permanently"},
                                                            {302, "Found"},
                                                            {400, "Bad Request"},
                                                            {401, "Unauthorized"},
                                                            {403, "Forbidden"},
                                                            {404, "Not Found"},
                                                            {407, "Proxy Authentication Required"},
                                                            {500, "Internal Server Error"},
                                                            {503, "Service Unavailable"}};
        // A status missing from the table gets the reason phrase "Status", so 418 yields "HTTP/1.1
        // 418 Status".
        auto reason = kReasons.find(status_);
        std::string reply =
            "HTTP/1.1 " + std::to_string(status_) + " " +
            (reason == kReasons.end() ? "Status" : reason->second) +
            "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body_.size()) +
            "\r\nConnection: close\r\n\r\n" + body_;
        // midclose keeps only the first 7 bytes, "HTTP/1.". The connection closes when Answer
        // returns to Serve.
        if (scenario_ == "midclose") {
            reply.resize(std::min<size_t>(reply.size(), 7));
        }
        // split sends 3 bytes per call with 5 ms pauses, so the client must reassemble the reply.
        // Otherwise piece is the whole reply and the loop runs once without sleeping. MSG_NOSIGNAL
        // stops a closed client from raising SIGPIPE.
        size_t piece = scenario_ == "split" ? 3 : reply.size();
        for (size_t at = 0; at < reply.size() && !stop_; at += piece) {
            ::send(fd, reply.data() + at, std::min(piece, reply.size() - at), MSG_NOSIGNAL);
            if (piece < reply.size()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    int status_;
    std::string body_;
    std::string scenario_;
    int listener_ = -1;
    // WaitFor polls wake_[0], and Stop writes a single byte to wake_[1].
    int wake_[2] = {-1, -1};
    int port_ = 0;
    // Atomic because Stop writes it on the owner's thread while Serve and Answer read it on the
    // serving thread.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Mutable so the const Record can lock it; it guards record_ only.
    mutable std::mutex mutex_;
    std::string record_;
};

// A started peer has exactly one of these set: http for kind http, process for every other kind.
struct Surroundings::PeerRun {
    std::unique_ptr<protocoltest::Peer> process;
    std::unique_ptr<HttpPeer> http;
    std::string log;  // the file the peer records into, when it is a program that does
};

// ---- Surroundings ------------------------------------------------------------------------------

Surroundings::Surroundings(std::string root, std::string work, SurroundingPaths paths)
    : root_(std::move(root)), work_(std::move(work)), paths_(std::move(paths)) {}

Surroundings::~Surroundings() {
    // Running StopAll here means a scenario that ends early still stops the gateway and peers and
    // restores the environment.
    StopAll();
}

// Teardown runs in a fixed order: gateway, holds and modems, peers, file-times reader, then the
// environment last. It resets each flag and container, so a second call does nothing more.
void Surroundings::StopAll() {
    if (gatewayRegistered_) {
        const platform::ServiceManager& manager = platform::LocalServiceManager();
        manager.stop(service::kServiceName);
        // The supervisor's record first: a restart by the console runs a process of its own.
        pid_t pid = RecordedPid() > 0 ? RecordedPid() : gatewayPid_;
        // Waits up to 5 s for the process to end, then kills its whole process group with SIGKILL
        // (the negative pid) and waits 2 s more. Removal goes ahead either way.
        if (!WaitReal([pid] { return ProcessGone(pid); }, 5000) && pid > 0) {
            ::kill(-pid, SIGKILL);
            WaitReal([pid] { return ProcessGone(pid); }, 2000);
        }
        manager.remove(service::kServiceName);
        // A simulator that had to be killed leaves its blocks behind.
        for (const char* name : {"ZELMO_ZIZOD_ShMem", "ZELMO_MMSC_ShMem"}) {
            ::shm_unlink(platform::SharedMemoryObjectName(name).c_str());
        }
        // Clears the group entry that StartGateway noted as the negated pid.
        if (pid > 0) {
            ForgetChild(-pid);
        }
        gatewayRegistered_ = false;
        gatewayPid_ = -1;
    }
    // Clearing holds_ and modems_ destroys the held file objects and the modem simulators.
    holds_.clear();
    modems_.clear();
    // Each program is forgotten in the signal table before it is stopped, so a signal arriving
    // later never targets its pid once that pid may be reused.
    for (auto& [name, run] : peers_) {
        if (run->process) {
            ForgetChild(run->process->pid());
            run->process->Stop();
        }
        if (run->http) {
            run->http->Stop();
        }
    }
    peers_.clear();
    // The reader is uninstalled before births_ is cleared, because its lambda captures this and
    // reads births_.
    if (readerInstalled_) {
        platform::SetFileTimesReader(nullptr);
        readerInstalled_ = false;
    }
    births_.clear();
    // Each saved name gets back the value it had before its first SetEnv, or is removed if it had
    // none.
    for (const auto& [name, value] : savedEnv_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    savedEnv_.clear();
}

// ---- Gateway

bool Surroundings::StartGateway(const std::string& scenarioFile, std::string* error) {
    if (gatewayRegistered_) {
        *error = "the gateway runs already";
        return false;
    }
    if (paths_.gatewaySimulator.empty() || ::access(paths_.gatewaySimulator.c_str(), X_OK) != 0) {
        *error = "the gateway simulator is not built (" + paths_.gatewaySimulator + ")";
        return false;
    }
    // Runs the simulator once with --once, for up to 30 s, to check the scenario file before any
    // service is registered. A nonzero status aborts with the output, trailing newlines stripped.
    std::string output;
    int status =
        platform::RunCaptured({paths_.gatewaySimulator, "--scenario", scenarioFile, "--once"},
                              platform::SpawnOptions{}, 30000, &output);
    if (status != 0) {
        while (!output.empty() && output.back() == '\n') {
            output.pop_back();
        }
        *error = "the gateway simulator refused the scenario: " + output;
        return false;
    }
    const platform::ServiceManager& manager = platform::LocalServiceManager();
    platform::ServiceSettings settings{service::kServiceName, service::kServiceDisplayName,
                                       paths_.gatewaySimulator};
    // Updates an existing registration rather than creating a second one. gatewayRegistered_ is
    // set as soon as registration succeeds, even if the start then fails, so StopAll still stops
    // and removes the service.
    uint32_t rc = manager.installed(service::kServiceName) ? manager.change(settings)
                                                           : manager.create(settings);
    if (rc == 0) {
        gatewayRegistered_ = true;
        rc = manager.start(service::kServiceName);
    }
    if (rc != 0) {
        *error = "the gateway service could not be started (error " + std::to_string(rc) + ")";
        return false;
    }
    // Reads the pid from the supervisor's record right after start. If the record is not written
    // yet, this gives -1 and no group is noted.
    gatewayPid_ = RecordedPid();
    if (gatewayPid_ > 0) {
        NoteChild(-gatewayPid_);  // it leads a process group of its own
    }
    std::string why;
    // Allows 10 s for Running and a published status block. On timeout the service stays
    // registered for StopAll to remove.
    if (!WaitReal([this, &why] { return GatewayRunning(&why); }, 10000)) {
        *error = "the gateway did not come up: " + why;
        return false;
    }
    return true;
}

bool Surroundings::StopGateway(std::string* error) {
    if (!gatewayRegistered_) {
        *error = "no gateway was started";
        return false;
    }
    // Stops but does not unregister, so gatewayRegistered_ stays true and StartGateway keeps
    // refusing until StopAll runs.
    platform::LocalServiceManager().stop(service::kServiceName);
    std::string why;
    if (!WaitReal([this, &why] { return GatewayStopped(&why); }, 10000)) {
        *error = "the gateway did not stop: " + why;
        return false;
    }
    return true;
}

bool Surroundings::GatewayRunning(std::string* why) {
    // The query must succeed and report Running, and the gateway's block must then be readable;
    // why names the first condition that fails.
    platform::ServiceState state{};
    if (!platform::LocalServiceManager().query(service::kServiceName, &state) ||
        state != platform::ServiceState::Running) {
        *why = "the service is not running";
        return false;
    }
    // The MMSC's block is the MMSC service's own; the gateway publishes its own only.
    if (!service::ReadGatewayStatus()) {
        *why = "its status block is not published";
        return false;
    }
    return true;
}

bool Surroundings::GatewayStopped(std::string* why) {
    // Starting from Stopped makes a failed query count as stopped. The process must also be gone,
    // and then both status blocks.
    platform::ServiceState state = platform::ServiceState::Stopped;
    platform::LocalServiceManager().query(service::kServiceName, &state);  // reaps a dead one
    // The supervisor's record first: a restart by the console runs a process of its own.
    pid_t pid = RecordedPid() > 0 ? RecordedPid() : gatewayPid_;
    if (state != platform::ServiceState::Stopped || !ProcessGone(pid)) {
        *why = "its process " + std::to_string(pid) + " is still there";
        return false;
    }
    if (!BlocksGone()) {
        *why = "its status blocks are left behind";
        return false;
    }
    return true;
}

// ---- Holds

bool Surroundings::Hold(const std::string& path, bool shared, std::string* error) {
    // Allows one hold per path; the path is relative to root_.
    if (holds_.count(path)) {
        *error = path + " is held already";
        return false;
    }
    // Opens only an existing file, for reading and writing. shared picks read-write sharing;
    // otherwise only read sharing is passed.
    platform::SharedOpenResult r =
        platform::OpenShared(root_ + "/" + path, platform::FileAccess::kReadWrite,
                             shared ? platform::FileShare::kReadWrite : platform::FileShare::kRead,
                             platform::FileDisposition::kOpenExisting);
    if (!r.ok()) {
        *error = r.error == platform::FileOpenError::kNotFound ? "no file " + path + " to hold"
                 : r.error == platform::FileOpenError::kSharingViolation
                     ? path + " is held by someone else"
                     : path + " cannot be opened";
        return false;
    }
    // The open file stays in holds_ until Release or StopAll destroys it.
    holds_.emplace(path, std::move(r.file));
    return true;
}

bool Surroundings::Release(const std::string& path, std::string* error) {
    // erase returns the number removed, which is 0 when the path was not held.
    if (!holds_.erase(path)) {
        *error = path + " is not held";
        return false;
    }
    return true;
}

// ---- Modems

bool Surroundings::StartModem(const std::string& port, const std::vector<std::string>& profile,
                              std::string* error) {
    int n = 0;
    // Accepts only COM followed by digits with a value from 1 to 256. "COM7" passes, while "COM0",
    // "COM257", "COM" and "COM7a" fail. "COM007" passes as 7 but is kept under its own spelling.
    if (port.size() < 4 || port.compare(0, 3, "COM") != 0 ||
        port.find_first_not_of("0123456789", 3) != std::string::npos ||
        (n = std::atoi(port.c_str() + 3)) < 1 || n > 256) {
        *error = "\"" + port + "\" is no COM port (COM1 ... COM256)";
        return false;
    }
    if (modems_.count(port)) {
        *error = "a modem is on " + port + " already";
        return false;
    }
    std::string text;
    // The profile items are joined with newlines into the text that ParseProfile reads.
    for (const std::string& item : profile) {
        text += item + "\n";
    }
    modemsim::Profile p;
    std::string why;
    if (!modemsim::ParseProfile(text, &p, &why)) {
        *error = "modem profile: " + why;
        return false;
    }
    auto sim = std::make_unique<modemsim::Simulator>(p);
    if (!sim->StartSerial()) {
        *error = "no pseudo-terminal for the modem on " + port;
        return false;
    }
    // Exposes the pseudo-terminal as work_/COM/<port>, replacing any stale link. Errors from
    // create_directories are ignored here and surface as a failed symlink.
    std::string dir = work_ + "/COM";
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::string link = dir + "/" + port;
    ::unlink(link.c_str());
    if (::symlink(sim->devicePath().c_str(), link.c_str()) != 0) {
        *error = "cannot link " + port + ": " + std::strerror(errno);
        return false;
    }
    // The directory is set through SetEnv so StopAll restores the previous value.
    SetEnv("ZELMOSMS_COMPORTS", dir);
    // sim is stored only after linking succeeds; on any earlier return it is destroyed.
    modems_[port] = std::move(sim);
    return true;
}

std::optional<std::vector<std::string>> Surroundings::ModemCommands(const std::string& port) const {
    auto it = modems_.find(port);
    // nullopt separates "no modem on this port" from a modem that has received no commands.
    if (it == modems_.end()) {
        return std::nullopt;
    }
    return it->second->Commands();
}

// ---- Peers

std::string Surroundings::Certificate(const std::string& kind, std::string* key,
                                      std::string* error) {
    if (kind != "self-signed" && kind != "expired") {
        *error = "cert is self-signed or expired, not \"" + kind + "\"";
        return "";
    }
    // Files are named after the kind, so each work directory holds one pair per kind. A
    // certificate that is already readable is reused, and its key is not checked.
    std::string base = work_ + "/" + kind;
    *key = base + ".key";
    std::string cert = base + ".pem";
    if (::access(cert.c_str(), R_OK) != 0 &&
        !(kind == "expired"
              ? protocoltest::WriteSelfSignedCertificate(*key, cert, "localhost", -3, -1)
              : protocoltest::WriteSelfSignedCertificate(*key, cert, "localhost", -1, 30))) {
        *error = "cannot write a certificate under " + work_;
        return "";
    }
    return cert;
}

bool Surroundings::StartPeer(const std::string& kind, const std::string& name,
                             const std::vector<std::string>& options, int* port,
                             std::string* error) {
    // Lists the options each kind accepts. https takes only cert, and proxy takes only auth.
    static const std::map<std::string, std::set<std::string>> kOptions = {
        {"smpp", {"user", "password", "scenario", "refuse", "cert"}},
        {"ucp", {"user", "password", "scenario", "refuse"}},
        {"cimd", {"user", "password", "scenario", "refuse"}},
        {"smtp", {"mode", "user", "password", "refuse", "code", "scenario", "cert"}},
        {"http", {"status", "body", "scenario"}},
        {"https", {"cert"}},
        {"proxy", {"auth"}},
    };
    auto allowed = kOptions.find(kind);
    if (allowed == kOptions.end()) {
        *error = "no peer kind \"" + kind + "\" (smpp, ucp, cimd, smtp, http, https, proxy)";
        return false;
    }
    // The name becomes part of log and config file names, hence the limited characters.
    if (name.empty() ||
        name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                               "0123456789_") != std::string::npos) {
        *error = "a peer's name is letters, digits and \"_\", not \"" + name + "\"";
        return false;
    }
    if (peers_.count(name)) {
        *error = "a peer named " + name + " runs already";
        return false;
    }
    std::map<std::string, std::string> o;
    if (!ParseOptions(options, allowed->second, kind, &o, error)) {
        return false;
    }
    auto run = std::make_unique<PeerRun>();
    std::error_code ec;
    // work_ must exist because logs and the proxy config go there. The log is cleared later for
    // kinds that keep no file.
    fs::create_directories(work_, ec);
    run->log = work_ + "/peer-" + name + ".log";
    std::string key;
    std::string cert;
    // A certificate is needed when cert is given, when smtp uses any mode but plain, or for https.
    // Without a cert option it is the self-signed one.
    if (o.count("cert") || (kind == "smtp" && Option(o, "mode", "plain") != "plain") ||
        kind == "https") {
        cert = Certificate(Option(o, "cert", "self-signed"), &key, error);
        if (cert.empty()) {
            return false;
        }
    }

    // The http peer runs in this process. Its status goes through atoi, so a non-numeric value
    // gives 0.
    if (kind == "http") {
        const std::string scenario = Option(o, "scenario");
        if (!scenario.empty() && scenario != "split" && scenario != "silent" &&
            scenario != "midclose") {
            *error = "peer http has no scenario \"" + scenario + "\"";
            return false;
        }
        run->http = std::make_unique<HttpPeer>(std::atoi(Option(o, "status", "200").c_str()),
                                               Option(o, "body"), scenario);
        // The log is cleared because this peer's record comes from HttpPeer::Record.
        run->log.clear();
        if (!run->http->Start()) {
            *error = "the http peer cannot listen";
            return false;
        }
        *port = run->http->port();
        peers_[name] = std::move(run);
        return true;
    }

    run->process = std::make_unique<protocoltest::Peer>();
    protocoltest::Peer& peer = *run->process;
    bool started = false;
    // https and proxy get a free port picked beforehand, which is passed both to the program and
    // to StartListening.
    if (kind == "https" || kind == "proxy") {
        *port = protocoltest::FreePort();
        if (kind == "https") {
            started = peer.StartListening(
                {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(*port), "-cert",
                 cert, "-key", key, "-www", "-quiet"},
                *port);
        } else {
            // The proxy accepts only local clients and logs to run->log. auth "user:pass" splits
            // at the first colon, and without a colon the password is empty.
            std::string conf = work_ + "/proxy-" + name + ".conf";
            std::ofstream out(conf);
            out << "Port " << *port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 16\n"
                << "Allow 127.0.0.1\nLogLevel Connect\nLogFile \"" << run->log << "\"\n";
            if (std::string auth = Option(o, "auth"); !auth.empty()) {
                size_t colon = auth.find(':');
                out << "BasicAuth " << auth.substr(0, colon) << " "
                    << (colon == std::string::npos ? "" : auth.substr(colon + 1)) << "\n";
            }
            out.close();
            // Looks on the search path first and then at the fixed path, failing only if both are
            // missing.
            if (protocoltest::FindProgram("tinyproxy").empty() &&
                ::access("/usr/bin/tinyproxy", X_OK) != 0) {
                *error = "tinyproxy is not installed (scripts/setup-deps.sh installs it)";
                return false;
            }
            std::string program = protocoltest::FindProgram("tinyproxy");
            started = peer.StartListening(
                {program.empty() ? "/usr/bin/tinyproxy" : program, "-d", "-c", conf}, *port);
        }
    } else {
        if (std::string missing = protocoltest::NodePeersMissing(); !missing.empty()) {
            *error = missing;
            return false;
        }
        std::vector<std::string> args;
        // Adds a flag and its value only for options that were given. Note that password becomes
        // --pass for smtp but --password for the other kinds.
        auto pass = [&](const std::string& key, const std::string& flag) {
            if (o.count(key)) {
                args.insert(args.end(), {flag, o[key]});
            }
        };
        if (kind == "smtp") {
            pass("mode", "--mode");
            pass("user", "--user");
            pass("password", "--pass");
            pass("refuse", "--refuse");
            pass("code", "--code");
            pass("scenario", "--scenario");
            args.insert(args.end(), {"--log", run->log});
        } else {
            // Port 0 lets the program choose, and peer.port() reads the choice back after start.
            // These kinds keep no log, so it is cleared.
            args.insert(args.end(), {"--port", "0"});
            pass("user", "--user");
            pass("password", "--password");
            pass("scenario", "--scenario");
            pass("refuse", "--refuse");
            run->log.clear();
        }
        if (!cert.empty()) {
            args.insert(args.end(), {"--tls", key + "," + cert});
        }
        started = peer.StartNode(kind + "-peer.js", args);
        *port = peer.port();
    }
    // Noted as soon as a pid exists, before the start result is checked, so a signal during a
    // failed start still ends the program.
    if (peer.pid() > 0) {
        NoteChild(peer.pid());
    }
    if (!started) {
        *error = "the " + kind + " peer did not start: " + peer.error();
        ForgetChild(peer.pid());
        peer.Stop();
        return false;
    }
    peers_[name] = std::move(run);
    return true;
}

bool Surroundings::PeerRecord(const std::string& name, std::string* text,
                              std::string* error) const {
    auto it = peers_.find(name);
    if (it == peers_.end()) {
        *error = "no peer named " + name;
        return false;
    }
    // http peers answer from memory. The others read their whole log, so a log not yet written
    // yields empty text and success.
    if (it->second->http) {
        *text = it->second->http->Record();
        return true;
    }
    if (it->second->log.empty()) {
        *error = "peer " + name + " keeps no record";
        return false;
    }
    std::ifstream in(it->second->log, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

// ---- Environment, libraries, file times

void Surroundings::SetEnv(const std::string& name, const std::string& value) {
    // Only the first original value is saved, so repeated SetEnv calls still restore the value
    // from before the scenario.
    if (!savedEnv_.count(name)) {
        const char* old = std::getenv(name.c_str());
        savedEnv_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
}

// "none" leaves stems empty and yields an empty directory. Each call makes a new numbered
// directory, the first being work_/libraries-1/. from is joined to the file name without a
// separator. absent holds lowercase stems as LibraryStem returns them.
bool Surroundings::MakeLibraryDirectory(const std::string& set, const std::set<std::string>& absent,
                                        std::string* directory, std::string* error) {
    std::vector<std::string> stems;
    std::string from;
    if (set == "real") {
        stems.assign(std::begin(kLibraryStems), std::end(kLibraryStems));
        from = paths_.realLibraries;
    } else if (set == "test") {
        stems.assign(std::begin(kLibraryStems), std::end(kLibraryStems));
        from = paths_.testLibraries;
    } else if (set != "none") {
        *error = "libraries are real, test or none, not \"" + set + "\"";
        return false;
    }
    *directory = work_ + "/libraries-" + std::to_string(++libraryDirectories_) + "/";
    std::error_code ec;
    fs::create_directories(*directory, ec);
    if (ec) {
        *error = "cannot create " + *directory;
        return false;
    }
    for (const std::string& stem : stems) {
        if (absent.count(stem)) {
            continue;
        }
        std::string file = "lib" + stem + ".so";
        // symlink does not check its target, so a missing library leaves a dangling link rather
        // than an error.
        if (::symlink((from + file).c_str(), (*directory + file).c_str()) != 0) {
            *error = "cannot link " + file;
            return false;
        }
    }
    return true;
}

bool Surroundings::Age(const std::string& path, long minutes, std::string* error) {
    std::string full = root_ + "/" + path;
    // Subtracts minutes from the platform's wall clock, so 90 minutes sets both times 5400 s
    // earlier. A negative value moves them into the future.
    std::time_t when = platform::WallSeconds() - minutes * 60;
    struct timespec t[2] = {{when, 0}, {when, 0}};
    if (::utimensat(AT_FDCWD, full.c_str(), t, 0) != 0) {
        *error = "cannot set the times of " + path + ": " + std::strerror(errno);
        return false;
    }
    std::error_code ec;
    {
        std::lock_guard<std::mutex> lock(birthsMutex_);
        // Keys on the canonical path so that differently spelled paths to the same file match in
        // the reader.
        births_[fs::weakly_canonical(full, ec).string()] = when;
    }
    // Installed once. It answers with the recorded birth time and the file's current modification
    // time, and returns nullopt for unaged or missing files.
    if (!readerInstalled_) {
        // The aged files' birth time as set here; the file system answers for every other file.
        platform::SetFileTimesReader(
            [this](const std::string& asked) -> std::optional<platform::FileTimes> {
                std::error_code ec;
                std::string key = fs::weakly_canonical(asked, ec).string();
                std::lock_guard<std::mutex> lock(birthsMutex_);  // readers run on worker threads
                auto it = births_.find(key);
                struct stat st {};
                if (it == births_.end() || ::stat(asked.c_str(), &st) != 0) {
                    return std::nullopt;
                }
                return platform::FileTimes{it->second, st.st_mtime};
            });
        readerInstalled_ = true;
    }
    return true;
}

}  // namespace scenario
