// The SMPP client connections' logic: flag file names, the refresh that deletes stale flag files
// and counts the ones a holder keeps (held here as the gateway holds them, with the sharing rule
// of platform/share.h), the merge into the list and the details text.
#include "users/smpp_clients.h"

#include <gtest/gtest.h>

#include "platform/share.h"
#include "tests/support/temp_root.h"

namespace {

using namespace users;

// A flag file created and held as the gateway holds it while its connection is bound: open,
// letting others read and write but not delete (a shared lock).
platform::SharedFile Hold(const testsupport::TempRoot& root, const std::string& name) {
    root.Write("Private/SMPPData/ActiveUsers/" + name, "");
    platform::SharedOpenResult r = platform::OpenShared(
        root.Path("Private/SMPPData/ActiveUsers/" + name), platform::FileAccess::kReadWrite,
        platform::FileShare::kReadWrite, platform::FileDisposition::kOpenExisting);
    EXPECT_TRUE(r.ok()) << name;
    return std::move(r.file);
}

TEST(FlagNames, FieldsAndTheNameRule) {
    struct Case {
        std::string name;
        bool parsed;
        std::string client, connection, bind, user;
    } cases[] = {
        {"A1-7-T-bob.FLG", true, "A1", "7", "T", "bob"},
        {"A1-7-R-bob.flg", true, "A1", "7", "R", "bob"},
        {"A1-7-S-mary-jane.FLG", true, "A1", "7", "S", "mary-jane"},
        {"A1-7-T-.FLG", true, "A1", "7", "T", ""},
        {"A1-7-bob.FLG", false, "", "", "", ""},
        {"A1.FLG", false, "", "", "", ""},
        {"A1-7-T-bob.TXT", false, "", "", "", ""},
        {"A1-7-T-bob", false, "", "", "", ""},
        {"C-1-T-" + std::string(290, 'u') + ".FLG", true, "C", "1", "T", std::string(290, 'u')},
    };
    for (const Case& c : cases) {
        std::optional<FlagName> f = ParseFlagName(c.name);
        ASSERT_EQ(f.has_value(), c.parsed) << c.name;
        if (f) {
            EXPECT_EQ(f->clientKey, c.client);
            EXPECT_EQ(f->connectionKey, c.connection);
            EXPECT_EQ(f->bind, c.bind);
            EXPECT_EQ(f->user, c.user);
        }
    }
    EXPECT_EQ(FlagDirectory("/r/Private/"), "/r/Private/SMPPData/ActiveUsers/");
    EXPECT_EQ(FlagDirectory("/r/Private"), "/r/Private/SMPPData/ActiveUsers/");
}

TEST(ConnectedUsers, StaleFilesAreDeletedAndHeldOnesCounted) {
    testsupport::TempRoot root;
    const std::string dir = root.Path("Private/SMPPData/ActiveUsers/");
    EXPECT_TRUE(ScanConnectedUsers(dir).empty());  // no directory yet
    platform::SharedFile t = Hold(root, "B1-1-T-bob.FLG");
    platform::SharedFile r = Hold(root, "B1-2-R-bob.FLG");
    platform::SharedFile a = Hold(root, "A1-1-T-Alice.FLG");
    platform::SharedFile a2 = Hold(root, "A2-9-S-alice.FLG");  // the same user in another case
    platform::SharedFile odd = Hold(root, "bad-name.FLG");     // live, but fewer than three "-"
    // 255 characters: the longest name the file system takes.
    platform::SharedFile longName = Hold(root, "L-1-T-" + std::string(245, 'u') + ".FLG");
    root.Write("Private/SMPPData/ActiveUsers/C1-1-T-carol.FLG", "");  // stale
    root.Write("Private/SMPPData/ActiveUsers/other.txt", "");         // not a flag file
    root.Write("Private/SMPPData/ActiveUsers/D-1-T-dir.FLG/x", "");   // a directory

    std::vector<ConnectedUser> users = ScanConnectedUsers(dir);
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0].user, "Alice");  // as first seen; alphabetical without case
    EXPECT_EQ(users[0].connections, 2u);
    EXPECT_EQ(users[1].user, "bob");
    EXPECT_EQ(users[1].connections, 2u);
    EXPECT_EQ(users[2].user, std::string(245, 'u'));
    EXPECT_FALSE(root.Exists("Private/SMPPData/ActiveUsers/C1-1-T-carol.FLG"));
    EXPECT_TRUE(root.Exists("Private/SMPPData/ActiveUsers/bad-name.FLG"));
    EXPECT_TRUE(root.Exists("Private/SMPPData/ActiveUsers/other.txt"));
    EXPECT_TRUE(root.Exists("Private/SMPPData/ActiveUsers/D-1-T-dir.FLG/x"));
    EXPECT_EQ(ConnectedEntry(users[1]), "bob\t2 connections");

    // Released files are stale at the next refresh.
    t.Close();
    odd.Close();
    users = ScanConnectedUsers(dir);
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(ConnectedEntry(users[1]), "bob\t1 connection");
    EXPECT_FALSE(root.Exists("Private/SMPPData/ActiveUsers/B1-1-T-bob.FLG"));
    EXPECT_FALSE(root.Exists("Private/SMPPData/ActiveUsers/bad-name.FLG"));
}

