// The one-shot and running modes of the gateway simulator (simulator.h).
#include "tools/gateway-sim/simulator.h"

#include <unistd.h>

#include <cstdio>

#include "config/text.h"
#include "libs/vovude/sharing.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/clock.h"
#include "platform/dirs.h"
#include "platform/eventlog.h"
#include "platform/file_scan.h"
#include "platform/ini.h"
#include "platform/share.h"

namespace gatewaysim {
namespace {

constexpr const char* kSource = "ZelmoSMS";
// The gateway counters in the order of the figures array in Step: submitted, sent, received,
// failed, retried. Index i of one goes with index i of the other, so the two must be changed
// together.
constexpr const char* kGatewayCounters[] = {"SMSSUBMIT", "SMSSENT", "SMSRECEIVED", "SMSFAILED",
                                            "SMSRETRY"};

// Looks a scenario's event type name up among the error, warning, audit-success and audit-failure
// types, ignoring case. Anything else, including "Information", an empty name or a misspelt one,
// gives kInformation, so a bad type never stops an event from being written.
platform::EventType TypeOf(std::string_view name) {
    for (auto t : {platform::EventType::kError, platform::EventType::kWarning,
                   platform::EventType::kAuditSuccess, platform::EventType::kAuditFailure}) {
        if (config::EqualNoCase(name, platform::EventTypeName(t))) {
            return t;
        }
    }
    return platform::EventType::kInformation;
}

// AppendEvent's result is dropped here, while LayDown's own events count toward its result.
void Record(const SimPaths& p, platform::EventType type, const std::string& message,
            std::time_t now) {
    platform::AppendEvent(p.eventLog, type, kSource, {message}, now);
}

// The size test comes first because with a shorter name, such as "A" against ".REQ", the unsigned
// subtraction would wrap and substr would be given an out-of-range start.
bool EndsWithNoCase(std::string_view name, std::string_view tail) {
    return name.size() >= tail.size() &&
           config::EqualNoCase(name.substr(name.size() - tail.size()), tail);
}

// Counts only regular files whose name ends in ".REQ" in any case, directly in dir, without
// descending.
uint32_t CountRequestFiles(const std::string& dir) {
    uint32_t n = 0;
    platform::ListDirectory(dir, [&](std::string_view name, platform::EntryType type) {
        if (type == platform::EntryType::kFile && EndsWithNoCase(name, ".REQ")) {
            ++n;
        }
    });
    return n;
}

// The queue size the year-less "SMSQSIZE" counter holds: the ".REQ" files of the queue directory
// and of its route subdirectories, except the MMS queues ("MMSQ__..."), which a console that
// reads the counter (CacheQSize) counts itself and adds.
uint32_t CountRequests(const std::string& queueDir) {
    // The queue directory's own files, then one level of subdirectories; files nested deeper are
    // not counted.
    uint32_t n = CountRequestFiles(queueDir);
    platform::ListDirectory(queueDir, [&](std::string_view name, platform::EntryType type) {
        // Skips plain files, the dot entries and any directory whose name starts with "MMSQ__" in
        // any case; a name shorter than six characters can never match that prefix.
        if (type != platform::EntryType::kDirectory || name == "." || name == ".." ||
            (name.size() >= 6 && config::EqualNoCase(name.substr(0, 6), "MMSQ__"))) {
            return;
        }
        // The subdirectory name is joined without a separator, so queueDir must end in "/".
        n += CountRequestFiles(queueDir + std::string(name) + "/");
    });
    return n;
}

// Deletes a file unless someone holds it (the console's rule for deletes); a missing file counts
// as deleted.
bool DeleteUnlessHeld(const std::string& path) {
    // Any result other than deleted or missing, such as a held file, gives false, and the caller
    // then keeps the path to try again later.
    platform::DeleteResult r = platform::DeleteShared(path);
    return r == platform::DeleteResult::kDeleted || r == platform::DeleteResult::kMissing;
}

// Adds the users that the user file does not hold yet; records already there (perhaps edited by
// the operator) are kept. False when the user file cannot be opened or written.
bool AddUserRecords(const std::vector<UserSpec>& users) {
    // With no users the user file is not opened at all.
    if (users.empty()) {
        return true;
    }
    uint32_t handle = 0;
    if (!SMSOpenUserFile(&handle, ZOZEZIV_USERS_READWRITE)) {
        return false;
    }
    bool ok = true;
    for (const auto& u : users) {
        UserRecord found = zozeziv::EmptyUserRecord();
        // Only whether a record with this name exists matters; an existing one is skipped whatever
        // it holds.
        if (SMSFindUserRecord(handle, u.name.c_str(), zozeziv::RecordBytes(found))) {
            continue;
        }
        UserRecord r = zozeziv::EmptyUserRecord();
        zozeziv::SetUserName(r, u.name);
        zozeziv::SetPassword(r, u.password);
        zozeziv::SetFullName(r, u.fullName);
        r.smppLoginEnabled = u.smppLogin ? 1 : 0;
        r.webMenuOption = USER_WEB_MENU_ALL;
        // The call stands before "&& ok" so that every user is still tried after a failure, while
        // one failed add makes the whole result false. The same pattern runs through this file.
        ok = SMSAddUser(handle, zozeziv::RecordBytes(r)) != 0 && ok;
    }
    // Reached whenever the file was opened, even after failed adds.
    SMSCloseUserFile(handle);
    return ok;
}

std::string UserDirectory(const SimPaths& p, const std::string& user) {
    return p.usersDir + user + "/";
}

// Builds a queue file's text from the entry's keys and retry fields; LayDown's files and the files
// Start holds open both use it, so an entry has the same content in either mode.
std::string QueuedText(const QueueSpec& q) {
    SmsFile file;
    file.keys = q.keys;
    file.retry = q.retry;
    file.retryCount = q.retryCount;
    file.lastRetryTime = q.lastRetryTime;
    file.firstAttemptTime = q.firstAttemptTime;
    file.lastErrorInfo = q.lastErrorInfo;
    return FormatSmsFile(file);
}

// The paths of a queue entry's files.
std::vector<std::string> QueuedPaths(const SimPaths& p, const QueueSpec& q) {
    // The route name goes through FileSafeName to become the subdirectory; an empty route means
    // the queue directory itself.
    std::string dir = q.route.empty() ? p.queueDir : p.queueDir + FileSafeName(q.route) + "/";
    std::vector<std::string> paths;
    for (uint32_t i = 1; i <= q.count; ++i) {
        // Numbering is added only when count > 1: stem "MSG" with count 3 gives MSG1.REQ, MSG2.REQ
        // and MSG3.REQ; count 1 gives MSG.REQ; count 0 gives no paths.
        std::string name = q.count > 1 ? q.stem + std::to_string(i) : q.stem;
        paths.push_back(dir + name + ".REQ");
    }
    return paths;
}

bool WriteQueued(const SimPaths& p, const QueueSpec& q) {
    bool ok = true;
    // The text is formatted once and written to every path; one failed write does not stop the
    // others.
    std::string text = QueuedText(q);
    for (const std::string& path : QueuedPaths(p, q)) {
        ok = WriteFileAtomic(path, text) && ok;
    }
    return ok;
}

bool WriteReceived(const SimPaths& p, const ReceivedSpec& r) {
    SmsFile file;
    file.received = true;
    file.keys = r.keys;
    // The coded data keys go after the scenario's own keys. Plain text is written as Data only
    // when it is not empty; UCS-2 and GSM 7-bit text are written as hex with dcs 08 or 00 and
    // binary Yes.
    switch (r.coding) {
        case Coding::kText:
            if (!r.text.empty()) {
                file.keys.emplace_back("Data", r.text);
            }
            break;
        case Coding::kUcs2:
            file.keys.emplace_back("Data", Ucs2Hex(r.text));
            file.keys.emplace_back("dcs", "08");
            file.keys.emplace_back("binary", "Yes");
            break;
        case Coding::kGsm7:
            file.keys.emplace_back("Data", Gsm7PackedHex(r.text));
            file.keys.emplace_back("dcs", "00");
            file.keys.emplace_back("binary", "Yes");
            break;
    }
    // Named stem plus the scenario's extension, e.g. stem "A1" and extension "REC" give A1.REC in
    // smsInDir.
    return WriteFileAtomic(p.smsInDir + r.stem + "." + r.extension, FormatSmsFile(file));
}

bool WriteMms(const SimPaths& p, const MmsSpec& m, std::time_t now) {
    // The files lie under "/" paths, while the header names them with backslashes relative to the
    // MMS directory: subdirectory "in", stem "M1" and content "a.txt" write mmsDir/in/M1/a.txt,
    // and the header says in\M1\a.txt.
    std::string dir = m.subdirectory.empty() ? p.mmsDir : p.mmsDir + m.subdirectory + "/";
    std::string relative = m.subdirectory.empty() ? m.stem : m.subdirectory + "\\" + m.stem;
    bool ok = true;
    // The content first, so that a header never names an object that is not there yet.
    for (const auto& c : m.contents) {
        ok = WriteFileAtomic(dir + m.stem + "/" + c.name, c.text) && ok;
    }
    // The Date header is the given time in UTC, in the day-name, day, month-name form with "GMT".
    char date[64];
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    std::string header = "From: " + m.from + "\r\nTo: " + m.to + "\r\nSubject: " + m.subject +
                         "\r\nDate: " + date +
                         "\r\nContent-Type: application/vnd.wap.multipart.related\r\n";
    for (const auto& c : m.contents) {
        header +=
            "X-ZelmoMMS-Content-Location: " + relative + "\\" + c.name + ";" + c.type + ";\r\n";
    }
    // The header file sits next to the stem's content directory; its result is combined with those
    // of the content writes.
    return WriteFileAtomic(dir + m.stem + ".HDR", header) && ok;
}

}  // namespace

// programData is joined without a separator, so it must end in "/".
std::string DefaultScenarioPath(const SimPaths& paths) {
    return paths.programData + "GATEWAYSIM.INI";
}

std::vector<std::string> ConfiguredTitles(const std::string& configFile) {
    std::vector<std::string> titles;
    // Reads Modem1, Modem2 and so on from [ZIZOD], stopping at the first empty or missing value
    // and at most after 200. A gap hides the rest: with Modem3 missing, Modem4 is never read.
    for (unsigned n = 1; n <= 200; ++n) {
        std::string title =
            platform::IniGetString(configFile, "ZIZOD", "Modem" + std::to_string(n));
        if (title.empty()) {
            break;
        }
        titles.push_back(title);
    }
    return titles;
}

// Lays down every part of the scenario, going on after failures and returning false if any write
// failed. staleFlags decides whether connected clients' flag files are written; Start passes false
// because its clients create their own.
bool LayDown(const Scenario& s, const SimPaths& p, std::time_t now, bool staleFlags) {
    bool ok = true;
    // Folds each write's result into ok without stopping.
    auto write = [&](const std::string& path, std::string_view text) {
        ok = WriteFileAtomic(path, text) && ok;
    };

    // Connections the scenario names go into the list of ZIZOD.INI when not there yet.
    std::vector<std::string> titles = ConfiguredTitles(p.configFile);
    // Collects every change to ZIZOD.INI, so that the file is written at most once.
    platform::IniBatch batch;
    for (const auto& c : s.connections) {
        bool listed = false;
        for (const auto& t : titles) {
            listed = listed || config::EqualNoCase(t, c.title);
        }
        // Titles are matched without regard to case. A new title is pushed before its key is
        // formed, so it gets the next number: with Modem1 and Modem2 listed, the first unlisted
        // connection becomes Modem3 and the second Modem4.
        if (!listed) {
            titles.push_back(c.title);
            batch.Set("ZIZOD", "Modem" + std::to_string(titles.size()), c.title);
        }
    }
    // Settings the scenario names, unless the file has them (an operator's change stays).
    for (const auto& setting : s.settings) {
        // A key is added only when IniRead finds none.
        if (!platform::IniRead(p.configFile, setting.section, setting.key)) {
            batch.Set(setting.section, setting.key, setting.value);
        }
    }
    // The directory is made and the file written only when something is to be set.
    if (!batch.empty()) {
        platform::MakeDirectories(p.programData);
        ok = platform::IniApply(p.configFile, batch) && ok;
    }

    for (const auto& c : s.counters) {
        // A name holding both "SMS" and "QSIZE", such as SMSQSIZE, is the year-less queue counter.
        // Only its first count is set, 0 for an empty list, and lastYear is not used.
        if (c.name.find("SMS") != std::string::npos && c.name.find("QSIZE") != std::string::npos) {
            ok = SetFirstEntry(QueueCounterPath(p, c.name), c.counts.empty() ? 0 : c.counts[0]) &&
                 ok;
            continue;
        }
        // Other counters are given to LayDownCounts with a function from a year to that year's
        // counter file.
        ok = LayDownCounts([&](int year) { return GatewayCounterPath(p, c.name, year); }, now,
                           c.counts, c.lastYear) &&
             ok;
    }
    for (const auto& c : s.connections) {
        ok = LayDownCounts([&](int year) { return ConnectionCounterPath(p, c.title, year); }, now,
                           c.counts, c.lastYear) &&
             ok;
        // Without error text, an earlier error file is deleted so that none shows; unlink's result
        // is ignored, so a missing file does not matter.
        if (!c.error.empty()) {
            write(ConnectionErrorPath(p, c.title), c.error);
        } else {
            ::unlink(ConnectionErrorPath(p, c.title).c_str());
        }
    }
    // VASP connections lie under the MMSC's VASP directory (VASPConfigDir of MMSC.INI).
    std::string vaspDir =
        platform::IniGetString(p.programData + "MMSC.INI", "MMSC", "VASPConfigDir", "", 260);
    // An empty VASPConfigDir falls back to programData, and a missing trailing slash is added:
    // "/data/vasp" becomes "/data/vasp/".
    vaspDir = vaspDir.empty() ? p.programData : (vaspDir.back() == '/' ? vaspDir : vaspDir + "/");
    for (const auto& r : s.routes) {
        // Unlike a connection's, a route's old error file is not removed when the scenario gives
        // no error.
        if (!r.error.empty()) {
            write(RouteErrorPath(p, r.name), r.error);
        }
        if (!r.protocol.empty()) {
            platform::IniBatch vasp;
            vasp.Set("VASP", "Protocol", r.protocol);
            // Protocol is always written; URL and Login only when not empty.
            for (const auto& [key, value] :
                 {std::pair{"URL", r.url}, std::pair{"Login", r.login}}) {
                if (!value.empty()) {
                    vasp.Set("VASP", key, value);
                }
            }
            std::string dir = vaspDir + "VASPOUT/" + r.name;
            // Thanks to &&, VASP.INI is not written when its directory could not be made.
            ok =
                platform::MakeDirectories(dir) && platform::IniApply(dir + "/VASP.INI", vasp) && ok;
        }
    }
    // The results of these directory calls are ignored; a failure shows up in the writes that
    // follow.
    platform::MakeDirectories(p.queueDir);
    for (const auto& q : s.queue) {
        ok = WriteQueued(p, q) && ok;
    }
    platform::MakeDirectories(p.smsInDir);
    for (const auto& r : s.received) {
        ok = WriteReceived(p, r) && ok;
    }
    platform::MakeDirectories(p.mmsDir);
    for (const auto& m : s.mms) {
        ok = WriteMms(p, m, now) && ok;
    }
    // The user records come before each user's directory files.
    ok = AddUserRecords(s.users) && ok;
    for (const auto& u : s.users) {
        std::string dir = UserDirectory(p, u.name);
        platform::MakeDirectories(dir);
        if (u.hasCredit) {
            // Credit is in thousandths: 5000 is five credits, and each Step debit of 1000 takes
            // one.
            ok = WriteCreditBalance(dir + "SMS.CTR", u.credit) && ok;
        }
        // Quota files are named by year, e.g. 2030.QTA in the user's directory.
        ok = LayDownCounts([&](int year) { return dir + std::to_string(year) + ".QTA"; }, now,
                           u.quota, u.lastYearQuota) &&
             ok;
    }
    // The flag files are empty and left unheld; only clients marked connected get one.
    if (staleFlags) {
        for (const auto& c : s.clients) {
            if (c.connected) {
                write(FlagFilePath(p, c.clientKey, c.connectionKey, c.bind, c.user), "");
            }
        }
    }
    // Every scenario event gets the same timestamp, with its own type and source.
    for (const auto& e : s.events) {
        ok = platform::AppendEvent(p.eventLog, TypeOf(e.type), e.source, e.strings, now) != 0 && ok;
    }
    return ok;
}

// ---- Running mode ----------------------------------------------------------------------------

bool Runner::Load(std::string* error) {
    // The paths are resolved again on each load, so a reload sees changed locations.
    paths_ = ResolvePaths();
    Scenario loaded;
    // scenario_ is replaced only on success; after a failed load the previous scenario stays.
    if (!LoadScenario(scenarioPath_, &loaded, error)) {
        return false;
    }
    scenario_ = std::move(loaded);
    // A seed of 0 becomes 1, because xorshift state 0 stays 0 forever; each load restarts the
    // sequence.
    rng_ = scenario_.gateway.seed ? scenario_.gateway.seed : 1;
    return true;
}

// Returns 0 to below-1, e.g. Random(4) gives 0 to 3. Even with below 0 the state moves on, so
// every call shifts the later figures.
uint32_t Runner::Random(uint32_t below) {
    // xorshift32: a fixed sequence for a fixed seed.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return below ? rng_ % below : 0;
}

// WebPort and SMPPPort of [ZIZOD] in the configuration file.
GatewayPorts ConfiguredGatewayPorts(const SimPaths& paths) {
    return {ConfiguredPort(paths.configFile, "ZIZOD", "WebPort"),
            ConfiguredPort(paths.configFile, "ZIZOD", "SMPPPort")};
}

void Runner::OpenPorts() {
    GatewayPorts ports = ConfiguredGatewayPorts(paths_);
    web_.Open(ports.web, Listener::Kind::kHttp, "Zelmo SMS/MMS Gateway");
    smpp_.Open(ports.smpp, Listener::Kind::kCloseAtOnce, "SMPP");
}

// Called every loop slice of RunService, about every 50 ms.
void Runner::Serve() {
    web_.Serve();
    smpp_.Serve();
}

void Runner::PublishStatus() {
    // A port that is really taken sets its byte; the scenario can set it as well. An SMPP server
    // with a port is active while it listens; without one, as the scenario says.
    const GatewaySettings& g = scenario_.gateway;
    // Either the scenario or a port that is really taken sets the byte.
    gateway_.Write(kWebPortInUse, g.webPortInUse || web_.taken());
    // With port 0, the scenario's value is used.
    gateway_.Write(kSmppServerActive, smpp_.port() ? smpp_.listening() : g.smppServerActive);
    gateway_.Write(kSmppPortInUse, g.smppPortInUse || smpp_.taken());
}

// The flag file's path is built from the plan's client key, connection key, bind and user.
void Runner::Connect(Client& c) {
    c.flag.Create(
        FlagFilePath(paths_, c.plan.clientKey, c.plan.connectionKey, c.plan.bind, c.plan.user), "",
        false);
}

// True only when the lock was obtained; the lock holds the source name, the process id and a
// newline.
bool Runner::Take(Modem& m) {
    // In place, never waiting: a borrower that holds the reservation keeps the modem.
    return m.reservation.Lock(ModemReservationPath(paths_, m.plan.name),
                              std::string(kSource) + " " + std::to_string(::getpid()) + "\n");
}

// The modem is marked wanted even when it is not taken. A pending request goes first, and
// ShareModems takes the modem later once no one asks.
void Runner::Want(Modem& m) {
    m.wanted = true;
    if (vovude::PendingRequests(paths_.privateData, m.plan.name).empty()) {
        Take(m);
    }
}

// Releases the reservation and forgets any lending, so a later Want starts afresh.
void Runner::Unwant(Modem& m) {
    m.wanted = false;
    m.lentTo = 0;
    m.reservation.Release();
}

// For each wanted modem: when it is held and someone asks, it is released to the first asker and
// the lending is recorded. When it is free, no one asks and Take succeeds, a lent modem is
// recorded as taken back.
void Runner::ShareModems(std::time_t now) {
    for (auto& m : modems_) {
        if (!m.wanted) {
            continue;
        }
        std::vector<long> asking = vovude::PendingRequests(paths_.privateData, m.plan.name);
        if (m.reservation.IsHeld()) {
            if (!asking.empty()) {
                // The modem is closed before the reservation goes, as the service does.
                m.reservation.Release();
                m.lentTo = asking.front();
                Record(
                    paths_, platform::EventType::kInformation,
                    "Modem " + m.plan.name + " lent to process " + std::to_string(m.lentTo) + ".",
                    now);
            }
        } else if (asking.empty() && Take(m) && m.lentTo != 0) {
            m.lentTo = 0;
            Record(paths_, platform::EventType::kInformation,
                   "Modem " + m.plan.name + " taken back.", now);
        }
    }
}

// Runs in order: load, trigger, status block, ports, optional lay-down, status, clients, modems,
// held queue files, started event. A failure before the status block leaves nothing to stop.
bool Runner::Start(bool layDownFirst, std::string* error) {
    if (!Load(error)) {
        return false;
    }
    // The trigger value found at start is remembered, so only a later change causes a reload.
    triggerSeen_ =
        platform::IniGetString(paths_.configFile, "ZIZOD", "ConfigurationUpdateTriggerRestart");
    bool held = false;
    // held tells "already in use" apart from other failures in the message.
    if (!gateway_.Create(kGatewayBlockName, &held)) {
        *error = held ? "another gateway runs on this data root (its status block is in use)"
                      : "cannot create the status block";
        return false;
    }
    // Set only after the status block exists, so Stop does nothing after a failed start.
    running_ = true;
    OpenPorts();
    std::time_t now = platform::WallSeconds();
    if (layDownFirst) {
        // staleFlags is false because the clients below create their own flag files; the result is
        // ignored.
        LayDown(scenario_, paths_, now, false);
    }
    PublishStatus();
    // Made even without a lay-down, because Step writes simulated files here.
    platform::MakeDirectories(paths_.queueDir);
    clients_.clear();
    for (const auto& plan : scenario_.clients) {
        // Each client is rebuilt from its plan with an empty flag and connected in place in the
        // vector.
        clients_.push_back({plan, {}});
        if (plan.connected) {
            Connect(clients_.back());
        }
    }
    modems_.clear();
    for (const auto& plan : scenario_.modems) {
        modems_.push_back({plan, {}});
        if (plan.inUse) {
            Want(modems_.back());
        }
    }
    // Queue files being sent are written and held from the start.
    sending_.clear();
    for (const auto& q : scenario_.queue) {
        if (q.heldSteps == 0) {
            continue;
        }
        for (const std::string& path : QueuedPaths(paths_, q)) {
            // One held file per path, let go by Step once steps_ reaches heldSteps. With heldSteps
            // 3, it stays held through steps 1 and 2 and is released in step 3.
            sending_.push_back({{}, q.heldSteps});
            sending_.back().file.Create(path, QueuedText(q), false);
        }
    }
    Record(paths_, platform::EventType::kInformation, "Zelmo SMS/MMS Gateway service started.",
           now);
    return true;
}

void Runner::Step(std::time_t now) {
    ++steps_;
    // Today's year and day index, used by every counter update in this step.
    Day today = DayBefore(now, 0);

    // Messages submitted, sent, received, failed and retried today.
    uint32_t sent = Random(4);
    uint32_t figures[] = {sent + Random(2), sent, Random(3), Random(8) == 0, Random(5) == 0};
    for (std::size_t i = 0; i < std::size(figures); ++i) {
        if (figures[i]) {
            UpdateCounter(GatewayCounterPath(paths_, kGatewayCounters[i], today.year),
                          {{today.index, figures[i]}}, true);
        }
    }
    // The titles are read again each step. Each sent message counts once on a randomly chosen
    // connection, so the connections' counts add up to sent; with no connections none is counted.
    std::vector<std::string> titles = ConfiguredTitles(paths_.configFile);
    for (uint32_t k = 0; k < sent && !titles.empty(); ++k) {
        UpdateCounter(ConnectionCounterPath(paths_, titles[Random(titles.size())], today.year),
                      {{today.index, 1}}, true);
    }

    // The queue grows and shrinks by a file at a time.
    uint32_t move = Random(3);
    if (move == 0 && simulatedQueue_.size() < scenario_.gateway.maxQueue) {
        SmsFile file;
        // The number is "+4479" followed by eight digits from 10000000 upward.
        file.keys = {{"PhoneNumber", "+4479" + std::to_string(10000000 + Random(89999999))},
                     {"Sender", "ZelmoSMS"},
                     {"Data", "Simulated message " + std::to_string(steps_)},
                     {"SubmittedBy", "127.0.0.1"}};
        // The name holds the time stamp and the step number, so each step's file has its own name.
        std::string path =
            paths_.queueDir + "SIM" + Stamp14(now) + "-" + std::to_string(steps_) + ".REQ";
        // Only a file that was written is tracked for later removal.
        if (WriteFileAtomic(path, FormatSmsFile(file))) {
            simulatedQueue_.push_back(path);
        }
    } else if (move == 1 && !simulatedQueue_.empty()) {
        // A held file stays at the front and is tried again at a later removal.
        if (DeleteUnlessHeld(simulatedQueue_.front())) {
            simulatedQueue_.pop_front();
        }
    }
    // Counted from the files actually there, so held, laid-down and operator-made files count as
    // well as simulated ones.
    SetFirstEntry(QueueCounterPath(paths_, "SMSQSIZE"), CountRequests(paths_.queueDir));

    // Users who send use up credit and quota.
    for (const auto& u : scenario_.users) {
        // Quota is counted each step, except when a user with credit could not be charged and
        // quotaFollowsCredit is set. A user without credit, or with quotaFollowsCredit off, counts
        // quota every step.
        if (u.debit) {
            std::string dir = UserDirectory(paths_, u.name);
            if (u.hasCredit && !DebitCredit(dir + "SMS.CTR", 1000) && u.quotaFollowsCredit) {
                continue;  // not charged: not sent
            }
            UpdateCounter(dir + std::to_string(today.year) + ".QTA", {{today.index, 1}}, true);
        }
    }

    // Queue files whose sending is over are let go (they stay in the queue).
    for (auto& f : sending_) {
        // IsHeld makes the release happen once.
        if (f.file.IsHeld() && steps_ >= f.steps) {
            f.file.Release();
        }
    }

    // Clients connect and leave; modems are taken and freed.
    for (auto& c : clients_) {
        // Each cycle toggles the client: with cycle 5, a client connected at start leaves at step
        // 5 and returns at step 10. One not connected at start connects at step 5.
        if (c.plan.cycle && steps_ % c.plan.cycle == 0) {
            if (c.flag.IsHeld()) {
                c.flag.Remove();
            } else {
                Connect(c);
            }
        }
    }
    for (auto& m : modems_) {
        // The same toggle for modems, by wanting or unwanting them.
        if (m.plan.cycle && steps_ % m.plan.cycle == 0) {
            if (m.wanted) {
                Unwant(m);
            } else {
                Want(m);
            }
        }
    }

    // Random(4) is drawn only on event steps, so eventEvery also changes the later figures for a
    // seed. One event in four is a warning; the others report this step's sent figure.
    if (scenario_.gateway.eventEvery && steps_ % scenario_.gateway.eventEvery == 0) {
        bool warn = Random(4) == 0;
        Record(paths_, warn ? platform::EventType::kWarning : platform::EventType::kInformation,
               warn ? "Message delivery delayed, will retry."
                    : std::to_string(sent) + " message(s) sent in the last interval.",
               now);
    }
}

// The trigger is compared as text: a value that sorts after the last one seen reloads, while the
// same or an earlier-sorting value does nothing.
bool Runner::CheckReload() {
    std::string trigger =
        platform::IniGetString(paths_.configFile, "ZIZOD", "ConfigurationUpdateTriggerRestart");
    if (trigger <= triggerSeen_) {
        return false;
    }
    // The trigger is remembered before loading, so a failed load is not retried until the trigger
    // changes again.
    triggerSeen_ = trigger;
    std::string error;
    std::time_t now = platform::WallSeconds();
    // A restart drops the connections and modems and takes them up again as configured.
    for (auto& c : clients_) {
        // Unlike Stop, the flag files are removed, not just let go.
        c.flag.Remove();
    }
    for (auto& m : modems_) {
        Unwant(m);
    }
    // After a failed load, the previous scenario is brought up again.
    if (!Load(&error)) {
        Record(paths_, platform::EventType::kError, "Configuration not reloaded: " + error, now);
    }
    // The ports are taken again as ZIZOD.INI now says.
    web_.Close();
    smpp_.Close();
    OpenPorts();
    PublishStatus();
    clients_.clear();
    // Clients and modems are rebuilt as in Start; held queue files and the simulated queue are
    // kept.
    for (const auto& plan : scenario_.clients) {
        clients_.push_back({plan, {}});
        if (plan.connected) {
            Connect(clients_.back());
        }
    }
    modems_.clear();
    for (const auto& plan : scenario_.modems) {
        modems_.push_back({plan, {}});
        if (plan.inUse) {
            Want(modems_.back());
        }
    }
    Record(paths_, platform::EventType::kInformation, "Configuration reloaded.", now);
    return true;
}

// Calling it again does nothing. The status block is removed last, before the stopped event.
void Runner::Stop() {
    if (!running_) {
        return;
    }
    running_ = false;
    // Flag files and reservations stay behind unheld, as after a gateway that ended.
    for (auto& c : clients_) {
        c.flag.Release();
    }
    for (auto& m : modems_) {
        Unwant(m);
    }
    web_.Close();
    smpp_.Close();
    for (auto& f : sending_) {
        f.file.Release();
    }
    gateway_.Remove();
    Record(paths_, platform::EventType::kInformation, "Zelmo SMS/MMS Gateway service stopped.",
           platform::WallSeconds());
}

// Returns 1, with the error on stderr, when Start fails, and 0 after a stop. It works in 50 ms
// slices, checks the trigger every 500 ms and steps every tickMs.
int RunService(const std::string& scenarioPath, bool layDownFirst,
               volatile std::sig_atomic_t* stop) {
    Runner runner(scenarioPath);
    std::string error;
    if (!runner.Start(layDownFirst, &error)) {
        std::fprintf(stderr, "smsgwnt: %s\n", error.c_str());
        return 1;
    }
    constexpr uint32_t kSliceMs = 50;
    constexpr uint64_t kTriggerMs = 500;
    // The schedule uses TickMs, while steps and events get wall-clock seconds.
    uint64_t nextStep = platform::TickMs() + runner.tickMs();
    uint64_t nextTrigger = platform::TickMs() + kTriggerMs;
    // The loop ends on the caller's stop flag or when the runner asks to stop.
    while (!*stop && !runner.StopRequested()) {
        uint64_t now = platform::TickMs();
        if (now >= nextTrigger) {
            runner.CheckReload();
            nextTrigger = now + kTriggerMs;
        }
        if (now >= nextStep) {
            runner.Step(platform::WallSeconds());
            // The next step is counted from now, so a late slice delays the later steps instead of
            // crowding them; tickMs is read again here, so a reload's tick applies.
            nextStep = now + runner.tickMs();
        }
        runner.Serve();
        // Called every slice, so a borrower's request is answered without waiting for a step.
        runner.ShareModems(platform::WallSeconds());
        platform::SleepMs(kSliceMs);
    }
    // Always reached after the loop, so held files and the status block are let go.
    runner.Stop();
    return 0;
}

}  // namespace gatewaysim
