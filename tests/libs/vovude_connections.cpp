// The GPRS library's network connections against a stub nmcli on the PATH: the mobile broadband
// connections of the terse list (escaped names included), the "Modem: " entries of the telephony
// lines and the configured serial modems, the credentials and modem of a connection, and the list
// without NetworkManager.
#include <gtest/gtest.h>
#include <unistd.h>

#include "libs/vovude/connections.h"
#include "tests/libs/vovude_env.h"

namespace {

using vovudetest::VovudeEnv;
using Strings = std::vector<std::string>;

// Terse fields split at each colon not preceded by a backslash, and a backslash escapes a colon or
// another backslash; "::" gives three empty fields and an empty line gives one.
TEST(VovudeTerse, FieldsAndEscapes) {
    const std::pair<const char*, Strings> cases[] = {
        {"Provider:gsm", {"Provider", "gsm"}},
        {"A\\:B:gsm", {"A:B", "gsm"}},
        {"back\\\\slash:cdma", {"back\\slash", "cdma"}},
        {"trailing\\\\:gsm", {"trailing\\", "gsm"}},
        {"::", {"", "", ""}},
        {"", {""}},
    };
    for (const auto& [line, fields] : cases) {
        EXPECT_EQ(vovude::SplitTerse(line), fields) << line;
    }
    // The key is cut at the first colon and the value unescaped; for the repeated gsm.username the
    // first value, "user\x", is the one kept.
    auto p = vovude::ParseProperties(
        "connection.id:My\\:Net\ngsm.username:user\\\\x\ngsm.password:p\\:w\n"
        "Warning: nmcli and NetworkManager versions don't match\ngsm.username:second\n");
    EXPECT_EQ(p["connection.id"], "My:Net");
    EXPECT_EQ(p["gsm.username"], "user\\x");
    EXPECT_EQ(p["gsm.password"], "p:w");
    // The nmcli warning line has a colon and a space, yet it yields no "Warning" key.
    EXPECT_EQ(p.count("Warning"), 0u);
}

class VovudeConnections : public VovudeEnv {};

// Only gsm and cdma rows are listed, and "operator\: mms" is dropped after "Operator: MMS", which
// differs only in letter case. Then comes the by-id link, then the INI modems COM3: and com7:. The
// SMPP entry, COM8 without its colon and the empty Modem5 are skipped, and COM9: after it is
// absent too.
TEST_F(VovudeConnections, MobileBroadbandThenEveryKnownModem) {
    InstallNmcli();
    root_.Write("nmcli/list",
                "Wired connection 1:ethernet\nOperator\\: MMS:gsm\nHome:wifi\nEVDO:cdma\n"
                "operator\\: mms:gsm\n");
    root_.Write("ProgramData/ZIZOD.INI",
                "[ZIZOD]\nModem1=COM3:\nModem2=SMPP - smsc.example:2775\nModem3=com7:\n"
                "Modem4=COM8\nModem5=\nModem6=COM9:\n");
    ASSERT_EQ(::symlink("/dev/null", root_.Path("by-id/usb-Zelmo_GPRS_Modem-if00").c_str()), 0);
    EXPECT_EQ(vovude::ListConnections(),
              (Strings{"Operator: MMS", "EVDO", "Modem: usb-Zelmo_GPRS_Modem-if00",
                       "Modem: COM3:", "Modem: com7:"}));
    auto calls = NmcliCalls();
    // The whole list comes from one terse, escaped NAME,TYPE call.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (Strings{"-t", "-e", "yes", "-f", "NAME,TYPE", "connection", "show"}));
}

TEST_F(VovudeConnections, WithoutNetworkManagerOnlyTheModems) {
    root_.Write("ProgramData/ZIZOD.INI", "[ZIZOD]\nModem1=COM3:\n");
    // nmcli missing from the PATH.
    EXPECT_EQ(vovude::ListConnections(), Strings{"Modem: COM3:"});
    // nmcli there but NetworkManager not running.
    InstallNmcli();
    root_.Write("nmcli/list", "Operator:gsm\n");
    // With list-status set to 8, the gsm row of the list is not shown and only the INI modem
    // remains.
    root_.Write("nmcli/list-status", "8\n");
    EXPECT_EQ(vovude::ListConnections(), Strings{"Modem: COM3:"});
}

TEST_F(VovudeConnections, CredentialsAndModemOfAConnection) {
    InstallNmcli();
    // The escaped password "se\\cr\:et" must come back as "se\cr:et".
    SetShow("Operator: MMS",
            "connection.id:Operator\\: MMS\nconnection.type:gsm\n"
            "connection.interface-name:ttyUSB2\ngsm.apn:mms.example\n"
            "gsm.username:mms\\:user\ngsm.password:se\\\\cr\\:et\n");
    SetShow("EVDO",
            "connection.id:EVDO\nconnection.type:cdma\nconnection.interface-name:\n"
            "cdma.username:evdo\ncdma.password:\nGENERAL.DEVICES:ttyACM0\n");
    std::string user, password;
    EXPECT_TRUE(vovude::ConnectionCredentials("Operator: MMS", &user, &password));
    EXPECT_EQ(user, "mms:user");
    EXPECT_EQ(password, "se\\cr:et");
    EXPECT_TRUE(vovude::ConnectionCredentials("EVDO", &user, &password));
    EXPECT_EQ(user, "evdo");
    EXPECT_EQ(password, "");
    // An unknown connection returns false and clears the user.
    EXPECT_FALSE(vovude::ConnectionCredentials("Nobody", &user, &password));
    EXPECT_EQ(user, "");
    // A "Modem: " entry has no credentials, yet the call succeeds.
    EXPECT_TRUE(vovude::ConnectionCredentials("Modem: COM3:", &user, &password));
    EXPECT_EQ(user + password, "");

    auto calls = NmcliCalls();
    ASSERT_FALSE(calls.empty());
    // Secrets are asked for by connection id, so names holding ": " pass whole.
    EXPECT_EQ(calls[0], (Strings{"-t", "-e", "yes", "--show-secrets", "connection", "show", "id",
                                 "Operator: MMS"}));

    // A device the port map names is that port; any other is named by itself.
    ASSERT_EQ(::symlink("/dev/null", root_.Path("ports/COM4").c_str()), 0);
    // The interface name is used first; EVDO's is empty, so its GENERAL.DEVICES value is used
    // instead.
    EXPECT_EQ(vovude::ConnectionModem("Operator: MMS"), "ttyUSB2");
    EXPECT_EQ(vovude::ConnectionModem("EVDO"), "ttyACM0");
    // The ports/COM4 link resolves to /dev/null, so device "null" maps to "COM4:", colon added.
    EXPECT_EQ(vovude::ModemOfDevice("null"), "COM4:");
    EXPECT_EQ(vovude::ConnectionModem("Modem: COM3:"), "COM3:");
    // The "Modem: " prefix is stripped regardless of letter case.
    EXPECT_EQ(vovude::ConnectionModem("modem: usb-X"), "usb-X");
    EXPECT_EQ(vovude::ConnectionModem("Nobody"), "");
}

TEST_F(VovudeConnections, ATelephonyLineIsNamedByItsLink) {
    ASSERT_EQ(::symlink("/dev/null", root_.Path("by-id/usb-Zelmo_GPRS_Modem-if00").c_str()), 0);
    // With no port link, the by-id link name stands for the device.
    EXPECT_EQ(vovude::ModemOfDevice("null"), "usb-Zelmo_GPRS_Modem-if00");
}

}  // namespace
