// The SSL/TLS page and the certificate dialog on real widgets with the project's own TLS library,
// bound from the program directory: a real generation in the test's data root, the page's lines
// before and after, ServerCertificatePresent set and never cleared, and the dialog's box that is
// brought to the foreground.
#include "tls/ssl_page.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/ini.h"
#include "platform/qt/harness.h"
#include "tests/support/temp_root.h"
#include "tls/ssl_settings.h"
#include "users/scrambler.h"

namespace {

using namespace platform;

class SslPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ConfigurationChanged = false;
        libs_.directory = PROGRAM_DIR;
        ASSERT_TRUE(app::BindTlsLibrary(libs_));
        ASSERT_NE(libs_.tls.sslInitLib(), 0);
        program_.sslAvailable = true;
        services_.program = &program_;
        services_.libs = &libs_;
        services_.places = app::DataPlacesFromSupportLibrary();
    }
    void TearDown() override {
        app::ReleaseAllLibraries(libs_);
        ConfigurationChanged = false;
    }
    PropertySheet Sheet() {
        PropertySheet sheet;
        sheet.pages.push_back(tls::MakeSslPage(services_));
        SheetPage other;  // a second tab to leave the page and come back to it
        other.title = "Other";
        other.form = FormTemplate{"DIALOG_OTHER", "", {}};
        other.handler = [](Form*, const FormEvent&) { return kAllow; };
        sheet.pages.push_back(other);
        return sheet;
    }
    void FillDialog(UiHarness& h, const std::string& again) {
        h.Type("Host Name:", "localhost");
        h.Type("Administrator E-Mail Address:", "ops@example.com");
        h.Type("Company or Organization Name:", "Acme");
        h.Type("Country Name (2 letter code):", "DE");
        h.Type("Challenge Password:", "Secret");
        h.Type("Re-enter Password:", again);
    }

    testsupport::TempRoot root_{true};
    app::PluginLibraries libs_;
    app::ProgramValues program_;
    app::PageServices services_;
};

TEST_F(SslPageTest, GeneratesWithTheRealLibraryAndShowsTheUnsignedNotice) {
    UiHarness h;
    h.OpenSheet(Sheet());
    EXPECT_EQ(h.Text("#100"), tls::kSslLine1Text);
    EXPECT_EQ(h.Text("#101"), tls::kSslNotEnabledText);
    EXPECT_EQ(h.Text("#102"), "");
    EXPECT_FALSE(h.Visible("Request or Install Certificate from CA"));
    EXPECT_EQ(h.Text("#105").rfind("SSL/TLS support is built on OpenSSL 3.", 0), 0u)
        << h.Text("#105");
    EXPECT_FALSE(program_.serverCertificatePresent);

    // A mismatch first: its box comes to the foreground, the dialog stays open.
    h.ExpectDialog("DIALOG_SSLCERT", [&] {
        FillDialog(h, "secret");
        h.ExpectBox(tls::kPasswordsMustMatch, MbIcon::Error, MbButtons::Ok, IDOK);
        h.Click("Generate Server Certificate");
        ASSERT_FALSE(h.ShownBoxes().empty());
        EXPECT_TRUE(h.ShownBoxes().back().foreground);
        EXPECT_TRUE(h.HasFocus("Challenge Password:"));
        h.Type("Re-enter Password:", "Secret");
        h.Click("Generate Server Certificate");
    });
    h.Click("Generate Server Certificate");
    EXPECT_EQ(h.Text("#101"), tls::kSslEnabledText);
    EXPECT_EQ(h.Text("#102"), tls::SslLine3({true, false}));
    EXPECT_TRUE(h.Visible("Request or Install Certificate from CA"));
    EXPECT_TRUE(program_.serverCertificatePresent);
    EXPECT_TRUE(root_.Exists("ProgramData/SSL.KEY"));
    const std::string ini = tls::SslIniPath(services_.places);
    EXPECT_EQ(IniRead(ini, "SSL", "Password").value_or(""), users::Scramble("Secret", "localhost"));
    EXPECT_FALSE(ConfigurationChanged);

    // The certificate gone behind the console's back: the page says so at its next activation,
    // but ServerCertificatePresent stays set for the rest of the run.
    std::remove(root_.Path("ProgramData/SSL.CRT").c_str());
    h.SelectTab("Other");
    h.SelectTab("SSL/TLS");
    EXPECT_EQ(h.Text("#101"), tls::kSslNotEnabledText);
    EXPECT_FALSE(h.Visible("Request or Install Certificate from CA"));
    EXPECT_TRUE(program_.serverCertificatePresent);

    // Apply writes nothing and leaves the flag of other pages' edits alone.
    ConfigurationChanged = true;
    const std::string before = root_.Read("ProgramData/SSL.INI");
    h.PressSheetButton("OK");
    EXPECT_FALSE(h.SheetOpen());
    EXPECT_TRUE(ConfigurationChanged);
    EXPECT_EQ(root_.Read("ProgramData/SSL.INI"), before);
    EXPECT_TRUE(h.ok()) << h.Report();
}

// A generation that fails (the data directory cannot take the files) is not reported: the page
// shows what the library then finds, and SSL.INI keeps what was typed.
TEST_F(SslPageTest, AFailedGenerationShowsWhatTheLibraryFinds) {
    UiHarness h;
    h.OpenSheet(Sheet());
    // SSL.KEY.new, where the library writes the key first, is taken by a directory.
    root_.Write("ProgramData/SSL.KEY.new/blocker", "");
    h.ExpectDialog("DIALOG_SSLCERT", [&] {
        FillDialog(h, "Secret");
        h.Click("Generate Server Certificate");
    });
    h.Click("Generate Server Certificate");
    EXPECT_EQ(h.Text("#101"), tls::kSslNotEnabledText);
    EXPECT_FALSE(program_.serverCertificatePresent);
    EXPECT_EQ(IniRead(tls::SslIniPath(services_.places), "SSL", "Host").value_or(""), "localhost");
    EXPECT_TRUE(h.ok()) << h.Report();
}

}  // namespace
