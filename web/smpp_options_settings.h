// The SMPP server's gateway-wide options, edited in the "SMPP Server Configuration Options"
// dialog of the Web page: whether port numbers and segmentation travel as TLV parameters and the
// SMSC character set (section SMPP), and the enquire-link time-out and the connection limit per
// client (section ZIZOD). The per-user overrides of the Edit User dialog are compared with these.
// Plain logic; the dialog is smpp_options_dialog.h.
#pragma once

#include <string>
#include <vector>

#include "config/form_ids.h"
#include "config/settings_table.h"

namespace web {

enum SmppOptionsId : int {
    kUseTlv = config::kFormIds,
    kSmscCharset,
    kEnquireLink,
    kEnquireLinkUnit,
    kMaxConnections,
};

inline constexpr const char* kSmppSection = "SMPP";

// UseTLV, SMPPServerEnquireLink and SMPPServerMaxConnectionsPerUser; the place is section ZIZOD of
// ZIZOD.INI (UseTLV names its own section). The character set, kept in two keys, is not a row.
const config::SettingsTable& SmppOptionsTable();

// The items of "SMSC Character Set:", in order.
const std::vector<std::string>& SmscCharsetItems();
// The item for the stored SMSCCharset and SMSCCharsetDefault (letter case ignored). A charset the
// list does not offer is its own item, shown as an extra entry and kept by OK.
std::string SmscCharsetItem(const std::string& charset, const std::string& charsetDefault);
// What OK writes for an item: SMSCCharset then SMSCCharsetDefault, each in section SMPP.
std::vector<config::SavedSetting> SmscCharsetSettings(const std::string& item);

// The dialog's item for what `iniPath` stores now.
std::string LoadSmscCharsetItem(const std::string& iniPath);

}  // namespace web
