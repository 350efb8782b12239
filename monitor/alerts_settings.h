// The "E-Mail System Alerts" settings: the dialog's control ids, the settings table of its keys in
// section ZIZOD of ZIZOD.INI with the codecs of its unusual rows, the rows whose saving depends on
// a second control, and the address checks of OK and of the test. Plain logic; the dialog
// (alerts_dialog.h) shows it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/form_ids.h"
#include "config/settings_table.h"

namespace monitor {

enum AlertId : int {
    kAlertEnable = config::kFormIds,  // "Enable E-Mail System Alerts"
    kAlertRecipientsLabel,
    kAlertRecipients,
    kAlertSenderLabel,
    kAlertSender,
    kAlertServerLabel,
    kAlertServer,
    kAlertPortLabel,
    kAlertPort,
    kAlertUseTls,
    kAlertUserLabel,
    kAlertUser,
    kAlertPasswordLabel,
    kAlertPassword,
    kAlertInfo,
    kAlertWarning,
    kAlertError,
    kAlertQueue,
    kAlertThresholdLabel,
    kAlertThreshold,
    kAlertSendTest,
};

inline constexpr const char* kAlertSection = "ZIZOD";
inline constexpr std::size_t kAlertValueSize = 2048;  // values are read up to 2047 characters

// The unusual rows' codecs (tested in tests/monitor/alerts_settings_test.cpp).
// Recipients: a stored list ticks the enable box (`checked`); saved only while the box is ticked
// and the list is not empty, else deleted.
extern const config::Codec kAlertRecipientsCodec;
// Port: shown in decimal, 25 for 0, missing or not a number; saved only with a server (`checked`),
// as "%u", 25 for 0 or not a number; deleted without a server.
extern const config::Codec kSmtpPortCodec;
// "Enable ... Alerts": ticked unless the key is false (missing counts as "Yes"); deleted when
// ticked, "No" when not.
extern const config::Codec kEnabledUnlessNo;
// Queue size threshold: a non-zero number ticks the queue alert box (`checked`) and is shown;
// saved as "%u" while the box is ticked and the number is not 0, else deleted.
extern const config::Codec kQueueThresholdCodec;
// A text compared with letter case (addresses, server, user name, password), deleted when empty.
extern const config::Codec kCasedTextOrDelete;

extern const config::SettingsTable kAlertSettings;

// A row whose `checked` comes from another control: a check box, or an edit that counts as on
// while it holds text.
struct AlertCompanion {
    int control;    // the row's own control
    int companion;  // the control that decides
    bool editText;  // the companion is an edit: on when not empty
};
extern const std::vector<AlertCompanion> kAlertCompanions;

config::SettingsPlace AlertPlace(const std::string& zizodIni);

// The rows as loaded and the values to write for the rows' states (shown[i] for row i, with the
// companions' states in `checked`).
std::vector<config::Shown> LoadAlertSettings(const config::SettingsPlace& place);
std::vector<config::SavedSetting> AlertSettingsToSave(const std::vector<config::Shown>& shown,
                                                      const config::SettingsPlace& place);

// An address field that OK and the test accept: not empty, holding "@", and no line break (a CR
// or LF would end the SMTP command and start another one).
bool AddressFieldUsable(std::string_view text);

// The test's port: the field's number, 25 for 0 or not a number (a number beyond 65535 is kept,
// and then connects nowhere).
unsigned TestPort(std::string_view field);

}  // namespace monitor
