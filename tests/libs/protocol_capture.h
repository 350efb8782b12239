// Helpers that look at what the protocol clients put on the wire: the first frame a client sends
// to a loopback server, a relay that records both directions of a real session, the frames of a
// byte stream, capture files Wireshark's dissectors read (tshark, no capture rights needed), and a
// private network namespace for servers that listen on every interface.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace protocoltest {

// Serves one connection: the first frame the client sends (an SMPP PDU by its length, else up to
// the first ETX), within 5 s.
std::string TakeFirstFrame(int fd, bool smpp);

// The frames of a byte stream: SMPP PDUs by their length, or UCP/EMI and CIMD2 frames from STX to
// ETX. A cut frame at the end is left out.
std::vector<std::string> SplitFrames(const std::string& stream, bool smpp);

// A capture file (raw IPv4 link type) with one TCP segment per payload, from 127.0.0.1:40000 (and
// up) to 127.0.0.1:port.
std::string CaptureFile(const std::vector<std::string>& payloads, uint16_t port);

// A relay on 127.0.0.1 between one client and a server on `targetPort`, recording what each side
// sends. Runs on a thread until both sides have closed; the destructor waits for it.
class RecordingRelay {
  public:
    explicit RecordingRelay(int targetPort);
    ~RecordingRelay();
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;
    int port() const { return port_; }
    std::string FromClient() const;
    std::string FromServer() const;
    // Waits up to `ms` until the session has ended.
    bool WaitDone(int ms) const;

  private:
    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::string fromClient_, fromServer_;
    bool done_ = false;
    std::thread thread_;
};

// tshark over frames: the full decode (-V) of `frames` with `protocol` ("smpp", "ucp", "cimd")
// decoded on the capture's port, followed by "FIELDS" and the values of `fields`, one frame a
// line. The capture file is written into `dir`. Empty `tshark` path: nothing.
std::string TsharkDecode(const std::string& tshark, const std::string& dir,
                         const std::vector<std::string>& frames, const std::string& protocol,
                         const std::vector<std::string>& fields);
// The decode names no malformed field, no error and nothing incorrect.
void ExpectCleanDecode(const std::string& decode);

// Runs `work` in a child process inside a network namespace of its own with only loopback up, and
// returns what it returned; "SKIP reason" when such a namespace cannot be made here.
std::string RunInPrivateNetwork(const std::function<std::string()>& work);

}  // namespace protocoltest
