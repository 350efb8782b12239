// The switch table and its handlers; see command_line.h.
#include "app/command_line.h"

#include "app/program.h"
#include "config/text.h"
#include "libs/zozeziv/support_dirs.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/ui/message_box.h"
#include "service/service_control.h"

namespace app {

// The quiet switches are searched for in the whole joined argument text with config::FindNoCase,
// the same search FindSwitch uses, so a quiet switch can stand anywhere among the other arguments.
const char* const kQuietSwitches[4] = {"-QUIET", "/QUIET", "/Q", "-Q"};

// The rows are tried in order and the first row with a matching text decides the action. The long
// service switches therefore come before the InstallServices and RemoveServices rows, whose short
// "-I" and "-R" would also be found inside a text such as "-INSTALLSMSSERVICE". Rows with two
// texts leave their other entries null, which ContainsAny skips.
const SwitchRow kSwitchTable[kSwitchRows] = {
    {{"-INSTALLSMSSERVICE", "/INSTALLSMSSERVICE"}, SwitchAction::InstallSms},
    {{"-INSTALLMMSSERVICE", "/INSTALLMMSSERVICE"}, SwitchAction::InstallMmsc},
    {{"-REMOVESMSSERVICE", "/REMOVESMSSERVICE"}, SwitchAction::RemoveSms},
    {{"-REMOVEMMSSERVICE", "/REMOVEMMSSERVICE"}, SwitchAction::RemoveMmsc},
    {{"-STOPSMSSERVICE", "/STOPSMSSERVICE"}, SwitchAction::StopSms},
    {{"-STARTSMSSERVICE", "/STARTSMSSERVICE"}, SwitchAction::StartSms},
    {{"-RESTARTSMSSERVICE", "/RESTARTSMSSERVICE"}, SwitchAction::RestartSms},
    {{"-STOPMMSSERVICE", "/STOPMMSSERVICE"}, SwitchAction::StopMmsc},
    {{"-STARTMMSSERVICE", "/STARTMMSSERVICE"}, SwitchAction::StartMmsc},
    {{"-RESTARTMMSSERVICE", "/RESTARTMMSSERVICE"}, SwitchAction::RestartMmsc},
    {{"-DELETEDATADIR", "/DELETEDATADIR"}, SwitchAction::DeleteDataDirectory},
    {{"-INSTALLSERVICE", "/INSTALLSERVICE", "/I", "-I"}, SwitchAction::InstallServices},
    {{"-REMOVESERVICE", "/REMOVESERVICE", "/R", "-R"}, SwitchAction::RemoveServices},
};

namespace {

// Returns true as soon as one of the first `count` entries of `texts` is found in `arguments`.
// Null entries are passed over, so every row can be scanned with the same count of 4.
bool ContainsAny(std::string_view arguments, const char* const* texts, int count) {
    for (int i = 0; i < count; ++i) {
        if (texts[i] && config::FindNoCase(arguments, texts[i])) {
            return true;
        }
    }
    return false;
}

// Shows a message box with no owner, brought to the foreground, with the request's default
// buttons, so the message is seen even though no console window is open.
void Tell(const char* text, platform::MbIcon icon) {
    platform::MessageBoxRequest r;
    r.text = text;
    r.icon = icon;
    r.foreground = true;
    platform::ShowMessageBox(r);
}

// Any nonzero result counts as success. In quiet mode neither the success nor the failure message
// is shown, and the result is dropped.
void ReportInstall(int result, bool quiet) {
    if (quiet) {
        return;
    }
    if (result) {
        Tell("Service successfully installed!", platform::MbIcon::Information);
    } else {
        Tell("Service installation failed!", platform::MbIcon::Error);
    }
}

// Handles a removal the same way ReportInstall handles an install: nonzero means success, and
// quiet shows nothing.
void ReportRemove(int result, bool quiet) {
    if (quiet) {
        return;
    }
    if (result) {
        Tell("Service successfully removed!", platform::MbIcon::Information);
    } else {
        Tell("Service removal failed!", platform::MbIcon::Error);
    }
}

}  // namespace

// Joins argv[1] onward with single spaces and leaves out the program name. For example, {"zelmo",
// "/q", "-i"} gives "/q -i", and argc of 1 or less gives "". Arguments that contain spaces cannot
// be told apart afterwards, which does not matter for the substring searches that follow.
std::string ArgumentText(int argc, const char* const* argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            text += ' ';
        }
        text += argv[i];
    }
    return text;
}

