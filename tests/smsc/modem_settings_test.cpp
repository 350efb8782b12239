// The Modem Connection dialog's settings as plain logic: the storage list over two keys, what an
// entry loads (pending, stored, gateway-wide default, fallback) and the result's settings and
// order.
#include "smsc/modem_settings.h"

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"

namespace {

using namespace smsc;
using config::Shown;

class ModemSettings : public ::testing::Test {
  protected:
    std::string Ini() const { return root_.Path("ZIZOD.INI"); }
    void Write(const std::string& text) { root_.Write("ZIZOD.INI", text); }
    testsupport::TempRoot root_;
};

TEST(ModemStorage, FiveEntriesOverTwoKeys) {
    struct Case {
        const char* receiveTo;
        const char* phase2;
        int index;
    } cases[] = {
        {"", "", 0},        {"", "Yes", 0},        {"ME", "", 1},       {"me", "Yes", 1},
        {"SM", "", 2},      {"Direct", "", 3},     {"Direct", "No", 3}, {"direct", "yes", 4},
        {"DIRECT", "1", 4}, {"Direct", "TRUE", 4}, {"MT", "", -1},      {"Default", "", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StorageIndex(c.receiveTo, c.phase2), c.index) << c.receiveTo << "/" << c.phase2;
    }
    EXPECT_STREQ(kStorageEntries[4].text, "Direct to Modem - Phase 2+");
    EXPECT_STREQ(kStorageEntries[4].receiveTo, "Direct");
    EXPECT_STREQ(kStorageEntries[4].allowPhase2Plus, "Yes");
    EXPECT_STREQ(kStorageEntries[3].allowPhase2Plus, "No");
}

TEST_F(ModemSettings, LoadsPendingThenStoredThenGatewayDefaultThenFallback) {
    Write(
        "[ZIZOD]\nReceiveSMS=Yes\nReceiveMMS=Yes\n"
        "[Modem - COM1:]\nRouteName=Main\nPhoneNumber=+441\nSMSAccess=gprs\n"
        "RouteLocal=Bob\nReceiveTo=Direct\nAllowPhase2Plus=Yes\nRoute1=44\n");
    ModemValues v = LoadModemValues(Ini(), "COM1:\tPhoneNumber=+442\tPIN=1234");
    EXPECT_EQ(v.routeName, "Main");
    EXPECT_EQ(v.rows[kRowPhoneNumber].text, "+442");
    EXPECT_EQ(v.rows[kRowPin].text, "1234");
    EXPECT_EQ(v.rows[kRowAccess].choice, 2);
    EXPECT_EQ(v.rows[kRowRouteLocal].text, "Bob");
    EXPECT_TRUE(v.rows[kRowReceiveSms].checked);  // from [ZIZOD]
    EXPECT_TRUE(v.rows[kRowReceiveMms].checked);
    EXPECT_FALSE(v.rows[kRowReboot].checked);  // fallback "No"
    EXPECT_EQ(v.storage.index, 4);
    EXPECT_EQ(v.routing.routes, (std::vector<std::string>{"44"}));

    // Without a stored route name the title is shown; an unknown storage is kept as stored.
    Write("[Modem - COM2:]\nReceiveTo=MT\nAllowPhase2Plus=Yes\nSMSAccess=CSD\n");
    v = LoadModemValues(Ini(), "COM2:");
    EXPECT_EQ(v.routeName, "COM2:");
    EXPECT_EQ(v.storage.index, -1);
    EXPECT_EQ(v.storage.keptReceiveTo, "MT");
    EXPECT_EQ(v.storage.keptPhase2Plus, "Yes");
    EXPECT_EQ(v.rows[kRowAccess].choice, 0);  // an unknown access shows "Default"
    EXPECT_FALSE(v.rows[kRowReceiveSms].checked);

    // No title: the empty dialog, "Default" access only.
    v = LoadModemValues(Ini(), "");
    EXPECT_EQ(v.rows[kRowAccess].choice, 0);
    EXPECT_FALSE(v.rows[kRowReceiveSms].checked);
    EXPECT_EQ(v.routeName, "");
}

TEST_F(ModemSettings, AnUnchangedEntryComesBackBare) {
    Write("[Modem - COM1:]\nReceiveSMS=No\nReceiveMMS=No\n");
    ModemValues v = LoadModemValues(Ini(), "COM1:\tSaveRoute=COM1:\tFoo=bar");
    EXPECT_EQ(BuildModemResult(Ini(), "COM1:", v), "COM1:");

    // Settings pending but equal to the stored value are dropped; other keys are not carried.
    v = LoadModemValues(Ini(), "COM1:\tReceiveSMS=no\tUserName=x");
    EXPECT_EQ(BuildModemResult(Ini(), "COM1:", v), "COM1:");
}

TEST_F(ModemSettings, ResultInTheStatedOrder) {
    Write("[Modem - COM1:]\nRouteName=Old\nRoute1=a\nRoute2=b\n");
    ModemValues v = LoadModemValues(Ini(), "COM1:");
    v.routeName = "COM1:";  // equal to the title: stored as none
    v.rows[kRowPhoneNumber].text = "+44";
    v.rows[kRowPin].text = "0000";
    v.rows[kRowAccess].choice = 1;
    v.rows[kRowRouteLocal].text = "alice";
    v.rows[kRowReceiveSms].checked = true;
    v.rows[kRowReceiveMms].checked = true;
    v.rows[kRowReboot].checked = true;
    v.storage.index = 4;
    v.routing.anyTraffic = false;
    v.routing.routes = {"a"};
    EXPECT_EQ(BuildModemResult(Ini(), "COM1:", v),
              "COM1:\tRouteName=\tPhoneNumber=+44\tPIN=0000\tSMSAccess=GSM\tRouteLocal=alice"
              "\tReceiveSMS=Yes\tReceiveMMS=Yes\tRebootOnModemError=Yes\tReceiveTo=Direct"
              "\tAllowPhase2Plus=Yes\tRoutePrefOnly=Yes\tRoute2=");
}

TEST_F(ModemSettings, ValueRulesOfTheResult) {
    Write(
        "[Modem - COM1:]\nRouteName=Main\nPIN=abc\nReceiveMMS=Yes\nReceiveSMS=Yes\n"
        "RouteLocal=bob\nRebootOnModemError=Yes\n");
    ModemValues v = LoadModemValues(Ini(), "COM1:");
    auto result = [&] { return BuildModemResult(Ini(), "COM1:", v); };
    EXPECT_EQ(result(), "COM1:");

    // A route name differing from the title only in case is kept as typed; other values compare
    // without case, the PIN with it.
    v.routeName = "com1:";
    v.rows[kRowPin].text = "ABC";
    v.rows[kRowRouteLocal].text = "BOB";
    EXPECT_EQ(result(), "COM1:\tRouteName=com1:\tPIN=ABC");

    // Receive SMS off stores ReceiveMMS "No" even with its box still ticked.
    v = LoadModemValues(Ini(), "COM1:");
    v.rows[kRowReceiveSms].checked = false;
    EXPECT_EQ(result(), "COM1:\tReceiveSMS=No\tReceiveMMS=No");

    // "(disabled)" and no selection store no local user; reboot off stores an empty value.
    v = LoadModemValues(Ini(), "COM1:");
    v.rows[kRowRouteLocal].text = kLocalUserDisabled;
    v.rows[kRowReboot].checked = false;
    EXPECT_EQ(result(), "COM1:\tRouteLocal=\tRebootOnModemError=");
    v.rows[kRowRouteLocal].text = "";
    EXPECT_EQ(result(), "COM1:\tRouteLocal=\tRebootOnModemError=");

    // "Direct to Modem - Phase 2+" and "Direct to Modem".
    v = LoadModemValues(Ini(), "COM1:");
    v.storage.index = 4;
    EXPECT_EQ(result(), "COM1:\tReceiveTo=Direct\tAllowPhase2Plus=Yes");
    v.storage.index = 3;
    EXPECT_EQ(result(), "COM1:\tReceiveTo=Direct\tAllowPhase2Plus=No");
}

TEST_F(ModemSettings, AStorageTheListDoesNotOfferIsKept) {
    Write("[Modem - COM1:]\nReceiveTo=MT\nAllowPhase2Plus=Yes\nReceiveSMS=No\nReceiveMMS=No\n");
    ModemValues v = LoadModemValues(Ini(), "COM1:");
    EXPECT_EQ(BuildModemResult(Ini(), "COM1:", v), "COM1:");
    v.storage.index = 1;
    EXPECT_EQ(BuildModemResult(Ini(), "COM1:", v), "COM1:\tReceiveTo=ME\tAllowPhase2Plus=");
}

}  // namespace
