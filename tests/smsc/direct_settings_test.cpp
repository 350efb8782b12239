// The plain rules of the SMPP, SMPP advanced, UCP/EMI and CIMD2 Connection dialogs, in tables: the
// opening buffer, port checks, the named codecs, loading from entries and sections, the result
// entries in their order with their case rules, the carried advanced settings, the session
// settings the SMPP test reads and which sessions it binds.
#include <gtest/gtest.h>

#include "smsc/direct_settings.h"
#include "smsc/login_settings.h"
#include "smsc/smpp_advanced_settings.h"
#include "smsc/smpp_check.h"
#include "smsc/smpp_settings.h"
#include "tests/smsc/smsc_env.h"

namespace {

using namespace smsc;
using config::ConnectionKind;

// PortNumber accepts whole numbers from 1 to 65535 and trims surrounding blanks, so " 2775 " gives
// 2775. Zero, 65536, a sign, trailing letters, empty text and a value too large for any port all
// give no port.
TEST(DirectSettings, PortFields) {
    struct Case {
        const char* text;
        std::optional<unsigned> port;
    } cases[] = {{"1", 1u},
                 {"65535", 65535u},
                 {" 2775 ", 2775u},
                 {"0", std::nullopt},
                 {"65536", std::nullopt},
                 {"-1", std::nullopt},
                 {"abc", std::nullopt},
                 {"12x", std::nullopt},
                 {"", std::nullopt},
                 {"99999999999", std::nullopt}};
    // Each row streams its text on failure, so a failing row can be told apart from the others in
    // the table.
    for (const Case& c : cases) {
        EXPECT_EQ(PortNumber(c.text), c.port) << c.text;
    }
    // CheckHostAndPort checks the host before the port. An empty host gives the required-field
    // message with focus on the host field, even though the port "1" is valid.
    EXPECT_EQ(CheckHostAndPort("", "1").message, kFieldRequired);
    EXPECT_EQ(CheckHostAndPort("", "1").focus, kDirectHost);
    // A host made only of blanks counts as empty.
    EXPECT_EQ(CheckHostAndPort("  ", "1").message, kFieldRequired);
    // Once a host is present, an empty port is reported next, and focus moves to the port field.
    EXPECT_EQ(CheckHostAndPort("h", "").message, kFieldRequired);
    EXPECT_EQ(CheckHostAndPort("h", "").focus, kDirectPort);
    // A port that is present but outside 1..65535 gives the invalid-port message rather than the
    // required-field one.
    EXPECT_EQ(CheckHostAndPort("h", "0").message, kInvalidPortNumber);
    EXPECT_TRUE(CheckHostAndPort("h", "65535").ok());
    // CheckOptionalPort lets an empty field pass. A bad value such as 70000 fails and puts focus
    // on whichever field id was passed in.
    EXPECT_TRUE(CheckOptionalPort("", kUcpLocalPort).ok());
    EXPECT_EQ(CheckOptionalPort("70000", kUcpLocalPort).focus, kUcpLocalPort);
    // HostFieldValue trims both spaces and tabs from each end of the host text.
    EXPECT_EQ(HostFieldValue(" smsc.example.com\t"), "smsc.example.com");
}

// ReadOpening splits an incoming buffer into its title, the test flag and an emptiness flag.
// StoredSettingsTitle then names the section the stored settings are read from. A SaveRoute entry
// wins over the title, as in the second row. A "test:" prefix in any letter case sets the flag and
// is removed from the title. A title of another kind gives an empty title while the buffer still
// counts as not empty.
TEST(DirectSettings, OpeningBuffers) {
    struct Case {
        const char* buffer;
        ConnectionKind kind;
        bool test, empty;
        const char* title;
        const char* storedTitle;
    } cases[] = {
        {"", ConnectionKind::kSmpp, false, true, "", ""},
        {"SMPP - h:1\tSaveRoute=SMPP - old:1", ConnectionKind::kSmpp, false, false, "SMPP - h:1",
         "SMPP - old:1"},
        {"smpp - h:1", ConnectionKind::kSmpp, false, false, "smpp - h:1", "smpp - h:1"},
        {"test:SMPP - h:1", ConnectionKind::kSmpp, true, false, "SMPP - h:1", "SMPP - h:1"},
        {"TEST:UCP - h:1\tUserName=x", ConnectionKind::kUcp, true, false, "UCP - h:1", "UCP - h:1"},
        {"HTTP - h:1", ConnectionKind::kCimd, false, false, "", ""},
    };
    for (const Case& c : cases) {
        // The kind passed in decides which title prefix is accepted, so the "HTTP" row read as
        // CIMD yields no title.
        DirectOpening o = ReadOpening(c.buffer, c.kind);
        EXPECT_EQ(o.test, c.test) << c.buffer;
        EXPECT_EQ(o.empty, c.empty) << c.buffer;
        EXPECT_EQ(o.title, c.title) << c.buffer;
        EXPECT_EQ(StoredSettingsTitle(o), c.storedTitle) << c.buffer;
    }
    // The "#2" uniqueness suffix stays part of the host here. Only the part after the colon
    // becomes the port.
    HostPort hp = TitleHostPort("SMPP - gw#2:2775", ConnectionKind::kSmpp);
    EXPECT_EQ(hp.host, "gw#2");
    EXPECT_EQ(hp.port, 2775u);
    // Port 0 is shown as an empty field, not as "0".
    EXPECT_EQ(PortFieldText(0), "");
}

// The override box is shown ticked unless there is both a sender address and a stored "No".
TEST(DirectSettings, SenderOverride) {
    EXPECT_TRUE(SenderOverrideShown("", "No"));
    EXPECT_TRUE(SenderOverrideShown("Zelmo", ""));
    EXPECT_FALSE(SenderOverrideShown("Zelmo", "No"));
    // With no sender address, "Yes" is saved whatever the box says. With a sender, the box decides
    // between "Yes" and "No".
    EXPECT_EQ(SenderOverrideSaved("", false), "Yes");
    EXPECT_EQ(SenderOverrideSaved("Zelmo", false), "No");
    EXPECT_EQ(SenderOverrideSaved("Zelmo", true), "Yes");
}

// Each named codec maps a stored entry to what its row shows, and maps that shown state back to
// what is saved. LongSMSAlt is inverted: stored "Yes" shows unticked, and empty shows ticked and
// saves "No". An empty KeepAlive shows "58". An empty session count shows "1" but saves empty
// text. The number-field codec saves empty text for non-numbers and for zero.
TEST(DirectSettings, NamedCodecs) {
    struct Case {
        const config::Codec* codec;
        const char* stored;
        config::Shown shown;  // what it loads
        const char* saved;    // what that state saves
    } cases[] = {
        {&kSenderOverrideCodec, "", {.checked = true}, "Yes"},
        {&kSenderOverrideCodec, "no", {.checked = false}, "No"},
        {&kLongSmsAltCodec, "Yes", {.checked = false}, "Yes"},
        {&kLongSmsAltCodec, "", {.checked = true}, "No"},
        {&kKeepAliveCodec, "", {.text = "58"}, "58"},
        {&kKeepAliveCodec, "30", {.text = "30"}, "30"},
        {&kSessionCountCodec, "", {.text = "1"}, ""},
        {&kSessionCountCodec, "3", {.text = "3"}, "3"},
        {&kNumberFieldCodec, "abc", {.text = "abc"}, ""},
        {&kNumberFieldCodec, "0", {.text = "0"}, ""},
        {&kNumberFieldCodec, "2775", {.text = "2775"}, "2775"},
    };
    for (const Case& c : cases) {
        // Loading only the stored text, then saving the very state that load produced, checks that
        // the two directions agree for each row.
        config::Shown s = c.codec->load(c.stored);
        EXPECT_EQ(s.text, c.shown.text) << c.stored;
        EXPECT_EQ(s.checked, c.shown.checked) << c.stored;
        // value_or turns a save that returns no value into a visible marker, so removing the entry
        // can be told apart from saving an empty text.
        EXPECT_EQ(c.codec->save(s).value_or("<deleted>"), c.saved) << c.stored;
    }
}

// Tests on this fixture write a settings file through SmscEnv's WriteIni and hand its path, Ini(),
// to the loaders and builders.
class DirectResults : public SmscEnv {};

// Values carried in the opening buffer take precedence over the stored section. The pending
// Password replaces "stored", while the other rows come from the section that SaveRoute names.
TEST_F(DirectResults, SmppLoadsFromTheEntryThenTheSectionCutTo499) {
    // The 10000-character user name is there to show that loaded text is cut to 499 characters.
    WriteIni("[SMPP - h:2775]\nUserName=" + std::string(10000, 'u') +
             "\nPassword=stored\nSMPPVersion=V3.3\nReceive=Yes\nRouteLocal=nobody\n"
             "Route1=+44\nRoute2=+45\n");
    DirectOpening o = ReadOpening("SMPP - h:2775\tPassword=pending\tSaveRoute=SMPP - h:2775",
                                  ConnectionKind::kSmpp);
    // The route name falls back to the title when the section stores none, and the title supplies
    // the host and port fields.
    SmppValues v = LoadSmppValues(Ini(), o);
    EXPECT_EQ(v.routeName, "SMPP - h:2775");
    EXPECT_EQ(v.host, "h");
    EXPECT_EQ(v.port, "2775");
    EXPECT_EQ(v.rows[kSmppRowUser].text.size(), 499u);
    EXPECT_EQ(v.rows[kSmppRowPassword].text, "pending");
    // Stored "V3.3" maps to choice 0. A fresh connection further down gets choice 1.
    EXPECT_EQ(v.rows[kSmppRowVersion].choice, 0);
    EXPECT_TRUE(v.rows[kSmppRowReceive].checked);
    EXPECT_EQ(v.rows[kSmppRowRouteLocal].text, "nobody");  // kept though no list offers it
    EXPECT_TRUE(v.rows[kSmppRowSenderOverride].checked);   // no sender address
    // Route1 and Route2 are gathered in numeric order into the routing list.
    EXPECT_EQ(v.routing.routes, (std::vector<std::string>{"+44", "+45"}));

    // An empty opening buffer loads defaults: version choice 1, the sender override ticked, and
    // any outbound traffic supported.
    SmppValues fresh = LoadSmppValues(Ini(), ReadOpening("", ConnectionKind::kSmpp));
    EXPECT_EQ(fresh.rows[kSmppRowVersion].choice, 1);
    EXPECT_TRUE(fresh.rows[kSmppRowSenderOverride].checked);
    EXPECT_TRUE(fresh.routing.anyTraffic);
}

// A result lists only entries that differ from the stored section, in a fixed order. An unchanged
// load therefore yields just the title. The bool argument says whether TLS is available.
TEST_F(DirectResults, SmppResultOrderAndCaseRules) {
    WriteIni(
        "[SMPP - h:2775]\nRouteName=Main\nSMPPVersion=v3.4\nUserName=zelmo\nPassword=secret\n"
        "SenderAddressOverride=Yes\nReceive=No\nReceiveMMS=No\nUseSSL=No\n");
    DirectOpening o = ReadOpening("SMPP - h:2775", ConnectionKind::kSmpp);
    SmppValues v = LoadSmppValues(Ini(), o);
    // The incoming text has no SaveRoute and nothing changed, so nothing follows the title.
    EXPECT_EQ(BuildSmppResult(Ini(), "SMPP - h:2775", v, true, "SMPP - h:2775"), "SMPP - h:2775");

    // Letter case alone is a change for the password, user name, range, type and sender.
    v.rows[kSmppRowPassword].text = "Secret";
    v.rows[kSmppRowUser].text = "Zelmo";
    // Choice 0 is written as "v3.3", while the section stored "v3.4".
    v.rows[kSmppRowVersion].choice = 0;
    v.routeName = "main";
    // Receive stays off as stored, so it is not listed. With receiving off, the local user and MMS
    // values set below are left out as well.
    v.rows[kSmppRowReceive].checked = false;
    v.rows[kSmppRowRouteLocal].text = "alice";
    v.rows[kSmppRowReceiveMms].checked = true;
    v.rows[kSmppRowUseSsl].checked = true;
    v.rows[kSmppRowSenderAddress].text = "Zelmo";
    v.rows[kSmppRowSenderOverride].checked = false;
    v.routing.routes = {"+44"};
    // With TLS unavailable, the ticked UseSSL is not written. The route list follows the sender
    // entries. LongSMSAlt and SaveRoute from the incoming text come last, in their incoming order.
    EXPECT_EQ(BuildSmppResult(Ini(), "SMPP - h:2775", v, false,
                              "SMPP - h:2775\tLongSMSAlt=No\tSaveRoute=SMPP - h:2775"),
              "SMPP - h:2775\tRouteName=main\tSMPPVersion=v3.3\tUserName=Zelmo\tPassword=Secret"
              "\tSenderAddress=Zelmo\tSenderAddressOverride=No\tRoute1=+44\tLongSMSAlt=No"
              "\tSaveRoute=SMPP - h:2775");
    // With TLS available "Use SSL/TLS" counts; receiving saves the local user and MMS.
    v.rows[kSmppRowReceive].checked = true;
    // Here Receive differs from the stored "No", so it is written, and it brings RouteLocal and
    // ReceiveMMS with it. UseSSL is then written because TLS is available.
    std::string withTls = BuildSmppResult(Ini(), "SMPP - h:2775", v, true, "SMPP - h:2775");
    EXPECT_NE(withTls.find("\tReceive=Yes\tRouteLocal=alice\tReceiveMMS=Yes\tUseSSL=Yes"),
              std::string::npos)
        << withTls;
    // A route name equal to the new title is stored as none.
    v.routeName = "SMPP - h:2775";
    // RouteName appears with an empty value because the section stored "Main", so clearing it is
    // itself a change.
    EXPECT_NE(
        BuildSmppResult(Ini(), "SMPP - h:2775", v, true, "SMPP - h:2775").find("\tRouteName=\t"),
        std::string::npos);
}

// InitialAdvancedText builds the text handed to the advanced dialog. An empty opening, or one of
// another kind, gives the placeholder title with LongSMSAlt=Yes. Otherwise it gives the title plus
// only the advanced keys. Password is dropped, lower-case "senderport" passes as written, and
// SaveRoute is kept. When SaveRoute is missing, it is set to the title itself, as the last case
// shows.
TEST_F(DirectResults, AdvancedTextCarriesOnlyItsKeys) {
    EXPECT_EQ(InitialAdvancedText(ReadOpening("", ConnectionKind::kSmpp)),
              "SMPP - TBD\tLongSMSAlt=Yes");
    EXPECT_EQ(InitialAdvancedText(ReadOpening("UCP - h:1", ConnectionKind::kSmpp)),
              "SMPP - TBD\tLongSMSAlt=Yes");
    EXPECT_EQ(InitialAdvancedText(ReadOpening(
                  "SMPP - h:1\tPassword=x\tKeepAlive=30\tsenderport=4000:2776\tSaveRoute=SMPP - "
                  "g:1",
                  ConnectionKind::kSmpp)),
              "SMPP - h:1\tKeepAlive=30\tsenderport=4000:2776\tSaveRoute=SMPP - g:1");
    EXPECT_EQ(InitialAdvancedText(ReadOpening("TEST:SMPP - h:1", ConnectionKind::kSmpp)),
              "SMPP - h:1\tSaveRoute=SMPP - h:1");
}

// An empty EMSServiceType leaves EMS off with "WEMT" as the shown type. ISO-8859-1 marked as
// default gives charset index 3. Async is on. An empty KeepAlive shows "58", and a stored
// LongSMSAlt "Yes" shows unticked.
TEST_F(DirectResults, AdvancedLoadAndResult) {
    WriteIni(
        "[SMPP - h:1]\nEMSServiceType=\nReRouteReceived=Always\nSMSCCharset=ISO-8859-1\n"
        "SMSCCharsetDefault=Yes\nWindowSize=10\nKeepAlive=\nLongSMSAlt=Yes\n");
    // SenderPort is read from the passed text, not from the section.
    SmppAdvancedValues v = LoadSmppAdvancedValues(Ini(), "SMPP - h:1\tSenderPort=4000");
    EXPECT_FALSE(v.ems);
    EXPECT_EQ(v.serviceType, "WEMT");
    EXPECT_TRUE(v.reRoute);
    EXPECT_EQ(v.charset, 3);  // "iso-8859-1 as Default"
    EXPECT_TRUE(v.async);
    EXPECT_EQ(v.windowSize, "10");
    EXPECT_EQ(v.rows[kAdvRowKeepAlive].text, "58");
    EXPECT_FALSE(v.rows[kAdvRowLongSms].checked);
    // Nothing changed: only the carried keys of the incoming text.
    EXPECT_EQ(
        BuildSmppAdvancedResult(Ini(), "SMPP - h:1\tSaveRoute=SMPP - h:1\tSenderPort=4000", v),
        "SMPP - h:1\tSenderPort=4000\tSaveRoute=SMPP - h:1");
    v.ems = true;
    v.serviceType = "CMT";
    v.charset = 2;
    v.async = false;
    v.rows[kAdvRowTransmitterCount].text = "2";
    v.rows[kAdvRowWdp].checked = true;
    // Index 2 is ISO-8859-1 not marked as default, so SMSCCharsetDefault is written empty. Turning
    // async off empties WindowSize. WDPAdaptation, the service type and the transmitter count
    // follow in their fixed places.
    EXPECT_EQ(BuildSmppAdvancedResult(Ini(), "SMPP - h:1", v),
              "SMPP - h:1\tWDPAdaptation=Yes\tEMSServiceType=CMT\tTransmitterCount=2"
              "\tSMSCCharsetDefault=\tWindowSize=");
    // A new connection's text: LongSMSAlt "Yes" is all that differs from nothing stored.
    SmppAdvancedValues fresh = LoadSmppAdvancedValues(Ini(), kNewSmppAdvancedText);
    EXPECT_EQ(BuildSmppAdvancedResult(Ini(), kNewSmppAdvancedText, fresh),
              "SMPP - TBD\tLongSMSAlt=Yes");
    // The character set table, both ways.
    EXPECT_EQ(CharsetIndex("telstra", ""), 6);
    EXPECT_EQ(CharsetIndex("iso-8859-1", "No"), 2);
    EXPECT_EQ(CharsetIndex("utf-8", ""), 0);
}

// SessionCountField skips leading blanks and leading zeros and keeps the leading digits, so "2abc"
// becomes "2". Text that starts with no digit, including "-1", gives no field, and SessionCount
// then falls back to 1. Empty text counts as 1, and "0" stays 0.
TEST(DirectSettings, SessionCounts) {
    struct Case {
        const char* text;
        std::optional<std::string> field;
        unsigned long count;
    } cases[] = {{"", "1", 1},           {"  3", "3", 3},          {"007", "7", 7}, {"0", "0", 0},
                 {"x", std::nullopt, 1}, {" -1", std::nullopt, 1}, {"2abc", "2", 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(SessionCountField(c.text), c.field) << c.text;
        EXPECT_EQ(SessionCount(c.text), c.count) << c.text;
    }
    // ParsePortPair splits "local:remote" and leaves a missing side as 0.
    EXPECT_EQ(ParsePortPair("4000:2776").local, 4000u);
    EXPECT_EQ(ParsePortPair("4000:2776").remote, 2776u);
    EXPECT_EQ(ParsePortPair(":2776").local, 0u);
    EXPECT_EQ(ParsePortPair("4000").remote, 0u);
}

// Stored BindTON is cut to 49 characters, as the 80-character value shows. The ReceiverPort in the
// passed text gives the receiver session remote port 2777, and the stored SenderPort pair gives
// the transmitter 2776.
TEST_F(DirectResults, SessionSettingsAndPlan) {
    WriteIni(
        "[SMPP - h:1]\nReceiveSingleConnection=No\nTransmitterCount=0\n"
        "SenderPort=4000:2776\nBindTON=" +
        std::string(80, '1') + "\n");
    SmppTestRequest r;
    r.port = 2775;
    r.session = ReadSmppSessionSettings(Ini(), "SMPP - h:1\tReceiverPort=:2777", "SMPP - h:1");
    EXPECT_EQ(r.session.bindTon.size(), 49u);
    EXPECT_EQ(r.session.transmitterCount, 0u);
    EXPECT_EQ(SmppSessionPort(r, false), 2776u);
    EXPECT_EQ(SmppSessionPort(r, true), 2777u);
    // The plan binds a transmitter unless the test receives with no transmitters and no
    // transceiver. It binds a receiver only when receiving without a transceiver. A transceiver
    // alone serves both directions, and without receiving a transmitter is bound even at count 0.
    struct Case {
        bool receive, transceiver;
        unsigned long transmitters;
        bool transmitter, receiver;
    } cases[] = {{false, false, 1, true, false},
                 {true, false, 1, true, true},
                 {true, true, 0, true, false},
                 {true, false, 0, false, true},
                 {false, false, 0, true, false}};
    for (const Case& c : cases) {
        r.receive = c.receive;
        r.session.transceiver = c.transceiver;
        r.session.transmitterCount = c.transmitters;
        SmppSessions plan = PlanSmppSessions(r);
        EXPECT_EQ(plan.transmitter, c.transmitter);
        EXPECT_EQ(plan.receiver, c.receiver);
    }
}

// UCP and CIMD use numbered rows. An unknown Foo entry in the opening is ignored. An unchanged
// load ends in SaveRoute taken from the last argument.
TEST_F(DirectResults, UcpAndCimdResultsInTheirOrder) {
    WriteIni(
        "[UCP - h:1]\nUserName=u\nPassword=p\nReceive=No\nReceiveMMS=No\n"
        "SenderAddressOverride=Yes\n[CIMD - h:1]\nUserName=u\nReceive=No\nReceiveMMS=No\n"
        "SenderAddressOverride=Yes\n");
    LoginValues u = LoadLoginValues(Ini(), ConnectionKind::kUcp,
                                    ReadOpening("UCP - h:1\tFoo=bar", ConnectionKind::kUcp));
    EXPECT_EQ(BuildLoginResult(Ini(), ConnectionKind::kUcp, "UCP - h:1", u, "UCP - h:1"),
              "UCP - h:1\tSaveRoute=UCP - h:1");
    u.rows[1].text = "P";      // Password, case alone
    u.rows[4].text = "4000";   // LocalPort
    u.rows[5].text = "70000";  // ReceivePort, ignored while not receiving
    u.rows[7].text = "abc";    // KeepAlive
    u.rows[6].text = "alice";  // RouteLocal, not while not receiving
    // The title changed, so the old title, left as the route name, no longer equals it and is
    // written as RouteName. "abc" in KeepAlive saves as nothing, which matches the empty stored
    // value. The receive port and local user count only while receiving.
    EXPECT_EQ(BuildLoginResult(Ini(), ConnectionKind::kUcp, "UCP - g:1", u, "UCP - h:1"),
              "UCP - g:1\tRouteName=UCP - h:1\tPassword=P\tLocalPort=4000\tSaveRoute=UCP - h:1");
    u.rows[2].checked = true;  // Receive
    u.rows[5].text = "2776";
    // With Receive ticked, UCP writes the ports between Receive and RouteLocal, and the 70000
    // replaced by 2776 is now written.
    EXPECT_NE(BuildLoginResult(Ini(), ConnectionKind::kUcp, "UCP - h:1", u, "")
                  .find("\tReceive=Yes\tLocalPort=4000\tReceivePort=2776\tRouteLocal=alice"),
              std::string::npos);

    LoginValues c = LoadLoginValues(Ini(), ConnectionKind::kCimd,
                                    ReadOpening("CIMD - h:1", ConnectionKind::kCimd));
    c.rows[3].text = "alice";  // RouteLocal
    c.rows[2].checked = true;  // Receive
    c.rows[4].checked = true;  // ReceiveMMS
    c.rows[5].text = "30";     // KeepAlive
    c.rows[6].text = "+44";    // SenderPrefix
    c.rows[0].text = "U";      // UserName, case alone
    // CIMD has no port rows, so its order runs UserName, Receive, RouteLocal, ReceiveMMS,
    // KeepAlive, SenderPrefix. With an empty last argument, no SaveRoute is added.
    EXPECT_EQ(BuildLoginResult(Ini(), ConnectionKind::kCimd, "CIMD - h:1", c, ""),
              "CIMD - h:1\tUserName=U\tReceive=Yes\tRouteLocal=alice\tReceiveMMS=Yes"
              "\tKeepAlive=30\tSenderPrefix=+44");
    // A new connection shows the sender override ticked.
    LoginValues fresh =
        LoadLoginValues(Ini(), ConnectionKind::kCimd, ReadOpening("", ConnectionKind::kCimd));
    // Row 8 is the CIMD sender-override box.
    EXPECT_TRUE(fresh.rows[8].checked);
}

}  // namespace
