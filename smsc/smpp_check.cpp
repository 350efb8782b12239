// The SMPP connection test; see smpp_check.h.
#include "smsc/smpp_check.h"

#include <optional>
#include <vector>

#include "libs/zozeziv/zozeziv.h"
#include "modem/box.h"
#include "modem/ip_modem.h"
#include "platform/ini.h"
#include "platform/net.h"
#include "smsc/login_check.h"

namespace smsc {
namespace {

using modem::Format;

constexpr const char* kSmppSection = "SMPP";

// The keys the SMPP library reads during a bind, written just before it and taken away right
// after it. A value that was there before the test is put back rather than deleted, so the test
// leaves ZIZOD.INI as it found it.
class TemporaryBindKeys {
  public:
    // `sectionExisted_` is taken before any Set, so the destructor knows whether the section was
    // there before the test. Set skips empty values, so only bind keys that were given are
    // written.
    TemporaryBindKeys(const std::string& iniPath, const SmppTestRequest& r) : iniPath_(iniPath) {
        sectionExisted_ = !iniPath_.empty() && platform::IniSectionExists(iniPath_, kSmppSection);
        Set("AddressRange", r.addressRange);
        Set("BindTON", r.session.bindTon);
        Set("BindNPI", r.session.bindNpi);
    }
    // Each key is put back to its earlier value, or deleted when it had none. The section is
    // removed only if this object wrote something, the section did not exist before, and it now
    // holds no keys.
    ~TemporaryBindKeys() {
        for (const Written& w : written_) {
            if (w.before) {
                platform::IniWrite(iniPath_, kSmppSection, w.key, *w.before);
            } else {
                platform::IniDeleteKey(iniPath_, kSmppSection, w.key);
            }
        }
        // A section the test made for its keys goes with them.
        if (!written_.empty() && !sectionExisted_ &&
            platform::IniKeyNames(iniPath_, kSmppSection).empty()) {
            platform::IniDeleteSection(iniPath_, kSmppSection);
        }
    }
    // Copying is deleted so that the restore in the destructor runs exactly once.
    TemporaryBindKeys(const TemporaryBindKeys&) = delete;
    TemporaryBindKeys& operator=(const TemporaryBindKeys&) = delete;

  private:
    struct Written {
        std::string key;
        std::optional<std::string> before;
    };
    // A key is recorded only when the write succeeds, so the destructor never touches a key this
    // object did not write. An empty value leaves any existing value in place.
    void Set(const char* key, const std::string& value) {
        if (value.empty() || iniPath_.empty()) {
            return;
        }
        // An empty `before` means the key was absent, so the destructor deletes it rather than
        // rewriting it.
        std::optional<std::string> before = platform::IniRead(iniPath_, kSmppSection, key);
        if (platform::IniWrite(iniPath_, kSmppSection, key, value)) {
            written_.push_back({key, std::move(before)});
        }
    }
    std::string iniPath_;
    bool sectionExisted_ = false;
    std::vector<Written> written_;
};

// One session of the test: the socket, the TLS session, and what the libraries recorded.
struct Session {
    const app::SmppEntryPoints& smpp;
    const app::TlsEntryPoints* tls;
    std::string& transcript;
    int socket = -1;
    DeveriSession tlsSession = nullptr;

