// Looking at what the protocol clients put on the wire; see protocol_capture.h.
#include "tests/libs/protocol_capture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "tests/libs/protocol_peer.h"
#include "tests/support/temp_root.h"

namespace protocoltest {
namespace {

// Helpers that look at what the protocol clients send on the wire. A one-connection server
// callback keeps the first frame a client sends. SplitFrames cuts a byte stream into SMPP PDUs or
// STX/ETX frames. CaptureFile builds a classic pcap file of hand-made IPv4/TCP packets that
// TsharkDecode feeds to tshark. RecordingRelay forwards one session on a thread and records each
// direction under a mutex. RunInPrivateNetwork forks a child into its own network namespace and
// returns its report through a pipe.
void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}
// Big-endian: the high half first, as the IP and TCP headers need.
void Put32(std::string& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v >> 16));
    Put16(out, static_cast<uint16_t>(v));
}
// Little-endian, matching the byte order the magic number below sets for the pcap file and record
// headers.
void PutLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>(v >> (8 * i));
    }
}

}  // namespace

// Serves one connection: records the first frame the client sends (up to its end byte, or the
// first `smppLength` bytes read from an SMPP header), then closes.
std::string TakeFirstFrame(int fd, bool smpp) {
    std::string got;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Each wait lasts up to 5 s; a timeout or a closed connection returns whatever has
        // arrived, possibly a partial frame.
        if (poll(&p, 1, 5000) <= 0) {
            return got;
        }
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return got;
        }
        got.append(buffer, static_cast<size_t>(n));
        if (smpp && got.size() >= 4) {
            // The SMPP command_length is a big-endian count of the whole PDU, header included:
            // bytes 00 00 00 10 give 16.
            size_t length = static_cast<unsigned char>(got[0]) << 24 |
                            static_cast<unsigned char>(got[1]) << 16 |
                            static_cast<unsigned char>(got[2]) << 8 |
                            static_cast<unsigned char>(got[3]);
            // Bytes beyond the first PDU are dropped.
            if (got.size() >= length) {
                return got.substr(0, length);
            }
        }
        // Other protocols end at the first ETX, which is kept in the frame; no STX is looked for
        // here.
        if (!smpp && got.find('\x03') != std::string::npos) {
            return got.substr(0, got.find('\x03') + 1);
        }
    }
}

// A capture file (raw IPv4 link type) with one TCP segment per payload, from 127.0.0.1:40000 to
// 127.0.0.1:port.
std::string CaptureFile(const std::vector<std::string>& payloads, uint16_t port) {
    std::string file;
    // The pcap magic written little-endian tells readers that all the header fields are
    // little-endian.
    PutLe32(file, 0xa1b2c3d4);
    file += std::string("\x02\x00\x04\x00", 4);  // version 2.4
    // Time zone offset and timestamp accuracy, both zero.
    PutLe32(file, 0);
    PutLe32(file, 0);
    // Snapshot length: no packet here exceeds it, so none is cut.
    PutLe32(file, 65535);
    PutLe32(file, 101);  // raw IP
    // Every segment uses sequence number 1; each has its own source port, so each is a separate
    // connection to the dissector.
    uint32_t seq = 1;
    for (size_t i = 0; i < payloads.size(); ++i) {
        std::string ip;
        const std::string& data = payloads[i];
        // 20 bytes of IP header, 20 of TCP header and the payload: a 30-byte payload gives 70.
        uint16_t total = static_cast<uint16_t>(20 + 20 + data.size());
        // Version 4 with a header of 5 words (20 bytes), then a zero type of service.
        ip += "\x45";
        ip += '\0';
        Put16(ip, total);
        // The identification is i+1, then 0x4000 sets Don't Fragment with a zero offset.
        Put16(ip, static_cast<uint16_t>(i + 1));
        Put16(ip, 0x4000);
        // TTL 64, protocol 6 (TCP).
        ip += '\x40';
        ip += '\x06';
        // The checksum is zero while the sum below covers the header, and is filled in afterwards.
        Put16(ip, 0);
        Put32(ip, 0x7f000001);
        Put32(ip, 0x7f000001);
        uint32_t sum = 0;
        // Ones'-complement sum of the ten 16-bit words of the header.
        for (size_t b = 0; b < 20; b += 2) {
            sum += static_cast<unsigned char>(ip[b]) << 8 | static_cast<unsigned char>(ip[b + 1]);
        }
        // Carries are folded back into the low 16 bits until none remain.
        while (sum >> 16) {
            sum = (sum & 0xffff) + (sum >> 16);
        }
        // The complement goes into bytes 10 and 11 of the header, big-endian.
        ip[10] = static_cast<char>(~sum >> 8);
        ip[11] = static_cast<char>(~sum);
        Put16(ip, static_cast<uint16_t>(40000 + i));  // one connection per frame
        Put16(ip, port);
        // Sequence 1, acknowledgment 1.
        Put32(ip, seq);
        Put32(ip, 1);
        ip += '\x50';  // header of 20 bytes
        ip += '\x18';  // PSH, ACK
        Put16(ip, 65535);
        Put16(ip, 0);  // checksum not computed (not checked by the dissector by default)
        // Urgent pointer.
        Put16(ip, 0);
        ip += data;
        // Record header: seconds one apart per packet, zero microseconds, and the same captured
        // and original length, so no packet is marked truncated.
        PutLe32(file, 1700000000 + static_cast<uint32_t>(i));
        PutLe32(file, 0);
        PutLe32(file, static_cast<uint32_t>(ip.size()));
        PutLe32(file, static_cast<uint32_t>(ip.size()));
        file += ip;
    }
    return file;
}

