// The debug-log switches; see diagnostics_settings.h.
#include "tls/diagnostics_settings.h"

#include <optional>

#include "config/text.h"
#include "platform/ini.h"

namespace tls {

const DebugSwitch kDebugSwitches[kDebugSwitchCount] = {
    {kSmsDebug, kSmsView, "SMS Gateway (smsdebug.log, smppdebug.log, etc.)", "ZIZOD.INI", "ZIZOD",
     "SMSDEBUG.LOG", false},
    {kMmscDebug, kMmscView, "MMSC (mmscdebug.log)", "MMSC.INI", "MMSC", "MMSCDEBUG.LOG", true},
    {kGprsDebug, kGprsView, "Operator MMSC over GPRS (vovudedebug.log)", "VOVUDE.INI", "VOVUDE",
     "VOVUDEDEBUG.LOG", false},
};

std::string SwitchIniPath(const app::DataPlaces& places, const DebugSwitch& s) {
    return places.programData + s.iniFile;
}

std::string SwitchLogPath(const app::DataPlaces& places, const DebugSwitch& s) {
    return (s.mmscLogDirectory ? places.mmscDebugLog : places.debugLog) + s.logFile;
}

bool LoadDebugSwitch(const app::DataPlaces& places, const DebugSwitch& s) {
    std::optional<std::string> v = platform::IniRead(SwitchIniPath(places, s), s.section, "Debug");
    return v && config::IsYes(*v);
}

bool SaveDebugSwitch(const app::DataPlaces& places, const DebugSwitch& s, bool on) {
    const std::string path = SwitchIniPath(places, s);
    if (on) {
        return platform::IniWrite(path, s.section, "Debug", "Yes");
    }
    if (!platform::IniRead(path, s.section, "Debug")) {
        return true;  // nothing to delete; a missing file is not created
    }
    return platform::IniDeleteKey(path, s.section, "Debug");
}

}  // namespace tls
