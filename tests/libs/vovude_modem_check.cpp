// The SMSC page's modem test borrowing the modem from the running gateway service through the
// project's own libvovude.so, bound from the program directory as the console binds it: the
// gateway simulator (under the local supervisor, in the test's data root) lends COM1:, the test
// runs against the modem simulator, and the gateway takes the modem back, as its own event log
// tells.
#include <gtest/gtest.h>

#include <thread>

#include "app/plugins/plugin_libraries.h"
#include "libs/vovude/sharing.h"
#include "platform/clock.h"
#include "platform/eventlog.h"
#include "platform/ui/message_box.h"
#include "smsc/modem_check.h"
#include "tests/smsc/smsc_env.h"
#include "tools/modemsim/modemsim.h"

namespace {

using namespace smsc;

// Virtual time whose sleeps also let a little real time pass, so that the real gateway process
// sees the request and lets go while the borrower polls in virtual time.
struct PacedTime {
    platform::VirtualTime time;
    platform::TimeSource source{};
    PacedTime() {
        source = time.source;
        source.sleepMs = [](void* ctx, uint32_t ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(ms, 20)));
            static_cast<platform::VirtualTime*>(ctx)->Advance(ms);
        };
    }
};

struct Boxes {
    std::vector<std::string> texts;
    platform::MessageBoxBackend backend{&Boxes::Show, this};
    Boxes() { platform::SetMessageBoxBackend(&backend); }
    ~Boxes() { platform::SetMessageBoxBackend(nullptr); }
    static int Show(void* ctx, const platform::MessageBoxRequest& r) {
        static_cast<Boxes*>(ctx)->texts.push_back(r.text);
        return platform::IDOK;
    }
};

class BorrowedModemCheck : public SmscEnv {
  protected:
    ~BorrowedModemCheck() override { app::ReleaseAllLibraries(libs_); }

    // The gateway's modem events, in order.
    std::vector<std::string> ModemEvents() const {
        std::vector<std::string> out;
        auto events = platform::ReadEvents(root_.Path("Logs/APPLICATION.EVT"), 1, 1000);
        for (const auto& e : events.value_or(std::vector<platform::EventRecord>{})) {
            if (!e.strings.empty() && e.strings[0].rfind("Modem ", 0) == 0) {
                out.push_back(e.strings[0]);
            }
        }
        return out;
    }

    app::PluginLibraries libs_;
    Boxes boxes_;
};

TEST_F(BorrowedModemCheck, TheGatewayLendsTheModemForTheTestAndTakesItBack) {
    WriteIni("[ZIZOD]\nModem1=COM1:\n");
    root_.Write("ProgramData/GATEWAYSIM.INI",
                "[Gateway]\nTickMs=200\nEventEvery=0\n[Modem1]\nName=COM1:\n");
    modemsim::Simulator sim(modemsim::Profile{});
    ASSERT_TRUE(sim.StartSerial());
    LinkCom(1, sim.devicePath());
    GatewayService service;
    service.Start();
    ASSERT_TRUE(WaitReal([&] { return root_.Read("Private/ModemReservations/COM1-.RSV") != ""; }));

    libs_.directory = PROGRAM_DIR;
    ASSERT_TRUE(app::BindGprsLibrary(libs_));
    PacedTime paced;
    platform::ScopedClock clock(paced.source);
    ModemTestRequest r;
    r.title = "COM1:";
    r.route = ChooseModemTestRoute(true, true);
    r.sharing = &libs_.gprs;
    r.configFile = Ini();
    ModemTestOutcome o = RunModemTest(r);
    EXPECT_TRUE(o.passed) << o.transcript;
    EXPECT_FALSE(o.inUse);
    EXPECT_EQ(o.transcript, "ModemAllocate COM1:: lent\nTestModem COM1: passed\nModemRelease\n");
    EXPECT_EQ(boxes_.texts, (std::vector<std::string>{"Initialised modem at 115200 bps",
                                                      "Modem successfully tested!"}));
    EXPECT_FALSE(sim.Commands().empty());

    const std::vector<std::string> expected = {
        "Modem COM1: lent to process " + std::to_string(::getpid()) + ".",
        "Modem COM1: taken back."};
    EXPECT_TRUE(WaitReal([&] { return ModemEvents() == expected; }));
    EXPECT_EQ(ModemEvents(), expected);
}

}  // namespace
