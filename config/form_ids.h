// Control identifiers. Each page or dialog numbers its controls in an enum of its own (in its
// plain settings header, so that its settings table can name them), starting at kFormIds. Groups of
// controls that several dialogs share take their ids from a reserved range, so that a shared group
// never collides with a dialog's own controls. Ids below kFormIds belong to the toolkit's buttons
// (IDOK, IDCANCEL ...).
#pragma once

namespace config {

inline constexpr int kFormIds = 100;           // a form's own controls: 100 ... 3999
inline constexpr int kRoutingGroupIds = 4000;  // the connection dialogs' routing group
inline constexpr int kLocalDeliveryIds =
    4100;                                    // the local-delivery controls (receive, store, route)
inline constexpr int kStatisticsIds = 4200;  // the statistics dialog's list and chart

}  // namespace config
