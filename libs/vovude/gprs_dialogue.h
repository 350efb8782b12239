// The AT dialogue that brings a GPRS modem to the data state: the modem's attention, echo off,
// the APN's PDP context, the GPRS dial string and the wait for CONNECT. It runs in the connect
// helper (zelmo-gprs-connect), which pppd starts with the modem's port as its standard input and
// output, and in the tests directly on a simulated modem. Waits run on the injectable clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vovude {

// The outcome of the dialogue; the values are the connect helper's exit statuses.
enum class DialogueResult : int {
    kConnected = 0,
    kBadSettings = 1,  // the settings file is missing or unusable
    kNoResponse = 2,   // the modem did not answer (silence until the time-out)
    kError = 3,        // ERROR (or a +CME ERROR) to the attention, echo or dial command
    kNoCarrier = 4,
    kBusy = 5,
    kNoDialtone = 6,
    kNoAnswer = 7,
    kApnRefused = 8,  // ERROR to the PDP context definition
    kLinkFailed = 9,  // the port cannot be read or written, or was hung up
};

struct DialogueSettings {
    std::string apn;  // empty: the modem's own context 1 is used as it is
    uint32_t commandTimeoutMs = 5000;
    uint32_t dialTimeoutMs = 60000;  // from the dial command to CONNECT
};

// An APN the dialogue can send: at most 100 characters, none of them a double quote or a
// control character (which would end the quoted text or the command and let the rest be taken as
// further commands).
bool IsSendableApn(std::string_view apn);

// Runs the dialogue on `fd` (a serial link open for reading and writing).
DialogueResult RunGprsDialogue(int fd, const DialogueSettings& settings);

// The connect helper's settings file: "apn=", "command-timeout-ms=", "dial-timeout-ms=" and
// "result=" (a file that receives the outcome as a number) lines.
std::string FormatDialogueSettings(const DialogueSettings& settings, const std::string& resultFile);
bool ParseDialogueSettings(std::string_view text, DialogueSettings* settings,
                           std::string* resultFile);

// The connect helper: reads its settings file (argv[1]), runs the dialogue on its standard input
// and writes the outcome into the result file. Returns the exit status.
int ConnectHelperMain(int argc, char** argv);

}  // namespace vovude
