// The telephony line providers: one engine of lines, calls and messages, fed either from the
// host's /dev/serial/by-id links (the Linux provider) or from a test's script.
#include "platform/telephony.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "platform/clock.h"
#include "platform/serial_port.h"

namespace platform {

// An unset or empty ZELMOSMS_SERIAL_BY_ID falls back to the system directory.
std::string SerialByIdDirectory() {
    const char* dir = std::getenv("ZELMOSMS_SERIAL_BY_ID");
    return dir && *dir ? dir : "/dev/serial/by-id";
}

// One counter `next` hands out every handle (instances, lines, requests and calls), so no two live
// handles of any kind share a number: Initialize takes 1, Open 2, then MakeCall takes request 3
// and call 4.
struct ScriptedTelephony::State {
    struct Call {
        uint32_t line = 0;
        int link = -1;
    };
    ScriptedTelephony* owner = nullptr;
    mutable std::mutex lock;
    uint32_t next = 1;
    // Each instance has its own queue, so one message broadcast to all instances is seen once by
    // each.
    std::map<uint32_t, std::deque<uint32_t>> apps;  // instance -> pending messages
    // Maps an open line handle to an index into owner->lines; a device may be opened more than
    // once.
    std::map<uint32_t, std::size_t> lines;          // line handle -> device index
    std::map<uint32_t, Call> calls;
    // Device names of every Open call, recorded even when the open fails.
    std::vector<std::string> attempts;
};

namespace {

using State = ScriptedTelephony::State;
// A buffer below kFixedCapsSize is refused outright; a caller that sets no capsNeeded is told it
// needs kDefaultCapsSize.
constexpr uint32_t kFixedCapsSize = 256;
constexpr uint32_t kDefaultCapsSize = 1000;

// Rebuilds the host's lines and registry from the by-id links.
void RefreshFromHost(ScriptedTelephony* t) {
    t->lines.clear();
    t->registry.clear();
    std::string dir = SerialByIdDirectory();
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            // Skips ".", ".." and hidden entries. The names are sorted afterwards, so device
            // indexes follow name order rather than directory order, and a missing directory
            // yields no lines.
            if (e->d_name[0] != '.') {
                names.emplace_back(e->d_name);
            }
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        ScriptedTelephony::Line line;
        line.name = name;
        line.device = dir + "/" + name;
        line.portName = PortNameForDevice(line.device);
        t->lines.push_back(line);
        t->registry.push_back(RegistryModem{name, line.portName});
    }
}

State* S(void* ctx) {
    return static_cast<State*>(ctx);
}

long Initialize(void* ctx, const char*, uint32_t* lineApp, uint32_t* deviceCount) {
    State* s = S(ctx);
    std::lock_guard<std::mutex> g(s->lock);
    // The host lines are rebuilt before the error check, so the device count reflects the links
    // present at this call.
    if (s->owner->readHostDevices) {
        RefreshFromHost(s->owner);
    }
    if (s->owner->initializeError != 0) {
        return s->owner->initializeError;
    }
    *lineApp = s->next++;
    // operator[] creates the instance's empty queue, which makes the handle known to every later
    // call.
    s->apps[*lineApp];
    *deviceCount = static_cast<uint32_t>(s->owner->lines.size());
    return 0;
}

long Negotiate(void* ctx, uint32_t lineApp, uint32_t device, uint32_t low, uint32_t high,
               uint32_t* version) {
    State* s = S(ctx);
    std::lock_guard<std::mutex> g(s->lock);
    if (!s->apps.count(lineApp) || device >= s->owner->lines.size()) {
        return kLineErrNoDevice;
    }
    if (low > kApiVersion22 || high < kApiVersion13) {
        return kLineErrIncompatibleApiVersion;
    }
    *version = std::min(high, kApiVersion22);
    return 0;
}

long GetDevCaps(void* ctx, uint32_t lineApp, uint32_t device, uint32_t, uint32_t bufferSize,
                uint32_t* neededSize, LineDevCaps* caps) {
    State* s = S(ctx);
    std::lock_guard<std::mutex> g(s->lock);
    if (!s->apps.count(lineApp) || device >= s->owner->lines.size()) {
        return kLineErrNoDevice;
    }
    const auto& line = s->owner->lines[device];
    if (bufferSize < kFixedCapsSize) {
        return kLineErrStructureTooSmall;
    }
    *neededSize = line.capsNeeded ? line.capsNeeded : kDefaultCapsSize;
    // When the buffer clears the fixed size but not the needed size, the call still succeeds and
    // only `neededSize` is set, telling the caller how large a buffer to retry with. For example,
    // a 500-byte buffer with capsNeeded 0 gets 1000 and unchanged caps.
    if (*neededSize <= bufferSize) {
        caps->lineName = line.name;
        caps->mediaModes = line.mediaModes;
    }
    return 0;
}

long Open(void* ctx, uint32_t lineApp, uint32_t device, uint32_t, uint32_t, uint32_t* line) {
    State* s = S(ctx);
    std::lock_guard<std::mutex> g(s->lock);
    if (!s->apps.count(lineApp) || device >= s->owner->lines.size()) {
        return kLineErrNoDevice;
    }
    s->attempts.push_back(s->owner->lines[device].name);
    if (long e = s->owner->lines[device].openError) {
        return e;
    }
    *line = s->next++;
    s->lines[*line] = device;
    return 0;
}

long GetPortName(void* ctx, uint32_t line, std::string* portName) {
    State* s = S(ctx);
    std::lock_guard<std::mutex> g(s->lock);
    auto it = s->lines.find(line);
    if (it == s->lines.end() || s->owner->lines[it->second].portName.empty()) {
        return kLineErrOperationFailed;
    }
    *portName = s->owner->lines[it->second].portName;
    return 0;
}

long MakeCall(void* ctx, uint32_t line, uint32_t* call) {
    State* s = S(ctx);
    std::lock_guard<std::mutex> g(s->lock);
    *call = 0;
    auto it = s->lines.find(line);
    if (it == s->lines.end()) {
        return kLineErrOperationFailed;
    }
    const auto& def = s->owner->lines[it->second];
    if (def.callError != 0) {
        return def.callError;
    }
    // The request handle is drawn before the call handle and returned as a positive value instead
    // of 0; with noCallHandle the request is still counted but no call is recorded, and with
    // noLink the call exists without a serial link.
    uint32_t request = s->next++;
    if (!def.noCallHandle) {
        State::Call c;
        c.line = line;
        if (!def.noLink) {
            c.link = SerialOpen(def.device);
        }
        *call = s->next++;
        s->calls[*call] = c;
    }
    if (s->owner->sendReplies) {
        for (auto& [app, queue] : s->apps) {
            queue.push_back(kLineReply);
        }
    }
    return static_cast<long>(request);
}

long GetCallLink(void* ctx, uint32_t call, int* link) {
    State* s = S(ctx);
    std::lock_guard<std::mutex> g(s->lock);
    auto it = s->calls.find(call);
    if (it == s->calls.end() || it->second.link < 0) {
        return kLineErrOperationFailed;
    }
    *link = it->second.link;
    // The link is handed over once: a second request for the same call fails, and Deallocate or
    // CloseLine no longer close it.
    it->second.link = -1;  // handed over
    return 0;
}

long Drop(void* ctx, uint32_t call) {
    State* s = S(ctx);
    std::lock_guard<std::mutex> g(s->lock);
    if (!s->calls.count(call)) {
        return kLineErrOperationFailed;
    }
    // The call stays registered after Drop; only Deallocate or CloseLine remove it. Every instance
    // is sent a reply.
    for (auto& [app, queue] : s->apps) {
        queue.push_back(kLineReply);
    }
    return 1;
}

long Deallocate(void* ctx, uint32_t call) {
    State* s = S(ctx);
    std::lock_guard<std::mutex> g(s->lock);
    auto it = s->calls.find(call);
    if (it == s->calls.end()) {
        return kLineErrOperationFailed;
    }
    LinkClose(it->second.link);
    s->calls.erase(it);
    return 0;
}

long CloseLine(void* ctx, uint32_t line) {
    State* s = S(ctx);
    std::lock_guard<std::mutex> g(s->lock);
    if (!s->lines.erase(line)) {
        return kLineErrOperationFailed;
    }
    // Closing a line also removes its calls and closes any links not yet handed over.
    for (auto it = s->calls.begin(); it != s->calls.end();) {
        if (it->second.line == line) {
            LinkClose(it->second.link);
            it = s->calls.erase(it);
        } else {
            ++it;
        }
    }
    return 0;
}

long Shutdown(void* ctx, uint32_t lineApp) {
    State* s = S(ctx);
    std::lock_guard<std::mutex> g(s->lock);
    // Removes the instance and its pending messages; lines and calls it opened are left as they
    // are.
    return s->apps.erase(lineApp) ? 0 : kLineErrOperationFailed;
}

long GetMessage(void* ctx, uint32_t lineApp, uint32_t timeoutMs, uint32_t* kind) {
    State* s = S(ctx);
    {
        std::lock_guard<std::mutex> g(s->lock);
        auto it = s->apps.find(lineApp);
        if (it == s->apps.end()) {
            return kLineErrOperationFailed;
        }
        if (!it->second.empty()) {
            *kind = it->second.front();
            it->second.pop_front();
            return 0;
        }
    }
    // Nothing pending and nothing that could arrive from elsewhere: the wait runs out.
    SleepMs(timeoutMs);
    return kLineErrOperationFailed;
}

bool RegistryModems(void* ctx, std::vector<RegistryModem>* modems) {
    State* s = S(ctx);
    std::lock_guard<std::mutex> g(s->lock);
    if (s->owner->readHostDevices) {
        RefreshFromHost(s->owner);
    }
    *modems = s->owner->registry;
    return true;
}

ScriptedTelephony& HostTelephony() {
    static ScriptedTelephony host;
    // The assignment inside a function-local static initializer runs once, thread-safely, on first
    // use.
    static const bool marked = (host.readHostDevices = true);
    (void)marked;
    return host;
}

std::atomic<const TelephonyProvider*> g_provider{nullptr};

}  // namespace