std::vector<std::string> SplitFrames(const std::string& stream, bool smpp) {
    std::vector<std::string> frames;
    std::size_t at = 0;
    while (at < stream.size()) {
        if (smpp) {
            // Fewer than 4 bytes left: a cut header ends the split.
            if (stream.size() - at < 4) {
                break;
            }
            std::size_t length = static_cast<unsigned char>(stream[at]) << 24 |
                                 static_cast<unsigned char>(stream[at + 1]) << 16 |
                                 static_cast<unsigned char>(stream[at + 2]) << 8 |
                                 static_cast<unsigned char>(stream[at + 3]);
            // Under 16 bytes, the size of an SMPP header, the length cannot be valid, and stopping
            // there also keeps a zero length from looping forever; a PDU longer than what is left
            // is cut and dropped.
            if (length < 16 || stream.size() - at < length) {
                break;
            }
            frames.push_back(stream.substr(at, length));
            at += length;
        } else {
            // Bytes before an STX are skipped; with no STX, end stays npos and the split stops.
            std::size_t begin = stream.find('\x02', at);
            std::size_t end = begin == std::string::npos ? begin : stream.find('\x03', begin);
            if (end == std::string::npos) {
                break;
            }
            // The frame keeps both STX and ETX: for "x\x02ab\x03", begin is 1 and end is 4, giving
            // the 4 bytes from STX to ETX.
            frames.push_back(stream.substr(begin, end - begin + 1));
            at = end + 1;
        }
    }
    return frames;
}

RecordingRelay::RecordingRelay(int targetPort) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port zero in the zeroed address lets the kernel choose; getsockname reads back the port it
    // chose.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // A backlog of 1: the relay serves a single client.
    listen(listener_, 1);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, targetPort] {
        pollfd p{listener_, POLLIN, 0};
        // If no client comes within 30 s, the session is marked done without ever connecting to
        // the target.
        if (poll(&p, 1, 30000) <= 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
            return;
        }
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // The target is connected only once a client has arrived.
        int server = ConnectLoopback(targetPort);
        // A failed accept or connect counts as an already closed side.
        bool open[2] = {client >= 0, server >= 0};
        int fds[2] = {client, server};
        // Each side's close is passed on as a half-close, so the other side sees it too.
        while (open[0] || open[1]) {
            // A negative fd makes poll skip a side that has closed.
            pollfd ps[2] = {{open[0] ? fds[0] : -1, POLLIN, 0}, {open[1] ? fds[1] : -1, POLLIN, 0}};
            // 30 s without traffic, or a poll error, ends the relay.
            if (poll(ps, 2, 30000) <= 0) {
                break;
            }
            for (int i = 0; i < 2; ++i) {
                // A hang-up or error is read too, so that recv returns 0 or -1 and the side is
                // marked closed.
                if (!open[i] || !(ps[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    continue;
                }
                char buffer[8192];
                ssize_t n = recv(fds[i], buffer, sizeof buffer, 0);
                if (n <= 0) {
                    open[i] = false;
                    shutdown(fds[1 - i], SHUT_WR);
                    continue;
                }
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    (i == 0 ? fromClient_ : fromServer_).append(buffer, static_cast<size_t>(n));
                }
                // MSG_NOSIGNAL turns a write to a gone peer into an error instead of a SIGPIPE.
                send(fds[1 - i], buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
            }
        }
        for (int fd : fds) {
            if (fd >= 0) {
                close(fd);
            }
        }
        // done_ is set only after both sockets are closed.
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    });
}

