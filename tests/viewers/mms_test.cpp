// Received MMS header files and the details dialog's logic: the header lines, the content objects
// and their list lines, where a location may lead, and how each object is opened.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_root.h"
#include "viewers/mms_details_settings.h"
#include "viewers/mms_header.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempRoot;
using viewers::ContentOpening;
using viewers::MmsContentObject;
using viewers::MmsHeader;
using viewers::ParseMmsHeader;

TEST(MmsHeader, LinesAreFoundAnywhereInAnyCase) {
    MmsHeader h = ParseMmsHeader(
        "From: +447700900444/TYPE=PLMN\r\n"
        "to:   +447700900111/type=plmn\r\n"
        "\x01\x02 \tSUBJECT:   Holiday  photo \r\n"
        "Content-Type: application/vnd.wap.multipart.related\r\n"
        "X-ZelmoMMS-Content-Location: MMS1\\smil.smil;application/smil;\r\n"
        "x-zelmomms-content-location:   sub/MMS1/text.txt;text/plain;charset=utf-8\r\n"
        "\r\n"
        "From: later@example.org\n"  // after the header part: still read, and it replaces
        "Subject:");
    EXPECT_EQ(h.from, "later@example.org");
    EXPECT_EQ(h.to, "+447700900111");
    EXPECT_EQ(h.subject, "");
    ASSERT_EQ(h.objects.size(), 2u);
    EXPECT_EQ(h.objects[0].location, "MMS1\\smil.smil");
    EXPECT_EQ(h.objects[0].type, "application/smil");
    EXPECT_EQ(h.objects[0].name, "smil.smil");
    EXPECT_EQ(h.objects[1].location, "sub/MMS1/text.txt");
    EXPECT_EQ(h.objects[1].type, "text/plain");
    EXPECT_EQ(h.objects[1].name, "text.txt");
}

TEST(MmsHeader, ValuesAreCut) {
    MmsHeader h = ParseMmsHeader("From: " + std::string(200, 'a') +
                                 "/TYPE=PLMN\nSubject: " + std::string(600, 's') + "\nTo:/TYPE=x");
    EXPECT_EQ(h.from, std::string(149, 'a'));  // cut first, so no "/TYPE=" is left to find
    EXPECT_EQ(h.subject, std::string(499, 's'));
    EXPECT_EQ(h.to, "");
    MmsHeader cutType = ParseMmsHeader("Subject: s\r\nFrom: ab/tYpE=PLMN/TYPE=x");
    EXPECT_EQ(cutType.from, "ab");
    EXPECT_EQ(cutType.subject, "s");  // subjects keep everything
}

TEST(MmsHeader, BadFilesGiveDefinedResults) {
    EXPECT_EQ(ParseMmsHeader("").from, "");
    // No line end at all.
    EXPECT_EQ(ParseMmsHeader("Subject: no end").subject, "no end");
    // A header of 8,191 bytes read, a line cut in the middle.
    std::string big = "From: a\r\n" + std::string(8191 - 21, 'x') + "\r\nSubject: abcdef";
    MmsHeader cut = ParseMmsHeader(big);
    EXPECT_EQ(cut.from, "a");
    EXPECT_EQ(cut.subject, "a");
    // Nothing after a NUL byte; binary garbage.
    EXPECT_EQ(ParseMmsHeader(std::string("From: a\0\nTo: b", 14)).to, "");
    EXPECT_EQ(ParseMmsHeader(std::string("\xff\xfe\x80\n\x01To:\xc3", 9)).to, "\xc3");
}

TEST(MmsHeader, ListLines) {
    struct Case {
        const char* value;
        const char* line;
    } cases[] = {
        {"MMS1\\smil.smil;application/smil;", "smil.smil (application/smil)\tMMS1\\smil.smil"},
        {"sub/MMS1/photo.jpg;image/jpeg", "photo.jpg (image/jpeg)\tsub/MMS1/photo.jpg"},
        {"MMS1\\noformat", "noformat\tMMS1\\noformat"},  // no ";": name only
        {"plain.txt;;x", "plain.txt\tplain.txt"},
    };
    for (const Case& c : cases) {
        MmsHeader h = ParseMmsHeader(std::string("X-ZelmoMMS-Content-Location: ") + c.value);
        ASSERT_EQ(h.objects.size(), 1u) << c.value;
        EXPECT_EQ(viewers::ContentListLine(h.objects[0]), c.line);
    }
}

