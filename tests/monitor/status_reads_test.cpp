// What the Status page reads besides the counters: the VASP configuration directory, the MMSC
// routes under it (folders only, dot folders skipped), their error lines, and the connected SMPP
// clients' flag files; a whole refresh's reading over real files and a gateway that is not there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libs/zozeziv/zozeziv.h"
#include "monitor/counters.h"
#include "monitor/status_settings.h"
#include "platform/dirs.h"
#include "platform/ini.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_root.h"

namespace monitor {
namespace {

class StatusReads : public ::testing::Test {
  protected:
    StatusReads() : root_(true), paths_(CurrentDataPaths()) {
        SMSIniSetFilename(paths_.configFile.c_str());
        MMSCIniSetFilename((paths_.programData + "MMSC.INI").c_str());
    }
    ~StatusReads() override {
        SMSIniSetFilename("");
        MMSCIniSetFilename("");
    }
    void Put(const std::string& path, std::string_view content) {
        platform::MakeDirectories(path.substr(0, path.rfind('/')));
        testsupport::WriteFile(path, content);
    }

    testsupport::TempRoot root_;
    DataPaths paths_;
    testsupport::ScopedEnv manager_{"ZELMOSMS_SERVICE_MANAGER", "local"};
};

TEST_F(StatusReads, TheVaspDirectoryAndItsRoutes) {
    EXPECT_EQ(ResolveVaspConfigDir(paths_), paths_.programData);
    std::string vasp = root_.Path("vasp");
    ASSERT_TRUE(platform::IniWrite(paths_.programData + "MMSC.INI", "MMSC", "VASPConfigDir", vasp));
    EXPECT_EQ(ResolveVaspConfigDir(paths_), vasp + "/");

    std::string out = vasp + "/VASPOUT/";
    for (const char* dir : {"Zeta", "Alpha", ".hidden", "..dots"}) {
        platform::MakeDirectories(out + dir);
    }
    Put(out + "a file", "not a route");
    ASSERT_EQ(::symlink((out + "gone").c_str(), (out + "Dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((out + "Pipe").c_str(), 0600), 0);
    EXPECT_EQ(ListMmscRoutes(ResolveVaspConfigDir(paths_)),
              (std::vector<std::string>{"Alpha", "Zeta"}));

    Put(paths_.privateData + "MMSCROUTE--Zeta.ERR", "timed out");
    Put(paths_.privateData + "MMSCROUTE--.hidden.ERR", "never shown");
    std::string text = "earlier\r\n";
    AppendMmscRouteErrorLines(paths_, ResolveVaspConfigDir(paths_), text, 1024);
    EXPECT_EQ(text, "earlier\r\nMMSC Route Zeta : timed out\r\n");
    std::string cut;
    AppendMmscRouteErrorLines(paths_, ResolveVaspConfigDir(paths_), cut, 12);
    EXPECT_EQ(cut, "MMSC Route ");
}

TEST_F(StatusReads, SmppClientsArePlainFlagFiles) {
    EXPECT_EQ(CountSmppClientFlags(paths_), 0u);  // no folder
    std::string dir = paths_.privateData + "SMPPData/ActiveUsers/";
    Put(dir + "A-1-T-alice.FLG", "");
    Put(dir + "B-1-R-bob.flg", "");
    Put(dir + "notes.txt", "");
    platform::MakeDirectories(dir + "folder.FLG");
    ASSERT_EQ(::mkfifo((dir + "pipe.FLG").c_str(), 0600), 0);
    EXPECT_EQ(CountSmppClientFlags(paths_), 2u);
}

// Without a gateway the refresh reads nothing of it, whatever errors lie about; a counter file that
// is a pipe gives zeros at once.
TEST_F(StatusReads, ARefreshWithoutAGatewayReadsNoErrors) {
    ASSERT_TRUE(platform::IniWrite(paths_.configFile, "ZIZOD", "Modem1", "COM1:"));
    Put(paths_.privateData + "COM1-.ERR", "No answer");
    ASSERT_TRUE(platform::IniWrite(paths_.configFile, "ZIZOD", "AlertEMailQueueSize", "10"));
    platform::MakeDirectories(paths_.privateData + "STATS");
    ASSERT_EQ(::mkfifo((paths_.privateData + "STATS/SMSSENT-2026.CTR").c_str(), 0600), 0);
    StatusSources sources;
    sources.paths = paths_;
    sources.today = {2026, 3, 1};
    sources.queueSize = 11;
    StatusReading r = ReadStatus(sources);
    EXPECT_FALSE(r.gateway.installed);
    EXPECT_TRUE(r.connectionErrors.empty());
    EXPECT_FALSE(r.mmscQueries);
    EXPECT_EQ(r.queueThreshold, 10);
    EXPECT_EQ(r.counts[1].today, 0u);
    StatusView v = ComputeStatusView(r);
    EXPECT_EQ(v.connectionValue, kConnectionsNotActive);
    EXPECT_EQ(v.gatewayLine, kServiceNotInstalled);
    EXPECT_TRUE(v.redQueue);
}

}  // namespace
}  // namespace monitor
