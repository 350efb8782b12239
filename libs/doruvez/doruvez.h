// The MMSC library of the product family (libdoruvez.so, "DORUVEZ.DLL"): the MMSC service
// "ZelmoMMSC" (display name "Zelmo MMSC", executable "zelmommsc" in the program directory),
// registered, started, stopped and removed through the same service manager as the gateway, and
// the MMSC's page of the console's property sheet ("MMSC": MMSC.INI and the VASP connections).
//
// Entry points, all with C linkage: the seven the console binds at start-up, the two queries its
// pages bind for one use, and one optional call for tests. A call made because the console was
// started with an MMSC switch passes `fromCommandLine` = 1; a missing right then shows its message
// instead of re-running the console with rights (the re-run passes the console's own MMSC switch).
#pragma once

#include "app/plugins/plugin_libraries.h"

#define DORUVEZ_API extern "C" __attribute__((visibility("default")))

// The number of pages MMSConfigAddPropertySheetPages adds: 1.
DORUVEZ_API int MMSConfigGetNumberOfPropertySheetPages();
// Writes the "MMSC" page at pages[header->pageCount] and advances the count by one.
DORUVEZ_API void MMSConfigAddPropertySheetPages(app::MmscSheetHeader* header,
                                                platform::SheetPage* pages);

// Registers the service (or re-applies its settings) and asks it to start; non-zero when done.
DORUVEZ_API int InstallMMSCService(int fromCommandLine);
// Stops the service and deletes its registration; non-zero when it is not installed any more.
DORUVEZ_API int RemoveMMSCService(int fromCommandLine);
// Stop and start wait up to 120 polls of a second; restart stops, pauses 2 s and starts. The
// results mean nothing (0).
DORUVEZ_API int StopMMSCService(int fromCommandLine);
DORUVEZ_API int StartMMSCService(int fromCommandLine);
DORUVEZ_API int RestartMMSCService(int fromCommandLine);

// Non-zero when the service is running (or starting or stopping), and when it is registered.
DORUVEZ_API int IsMMSCServiceActive();
DORUVEZ_API int IsMMSCServiceInstalled();

// Optional, for tests: the directory of the MMSC's executables ("zelmommsc", "zureveri"), with or
// without a trailing "/"; empty or null restores the default, the library's own directory. The
// setting lives as long as the library stays loaded.
DORUVEZ_API void MMSCSetProgramDirectory(const char* directory);
