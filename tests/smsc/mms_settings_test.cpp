// The MMS settings of a connection as plain logic, in tables: how MMSRouting reads back and is
// written, the URL, proxy and APN rules, OK's writes and their order, the choice lists, and the
// GPRS test from the modem reservation to its result over stand-in entry points.
#include "smsc/mms_settings.h"
#include "smsc/operator_chooser_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "config/connections.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/ini.h"
#include "platform/ui/message_box.h"
#include "tests/support/temp_root.h"

namespace {

using namespace smsc;

// Each row gives a raw MMSRouting value, the route and value ReadRouting should recover from it
// against the known VASP folders and local users, and what RoutingValue writes back from that
// result.
TEST(MmsRouting, ReadsBackAndWrites) {
    const std::vector<std::string> vasps{"Operator1", "vasp2"};
    const std::vector<std::string> users{"", "bob", "carol@example.com"};
    // A 10000-character value that reading and writing the routing must pass through whole; the
    // 499-character cut is made only when the INI file is read, as the MmsIni test shows.
    const std::string huge(10000, 'x');
    struct Case {
        std::string stored;
        MmsRoute route;
        std::string value;
        std::string written;  // what OK writes back unchanged
    } cases[] = {
        {"", MmsRoute::kInbox, "", ""},
        {"operator1", MmsRoute::kMm7, "Operator1", "Operator1"},
        {"gone", MmsRoute::kMm7, "gone", "gone"},  // a VASP whose folder went: kept
        {"../a/b", MmsRoute::kMm7, "../a/b", "../a/b"},
        {"ops@example.com", MmsRoute::kEmail, "ops@example.com", "ops@example.com"},
        {"LocalUser:BOB", MmsRoute::kLocalUser, "bob", "localuser:bob"},
        {"localuser:carol@example.com", MmsRoute::kLocalUser, "carol@example.com",
         "localuser:carol@example.com"},
        {"localuser:dave", MmsRoute::kInbox, "", ""},  // no longer accepts messages
        {"localuser:", MmsRoute::kInbox, "", ""},
        {huge, MmsRoute::kMm7, huge, huge},
    };
    // Traced from the rows: "LocalUser:BOB" matches user "bob" ignoring case, so it reads as
    // kLocalUser "bob" and writes back with the lowercase "localuser:" prefix; "localuser:dave"
    // names no listed user, so it falls back to the inbox and writes nothing.
    for (const Case& c : cases) {
        MmsRouting r = ReadRouting(c.stored, vasps, users);
        // The stored value is cut to 40 characters in the failure text so the huge row does not
        // flood the output.
        EXPECT_EQ(r.route, c.route) << c.stored.substr(0, 40);
        EXPECT_EQ(r.value, c.value) << c.stored.substr(0, 40);
        EXPECT_EQ(RoutingValue(r), c.written) << c.stored.substr(0, 40);
    }
    // Chosen in the dialog: an address without "@" and a radio button without a choice write
    // nothing.
    EXPECT_EQ(RoutingValue({MmsRoute::kEmail, "ops.example.com"}), "");
    // A route without a value writes nothing, and the inbox writes nothing even when a value is
    // left over from an earlier choice.
    EXPECT_EQ(RoutingValue({MmsRoute::kMm7, ""}), "");
    EXPECT_EQ(RoutingValue({MmsRoute::kLocalUser, ""}), "");
    EXPECT_EQ(RoutingValue({MmsRoute::kInbox, "left over"}), "");
}

TEST(MmsFields, UrlProxyAndApnRules) {
    struct Case {
        const char* field;
        const char* value;
    };
    for (const Case& c : std::vector<Case>{{"http://mmsc.example/mms", "mmsc.example/mms"},
                                           {"HTTP://mmsc.example", "mmsc.example"},
                                           {"https://mmsc.example", "https://mmsc.example"},
                                           {"mmsc.example", "mmsc.example"},
                                           {"", ""}}) {
        EXPECT_EQ(UrlValue(c.field), c.value) << c.field;
    }
    for (const Case& c : std::vector<Case>{{"010.000.000.001", "10.0.0.1"},
                                           {"010.000.000.001:8080", "10.0.0.1:8080"},
                                           {"10.0.0.1 \t\x01", "10.0.0.1"},
                                           {"proxy.example:8080  ", "proxy.example:8080"},
                                           {"host:99999", "host:99999"},
                                           {"300.1.1.1", "300.1.1.1"},
                                           {"   ", ""},
                                           {"", ""}}) {
        EXPECT_EQ(ProxyValue(c.field), c.value) << c.field;
    }
    EXPECT_EQ(CheckApn("internet.example"), "");
    EXPECT_EQ(CheckApn(""), "");
    // Each rejected APN holds a double quote or a control character; an empty APN passes.
    for (const char* bad : {"mms\"", "mms\r+CFUN=0", "a\nb", "a\x01"}) {
        EXPECT_EQ(CheckApn(bad), kMmsBadApn) << bad;
    }
}

// Each test gets a fresh temporary root; Ini() names the ZIZOD.INI file inside it that the
// settings are written to and read from.
class MmsIni : public ::testing::Test {
  protected:
    std::string Ini() const { return root_.Path("ZIZOD.INI"); }
    testsupport::TempRoot root_;
};

TEST_F(MmsIni, OkWritesInOrderAndDeletesEmptyValues) {
    const std::string title = "COM3:";
    // The section name is derived from the title, so the expected file text follows whatever
    // ConnectionSectionName returns.
    const std::string section = config::ConnectionSectionName(title);
    MmsSettings s;
    s.url = "http://mmsc.example/mms";
    s.routing = {MmsRoute::kEmail, "ops@example.com"};
    s.useDial = true;
    s.proxy = "010.000.000.001:8080";
    s.connection = "Modem: COM3:";
    s.modem = "(none)";
    s.apn = "mms.example";
    s.login = "";
    s.password = "Secret";
    ASSERT_TRUE(platform::IniApply(Ini(), MmsSettingsBatch(title, s)));
    EXPECT_EQ(root_.Read("ZIZOD.INI"),
              "[" + section +
                  "]\nMMSURL=mmsc.example/mms\nMMSRouting=ops@example.com\n"
                  "UseDial=Yes\nWAPGatewayIP=10.0.0.1:8080\n"
                  "DialUpProfile=Modem: COM3:\nAPN=mms.example\n"
                  "APNPass=Secret\n");

    // Unticked: UseDial "No" and the six keys gone; an address without "@" deletes the routing.
    s.useDial = false;
    // An address without "@" makes the routing empty, so its key is deleted along with the emptied
    // URL and the dial keys, leaving only UseDial=No.
    s.routing = {MmsRoute::kEmail, "nobody"};
    s.url = "";
    ASSERT_TRUE(platform::IniApply(Ini(), MmsSettingsBatch(title, s)));
    EXPECT_EQ(root_.Read("ZIZOD.INI"), "[" + section + "]\nUseDial=No\n");

    // Read back: each key cut to 499 characters, UseDial "No" when missing.
    ASSERT_TRUE(platform::IniWrite(Ini(), section, "MMSRouting", std::string(10000, 'r')));
    ASSERT_TRUE(platform::IniDeleteKey(Ini(), section, "UseDial"));
    MmsStored stored = ReadMmsStored(Ini(), title);
    EXPECT_EQ(stored.routing, std::string(499, 'r'));
    EXPECT_EQ(stored.useDial, "No");
    EXPECT_EQ(stored.url, "");
}

TEST_F(MmsIni, ChoiceLists) {
    // Traced: "(none)" comes first, then "COM3:" (its duplicate "com3:" dropped ignoring case),
    // then the first list ordered ignoring case ("usb-A" before "usb-b"), then ports built from
    // the numbers, where 3 is dropped because COM3: is already listed.
    EXPECT_EQ(ModemChoices({"usb-b", "usb-A"}, {"COM3:", "com3:"}, {1, 3}),
              (std::vector<std::string>{"(none)", "COM3:", "usb-A", "usb-b", "COM1:"}));
    EXPECT_EQ(ModemChoices({}, {}, {}), (std::vector<std::string>{"(none)"}));

    root_.Write("ZIZOD.INI",
                "[ZIZOD]\nModem1=COM3:\nModem2=SMPP - smsc:2775\nModem3=com4:\nModem4=COMX\n"
                "Modem6=COM9:\n");
    // Only "COMn:" entries are kept, in any case; "SMPP - smsc:2775" and "COMX" are dropped, and
    // Modem6 is never reached because the scan ends at the missing Modem5.
    EXPECT_EQ(ConfiguredSerialModems(Ini()), (std::vector<std::string>{"COM3:", "com4:"}));

    root_.Write("VASPOUT/A/VASP.INI", "[VASP]\nProtocol=MM7\n");
    root_.Write("VASPOUT/B/VASP.INI", "[vasp]\nprotocol=mm7 \n");
    root_.Write("VASPOUT/C/VASP.INI", "[VASP]\nProtocol=EAIF\n");
    root_.Write("VASPOUT/.hidden/VASP.INI", "[VASP]\nProtocol=MM7\n");
    root_.Write("VASPOUT/D/readme.txt", "no VASP.INI\n");
    root_.Write("VASPOUT/file", "a file, no VASP\n");
    // Only folders whose VASP.INI says MM7 are listed; section, key and value match ignoring case
    // and trailing blanks (B), while C's other protocol, the dot folder, a folder without VASP.INI
    // and a plain file are all skipped.
    EXPECT_EQ(Mm7Vasps(root_.path() + "/"), (std::vector<std::string>{"A", "B"}));
    // A base directory that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(Mm7Vasps(root_.Path("missing/")).empty());

    std::vector<MmsUser> users{{"smtp", true, true, false},
                               {"web", true, false, true},
                               {"silent", false, true, true},
                               {"nologin", true, false, false},
                               {"", true, true, true}};
    // Worked from the rows: "silent" is dropped for its false first flag and "nologin" because
    // neither of its last two flags is set, while "smtp" and "web" each have the first flag and
    // one other.
    EXPECT_EQ(MmsUserChoices(&users), (std::vector<std::string>{"", "smtp", "web"}));
    // A null user list gives an empty list, without even the leading "".
    EXPECT_TRUE(MmsUserChoices(nullptr).empty());
}

// ---- The GPRS test over stand-in entry points --------------------------------------------------

struct Fake {
    // Each entry point reached appends one line here, so every case compares the exact sequence of
    // reservation, context queries, driver update, dial, hang-up and release.
    std::vector<std::string> calls;
    // Whether ModemAllocate hands out the reservation or returns null.
    bool lend = true;
    // Returned by WSPRasDial; 0 succeeds in the table, 1 gives kMmsNoWapGateway, and other codes
    // give the connection-failed messages.
    int dial = 0;
    std::vector<uint16_t> cids;  // answers in turn; the last repeats
    // Index of the next cids answer, advanced by each context query and clamped to the last entry.
    std::size_t nextCid = 0;
    // Returned by ModemDriverUpdateInitStrings; 1 in the table leads to the reboot question.
    int driver = 0;
    std::string errorText;
    // Texts of the message boxes shown through RecordBox, in order; answer is the button returned
    // to each one.
    std::vector<std::string> boxes;
    int answer = platform::IDYES;
};
// The entry points are captureless lambdas converted to function pointers, so they can reach the
// per-case state only through this global.
Fake* g_fake = nullptr;
// Only its address is used, as the reservation handle.
int g_reservation = 0;

// With optional false the three optional entry points stay null, which checks that the test then
// skips context queries, driver updates and error text.
app::GprsEntryPoints FakeGprs(bool optional) {
    app::GprsEntryPoints e{};
    e.WSPRasDial = [](const char* c, const char* apn, const char* login, const char* pw,
                      const char* proxy) {
        g_fake->calls.push_back(std::string("dial ") + c + "|" + apn + "|" + login + "|" + pw +
                                "|" + proxy);
        return g_fake->dial;
    };
    e.WSPRasHangUp = [](const char* c) {
        g_fake->calls.push_back(std::string("hangup ") + c);
        return 0;
    };
    e.ModemAllocate = [](const char* m, int wait, uint32_t*) -> void* {
        g_fake->calls.push_back("allocate " + std::string(m) + " " + std::to_string(wait));
        return g_fake->lend ? &g_reservation : nullptr;
    };
    e.ModemRelease = [](void* r) {
        g_fake->calls.push_back(r ? "release" : "release none");
        return 0;
    };
    if (optional) {
        e.ModemGetCIDForAPN = [](const char* m, const char* apn, int which) -> uint16_t {
            g_fake->calls.push_back("cid " + std::string(m) + " " + apn + " " +
                                    std::to_string(which));
            auto& c = g_fake->cids;
            // With no answers queued every query returns 1; otherwise answers are used in turn and
            // the last repeats, so {0, 2, 0} answers 0, 2, 0, 0 and so on.
            return c.empty() ? 1 : c[std::min(g_fake->nextCid++, c.size() - 1)];
        };
        e.ModemDriverUpdateInitStrings = [](const char* m, const char*) {
            g_fake->calls.push_back("driver " + std::string(m));
            return g_fake->driver;
        };
        e.WSPRasGetErrorString = [](unsigned, char* buffer, unsigned size) {
            std::snprintf(buffer, size, "%s", g_fake->errorText.c_str());
            return 1;
        };
    }
    return e;
}

// Message box backend that records each text and returns the case's answer instead of showing a
// window.
int RecordBox(void*, const platform::MessageBoxRequest& r) {
    g_fake->boxes.push_back(r.text);
    return g_fake->answer;
}

// CheckGprsTestFields returns a message, the field to focus and the values to test with; an empty
// connection or proxy gives kMmsFieldRequired, a bad APN gives kMmsBadApn, and an overlong APN is
// cut to kMmsTestFieldLimit rather than rejected.
TEST(GprsTest, FieldsAreCheckedBeforeAnythingIsDialled) {
    GprsTestInput in{"GPRS", "http://010.0.0.1:8080", "mms", "u", "p", "(none)"};
    GprsFieldCheck c = CheckGprsTestFields(in);
    EXPECT_EQ(c.message, "");
    EXPECT_EQ(c.values.proxy, "010.0.0.1:8080");  // tested as typed, without "http://"
    in.connection = "";
    EXPECT_EQ(CheckGprsTestFields(in).message, kMmsFieldRequired);
    EXPECT_EQ(CheckGprsTestFields(in).focus, kMmsConnection);
    in.connection = "GPRS";
    in.proxy = "";
    EXPECT_EQ(CheckGprsTestFields(in).focus, kMmsProxy);
    in.proxy = "p";
    in.apn = "mms\"\r\nATH";
    EXPECT_EQ(CheckGprsTestFields(in).message, kMmsBadApn);
    EXPECT_EQ(CheckGprsTestFields(in).focus, kMmsApn);
    in.apn = std::string(300, 'a');
    EXPECT_EQ(CheckGprsTestFields(in).values.apn.size(), kMmsTestFieldLimit);
}

TEST(GprsTest, FromReservationToResult) {
    // 600 characters, so that the composed error message must be cut to 499.
    const std::string longText(600, 'e');
    struct Case {
        const char* name;
        std::string connection;
        // "(none)" or "" means no modem is allocated and release is called with null ("release
        // none"); a named modem is allocated with a wait of 30.
        std::string modem;
        // When the reservation is refused the test stops with kMmsModemInUse and releases nothing.
        bool lend;
        // Context queries run only when the connection starts with "Modem: " in any case and the
        // optional entry points exist; three zero answers give kMmsNotResponding, while {0, 2, 0}
        // gives kMmsNotRespondingProperly and then a driver update.
        std::vector<uint16_t> cids;
        int driver;
        int answer;  // to every question
        // What the reboot callback returns: true ends the test with an empty message and no dial,
        // false gives kMmsRestartSystem; a declined question goes on to dial.
        bool rebootWorks;
        int dial;
        std::string errorText;
        // Without the optional entry points a RAS error message ends after "RAS Error 720\r\n"
        // with no text following.
        bool optional;
        std::string message;
        std::vector<std::string> boxes;
        std::vector<std::string> calls;
    } cases[] = {
        {"ok without modem",
         "GPRS",
         "(none)",
         true,
         {},
         0,
         6,
         true,
         0,
         "",
         true,
         kMmsTestOk,
         {},
         {"dial GPRS|mms|u|p|proxy:8080", "hangup GPRS", "release none"}},
        {"modem in use",
         "GPRS",
         "COM3:",
         false,
         {},
         0,
         6,
         true,
         0,
         "",
         true,
         kMmsModemInUse,
         {},
         {"allocate COM3: 30"}},
        {"no WAP gateway",
         "GPRS",
         "COM3:",
         true,
         {},
         0,
         6,
         true,
         1,
         "",
         true,
         kMmsNoWapGateway,
         {},
         {"allocate COM3: 30", "dial GPRS|mms|u|p|proxy:8080", "release"}},
        {"RAS error 691",
         "GPRS",
         "",
         true,
         {},
         0,
         6,
         true,
         691,
         "Access denied.",
         true,
         "Connection Failed\r\nRAS Error 691\r\nAccess denied.",
         {},
         {"dial GPRS|mms|u|p|proxy:8080", "release none"}},
        {"RAS error without its text",
         "GPRS",
         "",
         true,
         {},
         0,
         6,
         true,
         720,
         "",
         false,
         "Connection Failed\r\nRAS Error 720\r\n",
         {},
         {"dial GPRS|mms|u|p|proxy:8080", "release none"}},
        {"other error",
         "GPRS",
         "",
         true,
         {},
         0,
         6,
         true,
         5000,
         "",
         true,
         "Connection Failed",
         {},
         {"dial GPRS|mms|u|p|proxy:8080", "release none"}},
        {"long error text",
         "GPRS",
         "",
         true,
         {},
         0,
         6,
         true,
         651,
         longText,
         true,
         ("Connection Failed\r\nRAS Error 651\r\n" + longText).substr(0, 499),
         {},
         {"dial GPRS|mms|u|p|proxy:8080", "release none"}},
        {"context present",
         "Modem: COM3:",
         "COM3:",
         true,
         {4},
         0,
         6,
         true,
         0,
         "",
         true,
         kMmsTestOk,
         {},
         {"allocate COM3: 30", "cid COM3: mms 0", "dial Modem: COM3:|mms|u|p|proxy:8080",
          "hangup Modem: COM3:", "release"}},
        {"modem silent",
         "modem: COM3:",
         "",
         true,
         {0, 0, 0},
         0,
         6,
         true,
         0,
         "",
         true,
         kMmsTestOk,
         {kMmsNotResponding},
         {"cid COM3: mms 0", "cid COM3: mms 1", "cid COM3: mms 0",
          "dial modem: COM3:|mms|u|p|proxy:8080", "hangup modem: COM3:", "release none"}},
        {"driver not updated",
         "Modem: COM3:",
         "",
         true,
         {0, 2, 0},
         0,
         6,
         true,
         0,
         "",
         true,
         kMmsTestOk,
         {kMmsNotRespondingProperly},
         {"cid COM3: mms 0", "cid COM3: mms 1", "cid COM3: mms 0", "driver COM3:",
          "dial Modem: COM3:|mms|u|p|proxy:8080", "hangup Modem: COM3:", "release none"}},
        {"reboot asked",
         "Modem: COM3:",
         "COM3:",
         true,
         {0, 2, 0},
         1,
         6,
         true,
         0,
         "",
         true,
         "",
         {kMmsRebootQuestion},
         {"allocate COM3: 30", "cid COM3: mms 0", "cid COM3: mms 1", "cid COM3: mms 0",
          "driver COM3:", "reboot", "release"}},
        {"reboot refused",
         "Modem: COM3:",
         "",
         true,
         {0, 2, 0},
         1,
         6,
         false,
         0,
         "",
         true,
         kMmsRestartSystem,
         {kMmsRebootQuestion},
         {"cid COM3: mms 0", "cid COM3: mms 1", "cid COM3: mms 0", "driver COM3:", "reboot",
          "release none"}},
        {"reboot declined",
         "Modem: COM3:",
         "",
         true,
         {0, 2, 0},
         1,
         7,
         true,
         0,
         "",
         true,
         kMmsTestOk,
         {kMmsRebootQuestion},
         {"cid COM3: mms 0", "cid COM3: mms 1", "cid COM3: mms 0", "driver COM3:",
          "dial Modem: COM3:|mms|u|p|proxy:8080", "hangup Modem: COM3:", "release none"}},
        {"no context calls without them",
         "Modem: COM3:",
         "",
         true,
         {0},
         0,
         6,
         true,
         0,
         "",
         false,
         kMmsTestOk,
         {},
         {"dial Modem: COM3:|mms|u|p|proxy:8080", "hangup Modem: COM3:", "release none"}},
    };
    // Every box in the loop goes to RecordBox; the backend is reset before this local object
    // leaves scope.
    const platform::MessageBoxBackend boxes{&RecordBox, nullptr};
    platform::SetMessageBoxBackend(&boxes);
    for (const Case& c : cases) {
        Fake fake;
        fake.lend = c.lend;
        fake.cids = c.cids;
        fake.driver = c.driver;
        fake.answer = c.answer;
        fake.dial = c.dial;
        fake.errorText = c.errorText;
        // fake is a loop local, so the global must be pointed at each case's copy before the test
        // runs.
        g_fake = &fake;
        // Proxy, APN, login and password are the same in every case, so the expected dial lines
        // differ only by connection.
        GprsTestInput in{c.connection, "proxy:8080", "mms", "u", "p", c.modem};
        // The reboot callback records "reboot" so that its place in the call sequence is checked
        // too.
        GprsOutcome out = RunGprsTest(nullptr, FakeGprs(c.optional), in, [&] {
            fake.calls.push_back("reboot");
            return c.rebootWorks;
        });
        EXPECT_EQ(out.message, c.message) << c.name;
        EXPECT_EQ(fake.boxes, c.boxes) << c.name;
        EXPECT_EQ(fake.calls, c.calls) << c.name;
    }
    platform::SetMessageBoxBackend(nullptr);
    g_fake = nullptr;
}

// ---- The operator chooser's lists and the support library's hook -------------------------------

TEST(OperatorChooser, ListsFollowTheFilter) {
    using zozeziv::OperatorSettings;
    // Rows 0 and 3 share country and provider, row 1 has an empty name and row 2's name equals its
    // APN.
    std::vector<OperatorSettings> all(4);
    all[0] = {"gb", "Test Network", "Test MMS", "mms.test", "", "", "", ""};
    all[1] = {"gb", "other net", "", "mms.other", "", "", "", ""};
    all[2] = {"de", "Beispiel", "mms.beispiel", "mms.beispiel", "", "", "", ""};
    all[3] = {"gb", "Test Network", "Prepaid MMS", "mms.prepaid", "", "", "", ""};
    // Countries come back uppercased and without duplicates; the filter is trimmed and matched
    // ignoring case, so "  TEST " keeps only GB.
    EXPECT_EQ(OperatorCountries(all, ""), (std::vector<std::string>{"DE", "GB"}));
    EXPECT_EQ(OperatorCountries(all, "  TEST "), (std::vector<std::string>{"GB"}));
    EXPECT_EQ(OperatorCountries(all, "nothing"), (std::vector<std::string>{}));
    // Providers are listed once each, ordered ignoring case ("other net" before "Test Network").
    EXPECT_EQ(OperatorProviders(all, "GB", ""),
              (std::vector<std::string>{"other net", "Test Network"}));
    EXPECT_EQ(OperatorProviders(all, "GB", "test"), (std::vector<std::string>{"Test Network"}));
    // A filter that names the country keeps all of its operators.
    EXPECT_EQ(OperatorProviders(all, "GB", "gb"),
              (std::vector<std::string>{"other net", "Test Network"}));
    // Indexes into all of every row for that country and provider, in table order.
    EXPECT_EQ(OperatorAccessPoints(all, "GB", "Test Network"), (std::vector<std::size_t>{0, 3}));
    // "name (apn)" when the name is set and differs from the APN, otherwise the APN alone.
    EXPECT_EQ(AccessPointText(all[0]), "Test MMS (mms.test)");
    EXPECT_EQ(AccessPointText(all[1]), "mms.other");
    EXPECT_EQ(AccessPointText(all[2]), "mms.beispiel");
}

// Counts calls to StubChooser, showing the installed hook is reached exactly once.
int g_chooserCalls = 0;
int StubChooser(void*, char* apn, char*, char*, char*, char* url) {
    ++g_chooserCalls;
    std::snprintf(apn, ZOZEZIV_OPERATOR_FIELD_SIZE, "%s", "mms.test");
    std::snprintf(url, ZOZEZIV_OPERATOR_FIELD_SIZE, "%s", "mmsc.test");
    return 1;
}

TEST(OperatorChooser, TheSupportLibraryAsksTheInstalledChooser) {
    char apn[ZOZEZIV_OPERATOR_FIELD_SIZE] = "untouched", login[ZOZEZIV_OPERATOR_FIELD_SIZE] = "",
         password[ZOZEZIV_OPERATOR_FIELD_SIZE] = "", proxy[ZOZEZIV_OPERATOR_FIELD_SIZE] = "",
         url[ZOZEZIV_OPERATOR_FIELD_SIZE] = "";
    // With no chooser installed the call returns 0 and leaves the buffers untouched; the hook is
    // cleared again at the end so other tests start without it.
    SetOperatorChooser(nullptr);
    EXPECT_EQ(ChooseOperatorSettings(nullptr, apn, login, password, proxy, url), 0);
    EXPECT_STREQ(apn, "untouched");
    SetOperatorChooser(&StubChooser);
    EXPECT_EQ(ChooseOperatorSettings(nullptr, apn, login, password, proxy, url), 1);
    EXPECT_EQ(g_chooserCalls, 1);
    EXPECT_STREQ(apn, "mms.test");
    EXPECT_STREQ(url, "mmsc.test");
    SetOperatorChooser(nullptr);
}

}  // namespace
