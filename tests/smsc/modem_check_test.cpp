// The page's modem test with everything around it: the way of reaching the modem, the service
// stopped for the test and started again (the gateway simulator under the local supervisor), and
// the holder of a busy port named by a real second process.
#include "smsc/modem_check.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "platform/clock.h"
#include "platform/eventlog.h"
#include "platform/ini.h"
#include "platform/spawn.h"
#include "service/service_control.h"
#include "tests/smsc/smsc_env.h"
#include "tools/modemsim/modemsim.h"

namespace {

using namespace smsc;

// Records every box and answers OK.
struct Boxes {
    std::vector<std::string> texts;
    // The backend carries this object as its context, which is how the static Show reaches the
    // texts vector of the right instance.
    platform::MessageBoxBackend backend{&Boxes::Show, this};
    // Installing in the constructor and clearing in the destructor ties the interception to the
    // object's lifetime, so boxes shown during one test are not recorded by another.
    Boxes() { platform::SetMessageBoxBackend(&backend); }
    ~Boxes() { platform::SetMessageBoxBackend(nullptr); }
    static int Show(void* ctx, const platform::MessageBoxRequest& r) {
        // Only the text is kept and every box is answered OK, so code waiting on a choice always
        // proceeds; icon and buttons are checked nowhere here.
        static_cast<Boxes*>(ctx)->texts.push_back(r.text);
        return platform::IDOK;
    }
};

// Virtual time whose sleeps also let a little real time pass, so that a real service process
// stops and starts while the service operations poll once a virtual second.
struct PacedTime {
    platform::VirtualTime time;
    platform::TimeSource source{};
    PacedTime() {
        // Starts from the virtual clock's own source, so reading the time stays virtual; only
        // sleepMs is replaced.
        source = time.source;
        source.sleepMs = [](void* ctx, uint32_t ms) {
            // The real pause is capped at 20 ms: a one-second poll waits only 20 real ms, yet
            // Advance still moves virtual time by the full 1000 ms requested.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(ms, 20)));
            static_cast<platform::VirtualTime*>(ctx)->Advance(ms);
        };
    }
};

// A library able to lend the modem gives kBorrow whatever the second argument; otherwise true
// picks kStopService and false picks kDirect.
TEST(ModemTestRoute, TheLibraryFirstThenTheServiceState) {
    EXPECT_EQ(ChooseModemTestRoute(true, true), ModemTestRoute::kBorrow);
    EXPECT_EQ(ChooseModemTestRoute(true, false), ModemTestRoute::kBorrow);
    EXPECT_EQ(ChooseModemTestRoute(false, false), ModemTestRoute::kDirect);
    EXPECT_EQ(ChooseModemTestRoute(false, true), ModemTestRoute::kStopService);
}

// boxes_ is a member, so every message box raised during a test of this fixture is captured from
// construction on.
class ModemCheck : public SmscEnv {
  protected:
    // The gateway's start and stop events in its log, in order.
    std::vector<std::string> Marks() const {
        std::vector<std::string> marks;
        // A missing or unreadable log gives no value, which value_or turns into an empty list, so
        // Marks then returns empty instead of failing.
        auto events = platform::ReadEvents(root_.Path("Logs/APPLICATION.EVT"), 1, 1000);
        for (const auto& e : events.value_or(std::vector<platform::EventRecord>{})) {
            // Only the first string is checked; "service st" matches both the started and stopped
            // lines, and they are kept in log order.
            if (!e.strings.empty() && e.strings[0].find("service st") != std::string::npos) {
                marks.push_back(e.strings[0]);
            }
        }
        return marks;
    }
    ModemTestRequest Request(const std::string& title, ModemTestRoute route) {
        ModemTestRequest r;
        r.title = title;
        r.route = route;
        // The request points at the environment's configuration file, so the test reads the
        // settings the test itself wrote.
        r.configFile = Ini();
        return r;
    }
    Boxes boxes_;
};

// The helper program holding `device` until the object ends.
class Holder {
  public:
    explicit Holder(const std::string& device) {
        int fds[2];
        // The pipe lets the constructor wait until the child reports that it holds the port, so
        // the test never runs against a port not yet taken.
        EXPECT_EQ(::pipe(fds), 0);
        platform::SpawnOptions options;
        options.outputFd = fds[1];
        pid_ = platform::SpawnChild({PORT_HOLDER_PROGRAM, device}, options);
        ::close(fds[1]);
        char text[8] = {};
        // Exactly six bytes are required; their content is not checked.
        EXPECT_EQ(::read(fds[0], text, 6), 6);
        ::close(fds[0]);
    }
    // SIGTERM followed by waitpid reaps the child, so the port is released before the next test
    // and no zombie is left.
    ~Holder() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

TEST_F(ModemCheck, ABusyPortFailsWithItsHolderInTheDetails) {
    platform::VirtualTime time;
    platform::ScopedClock clock(time.source);
    Pty pty;
    // COM2 is mapped onto the pseudo-terminal slave that the holder opens, so the direct test
    // finds the port busy.
    LinkCom(2, pty.slave);
    Holder holder(pty.slave);
    ModemTestOutcome o = RunModemTest(Request("COM2:", ModemTestRoute::kDirect));
    EXPECT_FALSE(o.passed);
    // On the direct route a busy port is a plain failure; inUse is reported on the borrow route,
    // as the test below shows.
    EXPECT_FALSE(o.inUse);
    EXPECT_EQ(o.message, kModemFailedMessage);
    // The details name the title, the mapped path under the test root, the holder's real pid and
    // its program name.
    const std::string holderText = "COM2: (" + root_.Path("ComPorts/COM2") +
                                   ") is held by process " + std::to_string(holder.pid()) +
                                   " (smsc_portholder).";
    EXPECT_EQ(o.details, holderText);
    EXPECT_EQ(ModemFailureDetails(o), holderText);
    EXPECT_EQ(o.transcript, "TestModem COM2: failed\n" + holderText + "\n");
    ASSERT_EQ(boxes_.texts.size(), 2u);
    // rfind from position 0 checks that the text starts with this prefix.
    EXPECT_EQ(boxes_.texts[0].rfind("Unable to access modem at COM2: -- Error 5 -- ", 0), 0u)
        << boxes_.texts[0];
    EXPECT_NE(boxes_.texts[0].find("Another application is already using this device."),
              std::string::npos);
}

// No COM7 is mapped, so there is no holder to report: details stay empty and the transcript has
// the failure line alone.
TEST_F(ModemCheck, AFailureWithAFreePortHasNoDetails) {
    platform::VirtualTime time;
    platform::ScopedClock clock(time.source);
    ModemTestOutcome o = RunModemTest(Request("COM7:", ModemTestRoute::kDirect));
    EXPECT_FALSE(o.passed);
    EXPECT_EQ(o.details, "");
    EXPECT_EQ(o.transcript, "TestModem COM7: failed\n");
}

// No clock is installed and no box appears: the borrow route reports in-use without touching the
// modem.
TEST_F(ModemCheck, WithoutALibraryToLendTheModemNothingIsTested) {
    ModemTestOutcome o = RunModemTest(Request("COM1:", ModemTestRoute::kBorrow));
    EXPECT_TRUE(o.inUse);
    EXPECT_EQ(o.message, kModemInUseMessage);
    EXPECT_TRUE(boxes_.texts.empty());
}

#ifdef GATEWAY_SIM_EXE
TEST_F(ModemCheck, TheServiceIsStoppedForTheTestAndStartedAgain) {
    PacedTime paced;
    // PacedTime lets the real service process stop and start while the stop and start operations
    // poll in virtual seconds.
    platform::ScopedClock clock(paced.source);
    modemsim::Simulator sim(modemsim::Profile{});
    ASSERT_TRUE(sim.StartSerial());
    LinkCom(1, sim.devicePath());
    GatewayService service;
    service.Start();
    // The first start mark must be present before the test, so the later sequence check starts
    // from a known log.
    ASSERT_TRUE(WaitReal([&] { return Marks().size() == 1; }));  // its start is logged
    const std::string state = root_.Path("Services/ZelmoSMS/state.ini");
    // The pid in the service's state file identifies this run; a different pid afterwards shows
    // the service was really restarted.
    const std::string pidBefore = platform::IniGetString(state, "State", "Pid");
    ASSERT_FALSE(pidBefore.empty());

    ModemTestOutcome o = RunModemTest(Request("COM1:", ModemTestRoute::kStopService));
    EXPECT_TRUE(o.passed);
    // The transcript records the order the route needs: stop, test, start.
    EXPECT_EQ(o.transcript, "StopSMSService\nTestModem COM1: passed\nStartSMSService\n");
    EXPECT_EQ(service.State(), platform::ServiceState::Running);
    const std::string pidAfter = platform::IniGetString(state, "State", "Pid");
    EXPECT_NE(pidAfter, pidBefore);
    EXPECT_EQ(boxes_.texts, (std::vector<std::string>{"Initialised modem at 115200 bps",
                                                      "Modem successfully tested!"}));
    // The gateway's own log: it stopped, and a new run started.
    const std::vector<std::string> expected = {"Zelmo SMS/MMS Gateway service started.",
                                               "Zelmo SMS/MMS Gateway service stopped.",
                                               "Zelmo SMS/MMS Gateway service started."};
    // The wait's result is ignored; the EXPECT that follows reports the mismatch if the marks
    // never arrive.
    WaitReal([&] { return Marks() == expected; });
    EXPECT_EQ(Marks(), expected);
}
#endif

}  // namespace
