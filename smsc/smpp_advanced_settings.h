// The settings of SMPP Advanced Configuration Options: the control ids, the settings table of the
// keys that are one control each, the rows that are not (the EMS service type, re-routing, the
// SMSC character set over two keys, the async window), the session count checks, and the result
// text with the carried settings passed through. Plain logic; smpp_advanced_dialog moves the
// values in and out of the controls.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/form_ids.h"
#include "config/settings_table.h"

namespace smsc {

enum SmppAdvancedId : int {
    kAdvWdp = config::kFormIds,
    kAdvEms,
    kAdvServiceTypeLabel,
    kAdvServiceType,
    kAdvGsmPack,
    kAdvLongSms,
    kAdvUseTlv,
    kAdvUseDataSm,
    kAdvReRoute,
    kAdvTonBox,
    kAdvSourceTon,
    kAdvSourceNpi,
    kAdvDestTon,
    kAdvDestNpi,
    kAdvBindTon,
    kAdvBindNpi,
    kAdvCharsetLabel,
    kAdvCharset,
    kAdvKeepAliveLabel,
    kAdvKeepAlive,
    kAdvTransceiver,
    kAdvTransmitterLabel,
    kAdvTransmitterCount,
    kAdvReceiverLabel,
    kAdvReceiverCount,
    kAdvAsync,
    kAdvWindowLabel,
    kAdvWindowSize,
};

inline constexpr const char* kSmppAdvancedCaption = "SMPP Advanced Configuration Options";
inline constexpr const char* kSessionsNotNumeric = "# Sessions must be numeric";
inline constexpr const char* kSessionsZero = "# Sessions cannot be zero";
inline constexpr const char* kTransmitterLabel = "# Transmitter Sessions:";
inline constexpr const char* kTransceiverLabel = "# Transceiver Sessions:";
inline constexpr const char* kDefaultKeepAlive = "58";
inline constexpr const char* kDefaultServiceType = "WEMT";
inline constexpr const char* kDefaultWindowSize = "5";

// "Encode long text messages with 7-bit packed encoding": ticked when `LongSMSAlt` is not true;
// saved "No" when ticked, "Yes" when not.
extern const config::Codec kLongSmsAltCodec;
// "Keep-alive interval:": the value, "58" when empty; saved as typed.
extern const config::Codec kKeepAliveCodec;
// "# Transmitter Sessions:" and "# Receiver Sessions:": the value, "1" when empty; saved as the
// number, "1" as empty.
extern const config::Codec kSessionCountCodec;

// The keys that are one control each.
extern const config::SettingsTable kSmppAdvancedSettings;
enum SmppAdvancedRow : std::size_t {
    kAdvRowWdp,
    kAdvRowUseTlv,
    kAdvRowUseDataSm,
    kAdvRowTransceiver,
    kAdvRowGsmPack,
    kAdvRowLongSms,
    kAdvRowSourceTon,
    kAdvRowSourceNpi,
    kAdvRowDestTon,
    kAdvRowDestNpi,
    kAdvRowBindTon,
    kAdvRowBindNpi,
    kAdvRowKeepAlive,
    kAdvRowTransmitterCount,
    kAdvRowReceiverCount,
};

// ---- The SMSC character set --------------------------------------------------------------------

struct CharsetChoice {
    const char* text;
    const char* charset;  // SMSCCharset
    bool latinDefault;    // SMSCCharsetDefault "Yes"
};
inline constexpr int kCharsetChoiceCount = 7;
extern const CharsetChoice kCharsetChoices[kCharsetChoiceCount];
// The entry for the stored pair; anything unknown selects "Default" (0).
int CharsetIndex(std::string_view charset, std::string_view latinDefault);

// ---- Everything the dialog shows ---------------------------------------------------------------

struct SmppAdvancedValues {
    std::vector<config::Shown> rows;  // kSmppAdvancedSettings, in table order
    bool ems = false;                 // EMSServiceType not empty
    std::string serviceType;          // its value, "WEMT" when empty
    bool reRoute = false;             // ReRouteReceived not empty
    std::string reRouteStored;        // its value, saved again while ticked
    int charset = 0;                  // into kCharsetChoices
    bool async = false;               // WindowSize's number not 0
    std::string windowSize;           // the window size field
};

// Loaded only when `text` begins with "SMPP - ": each value from the text's pending settings,
// else from the section of the text's title, cut to 499 characters; otherwise the defaults.
SmppAdvancedValues LoadSmppAdvancedValues(const std::string& iniPath, std::string_view text);

// The saved form of each key, in the order of the result.
std::vector<std::pair<std::string, std::string>> SavedAdvancedSettings(
    const SmppAdvancedValues& values);

// The dialog's result: the text's title; each saved setting that differs (letter case ignored)
// from the value stored in the title's section (an empty stored `KeepAlive` counting as "58");
// then `SenderPort`, `ReceiverPort` and `SaveRoute` of the incoming text as they came.
std::string BuildSmppAdvancedResult(const std::string& iniPath, std::string_view text,
                                    const SmppAdvancedValues& values);

// ---- Checks ------------------------------------------------------------------------------------

// A session count field on OK: empty counts as "1"; after blanks it must begin with a digit
// (nothing otherwise); the field is rewritten as the decimal value of its number.
std::optional<std::string> SessionCountField(std::string_view text);

}  // namespace smsc
