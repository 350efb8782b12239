// The routing group of the connection dialogs; see routing_group.h.
#include "smsc/routing_group.h"

#include <algorithm>

#include "app/pagekit/page.h"
#include "config/text.h"

namespace smsc {

// `RoutePrefOnly` = "Yes" clears "any traffic". Routes are read from Route1 on and stop at the
// first empty key: with Route1, Route2 and Route4 set, only two routes load.
RoutingSettings LoadRouting(const EntryValues& values) {
    RoutingSettings r;
    r.anyTraffic = !config::IsYes(values.Get("RoutePrefOnly"));
    for (std::size_t n = 1; n <= kRouteKeys; ++n) {
        std::string route = values.Get("Route" + std::to_string(n));
        if (route.empty()) {
            break;
        }
        r.routes.push_back(std::move(route));
    }
    return r;
}

void AppendRoutingResult(std::string& entry, const RoutingSettings& routing,
                         const StoredSection& stored) {
    // Every key up to kRouteKeys is passed; keys past the list get an empty value, so with three
    // routes stored and one now, Route2 and Route3 are written empty.
    AppendIfChanged(entry, stored, "RoutePrefOnly", routing.anyTraffic ? "" : "Yes", false);
    std::string key;
    for (std::size_t n = 1; n <= kRouteKeys; ++n) {
        key = "Route" + std::to_string(n);
        std::string_view route = n <= routing.routes.size()
                                     ? std::string_view(routing.routes[n - 1])
                                     : std::string_view();
        AppendIfChanged(entry, stored, key, route, false);
    }
}

// The checks run in this order: with count 10, limit 10 and the text already at position 3, the
// result is kFull, not kSelect.
RouteAdd DecideRouteAdd(std::string_view text, std::size_t count, int existing, std::size_t limit) {
    if (text.empty()) {
        return RouteAdd::kNothing;
    }
    if (count >= limit) {
        return RouteAdd::kFull;
    }
    return existing >= 0 ? RouteAdd::kSelect : RouteAdd::kAppend;
}

// For example, removing row 3 with 5 rows left selects 2, removing row 0 selects 0, removing the
// last of 5 rows (4 left) selects 3, and an empty list gives -1.
int SelectionAfterRemove(int removed, int count) {
    if (count <= 0) {
        return -1;
    }
    return removed > 0 ? std::min(removed - 1, count - 1) : 0;
}

void AddRoutingGroup(platform::FormBuilder& b, platform::Cell cell) {
    b.Group(
        kRoutingBox, "Routing",
        [](platform::FormBuilder& g) {
            g.Check(kRouteAnyTraffic, "Support any outbound message traffic", {.span = 3}).Row();
            g.Label(kRouteEditLabel, "Preferred SMSC Connection for:", {.span = 3}).Row();
            g.Edit(kRouteEdit, {.width = 24})
                .Button(kRouteAdd, "&Add")
                .Button(kRouteRemove, "&Remove")
                .Row();
            g.Add(platform::ControlKind::ListBox, kRouteList, {}, {.span = 3, .height = 6});
        },
        std::move(cell));
}

void ShowRouting(platform::Form* f, const RoutingSettings& routing) {
    platform::SetChecked(f, kRouteAnyTraffic, routing.anyTraffic);
    platform::ListClear(f, kRouteList);
    for (const std::string& route : routing.routes) {
        platform::ListAdd(f, kRouteList, route);
    }
}

// Routes come back in the list's row order; a negative count is treated as an empty list.
RoutingSettings ReadRouting(platform::Form* f) {
    RoutingSettings r;
    r.anyTraffic = platform::IsChecked(f, kRouteAnyTraffic);
    const int count = platform::ListCount(f, kRouteList);
    r.routes.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        r.routes.push_back(platform::ListItemText(f, kRouteList, i));
    }
    return r;
}

// Returns true when the click belonged to the routing group, so that the caller does no more with
// it.
bool HandleRoutingCommand(platform::Form* f, const platform::FormEvent& e, std::size_t limit) {
    if (e.type != platform::FormEventType::Command || e.notify != platform::Notify::Clicked) {
        return false;
    }
    if (e.id == kRouteAdd) {
        std::string text = platform::GetText(f, kRouteEdit);
        // Text that fails the field check ends the click as handled without adding anything.
        if (!text.empty() && !app::CheckFieldTexts(f, {kRouteEdit})) {
            return true;
        }
        const int count = std::max(platform::ListCount(f, kRouteList), 0);
        // An entry already in the list is selected instead of being added a second time.
        const int existing = text.empty() ? -1 : platform::ListFind(f, kRouteList, text);
        switch (DecideRouteAdd(text, static_cast<std::size_t>(count), existing, limit)) {
            case RouteAdd::kNothing:
                break;
            case RouteAdd::kFull:
                platform::ShowMessageBox(f, kMaximumEntriesMessage, platform::MbIcon::Error);
                break;
            case RouteAdd::kSelect:
                platform::ListSelect(f, kRouteList, existing);
                platform::SetText(f, kRouteEdit, "");
                break;
            case RouteAdd::kAppend:
                // ListAdd's return value is used as the new row's position to select it.
                platform::ListSelect(f, kRouteList, platform::ListAdd(f, kRouteList, text));
                platform::SetText(f, kRouteEdit, "");
                break;
        }
        return true;
    }
    if (e.id == kRouteRemove) {
        int selected = platform::ListSelection(f, kRouteList);
        // After a removal the selection moves to the row before the removed one, or to the first
        // row.
        if (selected >= 0 && platform::ListDelete(f, kRouteList, selected)) {
            platform::ListSelect(
                f, kRouteList, SelectionAfterRemove(selected, platform::ListCount(f, kRouteList)));
        }
        return true;
    }
    return false;
}

}  // namespace smsc
