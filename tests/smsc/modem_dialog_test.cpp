// The modem dialogs on real widgets: Modem Connection (loading, the local-user list from the user
// file, the enabling rules, MMS Settings, the routing group's limit, the result) and Add Modem over
// pseudo-terminals and simulated modems (the list, the test, the PIN suffix).
#include "smsc/modem_dialog.h"
#include "smsc/add_modem_dialog.h"

#include <gtest/gtest.h>

#include "platform/qt/harness.h"
#include "tests/smsc/smsc_env.h"
#include "tools/modemsim/modemsim.h"

namespace {

using namespace smsc;
using platform::IDOK;
using platform::MbButtons;
using platform::MbIcon;

// Each dialog run receives a ConnectionDialogContext built from services_ and items_, and goes
// through h_, which plays a script when the named dialog opens.
class ModemDialogs : public SmscEnv {
  protected:
    ModemDialogs() {
        services_.places = app::DataPlacesFromSupportLibrary();
        // services_ keeps a pointer to program_; both are members of this fixture, so the pointer
        // stays valid for the whole test.
        services_.program = &program_;
    }
    void AddUsers(std::initializer_list<const char*> names) {
        // SMSOpenUserFile fills the handle; each user is an empty record with only a name set, and
        // the file is closed afterwards so the dialog can open it itself.
        uint32_t h = 0;
        ASSERT_TRUE(SMSOpenUserFile(&h, ZOZEZIV_USERS_READWRITE));
        for (const char* name : names) {
            UserRecord r = zozeziv::EmptyUserRecord();
            zozeziv::SetUserName(r, name);
            ASSERT_TRUE(SMSAddUser(h, zozeziv::RecordBytes(r)));
        }
        SMSCloseUserFile(h);
    }
    // Opens Modem Connection on `entry` with `script`; the buffer afterwards.
    std::string RunModem(std::string entry, const std::function<void()>& script, int* result) {
        // The script is registered before the dialog runs, so it plays when DIALOG_ROUTING opens.
        h_.ExpectDialog("DIALOG_ROUTING", script);
        ConnectionDialogContext c{nullptr, &services_, &items_};
        *result = RunModemConnectionDialog(c, &entry);
        // entry is a copy that the dialog edits in place; it comes back as the dialog's output
        // buffer, unchanged after Cancel.
        return entry;
    }
    std::string RunAdd(const std::function<void()>& script, int* result) {
        h_.ExpectDialog("DIALOG_ADDMODEM", script);
        ConnectionDialogContext c{nullptr, &services_, &items_};
        // The "junk" prefill shows that the dialog rewrites the buffer: Cancel leaves it empty,
        // not "junk".
        std::string buffer = "junk";
        *result = RunAddModemDialog(c, &buffer);
        return buffer;
    }

