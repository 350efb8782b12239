// Helpers of the protocol library tests (see protocol_peer.h).
#include "tests/libs/protocol_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace protocoltest {

namespace {

// Builds the null-terminated argument array that posix_spawn takes. The pointers point into the
// caller's strings, so `argv` must stay alive and unchanged until the spawn call returns. The
// const_cast only satisfies the parameter type; exec gives the child its own copy of the
// arguments.
std::vector<char*> Argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const std::string& a : argv) {
        out.push_back(const_cast<char*>(a.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

// Starts argv[0] without waiting for it, looking it up on the PATH when it has no slash. `argv`
// must not be empty. Standard input is always /dev/null. Standard output and error both go to
// `stdoutFd` when it is 0 or more, else to /dev/null. Returns false when the program is not found
// or posix_spawn fails.
bool Spawn(const std::vector<std::string>& argv, int stdoutFd, pid_t* pid) {
    std::string program = argv[0].find('/') == std::string::npos ? FindProgram(argv[0]) : argv[0];
    if (program.empty()) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reading /dev/null gives end of file at once, so a child that reads its input never waits for
    // input from the test.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0) {
        // dup2 in the child gives descriptors 1 and 2 without the close-on-exec flag. The pipe or
        // file therefore survives the exec, while the caller's original descriptor, opened with
        // O_CLOEXEC, does not.
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> args = Argv(argv);
    // The child inherits the test process's environment, including the PATH that was used to find
    // it.
    int rc = posix_spawn(pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

// True when some socket listens on the TCP port (from /proc/net/tcp: state 0A).
bool Listening(int port) {
    // Only the IPv4 table is read. Its local address column reads like "0100007F:1F90": the
    // address, then the port in uppercase hex. State 0A is a listening socket.
    FILE* f = std::fopen("/proc/net/tcp", "r");
    if (!f) {
        return false;
    }
    char line[512];
    char wanted[8];
    // For port 8080 `wanted` becomes ":1F90", which is compared with the last five characters of
    // the local address. %04X pads, so port 80 gives ":0050".
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
        char local[64] = "", remote[64] = "", state[8] = "";
        // The first column, the slot number, is skipped. The header line also yields three words,
        // but they never end in the port or equal "0A".
        if (std::sscanf(line, "%*s %63s %63s %7s", local, remote, state) == 3) {
            std::string l = local;
            found = l.size() > 5 && l.compare(l.size() - 5, 5, wanted) == 0 &&
                    std::strcmp(state, "0A") == 0;
        }
    }
    std::fclose(f);
    return found;
}

}  // namespace

// Tries each PATH element in order; the first executable file wins. An empty element stands for
// the current directory, so "/usr/bin::/bin" tries "./name" second. Without PATH, a fixed list of
// three directories is searched. Returns "" when nothing matches.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // `<=` lets a trailing colon give one last empty element. For "a:", the second round has start
    // 2 equal to the size, dir "" and so "./name".
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        std::string dir =
            dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    return "";
}

std::string PeersDirectory() {
    // The path rests on the compile-time ZELMO_SOURCE_DIR, so the peer scripts are always read
    // from the source tree.
    return std::string(ZELMO_SOURCE_DIR) + "/tools/protocol-peers";
}

// Tests call this first and skip with the returned reason. The npm check only looks for the
// package's package.json under node_modules.
std::string NodePeersMissing() {
    if (FindProgram("node").empty()) {
        return "node is not installed (scripts/setup-deps.sh installs it)";
    }
    struct stat st {};
    if (stat((PeersDirectory() + "/node_modules/smpp/package.json").c_str(), &st) != 0) {
        return "the npm package smpp is not installed in tools/protocol-peers (run "
               "scripts/packages.d/protocols.sh)";
    }
    return "";
}

// The pipe is both stdout and stderr of the child, so `output` holds both, interleaved in the
// order written. The parent closes its write end before reading, or read would never see end of
// file. Reading ends when every copy of the write end is closed. A child ended by a signal gives
// -1, the same as a failed start.
int RunProgram(const std::vector<std::string>& argv, std::string* output) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    pid_t pid = -1;
    bool started = Spawn(argv, fds[1], &pid);
    close(fds[1]);
    // `output` is emptied even when the start fails, so callers never see text of an earlier run.
    output->clear();
    char buffer[4096];
    ssize_t n;
    while (started && (n = read(fds[0], buffer, sizeof buffer)) > 0) {
        output->append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (!started) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Peer::~Peer() {
    // A failed ASSERT that leaves the test early still ends the child here.
    Stop();
}

// Sends SIGTERM, then checks every 10 ms for up to 200 rounds (about 2 s). If the child is still
// there, it gets SIGKILL and a blocking wait. In both cases the child is reaped, and pid_ is
// reset, so a second call, such as the destructor's, does nothing.
void Peer::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // waitpid returning non-zero ends the loop early: either the pid, once reaped, or -1 when
        // it is no child.
        for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (i == 199) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        pid_ = -1;
    }
    // The read end of a StartNode pipe is closed only after the child is gone, so the peer can
    // keep writing until it ends.
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
}

// The read end of the pipe stays open as out_ until Stop, so the peer can keep writing after its
// announcement. On any failure after the spawn, pid_ stays set, so Stop or the destructor still
// ends the child.
bool Peer::StartNode(const std::string& script, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"node", PeersDirectory() + "/" + script};
    argv.insert(argv.end(), options.begin(), options.end());
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return false;
    }
    bool started = Spawn(argv, fds[1], &pid_);
    close(fds[1]);
    out_ = fds[0];
    if (!started) {
        error_ = "node could not be started";
        return false;
    }
    // Wait (at most 10 s) for "LISTENING <port>".
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{out_, POLLIN, 0};
        // A 100 ms poll sends the loop back to the deadline check while the peer is quiet.
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buffer[256];
        ssize_t n = read(out_, buffer, sizeof buffer);
        // End of file or an error means the peer closed its output, normally by exiting before it
        // listened. The collected text goes into error_.
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
        size_t at = text.find("LISTENING ");
        // The port is read only once a newline follows "LISTENING ", so a number split over two
        // reads is not parsed half. For example, "LISTENING 401" then "23\n" gives 40123, not 401.
        // The 10 skipped characters are the length of "LISTENING ".
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            port_ = std::atoi(text.c_str() + at + 10);
            // A line without digits after the word gives 0 from atoi, and so false.
            return port_ > 0;
        }
    }
    error_ = "the peer did not start: " + text;
    return false;
}

