// The modems Add Modem offers: the probe rule over serial port numbers, and the whole scan over
// real pseudo-terminals mapped as COM ports and a scratch telephony directory.
#include "smsc/modem_ports.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <set>

#include "tests/smsc/smsc_env.h"

namespace {

using namespace smsc;

TEST(ModemProbe, PortsUpToFiftyAlwaysThenUntilTheFirstGap) {
    struct Case {
        std::set<unsigned> present;
        std::vector<unsigned> found;
    } cases[] = {
        {{}, {}},
        {{1, 3, 52}, {1, 3}},                  // 51 is missing: 52 is never tried
        {{1, 3, 51, 52, 54}, {1, 3, 51, 52}},  // 53 ends it
        {{50}, {50}},
        {{2, 49, 50, 51}, {2, 49, 50, 51}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned> tried;
        auto opens = [&](unsigned n) {
            tried.push_back(n);
            return c.present.count(n) > 0;
        };
        EXPECT_EQ(ProbeSerialPorts(opens), c.found);
        unsigned last = c.found.empty() || c.found.back() < 50 ? 51 : c.found.back() + 1;
        EXPECT_EQ(tried.back(), last);
        EXPECT_EQ(tried.size(), last);
    }
    // A port map that answers every number still ends.
    EXPECT_EQ(ProbeSerialPorts([](unsigned) { return true; }).size(), kHighestPort);
}

TEST(ModemProbe, ListLeavesOutConfiguredModems) {
    std::vector<std::string> items = {"Main (COM3:)\tCOM3:\tSaveRoute=COM3:",
                                      "usb-modem\tUSB-MODEM\tSaveRoute=USB-MODEM"};
    EXPECT_EQ(AvailableModems({"usb-modem", "other"}, {1, 3}, items),
              (std::vector<std::string>{"other", "COM1:"}));
}

TEST_F(SmscEnv, ScanSeesTelephonyLinesThenTheRealPortsByTheRule) {
    Pty com1, com3, com51gap, com52, line;
    LinkCom(1, com1.slave);
    LinkCom(3, com3.slave);
    LinkCom(52, com52.slave);
    LinkLine("usb-Zelmo_GSM_Modem-if00", line.slave);
    EXPECT_EQ(ScanModems({}),
              (std::vector<std::string>{"usb-Zelmo_GSM_Modem-if00", "COM1:", "COM3:"}));
    LinkCom(51, com51gap.slave);
    EXPECT_EQ(ScanModems({"COM3:\tCOM3:"}),
              (std::vector<std::string>{"usb-Zelmo_GSM_Modem-if00", "COM1:", "COM51:", "COM52:"}));
}

}  // namespace
