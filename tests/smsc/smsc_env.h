// What the SMSC tests share: a data root with ZIZOD.INI named to the support library, COM ports
// and telephony lines mapped into scratch directories (links to real pseudo-terminals or
// simulated modems), and recorded message boxes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "libs/zozeziv/zozeziv.h"
#include "platform/service_manager.h"
#include "service/status_block.h"
#include "tests/support/temp_root.h"

namespace smsc {

// A bare pseudo-terminal: its slave opens like a serial port and never answers.
struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        slave = ::ptsname(master);
    }
    ~Pty() { ::close(master); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
};

class SmscEnv : public ::testing::Test {
  protected:
    SmscEnv() : root_(true) {
        ::mkdir(root_.Path("ComPorts").c_str(), 0755);
        ::mkdir(root_.Path("SerialById").c_str(), 0755);
        ::mkdir(root_.Path("ProgramData").c_str(), 0755);
        setenv("ZELMOSMS_COMPORTS", root_.Path("ComPorts").c_str(), 1);
        setenv("ZELMOSMS_SERIAL_BY_ID", root_.Path("SerialById").c_str(), 1);
        SMSIniSetFilename(Ini().c_str());
    }
    ~SmscEnv() override {
        SMSIniSetFilename(nullptr);
        unsetenv("ZELMOSMS_COMPORTS");
        unsetenv("ZELMOSMS_SERIAL_BY_ID");
    }

    std::string Ini() const { return root_.Path("ProgramData/ZIZOD.INI"); }
    void WriteIni(const std::string& text) { root_.Write("ProgramData/ZIZOD.INI", text); }
    std::string ReadIni() const { return root_.Read("ProgramData/ZIZOD.INI"); }

    // COMn (and the telephony line `name`) stand for `device`.
    void LinkCom(unsigned n, const std::string& device) {
        Link(root_.Path("ComPorts/COM" + std::to_string(n)), device);
    }
    void LinkLine(const std::string& name, const std::string& device) {
        Link(root_.Path("SerialById/" + name), device);
    }

    testsupport::TempRoot root_;

  private:
    static void Link(const std::string& link, const std::string& device) {
        ::unlink(link.c_str());
        ASSERT_EQ(::symlink(device.c_str(), link.c_str()), 0);
    }
};

// Waits up to `ms` of real time for `done`.
inline bool WaitReal(const std::function<bool()>& done, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

#ifdef GATEWAY_SIM_EXE
// The gateway simulator registered and running as the gateway service under the local supervisor
// of the current data root (with a status-block prefix of this test's own).
class GatewayService {
  public:
    GatewayService() {
        setenv("ZELMOSMS_SERVICE_MANAGER", "local", 1);
        setenv("ZELMOSMS_SHM_PREFIX", ("smsctest" + std::to_string(::getpid()) + ".").c_str(), 1);
        const platform::ServiceManager& m = platform::LocalServiceManager();
        EXPECT_EQ(m.create({"ZelmoSMS", "Zelmo SMS/MMS Gateway", GATEWAY_SIM_EXE}), 0u);
    }
    ~GatewayService() {
        platform::LocalServiceManager().remove("ZelmoSMS");
        unsetenv("ZELMOSMS_SHM_PREFIX");
    }
    void Start() {
        EXPECT_EQ(platform::LocalServiceManager().start("ZelmoSMS"), 0u);
        EXPECT_TRUE(WaitReal([this] { return State() == platform::ServiceState::Running; }));
        // Running once it publishes its status block (its start is then recorded too).
        EXPECT_TRUE(WaitReal([] { return service::ReadGatewayStatus().has_value(); }));
    }
    platform::ServiceState State() const {
        platform::ServiceState state = platform::ServiceState::Stopped;
        platform::LocalServiceManager().query("ZelmoSMS", &state);
        return state;
    }
};
#endif

}  // namespace smsc