TEST(ConnectedUsers, MergeKeepsTheListAndChangesOnlyWhatChanged) {
    auto apply = [](std::vector<std::string> list, const std::vector<ListChange>& changes) {
        for (const ListChange& c : changes) {
            switch (c.kind) {
                case ListChange::kReplace:
                    list[static_cast<std::size_t>(c.index)] = c.text;
                    break;
                case ListChange::kRemove:
                    list.erase(list.begin() + c.index);
                    break;
                case ListChange::kAdd:
                    list.push_back(c.text);
                    break;
            }
        }
        return list;
    };
    std::vector<std::string> list = {"alice\t1 connection", "bob\t2 connections",
                                     "carol\t1 connection"};
    std::vector<ConnectedUser> now = {{"ALICE", 1}, {"carol", 3}, {"dave", 1}};
    std::vector<ListChange> changes = MergeConnectedUsers(list, now);
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0].kind, ListChange::kReplace);  // alice, now spelled otherwise
    EXPECT_EQ(changes[0].index, 0);
    EXPECT_EQ(changes[1].kind, ListChange::kRemove);  // bob left
    EXPECT_EQ(changes[1].index, 1);
    EXPECT_EQ(changes[2].kind, ListChange::kReplace);  // carol, in bob's place by then
    EXPECT_EQ(changes[2].index, 1);
    EXPECT_EQ(changes[3].kind, ListChange::kAdd);
    EXPECT_EQ(apply(list, changes),
              (std::vector<std::string>{"ALICE\t1 connection", "carol\t3 connections",
                                        "dave\t1 connection"}));
    // Nothing changed: nothing to do.
    EXPECT_TRUE(MergeConnectedUsers(apply(list, changes), now).empty());
    EXPECT_EQ(EntryUser("carol\t3 connections"), "carol");
    // Everybody left.
    EXPECT_EQ(apply(list, MergeConnectedUsers(list, {})), std::vector<std::string>{});
}

TEST(ConnectedUsers, DetailsText) {
    testsupport::TempRoot root;
    const std::string dir = root.Path("Private/SMPPData/ActiveUsers/");
    platform::SharedFile t = Hold(root, "K7-1-T-bob.FLG");
    platform::SharedFile r = Hold(root, "K7-2-R-BOB.FLG");
    platform::SharedFile s = Hold(root, "A0-3-S-bob.FLG");
    platform::SharedFile other = Hold(root, "K7-4-T-bobby.FLG");
    EXPECT_EQ(ConnectionDetails({1, 5}, dir, "bob"),
              "1 message sent today, 5 messages sent this month\r\n\r\nConnections:\r\n"
              "A0 - 1 sender\r\nK7 - 1 transceiver, 1 receiver\r\n");
    EXPECT_EQ(ConnectionDetails({0, 1}, dir, "bobby"),
              "1 message sent this month\r\n\r\nConnections:\r\nK7 - 1 transceiver\r\n");
    EXPECT_EQ(ConnectionDetails({2, 0}, dir, "nobody"),
              "2 messages sent today, 0 messages sent this month\r\n\r\nConnections:\r\n");
    // At most 2047 characters.
    std::vector<platform::SharedFile> many;
    for (int i = 0; i < 200; ++i) {
        many.push_back(Hold(root, "Key" + std::to_string(1000 + i) + "-1-T-zed.FLG"));
    }
    EXPECT_EQ(ConnectionDetails({0, 0}, dir, "zed").size(), 2047u);
}

}  // namespace
