// Borrowing a modem from the gateway service (the rule is in sharing.h).
#include "libs/vovude/sharing.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>

#include "config/text.h"
#include "libs/zozeziv/support_dirs.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/clock.h"
#include "platform/dirs.h"
#include "platform/fd_io.h"
#include "platform/file_scan.h"
#include "platform/share.h"

namespace vovude {

struct Reservation {
    platform::SharedFile file;  // holds the exclusive lock
};

namespace {

// The poll interval while the service lets go: short against the service's own step, long enough
// not to spin.
constexpr uint32_t kPollMs = 100;

std::atomic<unsigned> g_requestSerial{0};

bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

// The pid of a request file name of `safe`'s modem; -1 when the name is no such request.
long RequestPid(std::string_view name, const std::string& safe) {
    constexpr std::string_view kTail = ".ASK";
    if (name.size() <= safe.size() + 1 + kTail.size() || name.substr(0, safe.size()) != safe ||
        name[safe.size()] != '.' || name.substr(name.size() - kTail.size()) != kTail) {
        return -1;
    }
    std::string_view middle =
        name.substr(safe.size() + 1, name.size() - safe.size() - 1 - kTail.size());
    std::size_t dash = middle.find('-');
    if (dash == std::string_view::npos || !AllDigits(middle.substr(0, dash)) ||
        !AllDigits(middle.substr(dash + 1)) || dash > 9) {
        return -1;
    }
    return std::stol(std::string(middle.substr(0, dash)));
}

// The borrower's request, held under an exclusive lock while it exists.
class Request {
  public:
    explicit Request(std::string path) : path_(std::move(path)) {}
    ~Request() { Withdraw(); }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // Leaves the request unless it stands already. A request that the service took for a stale
    // one and removed between its creation and its lock is simply made again at the next poll.
    void Make() {
        if (file_.IsOpen()) {
            return;
        }
        platform::SharedOpenResult r = platform::OpenShared(
            path_, platform::FileAccess::kReadWrite, platform::FileShare::kRead,
            platform::FileDisposition::kCreateAlways);
        if (r.ok()) {
            platform::WriteAllFd(r.file.fd(), std::to_string(::getpid()) + "\n");
            file_ = std::move(r.file);
        }
    }
    // Removes the file while it is still locked, so the service never sees it unheld.
    void Withdraw() {
        if (file_.IsOpen()) {
            ::unlink(path_.c_str());
            file_.Close();
        }
    }

  private:
    std::string path_;
    platform::SharedFile file_;
};

}  // namespace

std::string ReservationDirectory(const std::string& privateData) {
    return privateData + "ModemReservations/";
}

std::string ReservationPath(const std::string& privateData, std::string_view modem) {
    return ReservationDirectory(privateData) + config::FileSafeName(modem) + ".RSV";
}

std::string RequestName(std::string_view modem, long pid, unsigned serial) {
    return config::FileSafeName(modem) + "." + std::to_string(pid) + "-" + std::to_string(serial) +
           ".ASK";
}

std::vector<long> PendingRequests(const std::string& privateData, std::string_view modem) {
    const std::string dir = ReservationDirectory(privateData);
    const std::string safe = config::FileSafeName(modem);
    std::vector<std::pair<std::string, long>> found;
    platform::ListDirectory(dir, [&](std::string_view name, platform::EntryType type) {
        long pid = type == platform::EntryType::kFile ? RequestPid(name, safe) : -1;
        if (pid >= 0) {
            found.emplace_back(std::string(name), pid);
        }
    });
    std::vector<long> pids;
    for (const auto& [name, pid] : found) {
        // A held request cannot be deleted: that is its borrower waiting. One nobody holds goes.
        if (platform::DeleteShared(dir + name) == platform::DeleteResult::kInUse) {
            pids.push_back(pid);
        }
    }
    return pids;
}

Reservation* AllocateModem(const std::string& modem, int waitSeconds, uint32_t* waited) {
    if (waited) {
        *waited = 0;
    }
    const std::string privateData = zozeziv::SupportDirectory(GetPrivateDataDirectory);
    if (modem.empty() || privateData.empty()) {
        return nullptr;
    }
    const std::string dir = ReservationDirectory(privateData);
    platform::MakeDirectories(dir);
    const std::string path = ReservationPath(privateData, modem);
    Request request(dir + RequestName(modem, ::getpid(), ++g_requestSerial));
    const uint64_t start = platform::TickMs();
    const uint64_t limit = uint64_t(std::max(waitSeconds, 0)) * 1000;
    for (;;) {
        // Letting others only read takes the exclusive lock, never waited for (platform/share.h).
        platform::SharedOpenResult r =
            platform::OpenShared(path, platform::FileAccess::kReadWrite, platform::FileShare::kRead,
                                 platform::FileDisposition::kOpenAlways);
        uint64_t elapsed = platform::TickMs() - start;
        if (waited) {
            *waited = static_cast<uint32_t>(elapsed / 1000);
        }
        if (r.ok()) {
            request.Withdraw();
            return new Reservation{std::move(r.file)};
        }
        if (r.error != platform::FileOpenError::kSharingViolation || elapsed >= limit) {
            return nullptr;  // the request goes with `request`
        }
        request.Make();
        platform::SleepMs(static_cast<uint32_t>(std::min<uint64_t>(kPollMs, limit - elapsed)));
    }
}

void ReleaseModem(Reservation* reservation) {
    delete reservation;  // closing the file lets go of the lock
}

}  // namespace vovude
