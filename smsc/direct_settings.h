// What the SMPP, UCP/EMI and CIMD2 Connection dialogs share, as plain logic: the ids of their
// common controls, how a dialog reads the buffer it is opened with (the test marker, an entry of
// its own kind or anything else), the stored-settings title, the host and port fields and their
// checks, and the sender-override rule. The dialogs themselves are smpp_dialog, ucp_dialog and
// cimd_dialog; their shared form code is direct_form.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/connections.h"
#include "config/form_ids.h"

namespace smsc {

// The controls every direct connection dialog has. A dialog's own controls start at
// kDirectOwnIds.
enum DirectConnectionId : int {
    kDirectRouteName = config::kFormIds,
    kDirectHost,      // "Server Host Name:"
    kDirectPort,      // "Server Port:"
    kDirectUser,      // "User Name:"
    kDirectPassword,  // "Password:"
    kDirectSenderAddress,
    kDirectSenderOverride,  // "Allow Sender Address Override"
    kDirectReceive,         // "Receive SMS Messages"
    kDirectLocalUserLabel,
    kDirectLocalUser,  // "Route SMS to Local User:"
    kDirectReceiveMms,
    kDirectMmsSettings,
    kDirectOwnIds = config::kFormIds + 40,
};

inline constexpr const char* kFieldRequired = "Field is required";
inline constexpr const char* kInvalidPortNumber = "Invalid Port Number";
inline constexpr const char* kServiceActiveQuestion =
    "Gateway service is active.  Do you wish to test the SMSC connection?";

// Field limits: names, passwords, ranges and prefixes; sender addresses; values as loaded.
inline constexpr int kNameLimit = 149;
inline constexpr int kAddressLimit = 499;
inline constexpr std::size_t kLoadedValueSize = 500;

// ---- Opening --------------------------------------------------------------------------------

// The buffer a dialog was opened with.
struct DirectOpening {
    bool test = false;  // it began with "TEST:" (any letter case)
    bool empty = true;  // the text after the marker was empty (Add)
    // The entry when it is one of the dialog's kind (its title starts with the kind's prefix,
    // letter case ignored); empty for a new connection or an entry of another kind.
    std::string entry;
    std::string title;  // the entry's title
};
DirectOpening ReadOpening(std::string_view buffer, config::ConnectionKind kind);

// The title under which the connection's settings are stored now: the entry's `SaveRoute`, else
// the title it was opened with (empty for a new connection). A bare title after the test marker
// thus names itself.
std::string StoredSettingsTitle(const DirectOpening& opening);

// The entry as storage shows it: its pending settings over the section of the title its
// settings are stored under now (its `SaveRoute`, else its own title). A connection renamed twice
// before the apply still shows what its first title's section holds.
std::string StoredView(std::string_view entry);
// The title whose section a result compares with: the `SaveRoute` among `settings` (the settings
// the save step copies into the new section), else the new title.
std::string ComparisonTitle(std::string_view newTitle, std::string_view settings);

// Host and port as the title holds them (after the kind's prefix); the port 0 when it has none.
struct HostPort {
    std::string host;
    unsigned port = 0;
};
HostPort TitleHostPort(std::string_view title, config::ConnectionKind kind);
// The port field's text: empty for 0.
std::string PortFieldText(unsigned port);

// ---- Checks ---------------------------------------------------------------------------------

// A port field: decimal digits only (blanks around them allowed), from 1 to 65535. "abc", "-1",
// "0", "65536" and "12x" are no port.
std::optional<unsigned> PortNumber(std::string_view text);

// The host field as the title takes it: blanks and tabs around it removed (a host typed with a
// trailing blank would name another connection than the one the operator sees).
std::string HostFieldValue(std::string_view text);

// What is wrong with the host and port fields, and where the focus goes; empty when nothing is.
struct FieldProblem {
    std::string message;
    int focus = 0;
    bool ok() const { return message.empty(); }
};
FieldProblem CheckHostAndPort(std::string_view host, std::string_view port);
// An optional port field ("Local Port:", "Receive Port:"): empty is 0, otherwise a port.
FieldProblem CheckOptionalPort(std::string_view text, int control);

// ---- Sender override -------------------------------------------------------------------------

// "Allow Sender Address Override": with a sender address, true when the stored value is true or
// empty; without one it is ticked (and disabled).
bool SenderOverrideShown(std::string_view senderAddress, std::string_view stored);
// Saved "Yes" or "No"; "Yes" whenever the sender address is empty.
std::string SenderOverrideSaved(std::string_view senderAddress, bool ticked);

}  // namespace smsc
