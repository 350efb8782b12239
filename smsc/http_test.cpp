// The HTTP connection test; see http_test.h.
#include "smsc/http_test.h"

#include "app/plugins/tls_transcript.h"
#include "modem/ip_modem.h"
#include "platform/net.h"

namespace smsc {
namespace {

// What the test did, line by line, for the result box's details.
class Log {
  public:
    void Note(const std::string& line) { text_ += line + "\n"; }
    // Each line of the TLS library's record of the handshake, marked as such.
    void Tls(const std::string& record) {
        std::size_t start = 0;
        while (start < record.size()) {
            std::size_t end = record.find('\n', start);
            if (end == std::string::npos) {
                end = record.size();
            }
            text_ += "TLS: " + record.substr(start, end - start) + "\n";
            start = end + 1;
        }
    }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

platform::TestOutcome Fail(Log& log, int socket, std::string message, int focus) {
    if (socket >= 0) {
        modem::CloseSocketGracefully(socket);
    }
    platform::TestOutcome o;
    o.message = std::move(message);
    o.focus = focus;
    o.transcript = log.text();
    return o;
}

bool UsablePort(long port) {
    return port >= 1 && port <= 65535;
}

}  // namespace

std::string ConnectFailure(const char* format, const std::string& host, long port) {
    std::string m(format);
    m.replace(m.find("%s"), 2, host);
    m.replace(m.find("%u"), 2, std::to_string(port));
    return m;
}

platform::TestOutcome RunHttpTest(const HttpTestRequest& r, const app::TlsEntryPoints* tls) {
    Log log;
    if (tls && !tls->sslInitSession) {
        tls = nullptr;
    }
    // The target: the proxy when one is used (port 80 when it names none), else the server.
    std::string host = r.host;
    long port = r.port;
    const char* failure = kNoServerConnect;
    int focus = kHttpUrl;
    if (r.useProxy) {
        SplitServerHostPort(r.proxy, &host, &port);
        if (port == 0) {
            port = 80;
        }
        failure = kNoProxyConnect;
        focus = kHttpProxy;
        log.Note("Connecting to the proxy server " + host + ":" + std::to_string(port) +
                 " (through a proxy only the proxy is connected to; no TLS handshake is made)");
    } else {
        log.Note("Connecting to the server " + host + ":" + std::to_string(port));
    }

    int socket = platform::TcpSocket();
    if (socket < 0) {
        log.Note("(no socket could be created)");
        return Fail(log, -1, kGeneralSocketError, kHttpUrl);
    }
    // A host that cannot be a name or an IPv4 address, or a port beyond the range, is not handed
    // on: it would be cut or wrapped round and connect somewhere else.
    if (!IsConnectableHost(host) || !UsablePort(port)) {
        log.Note("(not a host name or IPv4 address and port that can be connected to)");
        return Fail(log, socket, ConnectFailure(failure, host, port), focus);
    }
    if (modem::ConnectTcp(socket, host, static_cast<uint16_t>(port)) != 0) {
        log.Note("(the connection could not be made)");
        return Fail(log, socket, ConnectFailure(failure, host, port), focus);
    }
    log.Note("Connected.");

    if (r.ssl && !r.useProxy) {
        if (!tls) {
            log.Note(
                "The TLS library is not available: only the TCP connection was tested, without a "
                "TLS handshake.");
        } else {
            char reason[DEVERI_ERROR_TEXT_SIZE] = "";
            const std::string name = modem::HostWithoutSuffix(host);
            log.Note("TLS handshake with " + name);
            DeveriSession session = tls->sslInitSessionHost
                                        ? tls->sslInitSessionHost(socket, name.c_str(), reason)
                                        : tls->sslInitSession(socket, reason);
            log.Tls(app::LastTlsTranscript(tls));
            if (!session) {
                std::string message(kNoTlsNegotiation);
                message.replace(message.find("%s"), 2, reason);
                return Fail(log, socket, message, kHttpUrl);
            }
            tls->sslFreeSession(session);
        }
    }
    modem::CloseSocketGracefully(socket);
    log.Note("Connection closed.");
    platform::TestOutcome o;
    o.ok = true;
    o.message = kHttpConnectionOk;
    o.transcript = log.text();
    return o;
}

}  // namespace smsc
