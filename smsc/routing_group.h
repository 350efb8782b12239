// The routing group that every connection dialog shows (SMPP, UCP/EMI, CIMD2, HTTP and Modem
// Connection): whether the connection takes any outbound traffic (`RoutePrefOnly`) and the list of
// texts for which it is the preferred connection ("Route1", "Route2" ...). The plain part loads
// the group from an entry and appends its settings to a dialog's result; the form part adds the
// box to a dialog's template and handles its Add and Remove buttons. Each dialog gives its own
// list limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/form_ids.h"
#include "platform/ui/builder.h"
#include "platform/ui/form.h"
#include "smsc/entry_values.h"

namespace smsc {

enum RoutingGroupId : int {
    kRoutingBox = config::kRoutingGroupIds,
    kRouteAnyTraffic,  // "Support any outbound message traffic"
    kRouteEditLabel,
    kRouteEdit,  // "Preferred SMSC Connection for:"
    kRouteAdd,
    kRouteRemove,
    kRouteList,
};

// How many routes a dialog's list takes: the direct connections' dialogs, and Modem Connection.
inline constexpr std::size_t kRouteListLimit = 5000;
inline constexpr std::size_t kModemRouteListLimit = 10000;
// "Route1" to "Route10000" are loaded at most, and compared in every result.
inline constexpr std::size_t kRouteKeys = 10000;
inline constexpr const char* kMaximumEntriesMessage = "Maximum entries in list";

struct RoutingSettings {
    bool anyTraffic = true;           // ticked when `RoutePrefOnly` is not true
    std::vector<std::string> routes;  // "Route1" ... in order
};

// ---- Plain part -------------------------------------------------------------------------------

// The group as the entry shows it: `RoutePrefOnly`, and the routes from number 1 up to the first
// empty value (pending settings first), at most kRouteKeys.
RoutingSettings LoadRouting(const EntryValues& values);

// Appends `RoutePrefOnly` (empty when any traffic is taken, "Yes" when not) and then, for n = 1 to
// kRouteKeys, "Route<n>" (the n-th route, or empty beyond the list's end), each only when it
// differs from the stored value, letter case ignored.
void AppendRoutingResult(std::string& entry, const RoutingSettings& routing,
                         const StoredSection& stored);

// What the Add button does with the edit's text, given the list's size and the position of an
// entry equal to the text (letter case ignored; -1 when none).
enum class RouteAdd {
    kNothing,  // the edit is empty: an empty route would end the list when it is loaded again
    kFull,     // the list holds `limit` entries: "Maximum entries in list"
    kSelect,   // the list holds the text already: select it, clear the edit
    kAppend,   // append it, select it, clear the edit
};
RouteAdd DecideRouteAdd(std::string_view text, std::size_t count, int existing, std::size_t limit);
// The entry selected after deleting `removed` from a list that now holds `count` entries: the
// one before it, or the first; -1 when the list is empty.
int SelectionAfterRemove(int removed, int count);

// ---- On a form --------------------------------------------------------------------------------

// Adds the box "Routing" with the group's controls in the next cell of `b`.
void AddRoutingGroup(platform::FormBuilder& b, platform::Cell cell = {});
// Shows `routing` in the group's controls.
void ShowRouting(platform::Form* f, const RoutingSettings& routing);
RoutingSettings ReadRouting(platform::Form* f);
// Handles a command of the group's Add and Remove buttons (the list taking at most `limit`
// entries); true when the event was one of them. A route holding a TAB or a line break is refused
// as every field that ends up in an entry is.
bool HandleRoutingCommand(platform::Form* f, const platform::FormEvent& e, std::size_t limit);

}  // namespace smsc
