// The PDP context of an APN, against the modem simulator on a pseudo-terminal that COM1 names:
// a context found (letter case ignored), one defined in the lowest free number, none without
// define, a modem that never answers or cannot be opened, an APN refused before anything is sent,
// and a listing longer than one response buffer. Never a message box.
#include "libs/vovude/apn_context.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/modem/modem_env.h"
#include "tools/modemsim/modemsim.h"

namespace {

using modemtest::ModemEnv;

class ApnContext : public ModemEnv {
  protected:
    // A simulator with the profile items `items` ("key=value" lines) on COM1.
    std::unique_ptr<modemsim::Simulator> Modem(const std::string& items) {
        modemsim::Profile profile;
        std::string error;
        EXPECT_TRUE(modemsim::ParseProfile(items, &profile, &error)) << error;
        auto sim = std::make_unique<modemsim::Simulator>(profile);
        EXPECT_TRUE(sim->StartSerial());
        LinkCom(1, *sim);
        return sim;
    }
    static bool Sent(const modemsim::Simulator& sim, const std::string& command) {
        auto c = sim.Commands();
        return std::find(c.begin(), c.end(), command) != c.end();
    }
};

constexpr const char* kTwo = "contexts=1,\"IP\",\"internet\";2,\"IP\",\"mms.example\"\n";

TEST_F(ApnContext, FindsDefinesOrMissesTheApn) {
    struct Case {
        const char* profile;
        const char* apn;
        bool define;
        uint16_t cid;
        const char* defined;  // the define command expected, or null for none
    };
    const Case cases[] = {
        {kTwo, "mms.example", false, 2, nullptr},
        {kTwo, "MMS.Example", true, 2, nullptr},
        {kTwo, "internet", false, 1, nullptr},
        {kTwo, "wap.example", false, 0, nullptr},
        {kTwo, "wap.example", true, 3, "AT+CGDCONT=3,\"IP\",\"wap.example\""},
        {"contexts=1,\"IP\",\"a\";3,\"IP\",\"c\"\n", "b", true, 2, "AT+CGDCONT=2,\"IP\",\"b\""},
        {"", "first", true, 1, "AT+CGDCONT=1,\"IP\",\"first\""},
        // Every number the modem offers is taken.
        {"max-contexts=2\ncontexts=1,\"IP\",\"a\";2,\"IP\",\"b\"\n", "c", true, 0, nullptr},
        // The modem refuses the listing.
        {"reply:AT+CGDCONT?=\\r\\nERROR\\r\\n\n", "a", true, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + c.apn);
        auto sim = Modem(c.profile);
        EXPECT_EQ(vovude::CidForApn("COM1:", c.apn, c.define), c.cid);
        EXPECT_TRUE(Sent(*sim, "AT+CGDCONT?"));
        bool definedAny = false;
        for (const auto& command : sim->Commands()) {
            definedAny =
                definedAny || (command.rfind("AT+CGDCONT=", 0) == 0 && command != "AT+CGDCONT=?");
        }
        if (c.defined) {
            EXPECT_TRUE(Sent(*sim, c.defined));
            // The modem now lists it: a query without define finds it.
            EXPECT_EQ(vovude::CidForApn("COM1:", c.apn, false), c.cid);
        } else {
            EXPECT_FALSE(definedAny);
        }
    }
    EXPECT_TRUE(boxes_.shown.empty()) << boxes_.Last();
}

// What the GPRS test does: 0 with no define, then the defined context with define, then the same
// number again with no define.
TEST_F(ApnContext, TheQueriesOfTheGprsTest) {
    auto sim = Modem(kTwo);
    EXPECT_EQ(vovude::CidForApn("COM1:", "wap.example", false), 0);
    EXPECT_EQ(vovude::CidForApn("COM1:", "wap.example", true), 3);
    EXPECT_EQ(vovude::CidForApn("COM1:", "wap.example", false), 3);
    EXPECT_TRUE(boxes_.shown.empty()) << boxes_.Last();
}

TEST_F(ApnContext, AModemThatDoesNotAnswerOrIsMissingGivesZeroWithoutABox) {
    auto sim = Modem("silent=yes\n");
    EXPECT_EQ(vovude::CidForApn("COM1:", "internet", true), 0);
    EXPECT_EQ(vovude::CidForApn("COM9:", "internet", true), 0);
    EXPECT_EQ(vovude::CidForApn("No Such Modem", "internet", true), 0);
    EXPECT_TRUE(boxes_.shown.empty()) << boxes_.Last();
    // No reset was tried behind the operator's back.
    for (const auto& command : sim->Commands()) {
        EXPECT_EQ(command.find("CFUN=1,1"), std::string::npos);
        EXPECT_EQ(command.find("ATH"), std::string::npos);
    }
}

// An APN that cannot stand between quotes is refused before the modem is even opened.
TEST_F(ApnContext, AnApnWithAQuoteOrALineBreakIsRefusedBeforeAnythingIsSent) {
    auto sim = Modem(kTwo);
    for (const std::string& apn :
         {std::string("a\"b"), std::string("mms\r"), std::string("a\nAT+CFUN=0"), std::string(),
          std::string("a\tb"), std::string(101, 'a')}) {
        SCOPED_TRACE(apn);
        EXPECT_FALSE(vovude::AcceptableApn(apn));
        EXPECT_EQ(vovude::CidForApn("COM1:", apn, true), 0);
    }
    EXPECT_TRUE(sim->Commands().empty());
    EXPECT_TRUE(vovude::AcceptableApn(std::string(100, 'a')));
}

// A listing longer than one response buffer (499 bytes) is read to its end.
TEST_F(ApnContext, ALongListingIsReadToItsEnd) {
    std::string contexts = "contexts=";
    for (int cid = 1; cid <= 15; ++cid) {
        contexts += (cid > 1 ? ";" : "") + std::to_string(cid) + ",\"IP\",\"apn" +
                    std::to_string(cid) + ".operator.example\"";
    }
    auto sim = Modem(contexts + "\n");
    EXPECT_EQ(vovude::CidForApn("COM1:", "apn15.operator.example", false), 15);
    EXPECT_EQ(vovude::CidForApn("COM1:", "last", true), 16);
    EXPECT_TRUE(boxes_.shown.empty()) << boxes_.Last();
}

TEST(ApnContextParsing, ListingsAndRanges) {
    auto listed = vovude::ParseContextList(
        "\r\n+CGDCONT: 1,\"IP\",\"internet\",\"0.0.0.0\",0,0\r\n"
        "+CGDCONT: 2 , \"IPV6\" , \"Mms\"\r\n+CGDCONT: x,\"IP\",\"bad\"\r\n+CGDCONT: 4,\"IP\"\r\n"
        "\r\nOK\r\n");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].cid, 1u);
    EXPECT_EQ(listed[0].apn, "internet");
    EXPECT_EQ(listed[1].cid, 2u);
    EXPECT_EQ(listed[1].apn, "Mms");
    unsigned first = 0, last = 0;
    EXPECT_TRUE(
        vovude::ParseContextRange("\r\n+CGDCONT: (1-3),\"IPV6\",,,(0-2)\r\n+CGDCONT: "
                                  "(1-10),\"IP\",,,(0-2),(0-4)\r\n\r\nOK\r\n",
                                  &first, &last));
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(last, 10u);
    EXPECT_FALSE(vovude::ParseContextRange("\r\nOK\r\n", &first, &last));
}

}  // namespace
