// The ports a simulated service listens on, for real, on 127.0.0.1: the gateway's web interface
// and SMPP server, the MMSC's HTTP and SMTP ports, each taken from the data root's own ZIZOD.INI or
// MMSC.INI. A port that someone else already listens on is reported as taken, which is what the
// services' "port in use" status bytes say. The web and HTTP ports answer a plain HTTP request
// with a small page, the SMTP port greets and answers as a mail server would, the SMPP port takes
// a connection and closes it. Served from the simulator's main loop, never blocking it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gatewaysim {

// The number of `key` in `section` of the INI file `path` when it is 1 to 65535; 0 otherwise (a
// port that is not set is not listened on: ports are the machine's, not the data root's).
uint16_t ConfiguredPort(const std::string& path, const std::string& section,
                        const std::string& key);

class Listener {
  public:
    enum class Kind { kHttp, kSmtp, kCloseAtOnce };

    Listener() = default;
    ~Listener() { Close(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Listens on `port` (0: nothing to listen on). False when the port is taken or cannot be had.
    bool Open(uint16_t port, Kind kind, std::string title);
    bool listening() const { return fd_ >= 0; }
    bool taken() const { return taken_; }
    uint16_t port() const { return port_; }
    // Accepts what is waiting and answers what has arrived; returns at once.
    void Serve();
    void Close();

  private:
    struct Client {
        int fd;
        std::string received;
        uint64_t since;  // tick of the accept
    };
    bool Answer(Client& c);  // false: done with the client

    int fd_ = -1;
    bool taken_ = false;
    uint16_t port_ = 0;
    Kind kind_ = Kind::kCloseAtOnce;
    std::string title_;
    std::vector<Client> clients_;
};

// The small page of the web and HTTP ports.
std::string HttpAnswer(const std::string& title);

}  // namespace gatewaysim
