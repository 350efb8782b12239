// The SMPP, SMPP advanced, UCP/EMI and CIMD2 Connection dialogs on real widgets, opened from the
// SMSC page as the operator opens them: the Test button against live peers (the result box with
// the session's transcript as details), a failure kept open on No, the field checks, the enabling,
// the advanced dialog, the stored-settings title through edits and a test, the question while the
// gateway service runs, and a machine without the protocol libraries. Also the pictures in docs/.
#include <gtest/gtest.h>

#include "platform/ini.h"
#include "platform/qt/harness.h"
#include "smsc/login_settings.h"
#include "smsc/smpp_advanced_settings.h"
#include "smsc/smpp_settings.h"
#include "smsc/smsc_page.h"
#include "tests/smsc/peer_env.h"

namespace {

using namespace smsc;
using platform::IDCANCEL;
using platform::IDNO;
using platform::IDOK;
using platform::IDYES;
using platform::MbButtons;
using platform::MbIcon;
using protocoltest::Peer;

constexpr const char* kPassword = "secret";

class ConnectionDialogsUi : public PeerEnv {
  protected:
    ConnectionDialogsUi() {
        platform::ConfigurationChanged = false;
        program_.configFilePath = Ini();
        program_.sslAvailable = libs_.tlsLib.bound();
        services_.program = &program_;
        services_.libs = &libs_;
        services_.places = app::DataPlacesFromSupportLibrary();
        services_.serviceActive = [this] { return serviceActive_; };
        services_.dialogs.mmsSettings = [this](platform::Form*, const std::string& title) {
            mmsTitles_.push_back(title);
            return 1;
        };
    }
    void Open() {
        platform::PropertySheet sheet;
        sheet.pages.push_back(MakeSmscPage(services_));
        sheet.pages.back().title = "SMSC";
        h_.OpenSheet(sheet);
    }
    // The details of the last box shown.
    std::string LastDetails() const {
        return h_.ShownBoxes().empty() ? std::string() : h_.ShownBoxes().back().details;
    }

