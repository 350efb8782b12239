// The SMPP Client Connections dialog on real widgets, opened through the console's dialog table,
// against the gateway simulator running in the test's data root: the users whose flag files the
// gateway holds, their details, the selection kept across refreshes, "User Stats", "Edit User"
// (the name read only), "Suspend User" (the balance set to 0 under the credit file's lock), the
// user file's spelling of a name used for its files, and a disconnection seen within 5 seconds.
// With $ZELMO_SCREENSHOT_DIR set, the picture of docs/users.md is written there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/pages.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/qt/harness.h"
#include "tests/support/temp_root.h"
#include "tests/users/gateway_process.h"
#include "users/accounts.h"
#include "users/credits.h"

namespace {

using namespace platform;

const char* const kList = "#101";
const char* const kDetails = "#105";
constexpr const char* kSuspended =
    "SMPP access disabled for account.\r\nCredit balance for account reset.\r\n\r\nNo more "
    "messages may be submitted by this user, but it may take up to 60 seconds to complete "
    "disconnection.\r\n\r\nTo re-enable account, edit user from SMS Users page.";

std::string Counters(const std::map<int, uint32_t>& entries) {
    std::string b(1464, '\0');
    for (const auto& [k, v] : entries) {
        for (int i = 0; i < 4; ++i) {
            b[static_cast<std::size_t>(k * 4 + i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }
    return b;
}

std::string Le64(int64_t v) {
    std::string b(8, '\0');
    for (int i = 0; i < 8; ++i) {
        b[static_cast<std::size_t>(i)] = static_cast<char>(static_cast<uint64_t>(v) >> (8 * i));
    }
    return b;
}

class SmppClients : public ::testing::Test {
  protected:
    SmppClients() {
        services_.program = &program_;
        services_.places = app::DataPlacesFromSupportLibrary();
        app::AddDialogs(services_.dialogs, services_);
        today_ = users::LocalDate(std::time(nullptr));
    }
    UserRecord Record(const std::string& name) {
        uint32_t file = 0;
        UserRecord r = zozeziv::EmptyUserRecord();
        SMSOpenUserFile(&file, ZOZEZIV_USERS_READ);
        users::FindUser(file, name, &r);
        SMSCloseUserFile(file);
        return r;
    }
    std::string QuotaPath(const std::string& user) {
        return "ProgramData/USERS/" + user + "/" + users::QuotaFileName(today_.year);
    }
    std::string Flag(const std::string& name) { return "Private/SMPPData/ActiveUsers/" + name; }

    testsupport::TempRoot root_{true};
    app::ProgramValues program_;
    app::PageServices services_;
    users::CalendarDate today_;
    userstest::GatewayProcess gateway_;
};

TEST_F(SmppClients, LiveConnectionsDetailsButtonsAndDisconnection) {
    root_.Write("scenario.ini",
                "[Gateway]\nTickMs=50\nEventEvery=0\nMaxQueue=0\n"
                "[User1]\nName=bob\nCredit=7\n[User2]\nName=alice\n[User3]\nName=Carol\n"
                "[Client1]\nUser=bob\nClientKey=K1\nConnectionKey=1\nBind=T\n"
                "[Client2]\nUser=bob\nClientKey=K1\nConnectionKey=2\nBind=R\n"
                "[Client3]\nUser=alice\nClientKey=A1\nConnectionKey=3\nBind=S\n"
                "[Client4]\nUser=carol\nClientKey=C4\nConnectionKey=4\nBind=T\n");
    // bob: 1 message today and 4 more on another day of this month; Carol, spelled so in the
    // user file, 2 today.
    const int todayIndex = users::QuotaDayIndex(today_.year, today_.month, today_.day);
    const int otherIndex = users::QuotaDayIndex(today_.year, today_.month, today_.day == 1 ? 2 : 1);
    root_.Write(QuotaPath("bob"), Counters({{todayIndex, 1}, {otherIndex, 4}}));
    root_.Write(QuotaPath("Carol"), Counters({{todayIndex, 2}}));
    // A stale flag file of an earlier run.
    root_.Write(Flag("Z9-9-T-zed.FLG"), "");
    ASSERT_TRUE(gateway_.Start(root_.Path("scenario.ini")));
    ASSERT_TRUE(userstest::GatewayProcess::WaitFor([&] {
        return root_.Exists(Flag("K1-1-T-bob.FLG")) && root_.Exists(Flag("K1-2-R-bob.FLG")) &&
               root_.Exists(Flag("A1-3-S-alice.FLG")) && root_.Exists(Flag("C4-4-T-carol.FLG"));
    }));

    UiHarness h(std::time(nullptr));
    h.ExpectDialog("DIALOG_SMPPCLIENTS", [&] {
        EXPECT_EQ(h.Items(kList),
                  (std::vector<std::string>{"alice\t1 connection", "bob\t2 connections",
                                            "carol\t1 connection"}));
        EXPECT_FALSE(root_.Exists(Flag("Z9-9-T-zed.FLG")));
        EXPECT_EQ(h.Text(kDetails), "");
        h.Choose(kList, "bob\t2 connections");
        const std::string bobDetails =
            "1 message sent today, 5 messages sent this month\n\nConnections:\n"
            "K1 - 1 transceiver, 1 receiver\n";
        EXPECT_EQ(h.Text(kDetails), bobDetails);
        if (const char* dir = std::getenv("ZELMO_SCREENSHOT_DIR")) {
            EXPECT_TRUE(h.Screenshot(std::string(dir) + "/smpp-clients.png"));
        }

        // The selection and the details survive a refresh while bob stays connected.
        h.Advance(5000);
        EXPECT_EQ(h.Items(kList).size(), 3u);
        EXPECT_EQ(ListSelection(h.TopForm(), 101), 1);
        EXPECT_EQ(h.Text(kDetails), bobDetails);

        // The flag says "carol"; the user file says "Carol", whose directory holds the quota.
        h.Choose(kList, "carol\t1 connection");
        EXPECT_EQ(h.Text(kDetails),
                  "2 messages sent today, 2 messages sent this month\n\nConnections:\n"
                  "C4 - 1 transceiver\n");
        h.ExpectBox(kSuspended, MbIcon::Information, MbButtons::Ok, IDOK);
        h.Click("Suspend User");
        EXPECT_TRUE(root_.Exists("ProgramData/USERS/Carol/SMS.CTR"));
        EXPECT_EQ(root_.Read("ProgramData/USERS/Carol/SMS.CTR"), "");
        EXPECT_FALSE(root_.Exists("ProgramData/USERS/carol"));

        // bob's balance of 7 becomes 0 in place.
        h.Choose(kList, "bob\t2 connections");
        h.ExpectBox(kSuspended, MbIcon::Information, MbButtons::Ok, IDOK);
        h.Click("Suspend User");
        EXPECT_EQ(root_.Read("ProgramData/USERS/bob/SMS.CTR"), Le64(0));

        // Edit User shows the name read only and stores the record under it.
        h.ExpectDialog("DIALOG_USERINFO", [&] {
            EXPECT_EQ(h.Text("User Name:"), "bob");
            EXPECT_TRUE(h.Checked("Enable Credit Balance"));
            EXPECT_EQ(h.Text("#128"), "0 credits");
            EXPECT_FALSE(h.Checked("Enable SMPP Login for this user"));
            h.Type("Full Name:", "Robert");
            h.Click("OK");
        });
        h.Click("Edit User");
        EXPECT_EQ(zozeziv::FullName(Record("bob")), "Robert");

        // User Stats: the user's quota lines.
        h.ExpectDialog("DIALOG_USERSTATS", [&] {
            std::vector<std::string> lines = h.Items("#4200");
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines.back().find("\t5 messages"), std::string::npos) << lines.back();
            h.Click("OK");
        });
        h.Click("User Stats");

        // The gateway ends: its flag files stay, released, and go at the next refresh.
        ASSERT_TRUE(gateway_.Stop());
        EXPECT_TRUE(root_.Exists(Flag("K1-1-T-bob.FLG")));
        h.Advance(5000);
        EXPECT_TRUE(h.Items(kList).empty());
        EXPECT_EQ(h.Text(kDetails), "");
        EXPECT_FALSE(root_.Exists(Flag("K1-1-T-bob.FLG")));
        EXPECT_FALSE(root_.Exists(Flag("C4-4-T-carol.FLG")));
        h.Click("OK");
    });
    EXPECT_EQ(services_.dialogs.smppClients(nullptr), 1);
    EXPECT_TRUE(h.ok()) << h.Report();

    // Suspension left SMPP login off for both.
    EXPECT_FALSE(zozeziv::SmppLoginEnabled(Record("bob")));
    EXPECT_FALSE(zozeziv::SmppLoginEnabled(Record("Carol")));
    EXPECT_TRUE(zozeziv::SmppLoginEnabled(Record("alice")));
}

TEST_F(SmppClients, EditUserAddsCreditExactlyWhileTheGatewayCharges) {
    // The gateway takes one credit every 50 ms and counts each message it could charge in the
    // quota; the console adds 10.5 credits meanwhile. Neither loses the other's change.
    root_.Write("scenario.ini",
                "[Gateway]\nTickMs=50\nEventEvery=0\nMaxQueue=0\n"
                "[User1]\nName=dora\nCredit=1000\nDebit=Yes\nQuotaFollowsCredit=Yes\n");
    ASSERT_TRUE(gateway_.Start(root_.Path("scenario.ini")));
    const std::string usersDir = root_.Path("ProgramData/USERS/");
    auto charged = [&] {
        std::optional<monitor::CounterFile> q = users::ReadQuotaFile(usersDir, "dora", today_.year);
        uint64_t n = 0;
        if (q) {
            for (uint32_t c : *q) {
                n += c;
            }
        }
        return n;
    };
    ASSERT_TRUE(userstest::GatewayProcess::WaitFor([&] { return charged() >= 3; }));

    UiHarness h(std::time(nullptr));
    std::optional<PropertySheet> sheet = app::SinglePageSheet("users", services_);
    ASSERT_TRUE(sheet);
    h.OpenSheet(*sheet);
    h.ExpectDialog("DIALOG_USERINFO", [&] {
        EXPECT_TRUE(h.Checked("Enable Credit Balance"));
        h.Type("Credits to add:", "10.5");
        h.Click("OK");
    });
    h.DoubleClick("#100", "dora");
    const uint64_t atOk = charged();
    ASSERT_TRUE(userstest::GatewayProcess::WaitFor([&] { return charged() >= atOk + 3; }));
    ASSERT_TRUE(gateway_.Stop());

    const int64_t expected = 1000000 + 10500 - 1000 * static_cast<int64_t>(charged());
    EXPECT_EQ(users::ShownBalance(usersDir, "dora"), expected);
    h.ExpectDialog("DIALOG_USERINFO", [&] {
        EXPECT_EQ(h.Text("#128"), users::FormatCredits(expected) + " credits");
        h.Click("Cancel");
    });
    h.DoubleClick("#100", "dora");
    EXPECT_TRUE(h.ok()) << h.Report();
}

}  // namespace