// O_TRUNC makes the file hold only this run's output. The child has its own copy of the
// descriptor, so the parent closes its copy at once. The method returns without waiting for the
// program to be ready.
bool Peer::StartLogged(const std::vector<std::string>& argv, const std::string& output) {
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error_ = "cannot create " + output;
        return false;
    }
    bool started = Spawn(argv, fd, &pid_);
    close(fd);
    if (!started) {
        error_ = argv[0] + " could not be started";
    }
    return started;
}

// The port is only recorded here, not chosen; the caller passes the same number in the program's
// arguments. Each round first checks whether the child already exited; if so it is reaped and pid_
// cleared, so Stop sends no signal. Then it sleeps 50 ms and looks for a listening socket, for at
// most 10 s. On timeout, pid_ stays set for Stop.
bool Peer::StartListening(const std::vector<std::string>& argv, int port) {
    port_ = port;
    if (!Spawn(argv, -1, &pid_)) {
        error_ = argv[0] + " could not be started";
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = argv[0] + " ended at once";
            return false;
        }
        // Listening is seen in the kernel's socket table, without a probe connection that a
        // one-client server would take for its client.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (Listening(port)) {
            return true;
        }
    }
    error_ = argv[0] + " does not listen on port " + std::to_string(port);
    return false;
}

