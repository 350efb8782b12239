// The simulated MMSC service; see mmsc.h.
#include "tools/gateway-sim/mmsc.h"

#include <cstdio>
#include <vector>

#include "config/text.h"
#include "platform/clock.h"
#include "platform/eventlog.h"
#include "platform/file_scan.h"
#include "platform/share.h"

namespace gatewaysim {
namespace {

// The source name every event of this service is recorded under, so they sit in the event log
// beside the gateway's own.
constexpr const char* kSource = "ZelmoSMS";
// The seven MMS counters a step may move; Step picks one of them at random, each with the same
// chance.
constexpr const char* kMmsCounters[] = {"MMSIN-USER",  "MMSIN-VASP",  "MMSIN-MODEM", "MMSOUT-MMSC",
                                        "MMSOUT-VASP", "MMSOUT-SMTP", "MMSRETRIEVED"};

// Each event carries the message as its one string and is stamped with the caller's `now`, not the
// time of writing.
void Record(const SimPaths& p, platform::EventType type, const std::string& message,
            std::time_t now) {
    platform::AppendEvent(p.eventLog, type, kSource, {message}, now);
}

// The recipient of a mail: its first "To:" header line; "" when there is none.
std::string Recipient(const std::string& mail) {
    // Lines are split at '\n' and a trailing '\r' is dropped, so CRLF and bare LF mails read
    // alike; the search ends at the first empty line or the end of the text, so a "To:" in the
    // body is never taken. Example: "Subject: x\r\nTo: user1\r\n\r\nTo: other" gives what
    // SkipBlanks leaves of " user1".
    std::size_t start = 0;
    while (start < mail.size()) {
        std::size_t end = mail.find('\n', start);
        std::string_view line(mail.data() + start,
                              (end == std::string::npos ? mail.size() : end) - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            break;  // the end of the header
        }
        // The size test needs at least one character after "To:", so a bare "To:" line is passed
        // over.
        if (line.size() > 3 && config::EqualNoCase(line.substr(0, 3), "To:")) {
            return std::string(config::SkipBlanks(line.substr(3)));
        }
        // The last line had no newline: there is nothing further to read.
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

// A port missing from MMSC.INI or outside 1 to 65535 comes back 0, which Listener::Open takes as
// nothing to listen on.
MmscPorts ConfiguredMmscPorts(const SimPaths& paths) {
    std::string ini = paths.programData + "MMSC.INI";
    return {ConfiguredPort(ini, "MMSC", "HTTPPort"), ConfiguredPort(ini, "MMSC", "SMTPPort")};
}

std::string MmscOutDirectory(const SimPaths& paths) {
    return paths.programData + "MMSCOUT/";
}

// An xorshift generator (shifts 13, 17, 5): its state must never be 0, or it stays 0 for good,
// which Start sees to. With `below` 0 it answers 0 instead of dividing by zero.
uint32_t MmscRunner::Random(uint32_t below) {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return below ? rng_ % below : 0;
}

bool MmscRunner::Start(std::string* error) {
    paths_ = ResolvePaths();
    if (!LoadScenario(scenarioPath_, &scenario_, error)) {
        return false;
    }
    // Seed 0 is taken as 1; the product wraps modulo 2^32, so seed 1 gives 2654435761.
    rng_ = (scenario_.gateway.seed ? scenario_.gateway.seed : 1) * 2654435761u;
    // Keeps the generator's state off zero.
    if (rng_ == 0) {
        rng_ = 1;
    }
    bool held = false;
    // `held` tells a block another process already owns from one that cannot be made at all;
    // either way Start fails before any port is opened.
    if (!block_.Create(kMmscBlockName, &held)) {
        *error = held ? "another MMSC runs on this data root (its status block is in use)"
                      : "cannot create the status block";
        return false;
    }
    // Set only once the block exists, so Stop after a failed Start removes nothing and records no
    // stop event.
    running_ = true;
    MmscPorts ports = ConfiguredMmscPorts(paths_);
    // A port that cannot be opened does not fail Start: it only shows in the block's "port in use"
    // byte below.
    http_.Open(ports.http, Listener::Kind::kHttp, "Zelmo MMSC");
    smtp_.Open(ports.smtp, Listener::Kind::kSmtp, "Zelmo MMSC");
    // The scenario can set the byte even when the port opened.
    block_.Write(kHttpPortInUse, scenario_.gateway.mmscHttpPortInUse || http_.taken());
    block_.Write(kSmtpPortInUse, scenario_.gateway.mmscSmtpPortInUse || smtp_.taken());
    Record(paths_, platform::EventType::kInformation, "Zelmo MMSC service started.",
           platform::WallSeconds());
    return true;
}

int MmscRunner::TakeOutboundMail(std::time_t now) {
    std::string dir = MmscOutDirectory(paths_);
    std::vector<std::string> names;
    platform::ListDirectory(dir, [&](std::string_view name, platform::EntryType type) {
        // Files still being written carry a leading dot; only whole mails are taken.
        if (type == platform::EntryType::kFile && !name.empty() && name[0] != '.') {
            names.emplace_back(name);
        }
    });
    int taken = 0;
    // DayBefore(now, 0) gives today: its year names the counter file and its index the entry that
    // gets 1 added.
    Day today = DayBefore(now, 0);
    for (const std::string& name : names) {
        std::string mail;
        // The result is not checked: a mail that cannot be read is still taken, only with no
        // recipient in its event.
        platform::ReadFileHead(dir + name, 65536, &mail);
        // The delete is what claims a mail: only a file actually deleted is counted and recorded,
        // so a mail still held is neither lost nor counted twice.
        platform::DeleteResult r = platform::DeleteShared(dir + name);
        if (r != platform::DeleteResult::kDeleted) {
            continue;  // held by its writer: taken at a later step
        }
        std::string to = Recipient(mail);
        // Counted before it is recorded: whoever reads the event finds the mail in the count.
        UpdateCounter(GatewayCounterPath(paths_, "MMSOUT-SMTP", today.year), {{today.index, 1}},
                      true);
        Record(
            paths_, platform::EventType::kInformation,
            "MMSC: mail " + name + (to.empty() ? "" : " to " + to) + " handed to the relay host.",
            now);
        ++taken;
    }
    return taken;
}

void MmscRunner::Step(std::time_t now) {
    Day today = DayBefore(now, 0);
    // On average every second step adds 1 to one of the MMS counters for today; every step then
    // takes the waiting mail.
    if (Random(2) == 0) {
        UpdateCounter(
            GatewayCounterPath(paths_, kMmsCounters[Random(std::size(kMmsCounters))], today.year),
            {{today.index, 1}}, true);
    }
    TakeOutboundMail(now);
}

void MmscRunner::Serve() {
    http_.Serve();
    smtp_.Serve();
}

// running_ makes Stop safe to call twice: RunMmscService calls it and the destructor calls it
// again, and the second call does nothing.
void MmscRunner::Stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    http_.Close();
    smtp_.Close();
    block_.Remove();
    Record(paths_, platform::EventType::kInformation, "Zelmo MMSC service stopped.",
           platform::WallSeconds());
}

int RunMmscService(const std::string& scenarioPath, volatile std::sig_atomic_t* stop) {
    MmscRunner runner(scenarioPath);
    std::string error;
    if (!runner.Start(&error)) {
        std::fprintf(stderr, "zelmommsc: %s\n", error.c_str());
        return 1;
    }
    // The loop wakes every 50 ms to serve the ports, while steps come every tickMs (never below
    // 50, see LoadScenario).
    constexpr uint32_t kSliceMs = 50;
    uint64_t nextStep = platform::TickMs() + runner.tickMs();
    // `stop` is set by the signal handler and read once a slice, so the service ends within about
    // one slice plus a step.
    while (!*stop) {
        uint64_t now = platform::TickMs();
        if (now >= nextStep) {
            runner.Step(platform::WallSeconds());
            // The next step is counted from when this one ran, so late steps do not bunch up: with
            // tickMs 1000 and a step at tick 1020, the next falls at 2020.
            nextStep = now + runner.tickMs();
        }
        runner.Serve();
        platform::SleepMs(kSliceMs);
    }
    runner.Stop();
    return 0;
}

}  // namespace gatewaysim
