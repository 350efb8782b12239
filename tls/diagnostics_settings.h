// The debug-log switches: the detailed debug logs of the gateway's three services, each switched
// by a "Debug" key in its own configuration file, and the log file each one writes. Plain logic;
// the diagnostics page (diagnostics_page.h) shows them.
#pragma once

#include <string>

#include "app/pagekit/data_places.h"
#include "config/form_ids.h"

namespace tls {

enum DiagnosticsId : int {
    kDebugHeading = config::kFormIds,
    kSmsDebug,
    kMmscDebug,
    kGprsDebug,
    kSmsView,
    kMmscView,
    kGprsView,
};

// One switch: its check box, where its setting lives and which log its "View" button opens.
struct DebugSwitch {
    int checkId;
    int viewId;
    const char* label;
    const char* iniFile;  // in the program data directory
    const char* section;
    const char* logFile;
    bool mmscLogDirectory;  // the log lies in the MMSC debug-log directory
};
inline constexpr int kDebugSwitchCount = 3;
extern const DebugSwitch kDebugSwitches[kDebugSwitchCount];

std::string SwitchIniPath(const app::DataPlaces& places, const DebugSwitch& s);
std::string SwitchLogPath(const app::DataPlaces& places, const DebugSwitch& s);

// The setting: the "Debug" key read with IsYes (missing = off).
bool LoadDebugSwitch(const app::DataPlaces& places, const DebugSwitch& s);
// Writes "Yes" when on; when off deletes the key (a missing file stays missing). False when the
// file cannot be written.
bool SaveDebugSwitch(const app::DataPlaces& places, const DebugSwitch& s, bool on);

}  // namespace tls
