// The Status page's plain logic: its control ids, the counter rows and log-file filters, what one
// refresh reads (StatusReading, from the service manager, the MMSC library's two queries, the
// status blocks and the gateway's files) and what the page then shows (StatusView). The page
// (status_page.h) only moves a StatusView into its controls. No windowing here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config/form_ids.h"
#include "monitor/counters.h"
#include "service/status_block.h"

namespace monitor {

enum StatusId : int {
    kStatusGatewayLabel = config::kFormIds,
    kStatusGatewayRun,
    kStatusGatewayText,
    kStatusGatewayStart,
    kStatusGatewayStop,
    kStatusMmscLabel,
    kStatusMmscRun,
    kStatusMmscText,
    kStatusMmscStart,
    kStatusMmscStop,
    kStatusConnectionLabel,
    kStatusConnectionValue,
    kStatusConnectionDetails,
    kStatusHeadToday,
    kStatusHeadLast7,
    kStatusHeadLast30,
    kStatusQueueLabel,
    kStatusQueueValue,
    kStatusQueueView,
    kStatusSmppLabel,
    kStatusSmppValue,
    kStatusSmppView,
    kStatusViewLogs,
    kStatusEventLog,
    kStatusManageAlerts,
    kStatusCounterFirst,  // counter row r: label kStatusCounterFirst + 4r, its cells the next three
};

// ---- The texts the page shows ------------------------------------------------------------------

inline constexpr const char* kServiceActive = "Service is Active";
inline constexpr const char* kServiceNotActive = "Service is NOT Active";
inline constexpr const char* kServiceNotInstalled = "Service is NOT Installed";
inline constexpr const char* kConnectionsNotActive = "Service is NOT active";
inline constexpr const char* kConnectionsError = "ERROR";
inline constexpr const char* kConnectionsOk = "All Connections OK";
inline constexpr const char* kWebPortInUse = "ERROR:  Web Port already in use";
inline constexpr const char* kSmppPortInUse = "ERROR:  SMPP Server Port already in use";
inline constexpr const char* kHttpPortInUse = "ERROR:  HTTP Port already in use";
inline constexpr const char* kSmtpPortInUse = "ERROR:  SMTP Port already in use";
inline constexpr const char* kQueueEmpty = "Empty";
// Pure red on the button face: the texts whose flag is set.
inline constexpr uint32_t kStatusRed = 0xFF0000;

// The details text holds at most this many characters (longer text is cut).
inline constexpr std::size_t kDetailsCapacity = 1024;

// ---- Counter rows and log-file filters ---------------------------------------------------------

inline constexpr int kCounterRowCount = 11;
struct CounterRow {
    const char* label;
    const char* counter;
    const char* addedCounter;  // a second counter added cell by cell; null for none
};
extern const CounterRow kCounterRows[kCounterRowCount];
inline constexpr int CounterLabelId(int row) {
    return kStatusCounterFirst + 4 * row;
}
// column 0 "Today", 1 "Last 7", 2 "Last 30"
inline constexpr int CounterCellId(int row, int column) {
    return kStatusCounterFirst + 4 * row + 1 + column;
}

struct LogFilter {
    const char* label;
    const char* pattern;
};
inline constexpr int kLogFilterCount = 7;
extern const LogFilter kLogFilters[kLogFilterCount];

// ---- One refresh -------------------------------------------------------------------------------

struct ServiceQuery {
    bool installed = false;
    bool active = false;
};

// The MMSC library's two queries, when it exports both (null otherwise).
struct MmscQueries {
    int (*installed)() = nullptr;
    int (*active)() = nullptr;
    bool available() const { return installed && active; }
};

// Where a refresh reads from.
struct StatusSources {
    DataPaths paths;
    CalendarDate today;
    uint32_t queueSize = 0;  // CachedQueueSize()
    MmscQueries mmsc;
};

// What one refresh reads, once each: the gateway service, its status block (opened only while the
// service is active), the MMSC service through the library and its block, the connection and route
// errors (only while the gateway is installed and active), the queue, the counters and the SMPP
// clients.
struct StatusReading {
    ServiceQuery gateway;
    std::optional<service::GatewayStatus> gatewayBlock;
    bool mmscQueries = false;
    ServiceQuery mmsc;
    std::optional<service::MmscStatus> mmscBlock;
    std::string connectionErrors;  // CR LF lines, at most kDetailsCapacity - 1 characters
    uint32_t queueSize = 0;
    long queueThreshold = 0;  // AlertEMailQueueSize
    DailyCounts counts[kCounterRowCount];
    bool smppServerActive = false;
    uint32_t smppClients = 0;
};
StatusReading ReadStatus(const StatusSources& sources);

// The service controls of one service: the "Run as a service" box, "Start" and "Stop".
struct ServiceButtons {
    bool rowEnabled = true;  // false: the label, box and buttons are disabled
    bool checked = false;
    bool startEnabled = false;
    bool stopEnabled = false;
};
// Ticked exactly when installed; "Stop" while installed and active, "Start" while installed and
// not active.
ServiceButtons ButtonsFor(const ServiceQuery& service);

// What the page shows after a refresh.
struct StatusView {
    std::string connectionValue;
    std::string connectionDetails;
    bool redConnections = false;
    std::string gatewayLine;
    bool redGateway = false;
    bool mmscLineKnown = false;  // false: the MMSC line stays as it is
    std::string mmscLine;
    bool redMmsc = false;
    std::string queueValue;
    bool redQueue = false;
    std::string cells[kCounterRowCount][3];
    bool smppEnabled = false;
    std::string smppValue;
    ServiceButtons gatewayButtons;
    ServiceButtons mmscButtons;
};
StatusView ComputeStatusView(const StatusReading& reading);

// A number as the grid and the queue show it: decimal, "" for 0 in the grid.
std::string CounterCellText(uint32_t value);

}  // namespace monitor
