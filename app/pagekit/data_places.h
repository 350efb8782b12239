// The data places: the directories of the data root where the console's files live, as the
// support library gives them. Plain data, for page logic and pages alike.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// Where the console looks for a program it needs beside the gateway (the 2-Way page's php-cgi):
// the values of the environment variables PHPRC and PATH, and the roots of the search of the local
// disks. An unset member stands for the process's own environment and the machine's local disk
// file systems; tests and scenarios point them into their data root.
struct ProgramSearch {
    std::optional<std::string> phprc{};
    std::optional<std::string> path{};
    std::optional<std::vector<std::string>> diskRoots{};
};

// The places as the support library gives them.
DataPlaces DataPlacesFromSupportLibrary();

}  // namespace app
