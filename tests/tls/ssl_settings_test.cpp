// The SSL/TLS page's plain logic: SSL.INI with the scrambled challenge password, the certificate
// dialog's checks in their order, the page's lines and the attribution line.
#include "tls/ssl_settings.h"

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"
#include "users/scrambler.h"

namespace {

using namespace tls;

// Every field filled, with the challenge password "Secret"; the cases below clear fields from this
// base.
CertificateSubject Full() {
    return {"gw.example.com", "ops@example.com", "Acme", "Ops",
            "Munich",         "Bavaria",         "DE",   "Secret"};
}

// focus is the control given the focus, 0 with an empty message when every check passes;
// foreground is expected only for the password mismatch box.
TEST(SslSettings, ChecksInTheirOrder) {
    struct Case {
        const char* name;
        CertificateSubject subject;
        std::string again;
        int focus;
        const char* message;
        bool foreground;
    };
    // Takes a pointer to a member so one lambda can clear any single field of Full().
    auto without = [](std::string CertificateSubject::*field) {
        CertificateSubject s = Full();
        s.*field = "";
        return s;
    };
    CertificateSubject none;
    CertificateSubject optionalEmpty = Full();
    optionalEmpty.department = optionalEmpty.city = optionalEmpty.state = "";
    CertificateSubject threeLetters = Full();
    threeLetters.country = "USA";
    // The rows fix the order of the checks: host, e-mail, company, country, password, and only
    // then the re-entry; department, city and state may be left empty, and a three-letter country
    // is accepted.
    const Case cases[] = {
        {"all empty: the host first", none, "", kCertHost, kFieldRequired, false},
        {"host", without(&CertificateSubject::host), "Secret", kCertHost, kFieldRequired, false},
        {"e-mail", without(&CertificateSubject::email), "Secret", kCertEmail, kFieldRequired,
         false},
        {"company", without(&CertificateSubject::company), "Secret", kCertCompany, kFieldRequired,
         false},
        {"country", without(&CertificateSubject::country), "Secret", kCertCountry, kFieldRequired,
         false},
        {"password", without(&CertificateSubject::password), "", kCertPassword, kFieldRequired,
         false},
        // An empty re-entry is a mismatch, not a missing field.
        {"re-entry empty", Full(), "", kCertPassword, kPasswordsMustMatch, true},
        {"letter case counts", Full(), "secret", kCertPassword, kPasswordsMustMatch, true},
        {"a required field comes before the mismatch", without(&CertificateSubject::country),
         "other", kCertCountry, kFieldRequired, false},
        {"complete", Full(), "Secret", 0, "", false},
        {"optional fields empty", optionalEmpty, "Secret", 0, "", false},
        {"a country of three letters is passed on", threeLetters, "Secret", 0, "", false},
    };
    for (const Case& c : cases) {
        CertificateCheck check = CheckCertificateFields(c.subject, c.again);
        EXPECT_EQ(check.focus, c.focus) << c.name;
        EXPECT_STREQ(check.message, c.message) << c.name;
        EXPECT_EQ(check.foreground, c.foreground) << c.name;
    }
    EXPECT_STREQ(kFieldRequired, "Field is required");  // no exclamation mark in this dialog
}

// All eight keys are written even when empty, and the password is stored scrambled with the host
// name as its key, so loading has to unscramble with the same host.
TEST(SslSettings, WritesAllEightKeysInOrderWithThePasswordScrambled) {
    testsupport::TempRoot root;
    const std::string ini = root.Path("SSL.INI");
    CertificateSubject s = Full();
    s.department = s.city = s.state = "";
    ASSERT_TRUE(SaveCertificateSubject(ini, s));
    EXPECT_EQ(root.Read("SSL.INI"),
              "[SSL]\nHost=gw.example.com\nCountry=DE\nState=\nCity=\nCompany=Acme\n"
              "Department=\nEMail=ops@example.com\nPassword=" +
                  users::Scramble("Secret", "gw.example.com") + "\n");
    CertificateSubject back = LoadCertificateSubject(ini);
    EXPECT_EQ(back.host, s.host);
    EXPECT_EQ(back.email, s.email);
    EXPECT_EQ(back.company, s.company);
    EXPECT_EQ(back.department, "");
    EXPECT_EQ(back.country, "DE");
    EXPECT_EQ(back.password, "Secret");

    // Another host name scrambles the same password anew; the file keeps its key order.
    s.host = "mail.example.org";
    ASSERT_TRUE(SaveCertificateSubject(ini, s));
    const std::string scrambled = users::Scramble("Secret", "mail.example.org");
    EXPECT_NE(scrambled, users::Scramble("Secret", "gw.example.com"));
    EXPECT_NE(root.Read("SSL.INI").find("[SSL]\nHost=mail.example.org\nCountry=DE\n"),
              std::string::npos);
    EXPECT_NE(root.Read("SSL.INI").find("\nPassword=" + scrambled + "\n"), std::string::npos);
    EXPECT_EQ(LoadCertificateSubject(ini).password, "Secret");

    // A file that cannot be written is reported.
    root.Write("blocked/SSL.INI/x", "");
    EXPECT_FALSE(SaveCertificateSubject(root.Path("blocked/SSL.INI"), s));
}

// The 249 limit applies to the plain value: a password of 249 characters is stored as 498
// scrambled letters and still comes back whole.
TEST(SslSettings, ValuesUpTo249CharactersAndThePasswordReadInFull) {
    testsupport::TempRoot root;
    const std::string ini = root.Path("SSL.INI");
    CertificateSubject s = Full();
    s.company = std::string(249, 'c');
    s.password = std::string(248, 'p') + "Q";  // scrambled: 498 letters
    ASSERT_TRUE(SaveCertificateSubject(ini, s));
    CertificateSubject back = LoadCertificateSubject(ini);
    EXPECT_EQ(back.company, s.company);
    EXPECT_EQ(back.password, s.password);

    // Longer values (a file edited by hand) are cut to 249 characters, counted as the fields
    // count them: a character of two bytes is one.
    std::string e249;
    for (int i = 0; i < 249; ++i) {
        e249 += "\xC3\xA9";
    }
    // Worked cut: Host has 300 characters and keeps 249; City is 248 ASCII characters, one
    // two-byte character and "tail", 253 in all, and keeps the first 249, ending on the whole
    // two-byte character; State is 250 two-byte characters and keeps 249 of them, 498 bytes.
    root.Write("SSL.INI", "[SSL]\nHost=" + std::string(300, 'h') +
                              "\nCity=" + std::string(248, 'a') + "\xC3\xA9" +
                              "tail\nState=" + e249 + "\xC3\xA9\n");
    back = LoadCertificateSubject(ini);
    EXPECT_EQ(back.host, std::string(249, 'h'));
    EXPECT_EQ(back.city, std::string(248, 'a') + "\xC3\xA9");
    EXPECT_EQ(back.state, e249);
    s.state = e249;
    // A 498-byte value passes through save and load unchanged, since the limit counts characters.
    ASSERT_TRUE(SaveCertificateSubject(ini, s));
    EXPECT_EQ(LoadCertificateSubject(ini).state, e249);
    // A key missing from the file loads as an empty field.
    EXPECT_EQ(back.email, "");
    // No file: all empty.
    EXPECT_EQ(LoadCertificateSubject(root.Path("none.ini")).host, "");
}

// StoredPassword yields the plain password only when the stored text is a whole, valid scrambling
// under the given host; every other case, including a decoded password holding a control
// character, gives "" instead of partial text.
TEST(SslSettings, StoredPasswordThatDoesNotUnscrambleLeavesTheFieldsEmpty) {
    const std::string host = "gw.example.com";
    struct Case {
        const char* name;
        std::string stored;
        std::string host;
        std::string plain;
    };
    const std::string good = users::Scramble("Secret", host);
    const Case cases[] = {
        {"scrambled with the host", good, host, "Secret"},
        {"empty", "", host, ""},
        {"no host to unscramble with", good, "", ""},
        {"plain text", "Secret", host, ""},
        {"lower-case letters", "abcdefgh", host, ""},
        {"cut short by a letter", good.substr(0, good.size() - 1), host, ""},
        {"letters out of their ranges", "ZZZZZZ", host, ""},
        {"digits and signs", "12=/;\xFF", host, ""},
        {"a control character inside", users::Scramble(std::string("a\tb"), host), host, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoredPassword(c.stored, c.host), c.plain) << c.name;
    }
    testsupport::TempRoot root;
    // LoadCertificateSubject applies the same rule, so an unscrambled password in the file leaves
    // the field empty.
    root.Write("SSL.INI", "[SSL]\nHost=gw.example.com\nPassword=not scrambled\n");
    EXPECT_EQ(LoadCertificateSubject(root.Path("SSL.INI")).password, "");
}

TEST(SslSettings, PageLinesFollowTheCertificate) {
    struct Case {
        CertificateState state;
        const char* line2;
        bool notice;
        bool caShown;
    };
    // The state's first member is whether a certificate is present and its second whether it is
    // signed: the unsigned notice shows only for a present, unsigned certificate, while the CA
    // button follows presence alone.
    const Case cases[] = {
        {{false, false}, kSslNotEnabledText, false, false},
        {{false, true}, kSslNotEnabledText, false, false},  // signed without a certificate: none
        {{true, false}, kSslEnabledText, true, true},
        {{true, true}, kSslEnabledText, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SslLine2(c.state), c.line2);
        EXPECT_EQ(SslLine3(c.state),
                  c.notice ? std::string(kSslUnsignedText) + kSslMoreAboutCas : std::string());
        EXPECT_EQ(RequestCaShown(c.state), c.caShown);
    }
    EXPECT_NE(std::string(kSslEnabledText).find("on the \"Web\" and \"MMSC\" pages"),
              std::string::npos);
    // The CA sentence follows the unsigned notice directly, opening with two spaces.
    EXPECT_EQ(SslLine3({true, false}).substr(std::string(kSslUnsignedText).size()),
              "  For more information about certificate authorities, see "
              "https://en.wikipedia.org/wiki/Certificate_authority.");
}

TEST(SslSettings, AttributionNamesTheToolkitAndItsVersion) {
    struct Case {
        const char* version;
        std::string line;
    };
    // The version text replaces the bare word OpenSSL: null, empty or line-break-only text leaves
    // the word alone, and line breaks inside are dropped without a space, so "OpenSSL\n3.1"
    // becomes "OpenSSL3.1".
    const Case cases[] = {
        {"OpenSSL 3.0.15 3 Sep 2024",
         "SSL/TLS support is built on OpenSSL 3.0.15 3 Sep 2024 (https://www.openssl.org/)."},
        {nullptr, "SSL/TLS support is built on OpenSSL (https://www.openssl.org/)."},
        {"", "SSL/TLS support is built on OpenSSL (https://www.openssl.org/)."},
        {"\r\n", "SSL/TLS support is built on OpenSSL (https://www.openssl.org/)."},
        {"OpenSSL\n3.1", "SSL/TLS support is built on OpenSSL3.1 (https://www.openssl.org/)."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AttributionLine(c.version), c.line) << (c.version ? c.version : "(null)");
    }
    const std::string longText(300, 'v');
    // Overlong version text is cut to 100 characters: 300 v's become 100, with no OpenSSL word
    // added.
    EXPECT_EQ(
        AttributionLine(longText.c_str()),
        "SSL/TLS support is built on " + std::string(100, 'v') + " (https://www.openssl.org/).");
}

}  // namespace