// Makes a 2048-bit RSA key and a version 3 certificate whose issuer is its own subject, signed
// with that key and SHA-256. The day offsets become seconds: -3 and -1 give a certificate valid
// from three days ago until one day ago, already expired. The key is written first, unencrypted.
// The certificate is written only when the key was, so false can leave a key file without a
// certificate.
bool WriteSelfSignedCertificate(const std::string& key, const std::string& cert,
                                const std::string& name, long notBeforeDays, long notAfterDays) {
    EVP_PKEY* pkey = EVP_RSA_gen(2048);
    X509* x = X509_new();
    X509_set_version(x, X509_VERSION_3);
    // Every certificate made here gets the same fixed serial number.
    ASN1_INTEGER_set(X509_get_serialNumber(x), 7);
    X509_NAME* subject = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
    X509_set_issuer_name(x, subject);
    X509_gmtime_adj(X509_getm_notBefore(x), notBeforeDays * 24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(x), notAfterDays * 24 * 3600);
    X509_set_pubkey(x, pkey);
    std::string alt = "DNS:" + name;
    // When the "DNS:" text is not accepted, the extension is left out and the certificate is still
    // signed.
    if (X509_EXTENSION* e =
            X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, alt.c_str())) {
        X509_add_ext(x, e, -1);
        X509_EXTENSION_free(e);
    }
    X509_sign(x, pkey, EVP_sha256());
    bool ok = false;
    if (FILE* f = std::fopen(key.c_str(), "w")) {
        ok = PEM_write_PrivateKey(f, pkey, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        // fclose's result counts too, since buffered data may fail to reach the file only when it
        // is flushed.
        ok = std::fclose(f) == 0 && ok;
    }
    if (FILE* f = ok ? std::fopen(cert.c_str(), "w") : nullptr) {
        ok = PEM_write_X509(f, x) == 1;
        ok = std::fclose(f) == 0 && ok;
    } else {
        ok = false;
    }
    X509_free(x);
    EVP_PKEY_free(pkey);
    return ok;
}

// Binding to port 0 lets the kernel pick an unused port, which getsockname reads back. The socket
// is closed before returning, so another process may take the port before the caller uses it.
// Returns 0 when the bind or the lookup fails.
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
    }
    close(fd);
    return port;
}

int NewSocket() {
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// A blocking connect. On failure the socket is closed, so the caller gets either a connected
// descriptor or -1.
int ConnectLoopback(int port) {
    int fd = NewSocket();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Each poll waits the full `timeoutMs` afresh, so a peer that trickles bytes can keep this reading
// longer than one timeout in total. recv returning 0 (an orderly close) or an error ends the read
// with what came so far; only a silent wait appends "(no close)".
std::string ReadUntilClosed(int fd, int timeoutMs) {
    std::string got;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) {
            return got + "(no close)";
        }
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return got;
        }
        got.append(buffer, static_cast<size_t>(n));
    }
}

// Binding to port 0 lets the kernel choose the port. getsockname reads it back before the thread
// starts, so port() is valid at once. The thread waits up to 10 s for one connection, serves it
// and closes it; a second connection is never accepted. The lambda reaches listener_ through
// `this` and holds its own copy of `serve`.
LoopbackServer::LoopbackServer(std::function<void(int)> serve) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The socket listens before the constructor returns, so a client's connect completes even if
    // the thread has not reached accept yet.
    listen(listener_, 4);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, serve] {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) {
            return;
        }
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            serve(fd);
            close(fd);
        }
    });
}

LoopbackServer::~LoopbackServer() {
    // The join comes before the close because the thread still polls and accepts on listener_. The
    // destructor therefore blocks until `serve` returns, or up to 10 s when no client connects.
    if (thread_.joinable()) {
        thread_.join();
    }
    close(listener_);
}

}  // namespace protocoltest
