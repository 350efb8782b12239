// Settings tables: each common codec both ways, where a row's value comes from, and what a page's
// apply writes or a connection dialog returns.
#include "config/settings_table.h"

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"

namespace {

using namespace config;

// One codec check: the stored text is loaded and compared with shownAfterLoad, then shownToSave is
// saved and compared with saved, where nullopt means the key is deleted.
struct CodecCase {
    const char* name;
    const Codec* codec;
    const char* stored;
    Shown shownAfterLoad;
    Shown shownToSave;
    std::optional<std::string> saved;
};

TEST(SettingsCodecs, LoadAndSave) {
    // Labels pair by position with stored values, and 0 is the index shown when nothing matches.
    // Loading matches stored values in any letter case. Saving the Default label, whose stored
    // value is empty, gives nullopt.
    const Codec charset = ChoiceCodec({"Default", "IA5 (GSM)", "iso-8859-15 (Latin-9)"},
                                      {"", "IA5", "iso-8859-15"}, 0);
    // Loading picks the button whose value matches in any letter case and index 0 otherwise.
    // Saving index 1 gives "GSM", and index 0 gives an empty value rather than a delete.
    const Codec access = RadioCodec({"", "GSM", "GPRS"}, 0);
    const CodecCase cases[] = {
        {"text", &kText, "Abc", {.text = "Abc"}, {.text = "x y"}, "x y"},
        {"text kept empty", &kText, "", {.text = ""}, {.text = ""}, ""},
        {"text or delete", &kTextOrDelete, "v", {.text = "v"}, {.text = ""}, std::nullopt},
        {"yes/no on", &kYesNo, "TRUE", {.checked = true}, {.checked = true}, "Yes"},
        {"yes/no off", &kYesNo, "", {.checked = false}, {.checked = false}, "No"},
        {"yes or delete", &kYesOrDelete, "1", {.checked = true}, {.checked = false}, std::nullopt},
        {"yes or empty", &kYesOrEmpty, "no", {.checked = false}, {.checked = false}, ""},
        {"inverted: Disable=Yes shows clear",
         &kInvertedYes,
         "Yes",
         {.checked = false},
         {.checked = false},
         "Yes"},
        {"inverted: ticked deletes",
         &kInvertedYes,
         "",
         {.checked = true},
         {.checked = true},
         std::nullopt},
        {"number", &kNumberOrEmpty, "8800", {.text = "8800"}, {.text = " 25x"}, "25"},
        {"number zero is empty", &kNumberOrEmpty, "0", {.text = ""}, {.text = "0"}, ""},
        {"number not a number", &kNumberOrEmpty, "abc", {.text = ""}, {.text = "abc"}, ""},
        {"number -1 as unsigned",
         &kNumberOrEmpty,
         "-1",
         {.text = "4294967295"},
         {.text = "-1"},
         "4294967295"},
        {"number or delete", &kNumberOrDelete, "", {.text = ""}, {.text = ""}, std::nullopt},
        {"list item", &kListItem, "koi8-r", {.text = "koi8-r"}, {.text = ""}, std::nullopt},
        {"choice case-blind", &charset, "ia5", {.text = "IA5 (GSM)"}, {.text = "IA5 (GSM)"}, "IA5"},
        {"choice unknown",
         &charset,
         "koi8-r",
         {.text = "Default"},
         {.text = "Default"},
         std::nullopt},
        {"radio", &access, "gprs", {.choice = 2}, {.choice = 1}, "GSM"},
        {"radio unknown", &access, "umts", {.choice = 0}, {.choice = 0}, ""},
    };
    for (const CodecCase& c : cases) {
        // Number rows skip leading spaces and stop at the first non-digit (" 25x" saves "25").
        // Zero and non-numbers show empty, and "-1" wraps to 4294967295 as a 32-bit unsigned value
        // both ways.
        Shown loaded = c.codec->load(c.stored);
        EXPECT_EQ(loaded.text, c.shownAfterLoad.text) << c.name;
        EXPECT_EQ(loaded.checked, c.shownAfterLoad.checked) << c.name;
        EXPECT_EQ(loaded.choice, c.shownAfterLoad.choice) << c.name;
        EXPECT_EQ(c.codec->save(c.shownToSave), c.saved) << c.name;
    }
    EXPECT_FALSE(kText.matchCase);
    EXPECT_TRUE(kCasedText.matchCase);
    // The codec has one button per value.
    EXPECT_EQ(access.buttons, 3);
}

TEST(SettingsTable, ValueComesFromEntryThenSectionThenInheritedThenFallback) {
    testsupport::TempRoot root;
    root.Write("ZIZOD.INI",
               "[ZIZOD]\nReceiveSMS=Yes\nReceiveMMS=Yes\n"
               "[Modem - COM1:]\nPIN=1234\nPhoneNumber=555\n");
    const SettingsPlace place = EntryPlace(root.Path("ZIZOD.INI"), "COM1:\tPIN=9999");
    const SettingRow pin{1, "PIN"};
    const SettingRow phone{2, "PhoneNumber"};
    // The fifth field names a section that replaces the connection's own, as the gateway row
    // shows. The sixth names a section to fall back on, which ReceiveSMS is read from.
    const SettingRow receive{3, "ReceiveSMS", &kYesNo, "", nullptr, "ZIZOD"};
    const SettingRow reboot{4, "RebootOnModemError", &kYesNo, "No", nullptr, "ZIZOD"};
    const SettingRow gateway{5, "ReceiveMMS", &kYesNo, "", "ZIZOD"};
    EXPECT_EQ(LoadedValue(pin, place), "9999");     // pending in the entry
    EXPECT_EQ(LoadedValue(phone, place), "555");    // stored in the connection's section
    EXPECT_EQ(LoadedValue(receive, place), "Yes");  // inherited from [ZIZOD]
    EXPECT_EQ(LoadedValue(reboot, place), "No");    // the fallback
    EXPECT_EQ(LoadedValue(gateway, place), "Yes");  // a row with its own section
    EXPECT_EQ(StoredValueOf(pin, place), "1234");   // the INI alone
    // StoredValueOf ignores the fallback and gives nullopt when no section holds the key.
    EXPECT_EQ(StoredValueOf(reboot, place), std::nullopt);

    SettingsPlace cut = place;
    cut.size = 3;
    EXPECT_EQ(LoadedValue(phone, cut), "55");  // cut as a buffer of `size` characters holds it
}

// Loading shows WebPort 1, an unticked box for the inverted WebDisableMMS=Yes, and WebMenu ticked
// from its "Yes" fallback. After the edits, the cleared number is written empty, the ticked
// inverted row deletes its key, and WebMenu is appended. Other stays untouched, all in one
// IniApply.
TEST(SettingsTable, PageApplyWritesAndDeletesInOneBatch) {
    testsupport::TempRoot root;
    root.Write("ZIZOD.INI", "[ZIZOD]\nWebDisableMMS=Yes\nWebPort=1\nOther=kept\n");
    const SettingsTable table{
        {1, "WebPort", &kNumberOrEmpty, "8800"},
        {2, "WebDisableMMS", &kInvertedYes},
        {3, "WebMenu", &kYesNo, "Yes"},
    };
    SettingsPlace place{root.Path("ZIZOD.INI"), "ZIZOD"};
    std::vector<Shown> shown;
    for (const SettingRow& row : table) {
        shown.push_back(LoadRow(row, place));
    }
    EXPECT_EQ(shown[0].text, "1");
    EXPECT_FALSE(shown[1].checked);
    EXPECT_TRUE(shown[2].checked);
    shown[0].text = "";
    shown[1].checked = true;
    platform::IniBatch batch;
    AddToBatch(batch, SaveRows(table, shown, place));
    ASSERT_TRUE(platform::IniApply(place.iniPath, batch));
    EXPECT_EQ(root.Read("ZIZOD.INI"), "[ZIZOD]\nWebPort=\nOther=kept\nWebMenu=Yes\n");
}

// SaveRows turns control states into settings. DiffersFromStored compares each one with the stored
// value using its row's codec case rule. EditedSettings keeps all three rows and carries matchCase
// along, which is what BuildConnectionResult later filters on.
TEST(SettingsTable, DialogResultKeepsOnlyChangesByEachRowsCaseRule) {
    testsupport::TempRoot root;
    root.Write("ZIZOD.INI", "[SMPP - host:1]\nPassword=secret\nHost=Example\n");
    const SettingsTable table{{1, "Password", &kCasedText}, {2, "Host"}, {3, "SystemType"}};
    const SettingsPlace place = EntryPlace(root.Path("ZIZOD.INI"), "SMPP - host:1");
    std::vector<SavedSetting> saved =
        SaveRows(table, {{.text = "Secret"}, {.text = "EXAMPLE"}, {.text = ""}}, place);
    EXPECT_TRUE(DiffersFromStored(saved[0], place));   // case counts for a password
    EXPECT_FALSE(DiffersFromStored(saved[1], place));  // and not for a host
    EXPECT_FALSE(DiffersFromStored(saved[2], place));  // missing and empty are the same
    std::vector<EditedSetting> edited = EditedSettings(saved);
    ASSERT_EQ(edited.size(), 3u);
    EXPECT_TRUE(edited[0].matchCase);
    EXPECT_EQ(edited[0].value, "Secret");
}

// Entries use TAB as their field separator, and an INI value ends at a line break, so TAB, CR and
// LF are rejected. Non-ASCII letters and "=[]" pass.
TEST(SettingsTable, FieldTextWithTabOrLineBreakIsUnsafe) {
    for (const char* bad : {"a\tb", "a\rb", "a\nb", "\t"}) {
        EXPECT_FALSE(IsSafeFieldText(bad)) << bad;
    }
    for (const char* good : {"", "a b", "ä/;=[]"}) {
        EXPECT_TRUE(IsSafeFieldText(good)) << good;
    }
}

}  // namespace
