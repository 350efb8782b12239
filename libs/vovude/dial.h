// The GPRS data link and the MMS proxy check, and the texts of the dial-up error codes.
//
// A NetworkManager connection is brought up with "nmcli connection up id NAME" and down with
// "nmcli connection down id NAME" (only when this library brought it up). A "Modem: NAME"
// connection runs pppd on the modem's port with the connect helper (zelmo-gprs-connect) as its
// connect script; the hang-up ends that pppd. Operator texts (APN, login, password) travel only in
// files of mode 0600 in a private directory under the data root, never on a command line.
#pragma once

#include <cstdint>
#include <string>

#include "libs/vovude/proxy_probe.h"

namespace vovude {

// Results besides the dial-up errors.
inline constexpr int kDialOk = 0;
inline constexpr int kDialProxySilent = 1;

// The dial-up error codes the library reports (docs/gprs.md has the table).
inline constexpr int kErrorBadSettings = 604;
inline constexpr int kErrorNoPppd = 608;
inline constexpr int kErrorPortNotFound = 615;
inline constexpr int kErrorNotConnected = 619;
inline constexpr int kErrorNoSuchConnection = 623;
inline constexpr int kErrorHungUp = 628;
inline constexpr int kErrorLinkFailure = 630;
inline constexpr int kErrorModemInUse = 633;
inline constexpr int kErrorPppdRefused = 635;
inline constexpr int kErrorBadProxy = 637;
inline constexpr int kErrorTimeout = 638;
inline constexpr int kErrorFromModem = 651;
inline constexpr int kErrorBusy = 676;
inline constexpr int kErrorNoAnswer = 678;
inline constexpr int kErrorNoCarrier = 679;
inline constexpr int kErrorNoDialtone = 680;
inline constexpr int kErrorAuthentication = 691;
inline constexpr int kErrorModemSilent = 692;
inline constexpr int kErrorNoNetworkManager = 711;
inline constexpr int kErrorPppTimeout = 718;
inline constexpr int kErrorPppNegotiation = 720;
inline constexpr int kErrorAlreadyDialled = 756;

// What the dial waits for and where it finds its helper; tests shorten the waits and name the
// helper of the build.
struct DialConfig {
    std::string connectHelper;         // "" = zelmo-gprs-connect in the program directory
    uint32_t nmcliWaitSeconds = 60;    // nmcli's own --wait for the activation
    uint32_t pppUpTimeoutMs = 90000;   // pppd start to the link's IP address
    uint32_t hangUpTimeoutMs = 10000;  // SIGTERM to the end of pppd (then SIGKILL)
    uint32_t commandTimeoutMs = 5000;  // each AT command of the connect helper
    uint32_t dialTimeoutMs = 60000;    // the connect helper's wait for CONNECT
    ProbeOptions probe;
};
DialConfig& DialConfiguration();

// Dials `connection` (with `apn` for a "Modem: " connection; a NetworkManager connection keeps its
// own APN), then asks the MMS proxy `proxy`. 0 when the link is up and the proxy answered (the
// link stays up until HangUp); 1 when the link came up but the proxy did not answer (the link has
// been taken down again); otherwise a dial-up error code of the table above. Settings are checked
// before anything is dialled: an APN with a double quote or a control character, and a login or
// password with a control character, give kErrorBadSettings; an unusable proxy address
// kErrorBadProxy.
int Dial(const std::string& connection, const std::string& apn, const std::string& login,
         const std::string& password, const std::string& proxy);
// Takes down the link that Dial brought up for `connection`; nothing when there is none.
void HangUp(const std::string& connection);

// The text of a code of the table; empty for any other code.
std::string DialErrorText(unsigned code);
// The dial-up error of a pppd exit status (after the connect helper's outcome `helper`, -1 when
// it left none).
int PppdExitError(int status, int helper);
// The dial-up error of the connect helper's outcome.
int HelperError(int outcome);
// The dial-up error of "nmcli connection up" ending with `status` and printing `output`.
int NmcliUpError(int status, const std::string& output);

// The pppd option file line of a text value: the value in double quotes, with backslash and
// double quote escaped by a backslash (pppd's own quoting).
std::string PppdQuote(const std::string& value);
// The connect option's value: the helper's path and the settings file's path, each in single
// quotes for /bin/sh, which pppd runs it with.
std::string ShellQuote(const std::string& value);

}  // namespace vovude