    app::ProgramValues program_;
    app::PageServices services_;
    std::vector<std::string> items_;
    platform::UiHarness h_;
};

TEST_F(ModemDialogs, ModemConnectionLoadsEnablesAndReturnsTheChanges) {
    AddUsers({"alice", "Bob"});
    // ReceiveMMS appears only under [ZIZOD], so the dialog shows it as the gateway-wide default
    // for this modem.
    WriteIni(
        "[ZIZOD]\nReceiveMMS=Yes\n"
        "[Modem - COM1:]\nRouteName=Office\nPhoneNumber=+441\nSMSAccess=GPRS\n"
        "ReceiveSMS=No\nRouteLocal=bob\nReceiveTo=SM\nRoute1=44\nRoute2=49\n");
    std::vector<std::string> mms;
    // The MMS Settings button calls this hook with the title; recording it proves the button was
    // pressed exactly once, for "COM1:".
    services_.dialogs.mmsSettings = [&](platform::Form*, const std::string& title) {
        mms.push_back(title);
        return 1;
    };
    int result = 0;
    // Pending settings in the entry win over stored ones: PhoneNumber +442 is shown instead of the
    // stored +441.
    std::string out = RunModem(
        "COM1:\tSaveRoute=COM1:\tPhoneNumber=+442",
        [&] {
            EXPECT_EQ(h_.Text("ZelmoSMS Route Name:"), "Office");
            EXPECT_EQ(h_.Text("Phone Number:"), "+442");
            EXPECT_TRUE(h_.Checked("GPRS"));
            EXPECT_FALSE(h_.Checked("Receive SMS Messages"));
            EXPECT_TRUE(h_.Checked("Receive MMS Messages"));  // from [ZIZOD]
            EXPECT_EQ(h_.Items("Route SMS to local user:"),
                      (std::vector<std::string>{"(disabled)", "alice", "Bob"}));
            // The stored user "bob" matches "Bob" without regard to case, and the list's own
            // spelling is shown.
            EXPECT_EQ(h_.Text("Route SMS to local user:"), "Bob");
            EXPECT_EQ(h_.Text("SMS Message Storage:"), "SIM Card");
            EXPECT_EQ(h_.Items("#" + std::to_string(kRouteList)),
                      (std::vector<std::string>{"44", "49"}));
            // With Receive SMS unticked, each of these controls starts disabled.
            for (const char* off : {"SMS Message Storage:", "Route SMS to local user:",
                                    "Receive MMS Messages", "MMS Settings"}) {
                EXPECT_FALSE(h_.Enabled(off)) << off;
            }
            // Ticking Receive SMS enables storage and MMS Settings; MMS Settings also needs
            // Receive MMS, as the next two steps show.
            h_.Tick("Receive SMS Messages", true);
            EXPECT_TRUE(h_.Enabled("SMS Message Storage:"));
            EXPECT_TRUE(h_.Enabled("MMS Settings"));
            h_.Tick("Receive MMS Messages", false);
            EXPECT_FALSE(h_.Enabled("MMS Settings"));
            h_.Tick("Receive MMS Messages", true);
            h_.Click("MMS Settings");
            h_.Choose("SMS Message Storage:", "Direct to Modem - Phase 2+");
            h_.Choose("Route SMS to local user:", "(disabled)");
            // Typing the title as the route name makes the stored RouteName empty.
            h_.Type("ZelmoSMS Route Name:", "COM1:");
            h_.Click("OK");
        },
        &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(mms, (std::vector<std::string>{"COM1:"}));
    // RouteName is empty because it equals the title, storage index 4 gives ReceiveTo=Direct with
    // AllowPhase2Plus=Yes, "(disabled)" stores an empty RouteLocal, and the unchanged routes add
    // no keys.
    EXPECT_EQ(out,
              "COM1:\tRouteName=\tPhoneNumber=+442\tRouteLocal=\tReceiveSMS=Yes"
              "\tReceiveMMS=Yes\tReceiveTo=Direct\tAllowPhase2Plus=Yes");
    // h_.ok is false if an expected box or dialog was not met, and Report says which.
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(ModemDialogs, CancelLeavesTheEntryAndTabsAreRefused) {
    WriteIni("[Modem - COM1:]\nReceiveSMS=Yes\nReceiveMMS=Yes\n");
    int result = -1;
    std::string out = RunModem(
        "COM1:\tPIN=1",
        [&] {
            // A tab in a typed field is refused with an error box when OK is pressed; the dialog
            // stays open, so Cancel then closes it.
            h_.Type("Phone Number:", "+44\t1");
            h_.ExpectBox("Tabs and line breaks are not allowed in this field", MbIcon::Error,
                         MbButtons::Ok, IDOK);
            h_.Click("OK");
            h_.Click("Cancel");
        },
        &result);
    // Cancel returns 0 and hands back the entry untouched.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "COM1:\tPIN=1");
    // Unchecking Receive SMS stores ReceiveMMS "No" with its box still ticked.
    out = RunModem(
        "COM1:",
        [&] {
            h_.Tick("Receive SMS Messages", false);
            EXPECT_TRUE(h_.Checked("Receive MMS Messages"));
            h_.Click("OK");
        },
        &result);
    // Unticking Receive SMS forces ReceiveMMS=No even though the MMS box stays ticked.
    EXPECT_EQ(out, "COM1:\tReceiveSMS=No\tReceiveMMS=No");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(ModemDialogs, AUserFileThatCannotBeOpenedLeavesTheListEmptyAndKeepsTheUser) {
    ::mkdir(root_.Path("ProgramData/USERS.DAT").c_str(), 0755);
    WriteIni("[Modem - COM1:]\nReceiveSMS=Yes\nReceiveMMS=No\nRouteLocal=carol\n");
    int result = 0;
    std::string out = RunModem(
        "COM1:",
        [&] {
            // With no users readable, the list holds only the stored user, so carol is still
            // offered and OK writes nothing for her.
            EXPECT_EQ(h_.Items("Route SMS to local user:"), (std::vector<std::string>{"carol"}));
            h_.Click("OK");
        },
        &result);
    EXPECT_EQ(out, "COM1:");  // nothing changed, nothing lost
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(ModemDialogs, ModemConnectionTakesTenThousandRoutes) {
    std::string ini = "[Modem - COM1:]\nReceiveSMS=No\nReceiveMMS=No\n";
    // 9999 stored routes plus one added reach the limit of 10000; the next Add shows the error box
    // and adds nothing, so Route10000 is the only change.
    for (int n = 1; n <= 9999; ++n) {
        ini += "Route" + std::to_string(n) + "=r" + std::to_string(n) + "\n";
    }
    WriteIni(ini);
    int result = 0;
    std::string out = RunModem(
        "COM1:",
        [&] {
            h_.Type("Preferred SMSC Connection for:", "last");
            h_.Click("Add");
            h_.Type("Preferred SMSC Connection for:", "one more");
            h_.ExpectBox("Maximum entries in list", MbIcon::Error, MbButtons::Ok, IDOK);
            h_.Click("Add");
            h_.Click("OK");
        },
        &result);
    EXPECT_EQ(out, "COM1:\tRoute10000=last");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(ModemDialogs, AddModemListsByTheProbeRuleAndAddsATestedModemWithItsPin) {
    modemsim::Profile withPin;
    withPin.pin = "1234";
    // The COM1 simulator wants a PIN; the COM3 one answers the send command with an error, so its
    // test fails.
    modemsim::Simulator com1(withPin);
    modemsim::Profile noSend;
    noSend.cmgs = modemsim::CmgsAnswer::Error;
    modemsim::Simulator com3(noSend);
    ASSERT_TRUE(com1.StartSerial());
    ASSERT_TRUE(com3.StartSerial());
    // COM4 is left out because items_ already configures it; COM52 is never probed because COM51
    // is unmapped.
    Pty com4, com52, line;
    LinkCom(1, com1.devicePath());
    LinkCom(3, com3.devicePath());
    LinkCom(4, com4.slave);
    LinkCom(52, com52.slave);
    // Telephony lines are listed before the COM ports.
    LinkLine("usb-Zelmo_GSM-if00", line.slave);
    items_ = {"COM4:\tCOM4:\tSaveRoute=COM4:"};  // configured already
    int result = 0;
    std::string out = RunAdd(
        [&] {
            EXPECT_EQ(h_.Items("Select Available Modem:"),
                      (std::vector<std::string>{"usb-Zelmo_GSM-if00", "COM1:", "COM3:"}));
            // A modem that fails the test is not added; the dialog stays open.
            h_.Choose("Select Available Modem:", "COM3:");
            h_.ExpectBox("Initialised modem at 115200 bps", MbIcon::Information, MbButtons::Ok,
                         IDOK);
            h_.ExpectBox(
                "Modem does not properly support command for sending SMS (AT+CMGS - PDU mode)",
                MbIcon::Error, MbButtons::Ok, IDOK);
            // A failed test shows both boxes and keeps the dialog open for another choice.
            h_.Click("Test and Add Modem");
            h_.Choose("Select Available Modem:", "COM1:");
            h_.Type("Modem PIN:", "1234");
            h_.ExpectBox("Initialised modem at 115200 bps", MbIcon::Information, MbButtons::Ok,
                         IDOK);
            h_.ExpectBox("Modem successfully tested!", MbIcon::Information, MbButtons::Ok, IDOK);
            h_.Click("Test and Add Modem");
        },
        &result);
    EXPECT_EQ(result, 1);
    // The typed PIN follows the chosen name as PIN=1234.
    EXPECT_EQ(out, "COM1:\tPIN=1234");
    // Without a PIN nothing follows the name; Cancel gives 0 and an empty buffer.
    out = RunAdd(
        [&] {
            h_.Choose("Select Available Modem:", "COM3:");
            h_.Click("Cancel");
        },
        &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(ModemDialogs, AnAddedModemWithoutPinIsItsNameAlone) {
    modemsim::Simulator sim(modemsim::Profile{});
    ASSERT_TRUE(sim.StartSerial());
    LinkCom(2, sim.devicePath());
    int result = 0;
    std::string out = RunAdd(
        [&] {
            EXPECT_EQ(h_.Items("Select Available Modem:"), (std::vector<std::string>{"COM2:"}));
            h_.ExpectBox("Initialised modem at 115200 bps", MbIcon::Information, MbButtons::Ok,
                         IDOK);
            h_.ExpectBox("Modem successfully tested!", MbIcon::Information, MbButtons::Ok, IDOK);
            h_.Click("Test and Add Modem");
        },
        &result);
    EXPECT_EQ(result, 1);
    // With no PIN typed, the result is the name alone.
    EXPECT_EQ(out, "COM2:");
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

}  // namespace
