// The Web page's settings logic: address patterns, port fields, apply's checks in order, the rules
// between the table's rows, the address lists' scan and renumbering, and the web interface's URL.
#include "web/web_settings.h"

#include <gtest/gtest.h>

#include "platform/net.h"
#include "tests/support/temp_root.h"

namespace {

using web::NormalizeAddressPattern;

TEST(WebSettings, NormalizeAddressPattern) {
    struct Case {
        std::string in;
        bool pattern;
        std::string out;  // the rewritten text when a pattern, else the text as left
    };
    const Case cases[] = {
        {"192.168.1.20", true, "192.168.1.20"},
        {"10.1", true, "10.1.0.0"},
        {"  10.1  ", true, "10.1.0.0"},
        {"192.168.*.*", true, "192.168.*.*"},
        {"192.168.1.*", true, "192.168.1.*"},
        {"*.*.*.*", true, "*.*.*.*"},
        {"1*.2.3.4", true, "*.2.3.4"},    // "*" after digits: any
        {"*5.1.1.1", false, "*5.1.1.1"},  // a digit after "*" spoils the part ...
        {"*9.1.1.1", true, "*.1.1.1"},    // ... except 9 (-1 * 10 + 9 is "any" again)
        {"010.001.0.1", true, "10.1.0.1"},
        {"", true, "0.0.0.0"},
        {"255.255.255.255", true, "255.255.255.255"},
        {"256.1.1.1", false, "256.1.1.1"},
        {"1.2.3.4.5", false, "1.2.3.4.5"},
        {"1.2.3.300", false, "1.2.3.300"},
        {"10.1.2.300", false, "10.1.2.300"},
        {"host.example.com ", false, "host.example.com"},
        {"1.2.3.4 x", false, "1.2.3.4 x"},
        {"1.2.-3.4", false, "1.2.-3.4"},
        {"99999999999999999999.1.1.1", false, "99999999999999999999.1.1.1"},
        {"1.2.3.4\t", true, "1.2.3.4"},
        {"\t1.2.3.4", false, "\t1.2.3.4"},  // only blanks are skipped in front
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(NormalizeAddressPattern(text), c.pattern) << c.in;
        EXPECT_EQ(text, c.out) << c.in;
    }
    std::string longName(149, 'a');
    EXPECT_FALSE(NormalizeAddressPattern(longName));
    EXPECT_EQ(longName.size(), 149u);
}

TEST(WebSettings, PortFieldValue) {
    struct Case {
        const char* text;
        std::optional<uint16_t> value;
    };
    const Case cases[] = {
        {"", 0},
        {"   ", 0},
        {"8800", 8800},
        {" 8800 ", 8800},
        {"1", 1},
        {"65535", 65535},
        {"65536", std::nullopt},
        {"99999", std::nullopt},
        {"-1", std::nullopt},
        {"0", std::nullopt},
        {"abc", std::nullopt},
        {"80a", std::nullopt},
        {"+80", std::nullopt},
        {"8 800", std::nullopt},
        {"4294967295", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"\t80", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(web::PortFieldValue(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(WebSettings, ApplyChecksInOrder) {
    const web::WebFlags none{};
    const web::WebFlags both{.sslAvailable = true, .certificatePresent = true};
    auto users = [](int n) { return [n] { return n; }; };
    struct Case {
        web::WebApplyFields fields;
        web::WebFlags flags;
        int userCount;
        std::optional<std::string> message;
        int control;
    };
    const Case cases[] = {
        {{"8800", "", "", ""}, none, 0, std::nullopt, 0},
        {{"", "", "", ""}, none, 0, web::kPortRequired, web::kWebPort},
        // Without a certificate the hidden TLS field does not count.
        {{"", "443", "", ""}, none, 0, web::kPortRequired, web::kWebPort},
        {{"", "443", "", ""}, both, 0, std::nullopt, 0},
        {{"8800", "", "8800", ""}, none, 0, web::kPortsUnique, web::kSmppPort},
        {{"443", "443", "", ""}, both, 0, web::kPortsUnique, web::kWebPortSsl},
        {{"8800", "443", "443", ""}, both, 0, web::kPortsUnique, web::kSmppPort},
        {{"8800", "443", "2775", "2775"}, both, 0, web::kPortsUnique, web::kSmppPortSsl},
        {{"8800", "443", "2775", "8800"}, both, 0, web::kPortsUnique, web::kSmppPortSsl},
        {{"8800", "443", "2775", "2776"}, both, 0, std::nullopt, 0},
        // The SMPP TLS field exists only with TLS: its stale text does not count without it.
        {{"8800", "", "", "8800"}, none, 0, std::nullopt, 0},
        {{"abc", "", "", ""}, none, 0, web::kInvalidPort, web::kWebPort},
        {{"-1", "", "", ""}, none, 0, web::kInvalidPort, web::kWebPort},
        {{" 8800 ", "", "", ""}, none, 0, std::nullopt, 0},
        {{"8800", "99999", "", ""}, both, 0, web::kInvalidPort, web::kWebPortSsl},
        {{"8800", "", "0", ""}, none, 0, web::kInvalidPort, web::kSmppPort},
        {{"8800", "", "", "x"}, both, 0, web::kInvalidPort, web::kSmppPortSsl},
        // Invalid ports come before the missing port, missing before uniqueness.
        {{"", "", "abc", ""}, none, 0, web::kInvalidPort, web::kSmppPort},
        {{"8800", "", "", "", true}, none, 0, web::kNoUsers, web::kWebAuth},
        {{"8800", "", "8800", "", true}, none, 0, web::kPortsUnique, web::kSmppPort},
        {{"8800", "", "", "", true}, none, 2, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        auto refusal = web::CheckWebApply(c.fields, c.flags, users(c.userCount));
        const std::string what = c.fields.webPort + "|" + c.fields.webPortSsl + "|" +
                                 c.fields.smppPort + "|" + c.fields.smppPortSsl;
        ASSERT_EQ(refusal.has_value(), c.message.has_value()) << what;
        if (refusal) {
            EXPECT_EQ(refusal->message, *c.message) << what;
            EXPECT_EQ(refusal->control, c.control) << what;
        }
    }
    // The user file is not opened unless authentication is asked for.
    bool asked = false;
    EXPECT_FALSE(web::CheckWebApply({"8800", "", "", ""}, none, [&] {
        asked = true;
        return 0;
    }));
    EXPECT_FALSE(asked);
}

// The shown states of the table's rows by key.
std::map<std::string, config::Shown> ShownByKey(const std::vector<config::Shown>& shown) {
    std::map<std::string, config::Shown> out;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        out[web::WebSettingsTable()[i].key] = shown[i];
    }
    return out;
}

TEST(WebSettings, LoadRulesBetweenRows) {
    testsupport::TempRoot root;
    const std::string ini = root.Path("ZIZOD.INI");
    const config::SettingsPlace place{ini, "ZIZOD"};
    const web::WebFlags none{};
    const web::WebFlags cert{.certificatePresent = true};
    const web::WebFlags ssl{.sslAvailable = true};

    // Nothing stored: the defaults.
    auto s = ShownByKey(web::LoadWebShown(place, none));
    EXPECT_EQ(s["WebPort"].text, "8800");
    EXPECT_TRUE(s["WebMenu"].checked);
    EXPECT_FALSE(s["WebAuth"].checked);
    EXPECT_TRUE(s["WebDisableMMS"].checked);
    EXPECT_EQ(s["IPAddress"].text, web::kAllAvailable);
    EXPECT_FALSE(web::SmppServerEnabled(web::LoadWebShown(place, none), none));

    // A TLS web port: read only with a certificate, and then no default web port.
    root.Write("ZIZOD.INI",
               "[ZIZOD]\nWebPortSSL=443\nSSLRedirect=Yes\nWebDisableMMS=yes\nSMPPPortSSL=3550\n"
               "IPAddress=10.0.0.5\n");
    s = ShownByKey(web::LoadWebShown(place, cert));
    EXPECT_EQ(s["WebPortSSL"].text, "443");
    EXPECT_EQ(s["WebPort"].text, "");
    EXPECT_FALSE(s["SSLRedirect"].checked);  // no web port: not loaded
    EXPECT_FALSE(s["WebDisableMMS"].checked);
    EXPECT_EQ(s["IPAddress"].text, "10.0.0.5");
    s = ShownByKey(web::LoadWebShown(place, none));
    EXPECT_EQ(s["WebPortSSL"].text, "");
    EXPECT_EQ(s["WebPort"].text, "8800");
    EXPECT_EQ(s["SMPPPortSSL"].text, "");
    EXPECT_FALSE(web::SmppServerEnabled(web::LoadWebShown(place, none), none));
    EXPECT_TRUE(web::SmppServerEnabled(web::LoadWebShown(place, ssl), ssl));

    root.Write("ZIZOD.INI",
               "[ZIZOD]\nWebPort=8080\nWebPortSSL=443\nSSLRedirect=Yes\n"
               "SMPPPort=0\n");
    s = ShownByKey(web::LoadWebShown(place, cert));
    EXPECT_EQ(s["WebPort"].text, "8080");
    EXPECT_TRUE(s["SSLRedirect"].checked);
    EXPECT_EQ(s["SMPPPort"].text, "");
    EXPECT_FALSE(web::SmppServerEnabled(web::LoadWebShown(place, cert), cert));

    // An empty stored web port stays empty (the key exists).
    root.Write("ZIZOD.INI", "[ZIZOD]\nWebPort=\n");
    EXPECT_EQ(ShownByKey(web::LoadWebShown(place, none))["WebPort"].text, "");
}

TEST(WebSettings, SaveRulesBetweenRows) {
    testsupport::TempRoot root;
    const config::SettingsPlace place{root.Path("ZIZOD.INI"), "ZIZOD"};
    std::vector<config::Shown> shown(web::WebSettingsTable().size());
    auto set = [&](const char* key, config::Shown v) {
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (std::string(web::WebSettingsTable()[i].key) == key) {
                shown[i] = v;
            }
        }
    };
    set("WebPort", {.text = ""});
    set("WebPortSSL", {.text = "443"});
    set("SSLRedirect", {.checked = true});
    set("IPAddress", {.text = web::kAllAvailable});
    set("SMPPPort", {.text = "2775"});
    set("SMPPPortSSL", {.text = "3550"});
    set("WebDisableMMS", {.checked = true});
    auto values = [&](const web::WebFlags& flags, bool smpp) {
        std::map<std::string, std::optional<std::string>> out;
        for (const auto& v : web::SaveWebRows(shown, flags, smpp, place)) {
            out[v.key] = v.value;
        }
        return out;
    };
    auto v = values({.sslAvailable = true, .certificatePresent = true}, true);
    EXPECT_EQ(v["WebPort"], "");  // written empty, never deleted
    EXPECT_EQ(v["WebPortSSL"], "443");
    EXPECT_EQ(v["SSLRedirect"], "Yes");
    EXPECT_EQ(v["IPAddress"], std::nullopt);
    EXPECT_EQ(v["SMPPPort"], "2775");
    EXPECT_EQ(v["SMPPPortSSL"], "3550");
    EXPECT_EQ(v["WebDisableMMS"], std::nullopt);
    EXPECT_EQ(v["WebDisableMMWAP"], "Yes");
    EXPECT_EQ(v["WebMenu"], "No");

    v = values({}, true);
    EXPECT_EQ(v["WebPortSSL"], std::nullopt);
    EXPECT_EQ(v["SSLRedirect"], std::nullopt);
    EXPECT_EQ(v["SMPPPort"], "2775");
    EXPECT_EQ(v["SMPPPortSSL"], std::nullopt);

    v = values({.sslAvailable = true, .certificatePresent = true}, false);
    EXPECT_EQ(v["SMPPPort"], std::nullopt);
    EXPECT_EQ(v["SMPPPortSSL"], std::nullopt);

    // The write order is the table's.
    const char* order[] = {
        "WebAuth",    "WebMenu",    "WebDisableMMS", "WebDisableMMWAP", "WebDisableAdvOption",
        "WebPort",    "WebPortSSL", "SSLRedirect",   "IPAddress",       "SMPPPort",
        "SMPPPortSSL"};
    ASSERT_EQ(web::WebSettingsTable().size(), std::size(order));
    for (std::size_t i = 0; i < std::size(order); ++i) {
        EXPECT_STREQ(web::WebSettingsTable()[i].key, order[i]);
    }
}

TEST(WebSettings, AddressListsScanAndRenumber) {
    testsupport::TempRoot root;
    const std::string ini = root.Path("ZIZOD.INI");
    root.Write("ZIZOD.INI",
               "[IPRestrictions]\nAllowed1=10.0.0.1\nAllowed3=10.0.0.3\nAllowed4=\n"
               "Blocked52=1.2.3.4\nBlocked53=1.2.3.5\n");
    EXPECT_EQ(web::LoadAddressList(ini, "Allowed"),
              (std::vector<std::string>{"10.0.0.1", "10.0.0.3"}));
    // 50 missing keys in all end the scan: Blocked52 comes after 51 of them.
    EXPECT_TRUE(web::LoadAddressList(ini, "Blocked").empty());

    platform::IniBatch batch;
    web::RewriteAddressList(batch, ini, "Allowed", {"10.0.0.1", "10.0.0.3"});
    ASSERT_TRUE(platform::IniApply(ini, batch));
    EXPECT_EQ(platform::IniReadSection(ini, "IPRestrictions"),
              (std::vector<std::pair<std::string, std::string>>{{"Blocked52", "1.2.3.4"},
                                                                {"Blocked53", "1.2.3.5"},
                                                                {"Allowed1", "10.0.0.1"},
                                                                {"Allowed2", "10.0.0.3"}}));
}

TEST(WebSettings, TenThousandKeysWithGapsGiveADefinedResult) {
    testsupport::TempRoot root;
    const std::string ini = root.Path("ZIZOD.INI");
    std::string text = "[IPRestrictions]\n";
    for (int n = 1; n <= 10000; n += 3) {  // two missing keys after each present one
        text += "Allowed" + std::to_string(n) + "=10.0." + std::to_string(n / 256 % 256) + "." +
                std::to_string(n % 256) + "\n";
    }
    root.Write("ZIZOD.INI", text);
    const auto list = web::LoadAddressList(ini, "Allowed");
    // Keys 1, 4, ... until the 50th missing key (number 75).
    EXPECT_EQ(list.size(), 25u);
    platform::IniBatch batch;
    web::RewriteAddressList(batch, ini, "Allowed", list);
    ASSERT_TRUE(platform::IniApply(ini, batch));
    EXPECT_EQ(web::LoadAddressList(ini, "Allowed"), list);
    for (const auto& [key, value] : platform::IniReadSection(ini, "IPRestrictions")) {
        EXPECT_TRUE(config::IsSafeFieldText(value));
    }
}

TEST(WebSettings, WebInterfaceUrl) {
    testsupport::TempRoot root;
    const std::string ini = root.Path("ZIZOD.INI");
    struct Case {
        const char* file;
        const char* url;
    };
    const Case cases[] = {
        {"", "http://127.0.0.1:8800/"},
        {"[ZIZOD]\nIPAddress=10.0.0.5\nWebPort=8080\n", "http://10.0.0.5:8080/"},
        {"[ZIZOD]\nWebPort=8080\n", "http://127.0.0.1:8080/"},
        {"[ZIZOD]\nWebPort=0\n", "http://127.0.0.1:8800/"},
        {"[ZIZOD]\nWebPort=\nWebPortSSL=443\n", "https://127.0.0.1:443/"},
        {"[ZIZOD]\nWebPortSSL=443\nIPAddress=10.0.0.5\n", "https://10.0.0.5:443/"},
        {"[ZIZOD]\nWebPort=8080\nWebPortSSL=443\n", "http://127.0.0.1:8080/"},
        {"[ZIZOD]\nWebPort=\nWebPortSSL=99999\n", "http://127.0.0.1:8800/"},
    };
    for (const Case& c : cases) {
        root.Write("ZIZOD.INI", c.file);
        EXPECT_EQ(web::WebInterfaceUrl(ini), c.url) << c.file;
    }
}

TEST(WebSettings, HostNamesResolveOnLoopbackOnly) {
    platform::SetNetOps(&platform::LoopbackOnlyNetOps());
    EXPECT_EQ(web::ResolveHostName("localhost"), "127.0.0.1");
    EXPECT_EQ(web::ResolveHostName("LocalHost"), "127.0.0.1");
    EXPECT_EQ(web::ResolveHostName("127.0.0.9"), "127.0.0.9");
    EXPECT_EQ(web::ResolveHostName("10.1.2.300"), std::nullopt);
    EXPECT_EQ(web::ResolveHostName(std::string(149, 'h')), std::nullopt);
    EXPECT_EQ(web::ResolveHostName(""), std::nullopt);
    platform::SetNetOps(nullptr);
    EXPECT_EQ(web::ResolvedQuestion("localhost", "127.0.0.1", "allowed"),
              "Host name localhost resolves to IP address 127.0.0.1.\r\nAdd to allowed list?");
    EXPECT_EQ(web::NotResolvedMessage("x"), "Host name x not resolved");
}

}  // namespace
