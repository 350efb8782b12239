// The page kit on real widgets: a small page built the way every page of the console is (builder,
// id enum, settings table, ConsolePage) loads its keys, keeps a stored value its list does not
// offer, refuses unsafe field text and unwritable files, and answers the sheet's conventions.
#include <gtest/gtest.h>

#include "app/pagekit/page.h"
#include "app/pagekit/settings_form.h"
#include "config/form_ids.h"
#include "platform/qt/harness.h"
#include "platform/ui/builder.h"
#include "tests/support/temp_root.h"

namespace {

using namespace platform;

// The ids run on from config::kFormIds in order, so kGsm and kGprs follow kDefault as the second
// and third buttons of one radio group.
enum SampleId : int { kHost = config::kFormIds, kTls, kCharset, kDefault, kGsm, kGprs };

// Index 0 is the Default button and stores an empty value; the test shows a stored "gprs" checking
// the GPRS button and being written back as "GPRS".
const config::Codec kAccess = config::RadioCodec({"", "GSM", "GPRS"}, 0);

// Only kDefault stands for the radio group, since kAccess maps the group's three buttons to one
// key. The tests show that kYesOrDelete writes "Yes" when ticked and drops the key when not, and
// that kListItem keeps a stored value the list lacks.
const config::SettingsTable kSample{
    {kHost, "Host", &config::kCasedText},
    {kTls, "UseSSL", &config::kYesOrDelete},
    {kCharset, "Charset", &config::kListItem},
    {kDefault, "SMSAccess", &kAccess},
};

// The harness finds the fields by their labels without the '&' mnemonic marks, as in "Host:".
FormTemplate SampleTemplate() {
    FormBuilder b("DIALOG_SAMPLE");
    b.Field("&Host:", kHost).Row();
    b.Check(kTls, "Use &TLS").Row();
    b.Field("&Character Set:", kCharset, ControlKind::DropDownList).Row();
    b.Radio(kDefault, "Default", 1).Radio(kGsm, "GSM", 1).Radio(kGprs, "GPRS", 1);
    return b.Build();
}

SheetPage SamplePage(const std::string& ini, app::PageRules rules) {
    // The page reads and writes the [ZIZOD] section of the given ini file.
    config::SettingsPlace place{ini, "ZIZOD"};
    auto own = [place](Form* f, const FormEvent& e) -> int {
        switch (e.type) {
            // The offered items go in before ShowSettings, so a stored value the list lacks is
            // added after them: utf-8, iso-8859-1, then koi8-r.
            case FormEventType::Init:
                for (const char* item : {"utf-8", "iso-8859-1"}) {
                    ListAdd(f, kCharset, item);
                }
                app::ShowSettings(f, kSample, place);
                return kAllow;
            case FormEventType::Command:
                // Any command counts as an edit, which is what makes Cancel ask later.
                MarkConfigurationChanged(f);
                return kAllow;
            case FormEventType::Apply:
                // A refused field stops the apply before anything is written; a failed write from
                // ApplySettings is passed back the same way and keeps the sheet open.
                if (!app::CheckSettingFields(f, kSample)) {
                    return kRefuse;
                }
                return app::ApplySettings(f, kSample, place);
            default:
                return kAllow;
        }
    };
    return app::ConsolePage("Sample", SampleTemplate(), own, rules);
}

// With the default rules, an apply leaves ConfigurationChanged as it was.
PropertySheet SampleSheet(const std::string& ini, app::PageRules rules = {}) {
    PropertySheet sheet;
    sheet.pages.push_back(SamplePage(ini, rules));
    return sheet;
}

TEST(PageKit, LoadsKeepsAnUnofferedValueAndAppliesTheTable) {
    testsupport::TempRoot root;
    const std::string ini = root.Path("ZIZOD.INI");
    root.Write("ZIZOD.INI", "[ZIZOD]\nHost=Example\nUseSSL=yes\nCharset=koi8-r\nSMSAccess=gprs\n");
    // ConfigurationChanged is shared by all the tests, so each test clears it before opening a
    // sheet.
    ConfigurationChanged = false;
    UiHarness h;
    h.OpenSheet(SampleSheet(ini, {.applyClearsChanged = true}));
    EXPECT_EQ(h.Text("Host:"), "Example");
    EXPECT_TRUE(h.Checked("Use TLS"));
    EXPECT_TRUE(h.Checked("GPRS"));
    EXPECT_EQ(h.Items("Character Set:"),
              (std::vector<std::string>{"utf-8", "iso-8859-1", "koi8-r"}));
    EXPECT_EQ(h.Text("Character Set:"), "koi8-r");

    // Opening and applying drops nothing, not even the charset the list does not offer.
    h.Type("Host:", "example");
    EXPECT_TRUE(ConfigurationChanged);
    h.PressSheetButton("Apply");
    EXPECT_EQ(root.Read("ZIZOD.INI"),
              "[ZIZOD]\nHost=example\nUseSSL=Yes\nCharset=koi8-r\nSMSAccess=GPRS\n");
    // Only because of applyClearsChanged; the other tests leave the flag set.
    EXPECT_FALSE(ConfigurationChanged);  // this page's rules: apply stores every edit

    h.Tick("Use TLS", false);
    h.Click("Default");
    h.PressSheetButton("OK");
    EXPECT_EQ(h.SheetResult(), IDOK);
    // Unticking removes UseSSL altogether, and Default stores an empty SMSAccess.
    EXPECT_EQ(root.Read("ZIZOD.INI"), "[ZIZOD]\nHost=example\nCharset=koi8-r\nSMSAccess=\n");
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST(PageKit, RefusesUnsafeTextAndUnwritableFiles) {
    testsupport::TempRoot root;
    const std::string ini = root.Path("ZIZOD.INI");
    root.Write("ZIZOD.INI", "[ZIZOD]\nHost=a\n");
    ConfigurationChanged = false;
    {
        UiHarness h;
        h.OpenSheet(SampleSheet(ini));
        // The box is expected during OK, where CheckSettingFields rejects the tab; the refusal
        // keeps the sheet open and leaves the file untouched.
        h.Type("Host:", "b\tUseSSL=Yes");
        h.ExpectBox("Tabs and line breaks are not allowed in this field", MbIcon::Error,
                    MbButtons::Ok, IDOK);
        h.PressSheetButton("OK");
        EXPECT_TRUE(h.SheetOpen());
        EXPECT_EQ(root.Read("ZIZOD.INI"), "[ZIZOD]\nHost=a\n");
        EXPECT_TRUE(h.ok()) << h.Report();
    }
    // A file that cannot be replaced (its directory is gone and a file stands in its place).
    testsupport::TempRoot other;
    // A plain file named ProgramData means no ZIZOD.INI can ever be made under it.
    other.Write("ProgramData", "not a directory");
    const std::string unreachable = other.Path("ProgramData/ZIZOD.INI");
    ConfigurationChanged = false;
    UiHarness h;
    h.OpenSheet(SampleSheet(unreachable));
    h.Type("Host:", "b");
    h.ExpectBox("Could not save the settings in " + unreachable, MbIcon::Error, MbButtons::Ok,
                IDOK);
    h.PressSheetButton("OK");
    EXPECT_TRUE(h.SheetOpen());
    EXPECT_TRUE(ConfigurationChanged);  // nothing was stored
    EXPECT_TRUE(h.ok()) << h.Report();
}

TEST(PageKit, CancelAsksWhileChangesAreUnsaved) {
    testsupport::TempRoot root;
    ConfigurationChanged = false;
    UiHarness h;
    h.OpenSheet(SampleSheet(root.Path("ZIZOD.INI")));
    h.Tick("Use TLS", true);
    // Answering No to the first prompt keeps the sheet open; Yes to the second closes it with
    // IDCANCEL and writes nothing.
    h.ExpectBox("Exit without saving configuration changes?", MbIcon::Question,
                MbButtons::YesNoCancel, IDNO);
    h.PressSheetButton("Cancel");
    EXPECT_TRUE(h.SheetOpen());
    h.ExpectBox("Exit without saving configuration changes?", MbIcon::Question,
                MbButtons::YesNoCancel, IDYES);
    h.PressSheetButton("Cancel");
    EXPECT_EQ(h.SheetResult(), IDCANCEL);
    EXPECT_FALSE(root.Exists("ZIZOD.INI"));
    EXPECT_TRUE(h.ok()) << h.Report();
    // The ticked box left the shared flag set, so it is cleared again for the tests that follow.
    ConfigurationChanged = false;
}

}  // namespace
