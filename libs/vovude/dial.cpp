// The GPRS data link and the MMS proxy check (see dial.h and docs/gprs.md).
#include "libs/vovude/dial.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "config/text.h"
#include "libs/vovude/connections.h"
#include "libs/vovude/gprs_dialogue.h"
#include "libs/zozeziv/support_dirs.h"
#include "libs/zozeziv/zozeziv.h"
#include "modem/modem.h"
#include "platform/clock.h"
#include "platform/dirs.h"
#include "platform/fd_io.h"
#include "platform/safe_open.h"
#include "platform/serial_port.h"
#include "platform/spawn.h"
#include "platform/telephony.h"

namespace vovude {

namespace {

constexpr const char* kConnectHelperName = "zelmo-gprs-connect";
// nmcli's own wait is the bound of the activation; this much more is left for it to report.
constexpr uint32_t kNmcliGraceMs = 15000;
constexpr uint32_t kNmcliDownTimeoutMs = 30000;
// pppd's speed setting for the port (USB modems ignore it).
constexpr const char* kPortSpeed = "115200";

// A link this library brought up, until HangUp.
struct Link {
    pid_t pppd = -1;         // the pppd we started, or -1 for a NetworkManager connection
    int log = -1;            // the read end of pppd's output, kept so that pppd never blocks on it
    std::string connection;  // the NetworkManager connection to take down
};

std::mutex g_linksLock;
std::map<std::string, Link> g_links;  // by the lower-case connection name

std::string Key(const std::string& connection) {
    std::string key = connection;
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

bool HasControl(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

bool ContainsNoCase(const std::string& text, std::string_view what) {
    return config::FindNoCase(text, what).has_value();
}

// A directory of mode 0700 under the private data directory for the files that carry operator
// texts; removed with its files when the dial is over.
class SecretDir {
  public:
    SecretDir() {
        std::string base = zozeziv::SupportDirectory(GetPrivateDataDirectory);
        if (base.empty()) {
            return;
        }
        std::string pattern = base + "gprs-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            path_ = pattern;
            ::chmod(path_.c_str(), 0700);
        }
    }
    ~SecretDir() {
        if (path_.empty()) {
            return;
        }
        for (const std::string& name : files_) {
            ::unlink(Path(name).c_str());
        }
        ::rmdir(path_.c_str());
    }
    SecretDir(const SecretDir&) = delete;
    SecretDir& operator=(const SecretDir&) = delete;

    bool ok() const { return !path_.empty(); }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }
    // Creates `name` (mode 0600, never through a link) with `content`; false when it cannot.
    bool Write(const std::string& name, const std::string& content) {
        files_.push_back(name);
        int fd =
            ::open(Path(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        bool written = ::fchmod(fd, 0600) == 0 && platform::WriteAllFd(fd, content);
        return ::close(fd) == 0 && written;
    }
    // A file a child writes, removed with the directory.
    std::string Expect(const std::string& name) {
        files_.push_back(name);
        return Path(name);
    }

  private:
    std::string path_;
    std::vector<std::string> files_;
};

bool Executable(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// pppd lives in /usr/sbin, which an ordinary user's PATH may lack.
std::string FindPppd() {
    std::string path = platform::FindOnPath("pppd");
    if (path.empty()) {
        for (const char* candidate : {"/usr/sbin/pppd", "/sbin/pppd"}) {
            if (Executable(candidate)) {
                return candidate;
            }
        }
    }
    return path;
}

std::string ConnectHelperPath() {
    const std::string& configured = DialConfiguration().connectHelper;
    return configured.empty() ? platform::ProgramDirectory() + kConnectHelperName : configured;
}

// The device of the modem a "Modem: NAME" connection names: a COMn: port through the port map,
// a telephony line by its link; "" for anything else (an IP modem has no port to run pppd on).
std::string ModemDevice(const std::string& modemName) {
    switch (modem::ClassifyModemName(modemName)) {
        case modem::ModemNameForm::DirectSerial:
            return platform::ComPortDevice(*platform::ComPortNumber(modemName));
        case modem::ModemNameForm::TelephonyLine:
            if (modemName.empty() || modemName.find('/') != std::string::npos || modemName == "." ||
                modemName == "..") {
                return {};
            }
            return platform::SerialByIdDirectory() + "/" + modemName;
        case modem::ModemNameForm::IpModem:
            break;
    }
    return {};
}

int ReadHelperOutcome(const std::string& path) {
    std::string text;
    if (!platform::ReadRegularFile(path, 64, &text) || text.empty() || text[0] < '0' ||
        text[0] > '9') {
        return -1;
    }
    return config::DecimalInt(text);
}

void EndPppd(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    if (!platform::WaitChild(pid, DialConfiguration().hangUpTimeoutMs, &status)) {
        ::kill(pid, SIGKILL);
        platform::WaitChild(pid, 5000, &status);
    }
}

// The line of pppd's log that says the link is up: "local  IP address 10.1.2.3" (aligned with
// "remote IP address"), which pppd writes once IPCP has given us an address.
bool IsLinkUpLine(std::string_view line) {
    constexpr std::string_view kLocal = "local ";
    constexpr std::string_view kAddress = "IP address ";
    if (line.substr(0, kLocal.size()) != kLocal) {
        return false;
    }
    line.remove_prefix(kLocal.size());
    while (!line.empty() && line.front() == ' ') {
        line.remove_prefix(1);
    }
    return line.substr(0, kAddress.size()) == kAddress;
}

std::string InterfaceOfLine(std::string_view line) {
    constexpr std::string_view kUsing = "Using interface ";
    std::size_t at = line.find(kUsing);
    if (at == std::string_view::npos) {
        return {};
    }
    std::string_view rest = line.substr(at + kUsing.size());
    return std::string(rest.substr(0, rest.find_first_of(" \t\r")));
}

int DialModem(const std::string& modemName, const std::string& apn, const std::string& login,
              const std::string& password, std::string* interface, Link* link) {
    const std::string device = ModemDevice(modemName);
    struct stat st;
    if (device.empty() || ::stat(device.c_str(), &st) != 0) {
        return kErrorPortNotFound;
    }
    // The port must be free: held by the gateway (or anybody) it cannot be dialled, and pppd
    // would only say that its open failed.
    platform::SystemError error;
    int probe = platform::SerialOpen(device, &error);
    if (probe < 0) {
        return error.code == platform::kErrorAccessDenied ? kErrorModemInUse : kErrorPortNotFound;
    }
    platform::LinkClose(probe);

    const std::string pppd = FindPppd();
    const std::string helper = ConnectHelperPath();
    if (pppd.empty() || !Executable(helper)) {
        return kErrorNoPppd;
    }
    SecretDir secrets;
    DialogueSettings dialogue;
    dialogue.apn = apn;
    dialogue.commandTimeoutMs = DialConfiguration().commandTimeoutMs;
    dialogue.dialTimeoutMs = DialConfiguration().dialTimeoutMs;
    const std::string outcome = secrets.Expect("result");
    std::string options;
    if (!login.empty() || !password.empty()) {
        options = "user " + PppdQuote(login) + "\npassword " + PppdQuote(password) + "\n";
    }
    if (!secrets.ok() || !secrets.Write("connect", FormatDialogueSettings(dialogue, outcome)) ||
        !secrets.Write("options", options)) {
        return kErrorPppdRefused;
    }
    // pppd runs the connect option through /bin/sh: it holds two quoted paths and nothing else.
    const std::vector<std::string> argv{
        pppd,
        device,
        kPortSpeed,
        "nodetach",
        "noauth",
        "noipdefault",
        "defaultroute",
        "maxfail",
        "1",
        "lock",
        "connect",
        ShellQuote(helper) + " " + ShellQuote(secrets.Path("connect")),
        "file",
        secrets.Path("options")};

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return kErrorPppdRefused;
    }
    platform::SpawnOptions spawn;
    spawn.newSession = true;
    spawn.outputFd = fds[1];
    int spawnError = 0;
    pid_t pid = platform::SpawnChild(argv, spawn, &spawnError);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return kErrorNoPppd;
    }

    // pppd logs to its standard output while it stays attached (nodetach): the interface it got,
    // then the addresses once IPCP is up. Its end before that is a failure, told by its status.
    const uint64_t deadline = platform::TickMs() + DialConfiguration().pppUpTimeoutMs;
    std::string pending;
    bool up = false;
    bool ended = false;
    while (!up && !ended) {
        uint64_t now = platform::TickMs();
        if (now >= deadline) {
            break;
        }
        int r = platform::PollWait(fds[0], POLLIN, static_cast<uint32_t>(deadline - now));
        if (r < 0) {
            break;
        }
        if (r == 0) {
            continue;
        }
        char buffer[512];
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ended = true;
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while (!up && (end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (std::string name = InterfaceOfLine(line); !name.empty()) {
                *interface = name;
            }
            up = IsLinkUpLine(line);
        }
        if (pending.size() > 4096) {
            pending.clear();
        }
    }
    if (up) {
        link->pppd = pid;
        link->log = fds[0];
        return 0;
    }
    // The pipe stays open until pppd has ended: its last words must not cost it a SIGPIPE.
    int status = 0;
    if (!ended || !platform::WaitChild(pid, 5000, &status)) {
        EndPppd(pid);
        ::close(fds[0]);
        return kErrorPppTimeout;
    }
    ::close(fds[0]);
    return PppdExitError(WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadHelperOutcome(outcome));
}

int DialNetworkManager(const std::string& name, const std::string& password, std::string* interface,
                       Link* link, bool* broughtUp) {
    if (platform::FindOnPath("nmcli").empty()) {
        return kErrorNoNetworkManager;
    }
    std::map<std::string, std::string> properties;
    int status = ConnectionProperties(name, &properties);
    if (status == kNmcliNotRunning) {
        return kErrorNoNetworkManager;
    }
    if (status != 0) {
        return kErrorNoSuchConnection;
    }
    auto ipInterface = [&] {
        std::map<std::string, std::string> now;
        if (ConnectionProperties(name, &now) == 0) {
            if (auto it = now.find("GENERAL.IP-IFACE"); it != now.end() && it->second != "--") {
                *interface = it->second;
            }
        }
    };
    if (auto state = properties.find("GENERAL.STATE");
        state != properties.end() && state->second == "activated") {
        // Up before the test: used as it is, and left up afterwards.
        *broughtUp = false;
        ipInterface();
        return 0;
    }
    const std::string setting = BroadbandSetting(properties);
    std::vector<std::string> args{
        "-w", std::to_string(DialConfiguration().nmcliWaitSeconds), "connection", "up", "id", name};
    SecretDir secrets;
    auto stored = properties.find(setting + ".password");
    if (!password.empty() && (stored == properties.end() || stored->second != password)) {
        // nmcli reads backslash escapes in the values of its passwd-file.
        std::string escaped;
        for (char c : password) {
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        }
        if (!secrets.ok() || !secrets.Write("passwd", setting + ".password:" + escaped + "\n")) {
            return kErrorBadSettings;
        }
        args.push_back("passwd-file");
        args.push_back(secrets.Path("passwd"));
    }
    std::string output;
    status = RunNmcli(args, DialConfiguration().nmcliWaitSeconds * 1000 + kNmcliGraceMs, &output);
    if (status != 0) {
        return NmcliUpError(status, output);
    }
    *broughtUp = true;
    link->connection = name;
    ipInterface();
    return 0;
}

void TakeDown(const Link& link) {
    if (link.pppd > 0) {
        EndPppd(link.pppd);
    }
    if (link.log >= 0) {
        ::close(link.log);
    }
    if (!link.connection.empty()) {
        RunNmcli({"connection", "down", "id", link.connection}, kNmcliDownTimeoutMs, nullptr);
    }
}

struct ErrorText {
    int code;
    const char* text;
};

// The library's own wording of the classic dial-up error numbers it uses.
constexpr ErrorText kErrorTexts[] = {
    {kErrorBadSettings,
     "The connection settings cannot be used: the APN holds a double quote or a control "
     "character, or the login name or password holds a control character."},
    {kErrorNoPppd,
     "The data link over the modem cannot be started: pppd (package ppp) or the connect helper "
     "zelmo-gprs-connect is not installed."},
    {kErrorPortNotFound, "The modem's port was not found."},
    {kErrorNotConnected, "The data link could not be established."},
    {kErrorNoSuchConnection, "The network connection was not found."},
    {kErrorHungUp, "The modem hung up before the data link was up."},
    {kErrorLinkFailure,
     "The modem's port failed while dialling (hardware failure or the modem was unplugged)."},
    {kErrorModemInUse, "The modem is already in use or its port cannot be opened for dialling."},
    {kErrorPppdRefused,
     "pppd refused to start the data link: it needs root rights (or the group dip with options "
     "it allows) and PPP support in the kernel."},
    {kErrorBadProxy,
     "The MMS proxy address is not valid: it must be a host name or address, optionally followed "
     "by \":\" and a port from 1 to 65535."},
    {kErrorTimeout, "The network connection did not come up in time."},
    {kErrorFromModem, "The modem answered ERROR: it refused the APN or the dial command."},
    {kErrorBusy, "The modem reported BUSY."},
    {kErrorNoAnswer, "The modem reported NO ANSWER."},
    {kErrorNoCarrier, "The modem reported NO CARRIER: the network did not accept the data call."},
    {kErrorNoDialtone, "The modem reported NO DIALTONE: it is not registered with a network."},
    {kErrorAuthentication, "Access was denied: the login name or password was not accepted."},
    {kErrorModemSilent, "The modem did not answer (hardware failure of the modem or its port)."},
    {kErrorNoNetworkManager, "NetworkManager is not running or not installed."},
    {kErrorPppTimeout, "The data link timed out: the network did not complete PPP in time."},
    {kErrorPppNegotiation, "PPP negotiation failed: no network protocol could be started."},
    {kErrorAlreadyDialled, "This connection is already up from an earlier test."},
};

}  // namespace

DialConfig& DialConfiguration() {
    static DialConfig config;
    return config;
}

std::string PppdQuote(const std::string& value) {
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '\\' || c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

std::string ShellQuote(const std::string& value) {
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

int HelperError(int outcome) {
    switch (static_cast<DialogueResult>(outcome)) {
        case DialogueResult::kConnected:
            return kErrorNotConnected;  // dialled, yet pppd did not get the link up
        case DialogueResult::kBadSettings:
            return kErrorBadSettings;
        case DialogueResult::kNoResponse:
            return kErrorModemSilent;
        case DialogueResult::kError:
        case DialogueResult::kApnRefused:
            return kErrorFromModem;
        case DialogueResult::kNoCarrier:
            return kErrorNoCarrier;
        case DialogueResult::kBusy:
            return kErrorBusy;
        case DialogueResult::kNoDialtone:
            return kErrorNoDialtone;
        case DialogueResult::kNoAnswer:
            return kErrorNoAnswer;
        case DialogueResult::kLinkFailed:
            return kErrorLinkFailure;
    }
    return kErrorModemSilent;
}

int PppdExitError(int status, int helper) {
    switch (status) {
        case 1:  // fatal error
        case 2:  // options refused (an ordinary user may not give privileged ones)
        case 3:  // not setuid root while an ordinary user runs it
        case 4:  // no PPP support in the kernel
            return kErrorPppdRefused;
        case 6:  // the port's lock is held
        case 7:  // the port could not be opened
            return kErrorModemInUse;
        case 8:  // the connect script failed: its own outcome tells why
            return helper >= 0 ? HelperError(helper) : kErrorModemSilent;
        case 10:  // negotiation ended without a network protocol
            return kErrorPppNegotiation;
        case 11:  // the peer failed our authentication
        case 19:  // we failed the peer's
            return kErrorAuthentication;
        case 15:  // the peer stopped answering echo requests
            return kErrorPppTimeout;
        case 16:  // the modem hung up
            return kErrorHungUp;
        default:
            return kErrorNotConnected;
    }
}

int NmcliUpError(int status, const std::string& output) {
    switch (status) {
        case -1:
        case kNmcliTimeout:
            return kErrorTimeout;
        case kNmcliNotRunning:
            return kErrorNoNetworkManager;
        case kNmcliNotFound:
        case 2:  // the name was not taken
            return kErrorNoSuchConnection;
        default:
            break;
    }
    if (ContainsNoCase(output, "secrets") || ContainsNoCase(output, "authentication") ||
        ContainsNoCase(output, "password")) {
        return kErrorAuthentication;
    }
    if (ContainsNoCase(output, "no carrier")) {
        return kErrorNoCarrier;
    }
    if (ContainsNoCase(output, "busy")) {
        return kErrorBusy;
    }
    if (ContainsNoCase(output, "dial tone") || ContainsNoCase(output, "dialtone")) {
        return kErrorNoDialtone;
    }
    if (ContainsNoCase(output, "timed out") || ContainsNoCase(output, "timeout")) {
        return kErrorTimeout;
    }
    return kErrorNotConnected;
}

int Dial(const std::string& connection, const std::string& apn, const std::string& login,
         const std::string& password, const std::string& proxyText) {
    ProxyAddress proxy;
    if (!ParseProxyAddress(proxyText, &proxy)) {
        return kErrorBadProxy;
    }
    if (!IsSendableApn(apn) || HasControl(login) || HasControl(password)) {
        return kErrorBadSettings;
    }
    if (connection.empty()) {
        return kErrorNoSuchConnection;
    }
    {
        std::lock_guard<std::mutex> guard(g_linksLock);
        if (g_links.count(Key(connection))) {
            return kErrorAlreadyDialled;
        }
    }
    std::string interface;
    Link link;
    bool ours = true;
    std::string modemName;
    int error = ModemOfEntry(connection, &modemName)
                    ? DialModem(modemName, apn, login, password, &interface, &link)
                    : DialNetworkManager(connection, password, &interface, &link, &ours);
    if (error != 0) {
        return error;
    }
    if (ours) {
        std::lock_guard<std::mutex> guard(g_linksLock);
        g_links[Key(connection)] = link;
    }
    if (ProbeProxy(proxy, interface, DialConfiguration().probe)) {
        return kDialOk;
    }
    HangUp(connection);
    return kDialProxySilent;
}

void HangUp(const std::string& connection) {
    Link link;
    {
        std::lock_guard<std::mutex> guard(g_linksLock);
        auto it = g_links.find(Key(connection));
        if (it == g_links.end()) {
            return;
        }
        link = it->second;
        g_links.erase(it);
    }
    TakeDown(link);
}

std::string DialErrorText(unsigned code) {
    for (const ErrorText& e : kErrorTexts) {
        if (static_cast<unsigned>(e.code) == code) {
            return e.text;
        }
    }
    return {};
}

}  // namespace vovude