ScriptedTelephony::ScriptedTelephony() : state_(std::make_unique<State>()) {
    state_->owner = this;
    table_ = TelephonyProvider{Initialize, Negotiate,   GetDevCaps,     Open,        GetPortName,
                               MakeCall,   GetCallLink, Drop,           Deallocate,  CloseLine,
                               Shutdown,   GetMessage,  RegistryModems, state_.get()};
}

ScriptedTelephony::~ScriptedTelephony() {
    // No lock is taken: nothing may use the provider while its owner is being destroyed. Links
    // already handed over were set to -1.
    for (auto& [id, call] : state_->calls) {
        LinkClose(call.link);
    }
}

int ScriptedTelephony::OpenInstances() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return static_cast<int>(state_->apps.size());
}
int ScriptedTelephony::OpenLines() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return static_cast<int>(state_->lines.size());
}
int ScriptedTelephony::OpenCalls() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return static_cast<int>(state_->calls.size());
}
std::vector<std::string> ScriptedTelephony::openAttempts() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->attempts;
}

const TelephonyProvider& LinuxTelephony() {
    return HostTelephony().provider();
}

const TelephonyProvider& Telephony() {
    // The pointer is not owned: a provider passed to SetTelephonyProvider must outlive every use,
    // and storing null brings back the host provider.
    const TelephonyProvider* p = g_provider.load();
    return p ? *p : LinuxTelephony();
}

void SetTelephonyProvider(const TelephonyProvider* provider) {
    g_provider.store(provider);
}

}  // namespace platform
