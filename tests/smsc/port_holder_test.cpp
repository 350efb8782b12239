// Who holds a modem's port: a real second process holding a pseudo-terminal mapped as a COM port
// is named with its process id and program name.
#include "smsc/port_holder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "platform/spawn.h"
#include "tests/smsc/smsc_env.h"

namespace {

using namespace smsc;

// The helper program holding `device` until the object ends.
class Holder {
  public:
    // Starts the helper program with its standard output on a pipe and blocks until it reports.
    // The parent closes its own write end so that a helper that exits early gives end-of-file here
    // instead of a read that never returns.
    explicit Holder(const std::string& device) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        platform::SpawnOptions options;
        options.outputFd = fds[1];
        pid_ = platform::SpawnChild({PORT_HOLDER_PROGRAM, device}, options);
        ::close(fds[1]);
        char text[16] = {};
        std::size_t got = 0;
        // Six bytes is the length of "ready\n". The reads stop at 15 bytes, so the buffer keeps
        // its final zero, and they also stop on end-of-file or error.
        while (got < 6) {
            ssize_t n = ::read(fds[0], text + got, sizeof text - 1 - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        ::close(fds[0]);
        // A "failed ..." line or a short read fails the check, but the constructor still returns,
        // so the destructor still ends and reaps the child.
        EXPECT_EQ(std::string(text, got), "ready\n");
    }
    // SIGTERM ends the helper's pause loop, and waitpid reaps it, so the device is let go before
    // the check that follows the block.
    ~Holder() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// ModemDevice maps "COMn:" names to the ComPorts links and other names to the SerialById links. It
// maps IP modem entries, and names that would climb out of the directory, to "".
TEST_F(SmscEnv, TheHolderOfAPortIsNamed) {
    Pty pty;
    LinkCom(3, pty.slave);
    EXPECT_EQ(ModemDevice("COM3:"), root_.Path("ComPorts/COM3"));
    EXPECT_EQ(ModemDevice("IPModem - 10.0.0.1:23"), "");
    EXPECT_EQ(ModemDevice("usb-Modem"), root_.Path("SerialById/usb-Modem"));
    EXPECT_EQ(ModemDevice("../x"), "");

    // The test's own master end of the pseudo-terminal does not count as holding the slave device.
    EXPECT_FALSE(DeviceHeld(ModemDevice("COM3:")));
    EXPECT_EQ(PortHolderText("COM3:"), "");  // free
    EXPECT_EQ(PortHolderText("COM4:"), "");  // no such port
    {
        Holder holder(pty.slave);
        EXPECT_TRUE(DeviceHeld(ModemDevice("COM3:")));
        // Exactly one holder is expected, the helper itself, reported by its process id and
        // program name.
        std::vector<PortHolder> holders = FindPortHolders(ModemDevice("COM3:"));
        ASSERT_EQ(holders.size(), 1u);
        EXPECT_EQ(holders[0].pid, holder.pid());
        EXPECT_EQ(holders[0].program, "smsc_portholder");
        EXPECT_EQ(PortHolderText("COM3:"),
                  "COM3: (" + ModemDevice("COM3:") + ") is held by process " +
                      std::to_string(holder.pid()) + " (smsc_portholder).");
    }
    // The holder's destructor has reaped the helper by now, so the port reads as free again.
    EXPECT_EQ(PortHolderText("COM3:"), "");
}

}  // namespace
