// The data places: the directories of the data root where the console's files live, as the
// support library gives them. Plain data, for page logic and pages alike.
#pragma once

#include <string>

namespace app {

// The directories of the data root, each ending in "/", and the program directory.
struct DataPlaces {
    std::string programData;   // ZIZOD.INI, MMSC.INI, VOVUDE.INI, SSL.INI
    std::string privateData;   // R/Private/
    std::string logs;          // R/Logs/
    std::string debugLog;      // SMSDEBUG.LOG, VOVUDEDEBUG.LOG
    std::string mmscDebugLog;  // MMSCDEBUG.LOG
    std::string program;       // the real program directory (manual, templates, executables)

    std::string ZizodIni() const { return programData + "ZIZOD.INI"; }
    std::string MmscIni() const { return programData + "MMSC.INI"; }
};

// The places as the support library gives them.
DataPlaces DataPlacesFromSupportLibrary();

}  // namespace app
