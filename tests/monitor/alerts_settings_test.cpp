// The alerts settings: the unusual rows' codecs in tables (recipients with the enable box, the
// port rule, the three "Enable ... Alerts" keys, the queue threshold), the whole table loaded
// from and saved to a real ZIZOD.INI, and the address and port rules of OK and the test.
#include "monitor/alerts_settings.h"

#include <gtest/gtest.h>

#include "platform/ini.h"
#include "tests/support/temp_root.h"

namespace monitor {
namespace {

using config::Shown;

struct LoadCase {
    const config::Codec* codec;
    const char* stored;
    const char* text;
    bool checked;
};

TEST(AlertCodecs, Load) {
    const LoadCase cases[] = {
        {&kAlertRecipientsCodec, "a@x, b@y", "a@x, b@y", true},
        {&kAlertRecipientsCodec, "", "", false},
        {&kSmtpPortCodec, "587", "587", false},
        {&kSmtpPortCodec, "", "25", false},
        {&kSmtpPortCodec, "0", "25", false},
        {&kSmtpPortCodec, "abc", "25", false},
        {&kSmtpPortCodec, "-5", "25", false},
        {&kEnabledUnlessNo, "Yes", "", true},  // the row's fallback "Yes" stands for a missing key
        {&kEnabledUnlessNo, "No", "", false},
        {&kEnabledUnlessNo, "", "", false},
        {&kQueueThresholdCodec, "500", "500", true},
        {&kQueueThresholdCodec, "0", "", false},
        {&kQueueThresholdCodec, "", "", false},
        {&kQueueThresholdCodec, "abc", "", false},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.stored);
        Shown s = c.codec->load(c.stored);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.checked, c.checked);
    }
}

struct SaveCase {
    const config::Codec* codec;
    const char* text;
    bool checked;
    const char* saved;  // null: deleted
};

TEST(AlertCodecs, Save) {
    const SaveCase cases[] = {
        // Recipients: only with the enable box ticked and a list.
        {&kAlertRecipientsCodec, "a@x", true, "a@x"},
        {&kAlertRecipientsCodec, "a@x", false, nullptr},
        {&kAlertRecipientsCodec, "", true, nullptr},
        // Port: only with a server (checked), 25 for 0, empty or not a number.
        {&kSmtpPortCodec, "587", true, "587"},
        {&kSmtpPortCodec, "", true, "25"},
        {&kSmtpPortCodec, "0", true, "25"},
        {&kSmtpPortCodec, "abc", true, "25"},
        {&kSmtpPortCodec, "-1", true, "25"},
        {&kSmtpPortCodec, "587", false, nullptr},
        {&kSmtpPortCodec, "", false, nullptr},
        // "Enable ... Alerts": deleted when ticked.
        {&kEnabledUnlessNo, "", true, nullptr},
        {&kEnabledUnlessNo, "", false, "No"},
        // Threshold: with the queue box and a number other than 0.
        {&kQueueThresholdCodec, "250", true, "250"},
        {&kQueueThresholdCodec, "0", true, nullptr},
        {&kQueueThresholdCodec, "", true, nullptr},
        {&kQueueThresholdCodec, "250", false, nullptr},
        {&kCasedTextOrDelete, "Secret", false, "Secret"},
        {&kCasedTextOrDelete, "", false, nullptr},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.checked ? " checked" : ""));
        std::optional<std::string> saved =
            c.codec->save(Shown{.text = c.text, .checked = c.checked});
        ASSERT_EQ(saved.has_value(), c.saved != nullptr);
        if (saved) {
            EXPECT_EQ(*saved, c.saved);
        }
    }
    EXPECT_TRUE(kCasedTextOrDelete.matchCase);
    EXPECT_TRUE(kAlertRecipientsCodec.matchCase);
}

TEST(AlertSettings, LoadAndSaveTheWholeTable) {
    testsupport::TempRoot root;
    const std::string ini = root.Path("ZIZOD.INI");
    root.Write("ZIZOD.INI",
               "[ZIZOD]\nAlertEMailRecip=ops@example.com\nAlertEMailSender=gw@example.com\n"
               "AlertEMailSMTPServer=smtp.example.com\nAlertEMailSMTPPort=0\n"
               "AlertEMailSMTPUseSSL=yes\nAlertEMailSendWarning=No\nAlertEMailQueueSize=300\n"
               "Other=kept\n");
    config::SettingsPlace place = AlertPlace(ini);
    std::vector<Shown> shown = LoadAlertSettings(place);
    ASSERT_EQ(shown.size(), kAlertSettings.size());
    auto row = [&](int control) -> Shown& {
        for (std::size_t i = 0; i < kAlertSettings.size(); ++i) {
            if (kAlertSettings[i].control == control) {
                return shown[i];
            }
        }
        ADD_FAILURE() << control;
        return shown[0];
    };
    EXPECT_TRUE(row(kAlertRecipients).checked);
    EXPECT_EQ(row(kAlertPort).text, "25");
    EXPECT_TRUE(row(kAlertUseTls).checked);
    EXPECT_TRUE(row(kAlertInfo).checked);
    EXPECT_FALSE(row(kAlertWarning).checked);
    EXPECT_TRUE(row(kAlertError).checked);
    EXPECT_TRUE(row(kAlertThreshold).checked);
    EXPECT_EQ(row(kAlertThreshold).text, "300");

    // No server any more: the port goes; warnings back on: the key goes; the queue alert off.
    row(kAlertServer).text = "";
    row(kAlertPort).checked = false;
    row(kAlertWarning).checked = true;
    row(kAlertInfo).checked = false;
    row(kAlertThreshold).checked = false;
    platform::IniBatch batch;
    config::AddToBatch(batch, AlertSettingsToSave(shown, place));
    ASSERT_TRUE(platform::IniApply(ini, batch));
    EXPECT_EQ(root.Read("ZIZOD.INI"),
              "[ZIZOD]\nAlertEMailRecip=ops@example.com\nAlertEMailSender=gw@example.com\n"
              "AlertEMailSMTPUseSSL=Yes\nOther=kept\nAlertEMailSendInfo=No\n");
}

TEST(AlertSettings, AddressAndPortRules) {
    EXPECT_TRUE(AddressFieldUsable("a@example.com"));
    EXPECT_TRUE(AddressFieldUsable("a@x, b@y"));
    EXPECT_FALSE(AddressFieldUsable(""));
    EXPECT_FALSE(AddressFieldUsable("ops"));
    // A line break would end the SMTP command and start another one.
    EXPECT_FALSE(AddressFieldUsable("a@x>\r\nRCPT TO:<b@y"));
    EXPECT_FALSE(AddressFieldUsable("a@x\n"));
    EXPECT_EQ(TestPort(""), 25u);
    EXPECT_EQ(TestPort("0"), 25u);
    EXPECT_EQ(TestPort("abc"), 25u);
    EXPECT_EQ(TestPort("465"), 465u);
    EXPECT_EQ(TestPort("70000"), 70000u);
}

}  // namespace
}  // namespace monitor
