// The MMSC page's plain logic: its control ids, the settings table of section [MMSC] in MMSC.INI,
// the checks of its ports, and the VASP connections, each a folder VASPOUT/<name>/ with its
// VASP.INI under the VASP configuration directory. No windowing here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/form_ids.h"
#include "config/settings_table.h"

namespace doruvez {

enum MmscId : int {
    kMmscSettingsGroup = config::kFormIds,
    kMmscRelayHost,
    kMmscRelayPort,
    kMmscHttpPort,
    kMmscHttpsLabel,
    kMmscHttpsPort,
    kMmscSmtpPort,
    kMmscDomain,
    kMmscVaspDir,
    kMmscVaspGroup,
    kMmscVaspList,
    kMmscVaspAdd,
    kMmscVaspEdit,
    kMmscVaspRemove,
};

enum VaspId : int {
    kVaspName = config::kFormIds,
    kVaspProtocol,
    kVaspUrl,
    kVaspLogin,
    kVaspPassword,
};

inline constexpr const char* kMmscSection = "MMSC";
inline constexpr const char* kVaspSection = "VASP";

// Section [MMSC]: the relay, the MMSC's own ports, its domain and the VASP directory.
extern const config::SettingsTable kMmscSettings;
// The TLS port: shown, and written, only while a server certificate is present.
extern const config::SettingsTable kMmscTlsSettings;

// The protocols offered for a VASP; a stored one that is not offered is kept.
extern const std::vector<std::string> kVaspProtocols;

// The messages of the checks.
inline constexpr const char* kFieldRequired = "Field is required";
inline constexpr const char* kInvalidPort = "Invalid Port Number";
inline constexpr const char* kPortsMustDiffer = "Each port of the MMSC needs a number of its own";
inline constexpr const char* kInvalidVaspName =
    "Invalid VASP name: it names a folder, so it may not be empty, start with a dot or hold / \\ "
    ": * ? \" < > |";
inline constexpr const char* kDuplicateVasp = "A VASP connection of that name already exists";

// A port field: its number when it is 1 to 65535, nothing otherwise.
std::optional<unsigned> PortNumber(const std::string& text);

// The first port field in error, with the message and the control to focus; nothing when all are
// in order. `relayHost` decides whether the relay port counts; `https` is empty when the TLS port
// is not shown or not used.
struct FieldError {
    int control;
    const char* message;
};
struct MmscPorts {
    std::string relayHost, relayPort, http, https, smtp;
    bool httpsShown = false;
};
std::optional<FieldError> CheckMmscPorts(const MmscPorts& ports);

// ---- VASP connections ------------------------------------------------------------------------

struct Vasp {
    std::string name;  // the folder's name
    std::string protocol = "MM7";
    std::string url;
    std::string login;
    std::string password;
};

// VASPOUT/ of the VASP configuration directory (`vaspConfigDir` ends in "/").
std::string VaspOutDirectory(const std::string& vaspConfigDir);
std::string VaspIniPath(const std::string& vaspConfigDir, const std::string& name);

// The folders of VASPOUT/ that hold a VASP.INI, in name order (those starting with "." skipped).
std::vector<Vasp> LoadVasps(const std::string& vaspConfigDir);

// A name that can be a folder of its own: not empty, no leading ".", none of / \ : * ? " < > |,
// no control character (TAB, CR, LF ...), at most 200 bytes.
bool ValidVaspName(const std::string& name);

// The list's line for a VASP: name, protocol and URL, TAB-separated.
std::string VaspListLine(const Vasp& vasp);

// Writes VASPOUT/<name>/VASP.INI (creating the folders); false when it cannot.
bool SaveVasp(const std::string& vaspConfigDir, const Vasp& vasp);
// Deletes VASPOUT/<name>/VASP.INI and the folder when nothing else is left in it (messages still
// waiting for that VASP are kept). True when the definition is gone.
bool RemoveVasp(const std::string& vaspConfigDir, const std::string& name);

// The checks of the VASP dialog: the first field in error, or nothing. `taken` are the names of
// the other VASP connections.
std::optional<FieldError> CheckVasp(const Vasp& vasp, const std::vector<std::string>& taken,
                                    bool checkName);

// Whether the page's help is there: the manual in the real program directory.
bool ManualPresent();

}  // namespace doruvez