    // The TLS session is freed and the socket closed gracefully on every path.
    ~Session() {
        if (tlsSession) {
            tls->sslFreeSession(tlsSession);
        }
        modem::CloseSocketGracefully(socket);
    }
    void Note(const std::string& text) { transcript += text + "\n"; }
    void SmppTranscript() { AppendLibraryTranscript(transcript, "SMPP: ", smpp.SMPPGetTranscript); }
};

// Every failure offers to save the connection. TestSession passes an empty transcript, and
// RunSmppTest then fills in the whole transcript.
platform::TestOutcome Failed(std::string message, int focus, std::string transcript) {
    platform::TestOutcome o;
    o.message = std::move(message);
    o.focus = focus;
    o.offerSave = true;
    o.transcript = std::move(transcript);
    return o;
}

// One session; nothing when it was bound (and unbound again), else the failure.
std::optional<platform::TestOutcome> TestSession(const SmppTestRequest& r, bool receiver,
                                                 const app::SmppEntryPoints& smpp,
                                                 const app::TlsEntryPoints* tls,
                                                 std::string& transcript) {
    const char* const kind = receiver ? "receiver" : "sender";
    // The command passed to SMPPBind is 1 for a receiver session, 9 for a transceiver session and
    // 2 otherwise, matching the bind names noted just below.
    const int command = receiver ? 1 : r.session.transceiver ? 9 : 2;
    const unsigned long port = SmppSessionPort(r, receiver);
    Session s{smpp, tls, transcript};
    s.Note(Format("%s session (%s) to %s:%lu",
                  receiver                ? "Receiver"
                  : r.session.transceiver ? "Transceiver"
                                          : "Transmitter",
                  command == 1   ? "bind_receiver"
                  : command == 9 ? "bind_transceiver"
                                 : "bind_transmitter",
                  r.host.c_str(), port));
    auto fail = [&](std::string message, int focus) {
        // The transcript line drops the "Save connection?" prompt. When the prompt is absent, find
        // gives npos and the whole message is kept.
        s.Note("Failed: " + message.substr(0, message.find("\r\n\r\nSave connection?")));
        return Failed(std::move(message), focus, std::string());
    };

    // 1. The socket.
    s.socket = platform::TcpSocket();
    if (s.socket < 0) {
        return fail("Unable to connect.  General socket error\r\n\r\nSave connection?",
                    kDirectHost);
    }
    // 2. A fixed local port.
    const unsigned long local =
        receiver ? r.session.receiverPort.local : r.session.senderPort.local;
    // A local port of 0 leaves the port choice to the system, and nothing is bound.
    if (local != 0) {
        if (!platform::BindLocalPort(s.socket, local)) {
            return fail(Format("Unable to bind to local SMPP %s port %lu\r\n\r\nSave connection?",
                               kind, local),
                        kSmppAdvanced);
        }
        s.Note(Format("Local port %lu bound", local));
    }
    // 3. Connect.
    if (port > 65535 ||
        smpp.SMPPConnect(s.socket, 0, r.host.c_str(), static_cast<int>(port)) != 0) {
        s.SmppTranscript();
        return fail(Format("Unable to connect to SMPP server at %s:%lu\r\n\r\nSave connection?",
                           r.host.c_str(), port),
                    kDirectHost);
    }
    // 4. TLS.
    if (r.tls) {
        std::string reason = StartTlsSession(tls, s.socket, r.host, &s.tlsSession, transcript);
        // Success is judged only by whether a TLS session was set. The returned reason is shown
        // inside the failure message.
        if (!s.tlsSession) {
            return fail(Format("Unable to negotiate SSL/TLS connection with SMPP server at "
                               "%s:%lu\r\n\r\n%s\r\n\r\nSave connection?",
                               r.host.c_str(), port, reason.c_str()),
                        kDirectHost);
        }
    }
    // 5. Bind, with the keys the library reads for it in place only meanwhile.
    int rc;
    {
        // The keys live only in this block, so the INI file is restored right after SMPPBind,
        // whether or not the bind succeeded.
        TemporaryBindKeys keys(r.iniPath, r);
        if (!receiver) {
            SMSIniGetProfileString(nullptr, nullptr, nullptr, nullptr, 0);
        }
        rc = smpp.SMPPBind(s.socket, s.tlsSession, 0, r.version, command, r.user.c_str(),
                           r.password.c_str(), r.systemType.c_str());
    }
    if (rc != 0) {
        // A null error text is shown as empty.
        const char* text = smpp.SMPPErrorText(rc);
        s.SmppTranscript();
        return fail(Format(receiver ? "Unable to login to SMPP server with specified parameters "
                                      "to receive messages.\r\n%s\r\n\r\nSave connection?"
                                    : "Unable to login to SMPP server with specified "
                                      "parameters.\r\n%s\r\n\r\nSave connection?",
                           text ? text : ""),
                    kDirectHost);
    }
    // 6. Unbind.
    smpp.SMPPUnbind(s.socket, s.tlsSession, 0, r.version);
    s.SmppTranscript();
    s.Note("Bound and unbound");
    return std::nullopt;
}

}  // namespace

// The transmitter session is skipped only when a separate receiver is tested and the transmitter
// count is 0. For example, receive with count 0 tests only the receiver, while transceiver mode
// tests only the transmitter, using bind_transceiver.
SmppSessions PlanSmppSessions(const SmppTestRequest& r) {
    SmppSessions p;
    const bool ownReceiver = r.receive && !r.session.transceiver;
    p.transmitter = !(ownReceiver && r.session.transmitterCount == 0);
    p.receiver = ownReceiver;
    return p;
}

// A non-zero remote port set for the session's direction overrides the connection's port `r.port`.
unsigned long SmppSessionPort(const SmppTestRequest& r, bool receiverSession) {
    const unsigned long remote =
        receiverSession ? r.session.receiverPort.remote : r.session.senderPort.remote;
    return remote != 0 ? remote : r.port;
}

platform::TestOutcome RunSmppTest(const SmppTestRequest& r, const app::SmppEntryPoints* smpp,
                                  const app::TlsEntryPoints* tls) {
    // Without SMPPConnect the test fails at once. A TLS table lacking sslInitSession is treated as
    // if there were no TLS table.
    if (!smpp || !smpp->SMPPConnect) {
        return Failed(kSmppLibraryMissing, kDirectHost, std::string());
    }
    if (tls && !tls->sslInitSession) {
        tls = nullptr;
    }
    std::string transcript;
    const SmppSessions plan = PlanSmppSessions(r);
    // The sender session runs before the receiver. The first failure stops the test and gets the
    // transcript gathered so far.
    for (bool receiver : {false, true}) {
        if (receiver ? !plan.receiver : !plan.transmitter) {
            continue;
        }
        if (auto failure = TestSession(r, receiver, *smpp, tls, transcript)) {
            failure->transcript = transcript;
            return *failure;
        }
    }
    platform::TestOutcome ok;
    ok.ok = true;
    ok.message = kSmppOkMessage;
    ok.transcript = transcript;
    return ok;
}

}  // namespace smsc
