// The MMS Settings dialog on real widgets with in-process stand-ins of the WAP/GPRS entry points:
// the "Test in Progress" notice stands while the link is dialled, the enabling follows the
// network connection, the lists are filled from the host (serial ports, configured modems), and a
// write that fails keeps the dialog open with nothing lost.
#include "smsc/mms_settings_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/qt/harness.h"
#include "platform/ui/long_operation.h"
#include "smsc/mms_settings.h"
#include "tests/smsc/smsc_env.h"

namespace {

using namespace smsc;
using platform::IDOK;
using platform::MbButtons;
using platform::MbIcon;

platform::UiHarness* g_harness = nullptr;
std::vector<std::string> g_noticesWhileDialling;

int AddConnections(platform::Form* f, int id, int) {
    platform::ListAdd(f, id, "Modem: COM1:");
    platform::ListAdd(f, id, "Mobile GPRS");
    return 2;
}
int Dial(const char*, const char*, const char*, const char*, const char*) {
    // The work runs on a worker thread; the notice is read on the dialog's thread.
    platform::RunOnUiThread([] { g_noticesWhileDialling = g_harness->Notices(); });
    return 0;
}
int HangUp(const char*) {
    return 0;
}
void* Allocate(const char*, int, uint32_t*) {
    static int reservation;
    return &reservation;
}
int Release(void*) {
    return 0;
}
int UserAndPassword(const char* connection, char* user, char* password) {
    std::snprintf(user, app::kGprsTextBufferSize, "%s",
                  std::string(connection) == "Mobile GPRS" ? "gprs" : "");
    password[0] = '\0';
    return 1;
}
int ModemName(const char* connection, char* modem) {
    std::snprintf(modem, app::kGprsTextBufferSize, "%s",
                  std::string(connection) == "Mobile GPRS" ? "COM2:" : "");
    return 1;
}

class MmsDialog : public SmscEnv {
  protected:
    MmsDialog() {
        g_harness = &h_;
        libs_.gprsLib.handle = &libs_;  // counts as bound; never released
        libs_.gprs.RasLoadListOrComboBox = &AddConnections;
        libs_.gprs.WSPRasDial = &Dial;
        libs_.gprs.WSPRasHangUp = &HangUp;
        libs_.gprs.ModemAllocate = &Allocate;
        libs_.gprs.ModemRelease = &Release;
        libs_.gprs.RasGetUserAndPassword = &UserAndPassword;
        libs_.gprs.RasGetModemName = &ModemName;
        services_.libs = &libs_;
        services_.bindGprsLibrary = [] { return true; };
        services_.places.programData = root_.Path("ProgramData/");
        hooks_.elevationCapable = [] { return 0; };
        hooks_.requestReboot = [] { return false; };
    }
    ~MmsDialog() override {
        g_harness = nullptr;
        g_noticesWhileDialling.clear();
    }
    int Run(const std::string& title, const std::function<void()>& script) {
        h_.ExpectDialog("DIALOG_MMSSETTINGS", script);
        return RunMmsSettingsDialog(nullptr, services_, title, hooks_);
    }

    app::PluginLibraries libs_;
    app::PageServices services_;
    MmsDialogHooks hooks_;
    platform::UiHarness h_;
};

TEST_F(MmsDialog, TheNoticeStandsWhileTheLinkIsDialled) {
    Pty port2;
    LinkCom(2, port2.slave);
    WriteIni("[ZIZOD]\nModem1=COM1:\nModem2=SMPP - h:2775\n[SMPP - h:2775]\nMMSURL=m.example\n");
    int result = Run("SMPP - h:2775", [&] {
        // Configured modem, then the port that opens; no selection until one is made.
        EXPECT_EQ(h_.Items("Modem Used:"), (std::vector<std::string>{"(none)", "COM1:", "COM2:"}));
        EXPECT_EQ(h_.Text("Network Connection:"), "");
        h_.Tick("Use Specific Network Connection (GPRS Modem)", true);
        h_.Choose("Network Connection:", "Modem: COM1:");
        EXPECT_TRUE(h_.Enabled("MMS APN:"));
        h_.Choose("Network Connection:", "Mobile GPRS");
        EXPECT_FALSE(h_.Enabled("MMS APN:"));
        EXPECT_EQ(h_.Text("Login Name:"), "gprs");
        EXPECT_EQ(h_.Text("Modem Used:"), "COM2:");
        h_.Type("MMS Proxy Address:", "http://10.0.0.1");
        h_.ExpectBox(kMmsTestOk, MbIcon::Information, MbButtons::Ok, IDOK);
        h_.Click("Test Connection");
        EXPECT_TRUE(h_.Notices().empty());
        h_.Click("Cancel");
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_noticesWhileDialling, (std::vector<std::string>{kMmsTestInProgress}));
    EXPECT_TRUE(h_.ok()) << h_.Report();
}

TEST_F(MmsDialog, AFailedWriteKeepsTheDialogOpen) {
    // The program data directory is missing: the file cannot be written there.
    services_.places.programData = root_.Path("Gone/");
    int result = Run("UCP - h:5000", [&] {
        h_.Type("MMS Server URL:", "http://m.example");
        h_.ExpectBox("Could not save the settings in " + root_.Path("Gone/ZIZOD.INI"),
                     MbIcon::Error, MbButtons::Ok, IDOK);
        h_.Click("OK");
        EXPECT_EQ(h_.Text("MMS Server URL:"), "http://m.example");
        h_.Type("MMS Server URL:", "m.example\tx");
        h_.ExpectBox("Tabs and line breaks are not allowed in this field", MbIcon::Error,
                     MbButtons::Ok, IDOK);
        h_.Click("OK");
        h_.Click("Cancel");
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(h_.ok()) << h_.Report();
    EXPECT_EQ(RunMmsSettingsDialog(nullptr, services_, "", hooks_), 0);  // no title: not opened
}

}  // namespace
