// libvovude.so as the console meets it: bound by name from the program directory with the
// console's table (every required name, the optional error texts, and no modem driver update on
// this host), and its entry points: the network connections added to a real drop-down list,
// buffers cut to their sizes, the modem of a "Modem: " entry, a connection's credentials through a
// stub nmcli, and a dial refused before dialling.
#include <gtest/gtest.h>

#include <cstring>

#include "app/plugins/plugin_libraries.h"
#include "platform/qt/harness.h"
#include "platform/ui/sheet.h"
#include "tests/libs/vovude_env.h"

namespace {

class VovudeEntry : public vovudetest::VovudeEnv {
  protected:
    VovudeEntry() { libs_.directory = PROGRAM_DIR; }
    ~VovudeEntry() override { app::ReleaseAllLibraries(libs_); }
    app::PluginLibraries libs_;
};

TEST_F(VovudeEntry, BoundByTheConsolesTable) {
    ASSERT_TRUE(app::BindGprsLibrary(libs_));
    const app::GprsEntryPoints& g = libs_.gprs;
    EXPECT_NE(g.WSPRasGetErrorString, nullptr);
    EXPECT_NE(g.ModemGetCIDForAPN, nullptr);
    EXPECT_EQ(g.ModemDriverUpdateInitStrings, nullptr);

    char text[500];
    EXPECT_EQ(g.WSPRasGetErrorString(691, text, sizeof text), 1);
    EXPECT_NE(std::strstr(text, "password"), nullptr);
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(g.WSPRasGetErrorString(691, text, 8), 1);
    EXPECT_EQ(std::strlen(text), 7u);
    EXPECT_EQ(text[8], 'x');
    EXPECT_EQ(g.WSPRasGetErrorString(42, text, sizeof text), 0);
    EXPECT_STREQ(text, "");

    char modem[app::kGprsTextBufferSize];
    EXPECT_EQ(g.RasGetModemName("Modem: COM3:", modem), 1);
    EXPECT_STREQ(modem, "COM3:");

    InstallNmcli();
    SetShow("Operator", "connection.type:gsm\ngsm.username:u\\:1\ngsm.password:" +
                            std::string(400, 'p') + "\n");
    char user[app::kGprsTextBufferSize];
    char password[app::kGprsTextBufferSize + 8];
    std::memset(password, 'x', sizeof password);
    EXPECT_EQ(g.RasGetUserAndPassword("Operator", user, password), 1);
    EXPECT_STREQ(user, "u:1");
    EXPECT_EQ(std::strlen(password), app::kGprsTextBufferSize - 1);
    EXPECT_EQ(password[app::kGprsTextBufferSize], 'x');
    EXPECT_EQ(g.RasGetUserAndPassword("Nobody", user, password), 0);

    EXPECT_EQ(g.WSPRasDial("Operator", "", "", "", "proxy:99999"), 637);
    EXPECT_EQ(g.WSPRasHangUp("Operator"), 0);
}

TEST_F(VovudeEntry, ConnectionsFillTheDialogsList) {
    ASSERT_TRUE(app::BindGprsLibrary(libs_));
    InstallNmcli();
    root_.Write("nmcli/list", "Zeta\\: mobile:gsm\nLAN:ethernet\n");
    root_.Write("ProgramData/ZIZOD.INI", "[ZIZOD]\nModem1=COM3:\nModem2=COM1:\n");
    constexpr int kList = 100;
    platform::PropertySheet sheet;
    platform::FormTemplate form;
    form.name = "DIALOG_MMSSETTINGS";
    form.controls = {
        {.id = 0, .kind = platform::ControlKind::Label, .text = "Network Connection:"},
        {.id = kList,
         .kind = platform::ControlKind::DropDownList,
         .row = 0,
         .column = 1,
         .sorted = true},
    };
    sheet.pages.push_back(
        {form, [](platform::Form*, const platform::FormEvent&) { return 0; }, "MMS", false});
    platform::UiHarness h;
    h.OpenSheet(sheet);
    EXPECT_EQ(libs_.gprs.RasLoadListOrComboBox(h.TopForm(), kList, app::kGprsAddToList), 3);
    EXPECT_EQ(h.Items("Network Connection:"),
              (std::vector<std::string>{"Modem: COM1:", "Modem: COM3:", "Zeta: mobile"}));
    h.CloseSheet();
    h.Finish();
    EXPECT_TRUE(h.ok());
}

}  // namespace