RecordingRelay::~RecordingRelay() {
    // On Linux, shutting a listening socket down wakes a poll on it, so a thread still waiting for
    // a client does not sit out its 30 s; a session already relaying runs until it ends, and join
    // waits for it.
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
}

std::string RecordingRelay::FromClient() const {
    // The recording is copied while the lock is held.
    std::lock_guard<std::mutex> lock(mutex_);
    return fromClient_;
}

std::string RecordingRelay::FromServer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fromServer_;
}

bool RecordingRelay::WaitDone(int ms) const {
    // Checks every 10 ms, checking once more before giving up: with ms 25 it checks at 0, 10, 20
    // and 30 ms, then returns false.
    for (int waited = 0;; waited += 10) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (done_) {
                return true;
            }
        }
        if (waited >= ms) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string TsharkDecode(const std::string& tshark, const std::string& dir,
                         const std::vector<std::string>& frames, const std::string& protocol,
                         const std::vector<std::string>& fields) {
    if (tshark.empty()) {
        return {};
    }
    std::string path = dir + "/" + protocol + ".pcap";
    // The fixed port 7777 matches the decode-as rule given to tshark below.
    testsupport::WriteFile(path, CaptureFile(frames, 7777));
    std::string out;
    // -n turns off name resolution; -V prints the full tree of every packet.
    std::vector<std::string> argv = {tshark, "-n", "-r", path, "-d", "tcp.port==7777," + protocol,
                                     "-V"};
    int rc = RunProgram(argv, &out);
    // A failing run fails the test and prints tshark's output.
    EXPECT_EQ(rc, 0) << out;
    if (!fields.empty()) {
        // A second run prints the fields, one packet a line, tab-separated; its output is appended
        // after a "FIELDS" line, and its exit code is not checked.
        std::vector<std::string> f = {
            tshark, "-n", "-r", path, "-d", "tcp.port==7777," + protocol, "-T", "fields"};
        for (const std::string& field : fields) {
            f.push_back("-e");
            f.push_back(field);
        }
        std::string values;
        RunProgram(f, &values);
        out += "\nFIELDS\n" + values;
    }
    return out;
}

void ExpectCleanDecode(const std::string& decode) {
    // Plain text searches over the whole output, field values included.
    EXPECT_EQ(decode.find("Malformed"), std::string::npos) << decode;
    EXPECT_EQ(decode.find("Expert Info (Error"), std::string::npos) << decode;
    EXPECT_EQ(decode.find("incorrect"), std::string::npos) << decode;
}

std::string RunInPrivateNetwork(const std::function<std::string()>& work) {
    int fds[2];
    // The pipe carries the child's report back to the parent.
    if (pipe(fds) != 0) {
        return "SKIP no pipe";
    }
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return "SKIP no child process";
    }
    if (child == 0) {
        close(fds[0]);
        std::string report;
        // The new network namespace belongs to the child alone; its loopback starts down.
        if (unshare(CLONE_NEWNET) != 0) {
            report =
                "SKIP no private network namespace (needs root): " + std::string(strerror(errno));
        } else {
            // Reads the flags of "lo", adds UP and RUNNING, and writes them back; either ioctl
            // failing gives a SKIP report.
            int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ifreq ifr{};
            std::strcpy(ifr.ifr_name, "lo");
            bool up = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
            ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
            up = up && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
            close(s);
            report = up ? work()
                        : "SKIP loopback of the private network namespace cannot be "
                          "brought up";
        }
        // The whole report goes out in one write.
        ssize_t ignored = write(fds[1], report.data(), report.size());
        (void)ignored;
        // _exit ends the forked copy without running atexit handlers or destructors.
        _exit(0);
    }
    // The parent closes its own write end, so the read below reaches EOF once the child has
    // exited.
    close(fds[1]);
    std::string report;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    // Reaps the child so it does not linger as a zombie.
    waitpid(child, nullptr, 0);
    return report;
}

}  // namespace protocoltest
