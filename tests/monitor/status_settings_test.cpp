// The Status page's view of one refresh: the texts, colours and buttons for the states of the two
// services, their port bytes, the connection errors, the queue threshold, the counters and the
// SMPP clients; and the Service page's web-port latch.
#include "monitor/status_settings.h"

#include <gtest/gtest.h>

#include "monitor/service_settings.h"

namespace monitor {
namespace {

// Builds a reading with only the gateway's installed and active pair set; every other field keeps
// its default, so each case starts from no port block, no connection errors and no MMSC queries.
StatusReading Gateway(bool installed, bool active) {
    StatusReading r;
    r.gateway = {installed, active};
    return r;
}

// Each case ties one gateway state to the connection value, the service line, its red flag and the
// button states; an active service with a port block gets a red line while its connection value
// stays OK.
TEST(StatusView, TheGatewayServiceLineAndTheConnectionValue) {
    struct Case {
        const char* what;
        StatusReading reading;
        const char* connection;
        const char* line;
        bool red;
        ServiceButtons buttons;
    };
    // The expected lines show the order of the port checks: a block with the second field set
    // shows the web-port line even though the SMPP fields are set too, and only with the second
    // field cleared does the SMPP-port line appear.
    StatusReading both = Gateway(true, true);
    both.gatewayBlock = service::GatewayStatus{false, true, true, true};
    StatusReading smpp = Gateway(true, true);
    smpp.gatewayBlock = service::GatewayStatus{false, false, true, true};
    StatusReading errors = Gateway(true, true);
    // Any non-empty error text turns the connection value to the error text, while the service
    // line stays active and not red.
    errors.connectionErrors = "Route 1 (SMPP - h:1) : bind failed\r\n";
    const Case cases[] = {
        {"not installed",
         Gateway(false, false),
         kConnectionsNotActive,
         kServiceNotInstalled,
         true,
         {true, false, false, false}},
        {"installed, stopped",
         Gateway(true, false),
         kConnectionsNotActive,
         kServiceNotActive,
         true,
         {true, true, true, false}},
        {"active, no block",
         Gateway(true, true),
         kConnectionsOk,
         kServiceActive,
         false,
         {true, true, false, true}},
        {"both port bytes", both, kConnectionsOk, kWebPortInUse, true, {true, true, false, true}},
        {"SMPP port byte", smpp, kConnectionsOk, kSmppPortInUse, true, {true, true, false, true}},
        {"errors", errors, kConnectionsError, kServiceActive, false, {true, true, false, true}},
    };
    for (const Case& c : cases) {
        StatusView v = ComputeStatusView(c.reading);
        EXPECT_EQ(v.connectionValue, c.connection) << c.what;
        // Red connections follow the value alone, so the cases need no column for it: anything
        // other than the OK text is red.
        EXPECT_EQ(v.redConnections, v.connectionValue != kConnectionsOk) << c.what;
        EXPECT_EQ(v.gatewayLine, c.line) << c.what;
        EXPECT_EQ(v.redGateway, c.red) << c.what;
        EXPECT_EQ(v.gatewayButtons.checked, c.buttons.checked) << c.what;
        EXPECT_EQ(v.gatewayButtons.startEnabled, c.buttons.startEnabled) << c.what;
        EXPECT_EQ(v.gatewayButtons.stopEnabled, c.buttons.stopEnabled) << c.what;
    }
    // The details carry the error text unchanged, and stay empty when there are no errors.
    EXPECT_EQ(ComputeStatusView(errors).connectionDetails, errors.connectionErrors);
    EXPECT_EQ(ComputeStatusView(Gateway(true, true)).connectionDetails, "");
}

// Without the MMSC queries the view marks the line unknown so the page leaves the old text in
// place, and the whole MMSC row is disabled.
TEST(StatusView, TheMmscLineNeedsBothQueries) {
    StatusReading none = Gateway(true, true);
    StatusView v = ComputeStatusView(none);
    EXPECT_FALSE(v.mmscLineKnown);  // the line stays as it is
    EXPECT_FALSE(v.mmscButtons.rowEnabled);

    struct Case {
        ServiceQuery mmsc;
        std::optional<service::MmscStatus> block;
        const char* line;
    };
    const Case cases[] = {
        {{false, false}, std::nullopt, kServiceNotInstalled},
        {{true, false}, std::nullopt, kServiceNotActive},
        {{true, true}, std::nullopt, kServiceActive},
        {{true, true}, service::MmscStatus{true, true}, kHttpPortInUse},
        {{true, true}, service::MmscStatus{false, true}, kSmtpPortInUse},
        {{true, true}, service::MmscStatus{false, false}, kServiceActive},
    };
    for (const Case& c : cases) {
        // The gateway is not installed here, which shows the MMSC line and buttons depend only on
        // the MMSC query and block.
        StatusReading r = Gateway(false, false);
        r.mmscQueries = true;
        r.mmsc = c.mmsc;
        // The cases show the HTTP port text wins when both block flags are set, and a block with
        // both flags false reads as plain active.
        r.mmscBlock = c.block;
        StatusView view = ComputeStatusView(r);
        EXPECT_TRUE(view.mmscLineKnown);
        EXPECT_EQ(view.mmscLine, c.line);
        // Only the plain active text is not red; a port block is red like a stopped or missing
        // service.
        EXPECT_EQ(view.redMmsc, std::string(c.line) != kServiceActive);
        EXPECT_TRUE(view.mmscButtons.rowEnabled);
        EXPECT_EQ(view.mmscButtons.checked, c.mmsc.installed);
        // Start and stop never both enable: start only for an installed stopped service, stop only
        // for an installed running one, neither when not installed.
        EXPECT_EQ(view.mmscButtons.stopEnabled, c.mmsc.installed && c.mmsc.active);
        EXPECT_EQ(view.mmscButtons.startEnabled, c.mmsc.installed && !c.mmsc.active);
    }
}

// Zero reads "Empty" whatever the threshold. The queue turns red only above a positive threshold:
// 10 against 10 is not red, 11 against 10 is, and a threshold of 0 or -1 never reds even at 5000.
TEST(StatusView, TheQueueAgainstItsThreshold) {
    struct Case {
        uint32_t size;
        long threshold;
        const char* value;
        bool red;
    };
    for (const Case& c :
         {Case{0, 0, "Empty", false}, Case{0, 10, "Empty", false}, Case{10, 10, "10", false},
          Case{11, 10, "11", true}, Case{5000, 0, "5000", false}, Case{7, -1, "7", false}}) {
        StatusReading r;
        r.queueSize = c.size;
        r.queueThreshold = c.threshold;
        StatusView v = ComputeStatusView(r);
        EXPECT_EQ(v.queueValue, c.value) << c.size << " / " << c.threshold;
        EXPECT_EQ(v.redQueue, c.red) << c.size << " / " << c.threshold;
    }
}

// A row of all zeros shows empty cells, not "0"; row 6 shows each count in decimal up to
// 4294967295, the largest 32-bit value, without wrapping.
TEST(StatusView, CountersAndSmppClients) {
    StatusReading r = Gateway(true, true);
    r.counts[0] = {0, 0, 0};
    r.counts[6] = {1, 17, 4294967295u};
    r.smppServerActive = true;
    r.smppClients = 0;
    StatusView v = ComputeStatusView(r);
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(v.cells[0][column], "");
    }
    EXPECT_EQ(v.cells[6][0], "1");
    EXPECT_EQ(v.cells[6][1], "17");
    EXPECT_EQ(v.cells[6][2], "4294967295");
    EXPECT_TRUE(v.smppEnabled);
    EXPECT_EQ(v.smppValue, "0");

