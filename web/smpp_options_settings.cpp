// The SMPP server options; see smpp_options_settings.h.
#include "web/smpp_options_settings.h"

#include <cstdint>

#include "config/text.h"
#include "platform/ini.h"

namespace web {
namespace {

using config::Shown;

// Text as typed; an empty field deletes the key.
std::optional<std::string> TextOrDelete(const Shown& s) {
    if (s.text.empty()) {
        return std::nullopt;
    }
    return s.text;
}

const char* const kDefault = "Default";
const char* const kIa5 = "IA5 (GSM)";
const char* const kLatin1 = "iso-8859-1 (Latin)";
const char* const kLatin1Default = "iso-8859-1 as Default";
const char* const kLatin9 = "iso-8859-15 (Latin-9)";

// "Enquire Link Timeout:": an empty value shows the gateway's own 120 seconds.
const config::Codec kEnquireLinkCodec{
    config::ShownAs::Text,
    [](const std::string& stored) { return Shown{.text = stored.empty() ? "120" : stored}; },
    TextOrDelete, false};

// "Max Connections Per Client:": the number, 4 when missing or 0.
const config::Codec kMaxConnectionsCodec{
    config::ShownAs::Text,
    [](const std::string& stored) {
        auto n = static_cast<uint32_t>(config::DecimalValue(stored));
        return Shown{.text = std::to_string(n == 0 ? 4 : n)};
    },
    TextOrDelete, false};

}  // namespace

const config::SettingsTable& SmppOptionsTable() {
    static const config::SettingsTable kTable{
        {kUseTlv, "UseTLV", &config::kYesOrDelete, "", kSmppSection},
        {kEnquireLink, "SMPPServerEnquireLink", &kEnquireLinkCodec, ""},
        {kMaxConnections, "SMPPServerMaxConnectionsPerUser", &kMaxConnectionsCodec, ""},
    };
    return kTable;
}

const std::vector<std::string>& SmscCharsetItems() {
    static const std::vector<std::string> kItems{kDefault, kIa5, kLatin1, kLatin1Default, kLatin9};
    return kItems;
}

std::string SmscCharsetItem(const std::string& charset, const std::string& charsetDefault) {
    if (config::EqualNoCase(charset, "IA5")) {
        return kIa5;
    }
    if (config::EqualNoCase(charset, "iso-8859-1")) {
        return config::IsYes(charsetDefault) ? kLatin1Default : kLatin1;
    }
    if (config::EqualNoCase(charset, "iso-8859-15")) {
        return kLatin9;
    }
    // A charset the list does not offer is shown as it is stored, so that OK keeps it.
    return charset.empty() ? kDefault : charset;
}

std::vector<config::SavedSetting> SmscCharsetSettings(const std::string& item) {
    std::optional<std::string> charset;
    if (item == kIa5) {
        charset = "IA5";
    } else if (item == kLatin1 || item == kLatin1Default) {
        charset = "iso-8859-1";
    } else if (item == kLatin9) {
        charset = "iso-8859-15";
    } else if (!item.empty() && item != kDefault) {
        charset = item;  // the stored value the list does not offer
    }
    std::optional<std::string> isDefault;
    if (item == kLatin1Default) {
        isDefault = "Yes";
    }
    return {{kSmppSection, "SMSCCharset", charset, false},
            {kSmppSection, "SMSCCharsetDefault", isDefault, false}};
}

std::string LoadSmscCharsetItem(const std::string& iniPath) {
    return SmscCharsetItem(
        platform::IniGetString(iniPath, kSmppSection, "SMSCCharset", "", 500),
        platform::IniGetString(iniPath, kSmppSection, "SMSCCharsetDefault", "", 500));
}

}  // namespace web
