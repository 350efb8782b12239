// The plain logic of the HTTP Connection dialog: the server URL taken apart and built again (a
// table, and the round trip), the template and host checks, the codecs, the server types listed
// from real folders (private data before the program directory, dot names, links that lead out),
// TEMPLATE.INI files (complete, partial, garbage, gone), loading an entry, the checks of OK with
// the unique title, and the result in its order.
#include "smsc/http_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "tests/smsc/smsc_env.h"

namespace {

using namespace smsc;

// ---- The server URL -----------------------------------------------------------------------------

struct UrlCase {
    // The text as typed into the URL field, passed to ParseServerUrl untouched; the four fields
    // after it are the parts the parse must give.
    const char* typed;
    bool ssl;
    const char* host;
    // A long, so that ports out of range ("h:70000") or negative ("h:-5/") can be expected back as
    // typed, not clamped or replaced by the default.
    long port;
    const char* root;
};

const UrlCase kUrls[] = {
    {"https://sms.example.com:443/send", true, "sms.example.com", 443, "send"},
    {"sms.example.com", false, "sms.example.com", 80, ""},
    {"sms.example.com/api/send.php", false, "sms.example.com", 80, "api/send.php"},
    {"HTTPS://H/a/b?x=1&y=/2", true, "H", 443, "a/b?x=1&y=/2"},
    {"Http://h:8080/", false, "h", 8080, ""},
    {"http://h:0/x", false, "h", 80, "x"},
    {"https://h:0", true, "h", 443, ""},
    {"https://h:80/x", true, "h", 80, "x"},
    {"  http://h/x \t", false, "h", 80, "x"},
    {"http://h//x", false, "h", 80, "/x"},
    {"http://gw#2:81/x", false, "gw#2", 81, "x"},
    // Forms that cannot be connected to keep their host whole, so the message names it.
    {"http://user:pass@gw:81/x", false, "user:pass@gw", 81, "x"},
    {"http://user:pass@gw/x", false, "user:pass@gw", 80, "x"},
    {"http://[::1]:8080/x", false, "[::1]", 8080, "x"},
    {"https://[::1]/x", true, "[::1]", 443, "x"},
    {"http://[::1/x", false, "[::1", 80, "x"},
    {"h:70000", false, "h", 70000, ""},
    {"h:-5/", false, "h", -5, ""},
    {"h:abc", false, "h", 80, ""},
    {"ftp://h/x", false, "ftp", 80, "/h/x"},
    {"http://", false, "", 80, ""},
};

// SCOPED_TRACE adds the typed text to every failure inside the loop, so a failing row names
// itself.
TEST(HttpUrl, ParsesEachForm) {
    for (const UrlCase& c : kUrls) {
        SCOPED_TRACE(c.typed);
        ServerUrl u = ParseServerUrl(c.typed);
        EXPECT_EQ(u.ssl, c.ssl);
        EXPECT_EQ(u.host, c.host);
        EXPECT_EQ(u.port, c.port);
        EXPECT_EQ(u.rootUrl, c.root);
    }
}

// The root is 300 characters; only its first 249 are kept.
TEST(HttpUrl, CutsTheRootUrlAt249Characters) {
    std::string root(300, 'r');
    EXPECT_EQ(ParseServerUrl("http://h/" + root).rootUrl, root.substr(0, 249));
    // An URL of 8,191 characters is taken apart like any other.
    std::string host(8191 - 7, 'a');
    ServerUrl u = ParseServerUrl("http://" + host);
    EXPECT_EQ(u.host, host);
    EXPECT_EQ(u.port, 80);
}

// The parts handed to BuildServerUrl and the URL it must return for them.
struct BuildCase {
    bool ssl;
    const char* host;
    long port;
    const char* root;
    const char* url;
};

const BuildCase kBuilds[] = {
    {true, "sms.example.com", 443, "send", "https://sms.example.com/send"},
    {false, "h", 80, "", "http://h/"},
    {false, "h", 443, "", "http://h:443/"},
    {true, "h", 80, "x", "https://h:80/x"},
    {true, "h", 0, "x", "https://h/x"},
    {false, "h", 8080, "//a/b", "http://h:8080/a/b"},
    {false, "gw#3", 81, "p?q=1", "http://gw#3:81/p?q=1"},
    {false, "[::1]", 8080, "x", "http://[::1]:8080/x"},
};

// Each built URL must parse back to the parts it came from, and building those again must give the
// same text.
TEST(HttpUrl, BuildsAndReadsBackTheSameConnection) {
    for (const BuildCase& c : kBuilds) {
        SCOPED_TRACE(c.url);
        std::string url = BuildServerUrl(c.ssl, c.host, c.port, c.root);
        EXPECT_EQ(url, c.url);
        ServerUrl back = ParseServerUrl(url);
        EXPECT_EQ(back.ssl, c.ssl);
        EXPECT_EQ(back.host, c.host);
        EXPECT_EQ(back.port, c.port == 0 ? (c.ssl ? 443 : 80) : c.port);
        std::string_view root = c.root;
        // Drops every leading slash. find_first_not_of gives npos for "" or all slashes, and the
        // min with size() keeps remove_prefix in range, so those become empty; "//a/b" becomes
        // "a/b".
        root.remove_prefix(std::min(root.find_first_not_of('/'), root.size()));
        EXPECT_EQ(back.rootUrl, root);
        // And once more: the URL shown is a fixed point.
        EXPECT_EQ(BuildServerUrl(back.ssl, back.host, back.port, back.rootUrl), url);
    }
    for (const UrlCase& c : kUrls) {
        ServerUrl u = ParseServerUrl(c.typed);
        ServerUrl again = ParseServerUrl(BuildServerUrl(u.ssl, u.host, u.port, u.rootUrl));
        EXPECT_EQ(again.ssl, u.ssl) << c.typed;
        EXPECT_EQ(again.host, u.host) << c.typed;
        EXPECT_EQ(again.port, u.port) << c.typed;
    }
}

// A missing or empty port gives 0. After a closing bracket only ":port" counts, so "[x]y:5" keeps
// "[x]" and drops the rest with port 0.
TEST(HttpUrl, SplitsHostAndPort) {
    struct {
        const char* text;
        const char* host;
        long port;
    } cases[] = {
        {"proxy", "proxy", 0},  {"proxy:3128", "proxy", 3128},
        {"proxy:", "proxy", 0}, {"a@b:1", "a@b", 1},
        {"[::1]", "[::1]", 0},  {"[::1]:9", "[::1]", 9},
        {"[x]y:5", "[x]", 0},   {"", "", 0},
    };
    for (const auto& c : cases) {
        std::string host;
        // Starts at -1 so that an expected 0 shows the split writes the port even when the text
        // has none.
        long port = -1;
        SplitServerHostPort(c.text, &host, &port);
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

// ---- Checks -------------------------------------------------------------------------------------

TEST(HttpChecks, TemplatesInOrder) {
    // focus is the dialog control the check sends the user to. The rows show the order of the
    // checks: text template empty, then phone number, then data, then the same for the binary
    // template, which also needs a UDH.
    struct {
        const char* text;
        const char* binary;
        const char* message;
        int focus;
    } cases[] = {
        {"", "", kFieldRequired, kHttpTemplateText},
        {"/?to=@@Phone@@", "", kNeedsPhoneNumber, kHttpTemplateText},
        {"/?to=@@phonenumber@@", "", kNeedsData, kHttpTemplateText},
        {"/?to=@@PhoneNumber@@&t=@@TEXT@@", "", kFieldRequired, kHttpTemplateBinary},
        {"/?to=@@PhoneNumber@@&t=@@Data@@", "/?x=1", kNeedsPhoneNumber, kHttpTemplateBinary},
        {"/?to=@@PhoneNumber@@&t=@@Text@@", "/?to=@@PhoneNumber@@", kNeedsData,
         kHttpTemplateBinary},
        {"/?to=@@PhoneNumber@@&t=@@Text@@", "/?to=@@PhoneNumber@@&d=@@Data@@", kNeedsUdh,
         kHttpTemplateBinary},
        {"/?to=@@PhoneNumber@@&t=@@Text@@", "/?to=@@PhoneNumber@@&d=@@Data@@&u=@@udh@@", "", 0},
        {"/?to=@@PhoneNumber@@&t=@@Text@@", "/?to=@@PhoneNumber@@&d=@@Text@@&u=@@UDHBin@@", "", 0},
        // "@@DataBin@@" satisfies both the data and the UDH checks.
        {"/?to=@@PhoneNumber@@&t=@@DataBin@@", "/?to=@@PhoneNumber@@&d=@@DataBin@@", "", 0},
    };
    // Placeholders are matched ignoring letter case ("@@phonenumber@@" passes the phone check),
    // but "@@Phone@@" is not "@@PhoneNumber@@". "@@Text@@", "@@Data@@" and "@@DataBin@@" each
    // satisfy the data check.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " | " + c.binary);
        TemplateCheck t = CheckTemplates(c.text, c.binary);
        EXPECT_EQ(t.message, c.message);
        EXPECT_EQ(t.focus, c.focus);
    }
    // Every built-in server type with a text template must pass the checks as shipped; types whose
    // text template is empty are skipped.
    for (const BuiltInServerType& type : kServerTypes) {
        if (*type.text) {
            EXPECT_EQ(CheckTemplates(type.text, type.binary).message, "") << type.name;
        }
    }
}

// Accepted are letters, digits, '.', '_' and '-', with an optional "#" and digits at the end
// ("gw#" too). Rejected are a leading "#", letters after "#", brackets, colons, "@", blanks,
// slashes and non-ASCII bytes.
TEST(HttpChecks, HostsThatCanBeConnectedTo) {
    for (const char* good :
         {"sms.example.com", "gw#2", "gw#", "10.1.2.3", "a_b-c.d", "localhost"}) {
        EXPECT_TRUE(IsConnectableHost(good)) << good;
    }
    for (const char* bad :
         {"", "#2", "gw#x", "[::1]", "::1", "user:pass@gw", "a b", "gw/x", "gw\t", "h\xc3\xa9"}) {
        EXPECT_FALSE(IsConnectableHost(bad)) << bad;
    }
    // 249 characters is the longest name that passes; 250 fails.
    EXPECT_TRUE(IsConnectableHost(std::string(249, 'a')));
    EXPECT_FALSE(IsConnectableHost(std::string(250, 'a')));
    // The "#12" ending is not counted against the 249.
    EXPECT_TRUE(IsConnectableHost(std::string(249, 'a') + "#12"));
}

// Each codec loads stored text into what a row shows and saves what a row shows back to text.
// std::nullopt from save means no key is written.
TEST(HttpCodecs, NamedRows) {
    // Saves through the codec's save member with what a row shows, so the rows below read as typed
    // text → stored text.
    auto saved = [](const config::Codec& c, config::Shown s) { return c.save(s); };
    // Max Connections: 0 or not a number becomes 1.
    struct {
        const char* typed;
        const char* stored;
    } counts[] = {{"0", "1"},
                  {"abc", "1"},
                  {"", "1"},
                  {"-3", "1"},
                  {"7", "7"},
                  {" 12x", "12"},
                  {"99999999999", "4294967295"}};
    // Leading blanks and trailing non-digits are dropped (" 12x" → "12"). Values too big saturate
    // at 4294967295, the largest unsigned 32-bit number. Zero, negatives, empty and non-numbers
    // all become "1".
    for (const auto& c : counts) {
        EXPECT_EQ(saved(kThreadCountCodec, {.text = c.typed}), c.stored) << c.typed;
    }
    // An empty key loads as "utf-8", and utf-8 in any letter case saves nothing; only other
    // charsets are written.
    EXPECT_EQ(kCharsetCodec.load("").text, "utf-8");
    EXPECT_EQ(kCharsetCodec.load("iso-8859-1").text, "iso-8859-1");
    EXPECT_EQ(saved(kCharsetCodec, {.text = "utf-8"}), std::nullopt);
    EXPECT_EQ(saved(kCharsetCodec, {.text = "UTF-8"}), std::nullopt);
    EXPECT_EQ(saved(kCharsetCodec, {.text = "iso-8859-1"}), "iso-8859-1");
    // The override box is ticked for an empty key and for "yes", cleared for "No", and a cleared
    // box saves "No".
    EXPECT_TRUE(kOverrideCodec.load("").checked);
    EXPECT_TRUE(kOverrideCodec.load("yes").checked);
    EXPECT_FALSE(kOverrideCodec.load("No").checked);
    EXPECT_EQ(saved(kOverrideCodec, {.checked = false}), "No");
    // An empty server type loads as "Custom"; any other name is saved as is.
    EXPECT_EQ(kServerTypeCodec.load("").text, "Custom");
    EXPECT_EQ(saved(kServerTypeCodec, {.text = "BT Ignite"}), "BT Ignite");
    // The two inverted boxes: ticked for an empty key, "Yes" when cleared.
    const config::SettingRow& longText = kHttpSettings[kRowLongTextAsText];
    EXPECT_STREQ(longText.key, "LongTextAsText");
    EXPECT_TRUE(longText.codec->load("").checked);
    EXPECT_FALSE(longText.codec->load("Yes").checked);
    EXPECT_EQ(longText.codec->save({.checked = false}), "Yes");
    // value_or("") lets a ticked box save either nothing or an empty string.
    EXPECT_EQ(longText.codec->save({.checked = true}).value_or(""), "");
    EXPECT_STREQ(kHttpSettings[kRowUnicodeAsText].key, "UnicodeAsText");
    // The table has exactly kHttpRowCount rows, so each kRow... constant used as an index below is
    // in range.
    EXPECT_EQ(kHttpSettings.size(), static_cast<std::size_t>(kHttpRowCount));
}

// ---- Server types from folders ------------------------------------------------------------------

class HttpFiles : public SmscEnv {
  protected:
    // Both places end in a slash and lie under the test's temporary root; neither folder exists
    // until a template is written into it.
    HttpFiles() {
        places_.privateData = root_.Path("Private/");
        places_.program = root_.Path("Program/");
    }
    // Writes where/HTTPSMSC/name/TEMPLATE.INI, making the folders on the way.
    void Template(const std::string& where, const std::string& name, const std::string& text) {
        root_.Write(where + "/HTTPSMSC/" + name + "/TEMPLATE.INI", text);
    }
    TemplatePlaces places_;
};

// Expected: the private folder's types first, then the program directory's types not already
// listed. Each group is sorted ignoring letter case, so "acme" comes before "Zeta".
TEST_F(HttpFiles, ListsPrivateTypesFirstThenTheProgramDirectorysNewOnes) {
    Template("Private", "Zeta", "[Send]\n");
    Template("Private", "acme", "[Send]\n");
    Template("Private", ".hidden", "[Send]\n");
    ::mkdir(root_.Path("Private/HTTPSMSC/NoTemplate").c_str(), 0755);
    // A name with a tab in it is not listed.
    Template("Private", "Tab\tName", "[Send]\n");
    Template("Program", "ACME", "[Send]\n");  // listed already, letter case ignored
    Template("Program", "beta", "[Send]\n");
    Template("Program", "Alpha", "[Send]\n");
    // A plain file in HTTPSMSC is not a folder and is skipped.
    root_.Write("Program/HTTPSMSC/plain-file", "x");
    // Links that lead out of the folders are not followed.
    Template("Outside", "Secret", "[Send]\nPassword=outside\n");
    // A folder link whose target lies outside the program directory's HTTPSMSC.
    ASSERT_EQ(::symlink(root_.Path("Outside/HTTPSMSC/Secret").c_str(),
                        root_.Path("Program/HTTPSMSC/Escape").c_str()),
              0);
    ::mkdir(root_.Path("Program/HTTPSMSC/LinkedFile").c_str(), 0755);
    // A real folder whose TEMPLATE.INI is itself a link out of the folders.
    ASSERT_EQ(::symlink(root_.Path("Outside/HTTPSMSC/Secret/TEMPLATE.INI").c_str(),
                        root_.Path("Program/HTTPSMSC/LinkedFile/TEMPLATE.INI").c_str()),
              0);
    // A link inside the folder is fine.
    ASSERT_EQ(::symlink("beta", root_.Path("Program/HTTPSMSC/Beta2").c_str()), 0);

    EXPECT_EQ(ListFileServerTypes(places_),
              (std::vector<std::string>{"acme", "Zeta", "Alpha", "beta", "Beta2"}));
    // The private folder's first; the program directory's when the private one has none.
    EXPECT_EQ(ServerTemplatePath(places_, "acme"),
              root_.Path("Private/HTTPSMSC/acme/TEMPLATE.INI"));
    // The path lookup keeps the letter case asked for: "ACME" finds the program directory's
    // folder, though the private one holds "acme".
    EXPECT_EQ(ServerTemplatePath(places_, "ACME"),
              root_.Path("Program/HTTPSMSC/ACME/TEMPLATE.INI"));
    EXPECT_EQ(ServerTemplatePath(places_, "Alpha"),
              root_.Path("Program/HTTPSMSC/Alpha/TEMPLATE.INI"));
    // Empty and dot names, paths with separators or "..", hidden names, links that lead out,
    // folders without a template and names that do not exist all give no path.
    for (const char* name : {"", ".", "..", "../Outside/HTTPSMSC/Secret", "Zeta/../Zeta", ".hidden",
                             "Escape", "LinkedFile", "NoTemplate", "Missing"}) {
        EXPECT_EQ(ServerTemplatePath(places_, name), std::nullopt) << name;
    }
    // Without the folders nothing is listed.
    EXPECT_TRUE(ListFileServerTypes({root_.Path("None/"), ""}).empty());
}

// Reads keys from [Send] into a ServerTemplate of optionals, one for each dialog field it can set.
TEST_F(HttpFiles, ReadsTheSendSectionOfATemplate) {
    Template("Private", "Full",
             "[Send]\nHostName=api.example.net\nHostPort=8443\nUseSSL=Yes\nRootURL=/sms/send\n"
             "UserName=u1\nPassword=p1\nHTTPUseAuth=yes\nRemovePlus=1\nSendLongMessage=No\n"
             "HTTPProxy=proxy:3128\nSenderAddress=Shop\nSenderAddressOverride=No\n"
             "ThreadCount=4\nLongTextAsText=Yes\nUnicodeAsText=No\nCharset=iso-8859-1\n");
    std::optional<ServerTemplate> t =
        ReadServerTemplate(root_.Path("Private/HTTPSMSC/Full/TEMPLATE.INI"));
    ASSERT_TRUE(t);
    // HostName, HostPort, UseSSL and RootURL combine into one URL. 8443 is not https's default, so
    // it stays, and the root's leading slash folds into the one after the host.
    EXPECT_EQ(t->url, "https://api.example.net:8443/sms/send");
    EXPECT_EQ(t->userName, "u1");
    EXPECT_EQ(t->password, "p1");
    // "yes" and "1" both count as true, as "No" counts as false.
    EXPECT_EQ(t->useAuth, true);
    EXPECT_EQ(t->removePlus, true);
    EXPECT_EQ(t->sendLong, false);
    EXPECT_EQ(t->proxy, "proxy:3128");
    EXPECT_EQ(t->senderAddress, "Shop");
    EXPECT_FALSE(t->senderOverride);
    EXPECT_EQ(t->threadCount, "4");
    EXPECT_EQ(t->longTextAsTextBox, false);  // inverted
    // UnicodeAsText=No gives a ticked box, the same inversion as LongTextAsText.
    EXPECT_EQ(t->unicodeAsTextBox, true);
    EXPECT_EQ(t->charset, "iso-8859-1");

    // Keys that are missing or empty set nothing; no HostName leaves the URL alone.
    Template("Private", "Partial", "[Send]\nHostPort=81\nUserName=\nSenderAddress=Bank\n");
    t = ReadServerTemplate(root_.Path("Private/HTTPSMSC/Partial/TEMPLATE.INI"));
    ASSERT_TRUE(t);
    // HostPort=81 alone builds no URL; the URL needs a HostName.
    EXPECT_EQ(t->url, std::nullopt);
    EXPECT_EQ(t->userName, std::nullopt);
    EXPECT_EQ(t->proxy, std::nullopt);
    EXPECT_EQ(t->senderAddress, "Bank");
    EXPECT_TRUE(t->senderOverride);  // an empty override counts as "Yes"
    EXPECT_EQ(t->useAuth, std::nullopt);

    // Binary garbage is no INI file: an empty template, not a failure.
    std::mt19937 random(17);
    std::string garbage(70000, '\0');
    for (char& c : garbage) {
        c = static_cast<char>(random());
    }
    Template("Private", "Garbage", garbage);
    t = ReadServerTemplate(root_.Path("Private/HTTPSMSC/Garbage/TEMPLATE.INI"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->url, std::nullopt);
    EXPECT_EQ(t->proxy, std::nullopt);

    // A file that is gone.
    EXPECT_EQ(ReadServerTemplate(root_.Path("Private/HTTPSMSC/Gone/TEMPLATE.INI")), std::nullopt);
}

// ---- Loading, OK's checks and the result --------------------------------------------------------

TEST_F(HttpFiles, LoadsTheStartValuesForANewConnection) {
    // An empty entry means a new connection: every row takes its start value.
    HttpValues v = LoadHttpValues(Ini(), "");
    ASSERT_EQ(v.rows.size(), static_cast<std::size_t>(kHttpRowCount));
    EXPECT_EQ(v.rows[kRowServerType].text, "Custom");
    EXPECT_EQ(v.rows[kRowCharset].text, "utf-8");
    EXPECT_EQ(v.rows[kRowThreadCount].text, "1");
    EXPECT_TRUE(v.rows[kRowSenderOverride].checked);
    // Unlike a stored empty key (see the stored connection below), a new connection starts with
    // this inverted box cleared.
    EXPECT_FALSE(v.rows[kRowLongTextAsText].checked);
    EXPECT_TRUE(v.rows[kRowUnicodeAsText].checked);
    EXPECT_FALSE(v.rows[kRowUseAuth].checked);
    EXPECT_EQ(v.url, "");
    EXPECT_EQ(v.routeName, "");
    EXPECT_FALSE(v.useProxy);
    // A new connection takes any traffic, with no route list.
    EXPECT_TRUE(v.routing.anyTraffic);
}

TEST_F(HttpFiles, LoadsAStoredConnectionWithPendingSettingsFirst) {
    // The stored section the entry below names; it holds no ThreadCount and no UnicodeAsText.
    WriteIni(
        "[HTTP - sms.example.com:443]\nUseSSL=Yes\nRootURL=/send\nUserName=stored\n"
        "HTTPProxy=proxy:3128\nCharset=iso-8859-1\nLongTextAsText=\nRoute1=44\n");
    // The entry is the section title followed by tab-separated pending keys, which win over the
    // stored ones: UserName comes back "pending", not "stored".
    HttpValues v =
        LoadHttpValues(Ini(), "HTTP - sms.example.com:443\tUserName=pending\tSaveRoute=x");
    EXPECT_EQ(v.url, "https://sms.example.com/send");  // shown without the default port
    EXPECT_EQ(v.routeName, "HTTP - sms.example.com:443");
    EXPECT_EQ(v.rows[kRowUserName].text, "pending");
    EXPECT_EQ(v.rows[kRowCharset].text, "iso-8859-1");
    EXPECT_TRUE(v.rows[kRowLongTextAsText].checked);  // stored empty
    EXPECT_TRUE(v.rows[kRowUnicodeAsText].checked);   // missing
    // A missing ThreadCount loads as "1".
    EXPECT_EQ(v.rows[kRowThreadCount].text, "1");
    EXPECT_TRUE(v.useProxy);
    EXPECT_EQ(v.proxy, "proxy:3128");
    // Route1=44 becomes the one route in the list.
    EXPECT_EQ(v.routing.routes, std::vector<std::string>{"44"});
    // A title with no stored section still yields its URL: "h:8080" gives plain http with the port
    // shown.
    EXPECT_EQ(LoadHttpValues(Ini(), "HTTP - h:8080").url, "http://h:8080/");
}

// Values that pass every check: each row's fallback loaded through its codec, a URL, and the
// templates of built-in type 1, which the loop over kServerTypes shows to be valid.
HttpValues Valid() {
    HttpValues v;
    for (const config::SettingRow& row : kHttpSettings) {
        v.rows.push_back(row.codec->load(row.fallback));
    }
    v.url = "https://sms.example.com:443/send";
    v.rows[kRowTemplateText].text = kServerTypes[1].text;
    v.rows[kRowTemplateBinary].text = kServerTypes[1].binary;
    return v;
}

// Checks run in order (URL, then the proxy when it is used, then the templates), and the first
// failure sets message and focus.
TEST_F(HttpFiles, OkChecksInOrderAndMakesTheTitleUnique) {
    HttpValues v = Valid();
    // Blanks and tabs alone count as an empty URL.
    v.url = " \t";
    HttpOkCheck c = CheckHttpOk(v, TemplateUse::kBuiltIn, {});
    EXPECT_EQ(c.message, kFieldRequired);
    EXPECT_EQ(c.focus, kHttpUrl);

    v = Valid();
    v.useProxy = true;
    v.rows[kRowTemplateText].text.clear();
    c = CheckHttpOk(v, TemplateUse::kBuiltIn, {});
    EXPECT_EQ(c.message, kFieldRequired);
    EXPECT_EQ(c.focus, kHttpProxy);
    v.proxy = "proxy";
    c = CheckHttpOk(v, TemplateUse::kBuiltIn, {});
    EXPECT_EQ(c.message, kFieldRequired);
    EXPECT_EQ(c.focus, kHttpTemplateText);
    // A file-described or kept type's templates are not checked.
    for (TemplateUse use : {TemplateUse::kFile, TemplateUse::kKept}) {
        c = CheckHttpOk(v, use, {});
        EXPECT_EQ(c.message, "");
        EXPECT_EQ(c.title, "HTTP - sms.example.com:443");
        EXPECT_TRUE(c.test.ssl);
        EXPECT_TRUE(c.test.useProxy);
        EXPECT_EQ(c.test.proxy, "proxy");
        EXPECT_EQ(c.test.host, "sms.example.com");
        EXPECT_EQ(c.test.port, 443);
    }

    // "#2", "#3" by title, letter case ignored, against the page's list.
    std::vector<std::string> items = {
        "Main (HTTP - SMS.example.com:443)\tHTTP - SMS.example.com:443\tSaveRoute=x",
        "HTTP - sms.example.com#2:443\tHTTP - sms.example.com#2:443",
        "HTTP - sms.example.com:80\tHTTP - sms.example.com:80"};
    // The second tab field of each item is the title compared, ignoring letter case. ":443" and
    // "#2:443" are taken, so the new title gets "#3"; the ":80" title does not clash.
    c = CheckHttpOk(Valid(), TemplateUse::kBuiltIn, {"", &items});
    EXPECT_EQ(c.title, "HTTP - sms.example.com#3:443");
    EXPECT_EQ(c.test.host, "sms.example.com");  // the test connects to the host as typed
    // With the ":80" and "#2" items removed, only the plain title is taken, so "#2" is free again.
    items.pop_back();
    items.erase(items.begin() + 1);
    c = CheckHttpOk(Valid(), TemplateUse::kBuiltIn, {"", &items});
    EXPECT_EQ(c.title, "HTTP - sms.example.com#2:443");
    // The connection's own title is not a clash.
    c = CheckHttpOk(Valid(), TemplateUse::kBuiltIn, {"http - sms.example.com:443", &items});
    EXPECT_EQ(c.title, "HTTP - sms.example.com:443");
    // With a count of 5: indexes 0 and 2 give kBuiltIn, 3 gives kFile, and 5 itself gives kKept.
    EXPECT_EQ(TemplateUseOf(0, 5), TemplateUse::kBuiltIn);
    EXPECT_EQ(TemplateUseOf(2, 5), TemplateUse::kBuiltIn);
    EXPECT_EQ(TemplateUseOf(3, 5), TemplateUse::kFile);
    EXPECT_EQ(TemplateUseOf(5, 5), TemplateUse::kKept);
}

// The result is the title followed by tab-separated keys, only those differing from the stored
// section, in row order.
TEST_F(HttpFiles, TheResultListsWhatDiffersInItsOrder) {
    WriteIni(
        "[HTTP - sms.example.com:443]\nUseSSL=Yes\nRootURL=send\nUserName=Same\n"
        "ThreadCount=1\nRoute1=44\nRoute2=49\n");
    // UserName equals the stored "Same", and ThreadCount "0" saves as "1" like the stored one, so
    // neither appears. Route1=44 is unchanged; Route2 is gone and is written empty.
    HttpValues v = Valid();
    v.routeName = "Provider";
    v.rows[kRowUserName].text = "Same";
    v.rows[kRowPassword].text = "Secret";
    v.rows[kRowServerType].text = "Zelmo SMS";
    v.rows[kRowUseAuth].checked = true;
    v.rows[kRowRemovePlus].checked = true;
    v.rows[kRowSendLong].checked = true;
    v.rows[kRowLongTextAsText].checked = false;
    v.rows[kRowUnicodeAsText].checked = false;
    v.rows[kRowCharset].text = "iso-8859-1";
    v.rows[kRowThreadCount].text = "0";
    v.useProxy = true;
    v.proxy = "proxy:3128";
    v.routing.anyTraffic = false;
    v.routing.routes = {"44"};
    // No item list is passed, so this title is not checked for clashes.
    HttpOkCheck c = CheckHttpOk(v, TemplateUse::kBuiltIn, {"HTTP - sms.example.com:443", nullptr});
    ASSERT_EQ(c.message, "");
    // RoutePrefOnly=Yes comes from anyTraffic being false. UseSSL and RootURL are absent because
    // the URL matches the stored ones.
    EXPECT_EQ(BuildHttpResult(Ini(), c, v, TemplateUse::kBuiltIn),
              std::string("HTTP - sms.example.com:443\tRouteName=Provider\tPassword=Secret") +
                  "\tTemplateText=" + kServerTypes[1].text +
                  "\tTemplateBinary=" + kServerTypes[1].binary +
                  "\tServerType=Zelmo SMS\tHTTPUseAuth=Yes\tSenderAddressOverride=Yes"
                  "\tRemovePlus=Yes\tSendLongMessage=Yes\tHTTPProxy=proxy:3128"
                  "\tLongTextAsText=Yes\tUnicodeAsText=Yes\tCharset=iso-8859-1"
                  "\tRoutePrefOnly=Yes\tRoute2=");

    // A file-described type stores no templates; a sender address keeps the box's state; the
    // route name equal to the title is none; a letter-case change of a password is a change.
    WriteIni(
        "[HTTP - sms.example.com:443]\nUseSSL=Yes\nRootURL=send\nPassword=secret\n"
        "TemplateText=/old\nServerType=Custom\nHTTPUseAuth=No\nSenderAddressOverride=Yes\n"
        "ThreadCount=1\nCharset=iso-8859-1\n");
    // Password "Secret" against the stored "secret" is written. HTTPUseAuth is absent because
    // stored No equals the cleared box. Charset is written empty because utf-8 saves nothing,
    // against the stored iso-8859-1.
    v = Valid();
    v.routeName = "HTTP - sms.example.com:443";
    v.rows[kRowPassword].text = "Secret";
    v.rows[kRowServerType].text = "Acme";
    v.rows[kRowSenderAddress].text = "Shop";
    v.rows[kRowSenderOverride].checked = false;
    // With kFile, TemplateText is written empty to clear the stored "/old". TemplateBinary is
    // absent: nothing was stored, and nothing is to be stored.
    c = CheckHttpOk(v, TemplateUse::kFile, {"HTTP - sms.example.com:443", nullptr});
    EXPECT_EQ(BuildHttpResult(Ini(), c, v, TemplateUse::kFile),
              "HTTP - sms.example.com:443\tPassword=Secret\tTemplateText=\tServerType=Acme"
              "\tSenderAddress=Shop\tSenderAddressOverride=No\tCharset=");
    // A kept type stores the templates as they were.
    EXPECT_EQ(BuildHttpResult(Ini(), c, v, TemplateUse::kKept),
              std::string("HTTP - sms.example.com:443\tPassword=Secret\tTemplateText=") +
                  kServerTypes[1].text + "\tTemplateBinary=" + kServerTypes[1].binary +
                  "\tServerType=Acme\tSenderAddress=Shop\tSenderAddressOverride=No\tCharset=");
    // A new title carries everything that differs from its empty section: http on port 80.
    v = Valid();
    // No scheme and no port: plain http on 80, so the title ends in ":80" and the empty new
    // section makes UseSSL=No and ThreadCount=1 differ.
    v.url = "sms.example.com";
    c = CheckHttpOk(v, TemplateUse::kBuiltIn, {});
    EXPECT_EQ(c.title, "HTTP - sms.example.com:80");
    EXPECT_EQ(BuildHttpResult(Ini(), c, v, TemplateUse::kBuiltIn),
              std::string("HTTP - sms.example.com:80\tTemplateText=") + kServerTypes[1].text +
                  "\tTemplateBinary=" + kServerTypes[1].binary +
                  "\tServerType=Custom\tHTTPUseAuth=No\tSenderAddressOverride=Yes\tUseSSL=No"
                  "\tThreadCount=1");
}

}  // namespace