    // The client count shows only while the SMPP server is active: zero clients show "0", an
    // inactive server shows empty text even with 3 clients.
    r.smppServerActive = false;
    r.smppClients = 3;
    v = ComputeStatusView(r);
    EXPECT_FALSE(v.smppEnabled);
    EXPECT_EQ(v.smppValue, "");
}

// Pins the table order the page indexes by: row 6 reads the VASP counter with the modem counter
// added to it, and the last filter matches every file.
TEST(StatusView, RowsAndFiltersInTheirOrder) {
    EXPECT_STREQ(kCounterRows[0].label, "SMS Submitted:");
    EXPECT_STREQ(kCounterRows[6].counter, "MMSIN-VASP");
    EXPECT_STREQ(kCounterRows[6].addedCounter, "MMSIN-MODEM");
    EXPECT_STREQ(kCounterRows[10].label, "MMS Retrieved (User):");
    EXPECT_STREQ(kLogFilters[0].label, "ZelmoSMS Log Files");
    EXPECT_STREQ(kLogFilters[5].pattern, "*debug.log");
    EXPECT_STREQ(kLogFilters[6].label, "All Files");
    EXPECT_STREQ(kLogFilters[6].pattern, "*");
}

// The warning is due only for an active gateway with a block whose second field is set; no block,
// an all-default block or an inactive gateway give false. The first due call sets the latch, and
// every later call returns false while it stays set.
TEST(ServicePageLatch, TheWarningIsDueOnceUntilTheLatchIsCleared) {
    bool latch = false;
    service::GatewayStatus web{false, true, false, false};
    EXPECT_FALSE(WebPortWarningDue(false, web, &latch));          // not active
    EXPECT_FALSE(WebPortWarningDue(true, std::nullopt, &latch));  // no block
    EXPECT_FALSE(WebPortWarningDue(true, service::GatewayStatus{}, &latch));
    EXPECT_TRUE(WebPortWarningDue(true, web, &latch));
    EXPECT_TRUE(latch);
    for (int tick = 0; tick < 5; ++tick) {
        EXPECT_FALSE(WebPortWarningDue(true, web, &latch));
    }
    // Clearing the latch by hand makes the very next call warn again.
    latch = false;  // a click on "Run as a service"
    EXPECT_TRUE(WebPortWarningDue(true, web, &latch));
}

}  // namespace
}  // namespace monitor