    app::ProgramValues program_;
    app::PageServices services_;
    int serviceActive_ = 0;
    std::vector<std::string> mmsTitles_;
    platform::UiHarness h_;
};

// Test on the SMSC page runs the dialog's test at once on the live peer: only the result box,
// the transcript behind its "Show Details...", nothing written.
TEST_F(ConnectionDialogsUi, TestButtonOfEachKindAgainstTheLivePeers) {
    if (!Missing().empty()) {
        GTEST_SKIP() << Missing();
    }
    Peer smpp, ucp, cimd;
    ASSERT_TRUE(smpp.StartNode("smpp-peer.js", {"--user", "zelmo", "--password", kPassword}));
    ASSERT_TRUE(ucp.StartNode("ucp-peer.js", {"--user", "0612345", "--password", kPassword}));
    ASSERT_TRUE(cimd.StartNode("cimd-peer.js", {"--user", "zelmo", "--password", kPassword}));
    const std::string s = "SMPP - 127.0.0.1:" + std::to_string(smpp.port());
    const std::string u = "UCP - 127.0.0.1:" + std::to_string(ucp.port());
    const std::string c = "CIMD - 127.0.0.1:" + std::to_string(cimd.port());
    const std::string ini = "[ZIZOD]\nModem1=" + s + "\nModem2=" + u + "\nModem3=" + c + "\n[" + s +
                            "]\nUserName=zelmo\nPassword=" + kPassword + "\nAddressRange=^44\n[" +
                            u + "]\nUserName=0612345\nPassword=" + kPassword + "\n[" + c +
                            "]\nUserName=zelmo\nPassword=" + kPassword + "\n";
    WriteIni(ini);
    Open();
    struct Kind {
        std::string title;
        const char* ok;
        const char* transcript;
    } kinds[] = {{s, "SMPP Connection OK", "bind_transmitter"},
                 {u, "UCP Connection OK", "UCP session to 127.0.0.1"},
                 {c, "CIMD Connection OK", "CIMD session to 127.0.0.1"}};
    for (const Kind& k : kinds) {
        h_.Choose("SMSC Connections:", k.title);
        h_.ExpectBox(k.ok, MbIcon::Information, MbButtons::Ok, IDOK);
        h_.Click("Test");
        EXPECT_TRUE(h_.ok()) << h_.Report();
        EXPECT_NE(LastDetails().find(k.transcript), std::string::npos) << LastDetails();
        EXPECT_EQ(LastDetails().find(kPassword), std::string::npos) << LastDetails();
    }
    EXPECT_EQ(ReadIni(), ini);
}

// A failed test answered No leaves the dialog open on the host field; its box offers to save with
// No as default. Pictures of the dialog and of the box with its details opened go to docs/.
TEST_F(ConnectionDialogsUi, SmppFailureKeepsTheDialogOpenAndYesSaves) {
    if (!Missing().empty()) {
        GTEST_SKIP() << Missing();
    }
    Peer smpp;
    ASSERT_TRUE(smpp.StartNode("smpp-peer.js", {"--user", "zelmo", "--password", kPassword}));
    const std::string s = "SMPP - 127.0.0.1:" + std::to_string(smpp.port());
    WriteIni("[ZIZOD]\nModem1=" + s + "\n[" + s +
             "]\nRouteName=Operator A\nUserName=zelmo\nPassword=wrong\nSystemType=VMA\n"
             "SenderAddress=Zelmo\nReceive=Yes\nRoute1=+4477\nRoute2=+4478\n");
    Open();
    const std::string failure =
        "Unable to login to SMPP server with specified parameters.\r\nESME_RINVPASWD "
        "(0x0000000E): Invalid Password\r\n\r\nSave connection?";
    h_.ExpectBox(failure, MbIcon::Error, MbButtons::YesNo, IDNO);
    h_.ExpectDialog("DIALOG_SMPP", [&] {
        EXPECT_EQ(h_.Text("Server Host Name:"), "127.0.0.1");
        EXPECT_EQ(h_.Text("ZelmoSMS Route Name:"), "Operator A");
        if (const char* docs = std::getenv("ZELMO_DOCS_DIR")) {
            h_.Screenshot(std::string(docs) + "/smpp-connection.png");
        }
        h_.Type("Password:", "Secret");
        h_.ExpectBox(failure, MbIcon::Error, MbButtons::YesNo, IDYES);
        h_.Click("OK");
    });
    h_.Choose("SMSC Connections:", "Operator A (" + s + ")");
    h_.Click("Test");
    EXPECT_TRUE(h_.ok()) << h_.Report();
    const platform::MessageBoxRequest& box = h_.ShownBoxes().front();
    EXPECT_EQ(box.defaultButton, 1);  // No
    EXPECT_NE(box.details.find("status=0x0000000E"), std::string::npos) << box.details;
    if (const char* docs = std::getenv("ZELMO_DOCS_DIR")) {
        h_.ScreenshotBox(box, std::string(docs) + "/smpp-failure-details.png");
    }
    // Yes saved the case-only change of the password.
    h_.PressSheetButton("Apply");
    EXPECT_EQ(platform::IniRead(Ini(), s, "Password").value_or(""), "Secret");
    EXPECT_FALSE(platform::IniRead(Ini(), "SMPP", "AddressRange"));
}

// Editing, testing and renaming before the apply keeps every stored key: the test returns the
// entry with its SaveRoute, so the rename still copies the stored section.
TEST_F(ConnectionDialogsUi, EditTestAndRenameKeepEveryStoredKey) {
    if (!Missing().empty()) {
        GTEST_SKIP() << Missing();
    }
    Peer smpp;
    ASSERT_TRUE(smpp.StartNode("smpp-peer.js", {"--user", "zelmo", "--password", kPassword}));
    const std::string port = std::to_string(smpp.port());
    const std::string s = "SMPP - 127.0.0.1:" + port;
    WriteIni("[ZIZOD]\nModem1=" + s + "\n[" + s + "]\nUserName=zelmo\nPassword=old\n" +
             "KeepAlive=30\nWindowSize=10\nRoute1=+44\n");
    Open();
    h_.ExpectDialog("DIALOG_SMPP", [&] {
        h_.Type("Password:", kPassword);
        h_.ExpectBox("SMPP Connection OK", MbIcon::Information, MbButtons::Ok, IDOK);
        h_.Click("OK");
    });
    h_.DoubleClick("SMSC Connections:", s);
    h_.ExpectBox("SMPP Connection OK", MbIcon::Information, MbButtons::Ok, IDOK);
    h_.Click("Test");
    h_.ExpectDialog("DIALOG_SMPP", [&] {
        h_.Type("Server Host Name:", "localhost");
        h_.ExpectBox("SMPP Connection OK", MbIcon::Information, MbButtons::Ok, IDOK);
        h_.Click("OK");
    });
    h_.DoubleClick("SMSC Connections:", s);
    h_.PressSheetButton("Apply");
    EXPECT_TRUE(h_.ok()) << h_.Report();
    const std::string renamed = "SMPP - localhost:" + port;
    EXPECT_EQ(ReadIni(), "[ZIZOD]\nModem1=" + renamed + "\n[" + renamed +
                             "]\nUserName=zelmo\nPassword=" + kPassword +
                             "\nKeepAlive=30\nWindowSize=10\nRoute1=+44\nRouteName=" + s +
                             "\nSMPPVersion=v3.4\n"
                             "SenderAddressOverride=Yes\nReceive=No\nReceiveMMS=No\nUseSSL=No\n");
}

// The field checks and the enabling of SMPP Connection, and the advanced dialog's.
TEST_F(ConnectionDialogsUi, SmppFieldsAndTheAdvancedDialog) {
    WriteIni("[ZIZOD]\nModem1=SMPP - h:2775\n[SMPP - h:2775]\nUserName=" + std::string(10000, 'u') +
             "\n");
    program_.sslAvailable = false;
    Open();
    h_.ExpectDialog("DIALOG_SMPP", [&] {
        EXPECT_FALSE(h_.Visible("Use SSL/TLS"));
        EXPECT_EQ(h_.Text("User Name:").size(), 149u);
        EXPECT_TRUE(h_.Checked("v3.4"));
        EXPECT_TRUE(h_.Checked("Allow Sender Address Override"));
        EXPECT_FALSE(h_.Enabled("Allow Sender Address Override"));
        h_.Type("Sender Address:", "Zelmo");
        EXPECT_TRUE(h_.Enabled("Allow Sender Address Override"));
        EXPECT_FALSE(h_.Enabled("Route SMS to Local User:"));
        EXPECT_FALSE(h_.Enabled("MMS Settings"));
        h_.Tick("Receive SMS Messages", true);
        EXPECT_TRUE(h_.Enabled("Route SMS to Local User:"));
        EXPECT_FALSE(h_.Enabled("MMS Settings"));
        h_.Tick("Recieve MMS Messages", true);
        EXPECT_TRUE(h_.Enabled("MMS Settings"));
        h_.Click("MMS Settings");
        for (const char* port : {"0", "65536", "-1", "abc"}) {
            h_.Type("Server Port:", port);
            h_.ExpectBox("Invalid Port Number", MbIcon::Error, MbButtons::Ok, IDOK);
            h_.Click("OK");
        }
        h_.Type("Server Port:", "");
        h_.ExpectBox("Field is required", MbIcon::Error, MbButtons::Ok, IDOK);
        h_.Click("OK");
        h_.Type("Server Port:", "65535");
        h_.Type("System Type:", "a\tb");
        h_.ExpectBox(config::kUnsafeFieldMessage, MbIcon::Error, MbButtons::Ok, IDOK);
        h_.Click("OK");
        h_.Type("System Type:", "");
        h_.ExpectDialog("DIALOG_SMPPADVANCED", [&] {
            EXPECT_EQ(h_.Text("Keep-alive interval:"), "58");
            EXPECT_TRUE(h_.Checked("Encode long text messages with 7-bit packed encoding"));
            EXPECT_FALSE(h_.Enabled("Service Type:"));
            h_.Tick("Use WEMT teleservice (CDMA) for EMS Messages", true);
            EXPECT_EQ(h_.Text("Service Type:"), "WEMT");
            EXPECT_FALSE(h_.Enabled("Window Size (packets):"));
            h_.Tick("Enable SMPP Async Mode (windowing)", true);
            EXPECT_EQ(h_.Text("Window Size (packets):"), "5");
            h_.Tick("Send and Receive Messages over the same connection (SMPP Transceiver)", true);
            EXPECT_EQ(h_.Text("#" + std::to_string(kAdvTransmitterLabel)), kTransceiverLabel);
            EXPECT_FALSE(h_.Enabled("#" + std::to_string(kAdvReceiverCount)));
            h_.Choose("SMSC Character Set:", "Telstra ASCII 437");
            h_.Type("#" + std::to_string(kAdvTransmitterCount), "x");
            h_.ExpectBox(kSessionsNotNumeric, MbIcon::Error, MbButtons::Ok, IDOK);
            h_.Click("OK");
            h_.Tick("Send and Receive Messages over the same connection (SMPP Transceiver)", false);
            EXPECT_EQ(h_.Text("#" + std::to_string(kAdvTransmitterLabel)),
                      "# Transmitter Sessions");
            h_.Type("#" + std::to_string(kAdvTransmitterCount), " 0");
            h_.Type("#" + std::to_string(kAdvReceiverCount), "0");
            h_.ExpectBox(kSessionsZero, MbIcon::Error, MbButtons::Ok, IDOK);
            h_.Click("OK");
            h_.Type("#" + std::to_string(kAdvReceiverCount), "2");
            h_.Click("OK");
        });
        h_.Click("Advanced Settings");
        // No SMSC answers at "h": the connect fails, and Yes saves all the same.
        h_.ExpectBox("Unable to connect to SMPP server at h:65535\r\n\r\nSave connection?",
                     MbIcon::Error, MbButtons::YesNo, IDYES);
        h_.Click("OK");
    });
    h_.DoubleClick("SMSC Connections:", "SMPP - h:2775");
    EXPECT_TRUE(h_.ok()) << h_.Report();
    EXPECT_EQ(mmsTitles_, std::vector<std::string>{"SMPP - h:2775"});
    h_.PressSheetButton("Apply");
    const std::string section = "SMPP - h:65535";
    for (auto [key, value] :
         std::vector<std::pair<const char*, const char*>>{{"EMSServiceType", "WEMT"},
                                                          {"WindowSize", "5"},
                                                          {"SMSCCharset", "Telstra"},
                                                          {"TransmitterCount", "0"},
                                                          {"ReceiverCount", "2"},
                                                          {"LongSMSAlt", "No"},
                                                          {"SenderAddress", "Zelmo"},
                                                          {"ReceiveMMS", "Yes"}}) {
        EXPECT_EQ(platform::IniRead(Ini(), section, key).value_or("<none>"), value) << key;
    }
    EXPECT_EQ(platform::IniRead(Ini(), section, "UserName").value_or("").size(), 149u);
}

// While the gateway service runs the dialog asks before testing; No saves without a test.
TEST_F(ConnectionDialogsUi, ServiceActiveQuestion) {
    WriteIni("[ZIZOD]\nModem1=UCP - 127.0.0.1:1\n[UCP - 127.0.0.1:1]\nUserName=u\n");
    serviceActive_ = 1;
    Open();
    h_.ExpectDialog("DIALOG_UCP", [&] {
        h_.Type("Keep-alive:", "abc");
        h_.ExpectBox(kServiceActiveQuestion, MbIcon::Question, MbButtons::YesNo, IDNO);
        h_.Click("OK");
    });
    h_.DoubleClick("SMSC Connections:", "UCP - 127.0.0.1:1");
    EXPECT_TRUE(h_.ok()) << h_.Report();
    h_.PressSheetButton("Apply");
    EXPECT_FALSE(platform::IniRead(Ini(), "UCP - 127.0.0.1:1", "KeepAlive"));
    EXPECT_EQ(platform::IniRead(Ini(), "UCP - 127.0.0.1:1", "ReceiveMMS").value_or(""), "No");
}

// Without the protocol libraries: an SMPP connection still opens, and its test says the library
// is missing; the UCP/EMI dialog closes at once, so Properties does nothing.
TEST_F(ConnectionDialogsUi, WithoutTheLibraries) {
    app::ReleaseAllLibraries(libs_);
    WriteIni("[ZIZOD]\nModem1=SMPP - h:1\nModem2=UCP - h:1\n");
    Open();
    h_.ExpectDialog("DIALOG_SMPP", [&] {
        h_.ExpectBox(kSmppLibraryMissing, MbIcon::Error, MbButtons::YesNo, IDNO);
        h_.Click("OK");
        h_.Click("Cancel");
    });
    h_.DoubleClick("SMSC Connections:", "SMPP - h:1");
    h_.DoubleClick("SMSC Connections:", "UCP - h:1");
    EXPECT_TRUE(h_.ok()) << h_.Report();
    EXPECT_FALSE(platform::ConfigurationChanged);
}

}  // namespace
