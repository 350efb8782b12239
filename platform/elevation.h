// Running the console again with administrator rights: "pkexec <console executable> SWITCH".
// The system counts as able to elevate when pkexec is on the PATH.
//
// pkexec picks the polkit action whose org.freedesktop.policykit.exec.path equals the program
// path it is given, character for character (and whose exec.argv1, when the action names one,
// equals the first argument). The installed package ships one action per re-run switch for
// /usr/lib/zelmosms/zelmo-console, so the program is always named by the real path of the running
// executable, never by a link such as /usr/bin/zelmo-console.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// True when pkexec is found on the PATH.
bool ElevationAvailable();

// Starts "pkexec <own executable> <argument>" and waits for it at most `timeoutMs` (injectable
// clock). Returns true when it was started; `*finished` tells whether it ended within the wait
// and `*exitStatus` its exit status then (-1 when it did not end normally). A run still going
// after the wait is left to finish on its own (and reaped in the background).
bool RunElevated(const std::string& argument, uint32_t timeoutMs, bool* finished = nullptr,
                 int* exitStatus = nullptr);

// The program path handed to pkexec for the running executable `ownExecutable` (the target of
// /proc/self/exe): that path, or, when the file was replaced while the console ran (a package
// upgrade: the kernel then adds " (deleted)"), the path of the file that replaced it.
std::string ElevatedProgramPath(const std::string& ownExecutable);

}  // namespace platform
