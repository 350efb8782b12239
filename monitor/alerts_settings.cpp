// The alerts settings table and its codecs; see alerts_settings.h.
#include "monitor/alerts_settings.h"

#include <climits>
#include <cstdint>
#include <optional>

#include "config/text.h"

namespace monitor {
namespace {

using config::Shown;
using config::ShownAs;

// A stored or typed number as an unsigned 32-bit value; 0 for anything that is not a positive
// number (a negative one would come out as a huge "%u" value otherwise).
uint32_t PositiveNumber(std::string_view text) {
    // Zero, negative and non-numeric text all end in 0 here.
    long v = config::DecimalValue(text);
    if (v <= 0) {
        return 0;
    }
    // Where long is wider than 32 bits, larger values are clamped; for example "5000000000" →
    // 4294967295.
    return v > static_cast<long>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(v);
}

std::string PortText(std::string_view text) {
    uint32_t port = PositiveNumber(text);
    // For example "" → "25", "0" → "25", "-3" → "25", "587" → "587".
    return std::to_string(port == 0 ? 25 : port);
}

}  // namespace

const config::Codec kAlertRecipientsCodec{
    ShownAs::Text,
    [](const std::string& stored) { return Shown{.text = stored, .checked = !stored.empty()}; },
    [](const Shown& s) -> std::optional<std::string> {
        // The enable box (`checked`) gates saving. A list typed while alerts are disabled is
        // deleted, not kept.
        if (!s.checked || s.text.empty()) {
            return std::nullopt;
        }
        return s.text;
    },
    true};

const config::Codec kSmtpPortCodec{
    ShownAs::Text, [](const std::string& stored) { return Shown{.text = PortText(stored)}; },
    [](const Shown& s) -> std::optional<std::string> {
        // Loading ignores `checked`, but saving needs it, and it comes from the server field
        // through the companion table.
        if (!s.checked) {
            return std::nullopt;
        }
        return PortText(s.text);
    },
    false};

const config::Codec kEnabledUnlessNo{
    ShownAs::Check,
    [](const std::string& stored) { return Shown{.checked = config::IsYes(stored)}; },
    [](const Shown& s) -> std::optional<std::string> {
        // Only the unticked state is stored, so a missing key and a ticked box mean the same
        // thing.
        if (s.checked) {
            return std::nullopt;
        }
        return "No";
    },
    false};

const config::Codec kQueueThresholdCodec{
    ShownAs::Text,
    [](const std::string& stored) {
        uint32_t n = PositiveNumber(stored);
        // "0", "" and non-numbers load as an empty field with the queue box cleared; "500" loads
        // as "500" with the box ticked.
        return Shown{.text = n == 0 ? std::string() : std::to_string(n), .checked = n != 0};
    },
    [](const Shown& s) -> std::optional<std::string> {
        uint32_t n = PositiveNumber(s.text);
        // A ticked box with "abc" or "0" in the field deletes the key rather than storing 0.
        if (!s.checked || n == 0) {
            return std::nullopt;
        }
        return std::to_string(n);
    },
    false};

const config::Codec kCasedTextOrDelete{
    ShownAs::Text, [](const std::string& stored) { return Shown{.text = stored}; },
    [](const Shown& s) -> std::optional<std::string> {
        // Non-empty text is saved exactly as typed, spaces and letter case included.
        if (s.text.empty()) {
            return std::nullopt;
        }
        return s.text;
    },
    true};

// clang-format off
const config::SettingsTable kAlertSettings{
    // control         key                       codec                   fallback
    {kAlertRecipients, "AlertEMailRecip",        &kAlertRecipientsCodec, ""},
    {kAlertSender,     "AlertEMailSender",       &kCasedTextOrDelete,    ""},
    {kAlertServer,     "AlertEMailSMTPServer",   &kCasedTextOrDelete,    ""},
    {kAlertPort,       "AlertEMailSMTPPort",     &kSmtpPortCodec,        ""},
    {kAlertUseTls,     "AlertEMailSMTPUseSSL",   &config::kYesOrDelete,  ""},
    {kAlertUser,       "AlertEMailSMTPUser",     &kCasedTextOrDelete,    ""},
    {kAlertPassword,   "AlertEMailSMTPPass",     &kCasedTextOrDelete,    ""},
    {kAlertInfo,       "AlertEMailSendInfo",     &kEnabledUnlessNo,      "Yes"},
    {kAlertWarning,    "AlertEMailSendWarning",  &kEnabledUnlessNo,      "Yes"},
    {kAlertError,      "AlertEMailSendError",    &kEnabledUnlessNo,      "Yes"},
    {kAlertThreshold,  "AlertEMailQueueSize",    &kQueueThresholdCodec,  ""},
};
// clang-format on

const std::vector<AlertCompanion> kAlertCompanions{
    {kAlertRecipients, kAlertEnable, false},
    {kAlertPort, kAlertServer, true},
    {kAlertThreshold, kAlertQueue, false},
};

config::SettingsPlace AlertPlace(const std::string& zizodIni) {
    return config::SettingsPlace{
        .iniPath = zizodIni, .section = kAlertSection, .size = kAlertValueSize};
}

std::vector<config::Shown> LoadAlertSettings(const config::SettingsPlace& place) {
    std::vector<config::Shown> out;
    out.reserve(kAlertSettings.size());
    // One entry per row in table order, which the dialog relies on when it indexes shown[i].
    for (const config::SettingRow& row : kAlertSettings) {
        out.push_back(config::LoadRow(row, place));
    }
    return out;
}

std::vector<config::SavedSetting> AlertSettingsToSave(const std::vector<config::Shown>& shown,
                                                      const config::SettingsPlace& place) {
    // shown[i] is paired with kAlertSettings[i], so `shown` must follow the table's order and
    // length.
    return config::SaveRows(kAlertSettings, shown, place);
}

bool AddressFieldUsable(std::string_view text) {
    // For example "ops@host" passes, while "ops" and "a@b\r\nRCPT" fail.
    return !text.empty() && text.find('@') != std::string_view::npos &&
           text.find_first_of("\r\n") == std::string_view::npos;
}

unsigned TestPort(std::string_view field) {
    uint32_t port = PositiveNumber(field);
    // For example "0" → 25, "-5" → 25, "x" → 25, "70000" → 70000.
    return port == 0 ? 25 : port;
}

}  // namespace monitor