TEST(MmsHeader, LocationsStayInsideTheDirectory) {
    TempRoot root;
    root.Write("MMS-IN/MMS1/text.txt", "t");
    root.Write("secret.txt", "s");
    fs::create_symlink(root.Path("secret.txt"), root.Path("MMS-IN/MMS1/link.txt"));
    const std::string dir = root.Path("MMS-IN/");
    EXPECT_EQ(viewers::ContentObjectPath(dir, "MMS1\\text.txt"), dir + "MMS1/text.txt");
    EXPECT_EQ(viewers::ContentObjectPath(dir, "MMS1/text.txt"), dir + "MMS1/text.txt");
    EXPECT_EQ(viewers::ContentObjectPath(dir, "MMS1\\missing.jpg"), dir + "MMS1/missing.jpg");
    for (const char* refused :
         {"", "..\\secret.txt", "MMS1/../../secret.txt", "/etc/passwd", "\\etc\\passwd",
          "C:\\Windows\\x.txt", "MMS1\\link.txt", ".", "MMS1/.."}) {
        EXPECT_FALSE(viewers::ContentObjectPath(dir, refused)) << refused;
    }
}

MmsContentObject Object(std::string location, std::string type) {
    MmsContentObject o;
    o.location = location;
    o.type = type;
    o.name = location.substr(location.find_last_of("\\/") + 1);
    return o;
}

TEST(MmsDetails, OpeningRules) {
    struct Case {
        const char* location;
        const char* type;
        ContentOpening withEditor;   // $ZELMOSMS_EDITOR names an editor
        ContentOpening withXdgOpen;  // the editor is xdg-open itself
    } cases[] = {
        // A file with an extension and type text/plain: the associated program.
        {"MMS1\\text.txt", "text/plain", ContentOpening::kAssociatedProgram,
         ContentOpening::kAssociatedProgram},
        // SMIL always in the text editor.
        {"MMS1\\smil.smil", "application/smil", ContentOpening::kTextEditor,
         ContentOpening::kTextEditor},
        {"MMS1\\pres.xml", "APPLICATION/SMIL", ContentOpening::kTextEditor,
         ContentOpening::kOwnView},
        // No extension and a text type: the text editor (xdg-open would guess what it is).
        {"MMS1\\readme", "text/plain", ContentOpening::kTextEditor, ContentOpening::kOwnView},
        // Media by their extension, whatever type the sender claims.
        {"MMS1\\photo.JPG", "image/jpeg", ContentOpening::kAssociatedProgram,
         ContentOpening::kAssociatedProgram},
        {"MMS1\\tune.amr", "", ContentOpening::kAssociatedProgram,
         ContentOpening::kAssociatedProgram},
        {"MMS1\\run.desktop", "image/png", ContentOpening::kOwnView, ContentOpening::kOwnView},
        {"MMS1\\tool.sh", "text/plain", ContentOpening::kOwnView, ContentOpening::kOwnView},
        {"MMS1\\card.vcf", "text/x-vcard", ContentOpening::kOwnView, ContentOpening::kOwnView},
        {"MMS1\\blob", "application/octet-stream", ContentOpening::kOwnView,
         ContentOpening::kOwnView},
        // A "." anywhere in the location is not "no extension".
        {"MMS1.d\\readme", "text/plain", ContentOpening::kOwnView, ContentOpening::kOwnView},
    };
    for (const Case& c : cases) {
        MmsContentObject o = Object(c.location, c.type);
        EXPECT_EQ(viewers::ChooseContentOpening(o, false), c.withEditor) << c.location;
        EXPECT_EQ(viewers::ChooseContentOpening(o, true), c.withXdgOpen) << c.location;
    }
}

TEST(MmsDetails, OwnViewShowsTextOrHex) {
    EXPECT_EQ(viewers::ContentViewText("line one\r\nline\ttwo \xC3\xA9", false),
              "line one\r\nline\ttwo \xC3\xA9");
    EXPECT_EQ(viewers::ContentViewText("text", true), "text\n...");
    EXPECT_EQ(viewers::ContentViewText(std::string("AB\0\x01\xff", 5), false),
              "00000000  41 42 00 01 ff" + std::string(35, ' ') + "AB...\n");
    std::string twoLines = viewers::ContentViewText(std::string(17, '\x7f'), false);
    EXPECT_NE(twoLines.find("\n00000010  7f"), std::string::npos);
}

TEST(MmsDetails, KnownExtensions) {
    for (const char* e : {"jpg", "PNG", "gif", "amr", "mp3", "3gp", "mp4", "txt", "smil"}) {
        EXPECT_TRUE(viewers::IsKnownMediaExtension(e)) << e;
    }
    for (const char* e : {"", "exe", "desktop", "sh", "html", "vcf", "jpg.exe", "pdf"}) {
        EXPECT_FALSE(viewers::IsKnownMediaExtension(e)) << e;
    }
}

}  // namespace
