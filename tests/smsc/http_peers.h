// The peers of the HTTP connection tests, all on 127.0.0.1 and started by the tests: a plain HTTP
// server of the test's own that counts its connections, openssl s_server with certificates made
// out to host names (one, two by name, an expired one), tinyproxy with its own configuration in
// the test's folder, and a name table that resolves the tests' host names to 127.0.0.1 and maps
// the well-known ports 80 and 443 to the peers' free ports, so that "https://sms.example.test/"
// reaches a peer without leaving the machine or needing a privileged port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/text.h"
#include "platform/net.h"
#include "tests/libs/protocol_peer.h"
#include "tests/libs/test_certificates.h"
#include "tests/support/temp_root.h"

namespace httptest {

// ---- Names --------------------------------------------------------------------------------------

// Resolves the names given (letter case ignored) to 127.0.0.1 (everything else as the loopback-only
// table does: only "localhost" and IPv4 literals) and connects port P to ports[P] when the table
// names it. Every name asked for is recorded.
class LoopbackNames {
  public:
    LoopbackNames(std::vector<std::string> names, std::map<uint16_t, uint16_t> ports)
        : names_(std::move(names)), ports_(std::move(ports)) {
        ops_ = {Resolve, Connect, this};
        platform::SetNetOps(&ops_);
    }
    ~LoopbackNames() { platform::SetNetOps(nullptr); }
    LoopbackNames(const LoopbackNames&) = delete;
    LoopbackNames& operator=(const LoopbackNames&) = delete;

    void MapPort(uint16_t asked, uint16_t real) {
        std::lock_guard<std::mutex> lock(mutex_);
        ports_[asked] = real;
    }
    std::vector<std::string> asked() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return asked_;
    }

  private:
    static int Resolve(void* ctx, const std::string& host, std::vector<uint32_t>* addresses) {
        auto* self = static_cast<LoopbackNames*>(ctx);
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->asked_.push_back(host);
        }
        for (const std::string& n : self->names_) {
            if (config::EqualNoCase(n, host)) {
                addresses->push_back(htonl(INADDR_LOOPBACK));
                return 0;
            }
        }
        const platform::NetOps& loop = platform::LoopbackOnlyNetOps();
        return loop.resolve(loop.ctx, host, addresses);
    }
    static int Connect(void* ctx, int fd, uint32_t address, uint16_t port) {
        auto* self = static_cast<LoopbackNames*>(ctx);
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            auto it = self->ports_.find(port);
            if (it != self->ports_.end()) {
                port = it->second;
            }
        }
        const platform::NetOps& loop = platform::LoopbackOnlyNetOps();
        return loop.connect(loop.ctx, fd, address, port);
    }

    std::vector<std::string> names_;
    std::map<uint16_t, uint16_t> ports_;
    std::vector<std::string> asked_;
    mutable std::mutex mutex_;
    platform::NetOps ops_{};
};

// Waits up to `ms` of real time for `done`.
template <typename Done>
bool WaitFor(Done done, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// ---- A plain HTTP server ------------------------------------------------------------------------

// Answers every connection: a request gets "200 OK", anything else that arrives (a TLS client's
// hello) "400 Bad Request", a client that sends nothing and closes its side gets nothing; then the
// connection is closed. Serves until the object ends.
class HttpServer {
  public:
    HttpServer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 8);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~HttpServer() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    uint16_t port() const { return port_; }
    int connections() const { return connections_; }

  private:
    void Serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) {
                continue;
            }
            int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            ++connections_;
            std::string got;
            char buffer[2048];
            pollfd r{fd, POLLIN, 0};
            while (got.find("\r\n\r\n") == std::string::npos && poll(&r, 1, 3000) > 0) {
                ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                got.append(buffer, static_cast<std::size_t>(n));
                if (got.compare(0, 4, "GET ") != 0 && got.compare(0, 5, "HEAD ") != 0) {
                    break;  // no HTTP request: answer at once
                }
            }
            if (!got.empty()) {
                const char* answer =
                    got.compare(0, 4, "GET ") == 0 || got.compare(0, 5, "HEAD ") == 0
                        ? "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                        : "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: "
                          "close\r\n\r\n";
                send(fd, answer, std::strlen(answer), MSG_NOSIGNAL);
            }
            shutdown(fd, SHUT_WR);
            close(fd);
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// ---- openssl s_server ---------------------------------------------------------------------------

// "" when the openssl command is there, else the reason to skip.
inline std::string OpensslMissing() {
    return protocoltest::FindProgram("openssl").empty()
               ? "the openssl command is not installed (package openssl)"
               : "";
}

// A TLS server: one certificate made out to `name`, or with `second` a second certificate chosen
// when the client asks for that name; `expired` serves an expired certificate instead.
struct TlsServerSetup {
    std::string name{};
    std::string second{};
    bool expired = false;
};
inline bool StartTlsServer(protocoltest::Peer& peer, const testsupport::TempRoot& dir,
                           const TlsServerSetup& setup, std::string* error) {
    std::string key = dir.Path(setup.name + ".key"), cert = dir.Path(setup.name + ".crt");
    if (setup.expired) {
        protocoltest::WriteExpiredCertificate(key, cert);
    } else if (!protocoltest::WriteNamedCertificate(setup.name, key, cert, error)) {
        return false;
    }
    int port = protocoltest::FreePort();
    std::vector<std::string> argv = {
        "openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", cert,
        "-key",    key,        "-quiet"};
    if (!setup.second.empty()) {
        std::string key2 = dir.Path(setup.second + ".key"), cert2 = dir.Path(setup.second + ".crt");
        if (!protocoltest::WriteNamedCertificate(setup.second, key2, cert2, error)) {
            return false;
        }
        argv.insert(argv.end(), {"-servername", setup.second, "-cert2", cert2, "-key2", key2});
    }
    if (!peer.StartListening(argv, port)) {
        *error = peer.error();
        return false;
    }
    return true;
}

// ---- tinyproxy ----------------------------------------------------------------------------------

// "" when tinyproxy is there, else the reason to skip.
inline std::string TinyproxyMissing() {
    return protocoltest::FindProgram("tinyproxy").empty()
               ? "tinyproxy is not installed (package tinyproxy, scripts/packages.d/http.txt)"
               : "";
}

// tinyproxy on a free loopback port with its configuration, log and pid file in `dir`, in the
// foreground; stopped with the peer. Its log names each connection it accepts.
inline bool StartTinyproxy(protocoltest::Peer& peer, const testsupport::TempRoot& dir,
                           std::string* error) {
    int port = protocoltest::FreePort();
    dir.Write("tinyproxy.conf", "Port " + std::to_string(port) +
                                    "\nListen 127.0.0.1\nTimeout 30\nMaxClients 8\n"
                                    "LogLevel Connect\nLogFile \"" +
                                    dir.Path("tinyproxy.log") + "\"\nPidFile \"" +
                                    dir.Path("tinyproxy.pid") + "\"\n");
    if (!peer.StartListening({"tinyproxy", "-d", "-c", dir.Path("tinyproxy.conf")}, port)) {
        *error = peer.error() + "\n" + dir.Read("tinyproxy.log");
        return false;
    }
    return true;
}

}  // namespace httptest
