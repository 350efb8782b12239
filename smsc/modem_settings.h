// The settings of a modem connection as the Modem Connection dialog edits them: the control ids,
// the settings table of the keys that map one to one onto a control, the storage list (one list
// over the two keys `ReceiveTo` and `AllowPhase2Plus`), loading from an entry and building the
// dialog's result. Plain logic; the dialog (modem_dialog.h) moves the values in and out of its
// controls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/connections.h"
#include "config/form_ids.h"
#include "config/settings_table.h"
#include "smsc/routing_group.h"

namespace smsc {

enum ModemConnectionId : int {
    kModemRouteName = config::kFormIds,
    kModemPhoneNumber,
    kModemPin,
    kModemAccessLabel,
    kModemAccessDefault,  // the three SMS Access buttons follow each other
    kModemAccessGsm,
    kModemAccessGprs,
    kModemReceiveSms,
    kModemStorageLabel,
    kModemStorage,
    kModemLocalUserLabel,
    kModemLocalUser,
    kModemReceiveMms,
    kModemMmsSettings,
    kModemReboot,
};

// The Add Modem dialog.
enum AddModemId : int {
    kAddModemListLabel = config::kFormIds,
    kAddModemList,  // "Select Available Modem:"
    kAddModemPin,   // "Modem PIN:"
    kAddModemTest,  // "Test and Add Modem"
};

// The local-user list's first entry, standing for no local routing.
inline constexpr const char* kLocalUserDisabled = "(disabled)";
// A modem PIN is at most 19 characters (the modem test's buffer).
inline constexpr int kPinLimit = 19;

// The local-user list: "(disabled)" and the empty selection save an empty `RouteLocal`, any other
// entry its name; a stored name the list does not hold is shown as an extra entry and kept.
extern const config::Codec kLocalUserCodec;

// The keys that are one control each, in the order the result lists them (`RouteName` comes
// before them; `ReceiveTo`, `AllowPhase2Plus` and the routing group after them).
extern const config::SettingsTable kModemSettings;
// Positions in kModemSettings.
enum ModemRow : std::size_t {
    kRowPhoneNumber,
    kRowPin,
    kRowAccess,
    kRowRouteLocal,
    kRowReceiveSms,
    kRowReceiveMms,
    kRowReboot,
};

// ---- The storage list ---------------------------------------------------------------------------

struct StorageEntry {
    const char* text;
    const char* receiveTo;
    const char* allowPhase2Plus;
};
inline constexpr int kStorageEntryCount = 5;
extern const StorageEntry kStorageEntries[kStorageEntryCount];

// What the storage list shows for the stored pair: the entry's index, or -1 when `ReceiveTo` is a
// value the list does not offer (the dialog then shows that value as an extra entry and keeps the
// stored pair as it is).
int StorageIndex(std::string_view receiveTo, std::string_view allowPhase2Plus);

struct StorageChoice {
    int index = 0;               // into kStorageEntries; -1: the kept stored pair below
    std::string keptReceiveTo;   // the value the list does not offer
    std::string keptPhase2Plus;  // and its `AllowPhase2Plus` as stored
};

// ---- Loading and the result ---------------------------------------------------------------------

// Everything the dialog shows.
struct ModemValues {
    std::string routeName;            // the field: the stored name, or the title when none
    std::vector<config::Shown> rows;  // kModemSettings, in table order
    StorageChoice storage;            //
    RoutingSettings routing;          //
};

// The values of the entry's connection in the file `iniPath`: each from the entry's pending
// settings, else the connection's section, else (where the table says) section ZIZOD, else the
// fallback. An entry without title loads the empty dialog: only "Default" of SMS Access.
ModemValues LoadModemValues(const std::string& iniPath, std::string_view entry);

// The dialog's result: the title, then every setting whose new value differs from the value stored
// in the connection's section now (letter case ignored, except for `RouteName`), in the order
// `RouteName`, the table's keys, `ReceiveTo`, `AllowPhase2Plus`, `RoutePrefOnly`, "Route1" to
// "Route10000". Pending settings of other keys are not carried.
config::ConnectionEntry BuildModemResult(const std::string& iniPath, std::string_view title,
                                         const ModemValues& values);

}  // namespace smsc