bool HasQuietSwitch(std::string_view arguments) {
    return ContainsAny(arguments, kQuietSwitches, 4);
}

// Only one action is taken per run: the first row in kSwitchTable that matches. Text with no
// switch gives nullopt.
std::optional<SwitchAction> FindSwitch(std::string_view arguments) {
    for (const SwitchRow& row : kSwitchTable) {
        if (ContainsAny(arguments, row.texts, 4)) {
            return row.action;
        }
    }
    return std::nullopt;
}

// Only the two directories that OfferToDeleteDataDirectory compares and deletes are read from the
// support library.
DataDirectoryPlaces DataDirectoryPlacesFromSupportLibrary() {
    return {zozeziv::SupportDirectory(GetPrivateDataDirectory),
            zozeziv::SupportDirectory(GetRealProgramDirectory)};
}

void OfferToDeleteDataDirectory(const DataDirectoryPlaces& places) {
    // When the private data directory is the program directory itself, compared without case,
    // nothing is offered, so deleting the tree never takes the program directory with it.
    if (config::EqualNoCase(places.privateData, places.realProgram)) {
        return;
    }
    platform::MessageBoxRequest r;
    r.text = "Delete Configuration files for ZelmoSMS?";
    r.icon = platform::MbIcon::Question;
    r.buttons = platform::MbButtons::YesNo;
    r.foreground = true;
    // Only an explicit Yes deletes. Any other answer, or a closed box, leaves the directory in
    // place.
    if (platform::ShowMessageBox(r) == platform::IDYES) {
        DeleteDirectoryTree(places.privateData);
    }
}

// Always returns 0, whatever the action did. Success or failure is visible only through the
// message boxes.
int RunSwitch(SwitchAction action, const PluginLibraries& libs, bool quiet,
              const DataDirectoryPlaces& places) {
    const MmscEntryPoints& mmsc = libs.mmsc;
    // When the MMSC library is not bound, its install and remove count as failures (0) and its
    // stop, start and restart are skipped without a message.
    const bool mmscBound = libs.mmscLib.bound();
    switch (action) {
        case SwitchAction::InstallSms:
            ReportInstall(service::InstallSMSService(true), quiet);
            break;
        case SwitchAction::InstallMmsc:
            ReportInstall(mmscBound ? mmsc.InstallMMSCService(1) : 0, quiet);
            break;
        case SwitchAction::RemoveSms:
            ReportRemove(service::RemoveSMSService(true), quiet);
            break;
        case SwitchAction::RemoveMmsc:
            ReportRemove(mmscBound ? mmsc.RemoveMMSCService(1) : 0, quiet);
            break;
        case SwitchAction::StopSms:
            service::StopSMSService(true);
            break;
        case SwitchAction::StartSms:
            service::StartSMSService(true);
            break;
        case SwitchAction::RestartSms:
            service::RestartSMSService(true);
            break;
        case SwitchAction::StopMmsc:
            if (mmscBound) {
                mmsc.StopMMSCService(1);
            }
            break;
        case SwitchAction::StartMmsc:
            if (mmscBound) {
                mmsc.StartMMSCService(1);
            }
            break;
        case SwitchAction::RestartMmsc:
            if (mmscBound) {
                mmsc.RestartMMSCService(1);
            }
            break;
        case SwitchAction::DeleteDataDirectory:
            OfferToDeleteDataDirectory(places);
            break;
        // Only the SMS install result is reported. The MMSC install runs first when the library is
        // bound, but its result is ignored.
        case SwitchAction::InstallServices:
            if (mmscBound) {
                mmsc.InstallMMSCService(1);
            }
            ReportInstall(service::InstallSMSService(true), quiet);
            break;
        case SwitchAction::RemoveServices: {
            if (mmscBound) {
                mmsc.RemoveMMSCService(1);
            }
            int removed = service::RemoveSMSService(true);
            ReportRemove(removed, quiet);
            // The data directory is offered for deletion only after a successful SMS removal and
            // only when not quiet, because the offer is itself a question box.
            if (removed && !quiet) {
                OfferToDeleteDataDirectory(places);
            }
            break;
        }
    }
    return 0;
}

}  // namespace app
