// The connect helper's AT dialogue against the modem simulator on a pseudo-terminal, in virtual
// time: CONNECT, the failures the modem reports (NO CARRIER, BUSY, NO DIALTONE, ERROR to the dial
// and to the PDP context), a silent modem, an APN that would inject commands; and its settings
// file.
#include <gtest/gtest.h>

#include "libs/vovude/gprs_dialogue.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/spawn.h"
#include "tests/support/temp_root.h"
#include "tools/modemsim/modemsim.h"

namespace {

using vovude::DialogueResult;
using Strings = std::vector<std::string>;

// This is the context definition as the profiles key it, with the APN in capitals; the tests send
// mms.example in lower case, and the simulator's answers to it decide their outcomes.
const char* kCgdcont = "AT+CGDCONT=1,\"IP\",\"MMS.EXAMPLE\"";

class VovudeDialogue : public ::testing::Test {
  protected:
    // Runs one whole dialogue on a fresh simulator and keeps sim_ so the test can read the
    // commands afterwards. elapsedMs_ is measured on the virtual clock, so long modem waits pass
    // without real waiting.
    DialogueResult Run(const modemsim::Profile& profile, const std::string& apn = "mms.example") {
        sim_ = std::make_unique<modemsim::Simulator>(profile);
        EXPECT_TRUE(sim_->StartSerial());
        int fd = platform::SerialOpen(sim_->devicePath());
        EXPECT_GE(fd, 0);
        vovude::DialogueSettings settings;
        settings.apn = apn;
        uint64_t start = virtual_.Tick();
        DialogueResult result = vovude::RunGprsDialogue(fd, settings);
        elapsedMs_ = virtual_.Tick() - start;
        platform::LinkClose(fd);
        sim_->Stop();
        return result;
    }
    // With cgdcont false, the context definition is answered with ERROR.
    static modemsim::Profile Answering(const std::string& dial, bool cgdcont = true) {
        modemsim::Profile p;
        p.replies[kCgdcont] = cgdcont ? "\r\nOK\r\n" : "\r\nERROR\r\n";
        p.replies["ATD*99***1#"] = dial;
        return p;
    }

    platform::VirtualTime virtual_;
    // Installs the virtual clock for the whole fixture; it is declared after virtual_, whose
    // source it uses.
    platform::ScopedClock clock_{virtual_.source};
    std::unique_ptr<modemsim::Simulator> sim_;
    uint64_t elapsedMs_ = 0;
};

TEST_F(VovudeDialogue, ConnectAfterTheContextIsDefined) {
    EXPECT_EQ(Run(Answering("\r\nCONNECT 115200\r\n")), DialogueResult::kConnected);
    EXPECT_EQ(sim_->Commands(),
              (Strings{"AT", "ATE0", "AT+CGDCONT=1,\"IP\",\"mms.example\"", "ATD*99***1#"}));
    // Without an APN the modem's own context 1 is dialled.
    EXPECT_EQ(Run(Answering("\r\nCONNECT\r\n"), ""), DialogueResult::kConnected);
    // With an empty APN, the CGDCONT command is left out.
    EXPECT_EQ(sim_->Commands(), (Strings{"AT", "ATE0", "ATD*99***1#"}));
}

TEST_F(VovudeDialogue, TheModemsRefusals) {
    // Any answer to the dial other than CONNECT or the four named refusals ends as kError, whether
    // it is ERROR, a +CME ERROR or even OK.
    const std::pair<const char*, DialogueResult> cases[] = {
        {"\r\nNO CARRIER\r\n", DialogueResult::kNoCarrier},
        {"\r\nBUSY\r\n", DialogueResult::kBusy},
        {"\r\nNO DIALTONE\r\n", DialogueResult::kNoDialtone},
        {"\r\nNO ANSWER\r\n", DialogueResult::kNoAnswer},
        {"\r\nERROR\r\n", DialogueResult::kError},
        {"\r\n+CME ERROR: 30\r\n", DialogueResult::kError},
        {"\r\nOK\r\n", DialogueResult::kError},
    };
    for (const auto& [answer, result] : cases) {
        EXPECT_EQ(Run(Answering(answer)), result) << answer;
    }
    // The context definition refused.
    EXPECT_EQ(Run(Answering("\r\nCONNECT\r\n", false)), DialogueResult::kApnRefused);
    // The dial is never sent once the context is refused.
    EXPECT_EQ(sim_->Commands().back(), "AT+CGDCONT=1,\"IP\",\"mms.example\"");
}

TEST_F(VovudeDialogue, ASilentModemTimesOut) {
    modemsim::Profile p;
    p.silent = true;
    EXPECT_EQ(Run(p), DialogueResult::kNoResponse);
    // A silent modem gets AT three times, each after a full command wait, hence at least 15000
    // virtual ms.
    EXPECT_EQ(sim_->Commands(), (Strings{"AT", "AT", "AT"}));
    EXPECT_GE(elapsedMs_, 3 * 5000u);
    // Silent after the dial command: the dial's own wait.
    EXPECT_EQ(Run(Answering("")), DialogueResult::kNoResponse);
    // Silence after the dial waits at least 60000 virtual ms.
    EXPECT_GE(elapsedMs_, 60000u);
}

TEST_F(VovudeDialogue, AnApnThatWouldInjectCommandsIsNeverSent) {
    for (const char* apn : {"mms\"\r\nATD123", "mms\r", "mms\n", "a\"b"}) {
        EXPECT_FALSE(vovude::IsSendableApn(apn)) << apn;
        // A refused APN ends the dialogue before any command is sent, even AT.
        EXPECT_EQ(Run(Answering("\r\nCONNECT\r\n"), apn), DialogueResult::kBadSettings);
        EXPECT_TRUE(sim_->Commands().empty());
    }
    // The length limit: 101 characters are refused.
    EXPECT_FALSE(vovude::IsSendableApn(std::string(101, 'a')));
    EXPECT_TRUE(vovude::IsSendableApn("internet.mnc001.mcc001.gprs"));
}

TEST(VovudeHelperSettings, RoundTripAndRefusals) {
    vovude::DialogueSettings s;
    s.apn = "mms.example";
    s.commandTimeoutMs = 1234;
    s.dialTimeoutMs = 4321;
    // The settings text for the helper carries the APN, both time-outs and the path where the
    // helper leaves its result, and it parses back to the same values.
    std::string text = vovude::FormatDialogueSettings(s, "/r/result");
    vovude::DialogueSettings back;
    std::string result;
    ASSERT_TRUE(vovude::ParseDialogueSettings(text, &back, &result));
    EXPECT_EQ(back.apn, "mms.example");
    EXPECT_EQ(back.commandTimeoutMs, 1234u);
    EXPECT_EQ(back.dialTimeoutMs, 4321u);
    EXPECT_EQ(result, "/r/result");
    // Each of these is refused: a quote in the APN, an unknown key, a non-numeric time-out, and a
    // line without '='.
    for (const char* bad : {"apn=a\"b\n", "unknown=1\n", "dial-timeout-ms=x\n", "no equals\n"}) {
        EXPECT_FALSE(vovude::ParseDialogueSettings(bad, &back, &result)) << bad;
    }
}

// The helper program: without a usable settings file it dials nothing and says so.
TEST(VovudeHelperProgram, RefusesWithoutSettings) {
    testsupport::TempRoot dir;
    dir.Write("connect", "apn=bad\"apn\nresult=" + dir.Path("result") + "\n");
    std::string out;
    platform::SpawnOptions options;
    // The helper exits with 1 both for a settings file it refuses and when given no argument at
    // all.
    EXPECT_EQ(
        platform::RunCaptured({ZELMO_GPRS_CONNECT, dir.Path("connect")}, options, 10000, &out), 1);
    EXPECT_EQ(platform::RunCaptured({ZELMO_GPRS_CONNECT}, options, 10000, &out), 1);
}

}  // namespace
