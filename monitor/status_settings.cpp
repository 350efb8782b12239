// The Status page's reading and view; see status_settings.h.
#include "monitor/status_settings.h"

#include <cstring>

#include "config/text.h"
#include "libs/zozeziv/zozeziv.h"
#include "service/service_control.h"

namespace monitor {

const CounterRow kCounterRows[kCounterRowCount] = {
    {"SMS Submitted:", "SMSSUBMIT", nullptr},
    {"SMS Sent:", "SMSSENT", nullptr},
    {"SMS Received:", "SMSRECEIVED", nullptr},
    {"SMS Failed:", "SMSFAILED", nullptr},
    {"SMS Retried:", "SMSRETRY", nullptr},
    {"MMS Processed (User):", "MMSIN-USER", nullptr},
    {"MMS Processed (VASP):", "MMSIN-VASP", "MMSIN-MODEM"},
    {"MMS Sent (MMSC):", "MMSOUT-MMSC", nullptr},
    {"MMS Sent (VASP):", "MMSOUT-VASP", nullptr},
    {"MMS Sent (SMTP):", "MMSOUT-SMTP", nullptr},
    {"MMS Retrieved (User):", "MMSRETRIEVED", nullptr},
};

const LogFilter kLogFilters[kLogFilterCount] = {
    {"ZelmoSMS Log Files", "*.log"},
    {"SMS Out Log Files", "smsout*.log"},
    {"SMS In Files", "smsin*.log"},
    {"SMS Submit Log Files", "smsweb*.log"},
    {"MMSC Log Files", "mmsc*.log"},
    {"Debug Logs", "*debug.log"},
    // Windows' "*.*" is every file; here it would leave out names without a dot.
    {"All Files", "*"},
};

namespace {

// AlertEMailQueueSize of section ZIZOD through the support library, as a decimal number.
long QueueThreshold() {
    char buffer[64] = {};
    SMSIniGetProfileString("ZIZOD", "AlertEMailQueueSize", "", buffer, sizeof buffer);
    return config::DecimalValue(buffer);
}

DailyCounts Added(DailyCounts a, const DailyCounts& b) {
    a.today += b.today;
    a.last7 += b.last7;
    a.last30 += b.last30;
    return a;
}

}  // namespace

StatusReading ReadStatus(const StatusSources& sources) {
    StatusReading r;
    r.gateway.installed = service::IsSMSServiceInstalled() != 0;
    r.gateway.active = r.gateway.installed && service::IsSMSServiceActive() != 0;
    if (r.gateway.active) {
        r.gatewayBlock = service::ReadGatewayStatus();
        // Every "Modem%u" up to 201 and on while entries follow, then the MMSC routes.
        r.connectionErrors = ConnectionErrorLines(sources.paths, 1024, kDetailsCapacity);
        AppendMmscRouteErrorLines(sources.paths, ResolveVaspConfigDir(sources.paths),
                                  r.connectionErrors, kDetailsCapacity);
    }
    if (sources.mmsc.available()) {
        r.mmscQueries = true;
        r.mmsc.installed = sources.mmsc.installed() != 0;
        r.mmsc.active = r.mmsc.installed && sources.mmsc.active() != 0;
        if (r.mmsc.active) {
            r.mmscBlock = service::ReadMmscStatus();
        }
    }
    r.queueSize = sources.queueSize;
    r.queueThreshold = QueueThreshold();
    for (int i = 0; i < kCounterRowCount; ++i) {
        const CounterRow& row = kCounterRows[i];
        r.counts[i] = ReadDailyCounter(sources.paths, row.counter, sources.today);
        if (row.addedCounter) {
            r.counts[i] = Added(r.counts[i],
                                ReadDailyCounter(sources.paths, row.addedCounter, sources.today));
        }
    }
    r.smppServerActive = r.gateway.active && r.gatewayBlock && r.gatewayBlock->smppServerActive;
    if (r.smppServerActive) {
        r.smppClients = CountSmppClientFlags(sources.paths);
    }
    return r;
}

ServiceButtons ButtonsFor(const ServiceQuery& service) {
    ServiceButtons b;
    b.checked = service.installed;
    b.stopEnabled = service.installed && service.active;
    b.startEnabled = service.installed && !service.active;
    return b;
}

std::string CounterCellText(uint32_t value) {
    return value == 0 ? std::string() : std::to_string(value);
}

StatusView ComputeStatusView(const StatusReading& r) {
    StatusView v;

    // 1. Connections: only a gateway that is installed and active has any to report on.
    if (!r.gateway.installed || !r.gateway.active) {
        v.connectionValue = kConnectionsNotActive;
        v.redConnections = true;
    } else if (!r.connectionErrors.empty()) {
        v.connectionValue = kConnectionsError;
        v.connectionDetails = r.connectionErrors;
        v.redConnections = true;
    } else {
        v.connectionValue = kConnectionsOk;
    }

    // 2. The gateway's line: the web port's clash is named before the SMPP port's. A block that
    // cannot be opened counts as no clash.
    if (!r.gateway.installed) {
        v.gatewayLine = kServiceNotInstalled;
    } else if (r.gateway.active) {
        if (r.gatewayBlock && r.gatewayBlock->webPortInUse) {
            v.gatewayLine = kWebPortInUse;
        } else if (r.gatewayBlock && r.gatewayBlock->smppPortInUse) {
            v.gatewayLine = kSmppPortInUse;
        } else {
            v.gatewayLine = kServiceActive;
        }
    } else {
        v.gatewayLine = kServiceNotActive;
    }
    v.redGateway = v.gatewayLine != kServiceActive;

    // 3. The MMSC's line, when the library answers both queries.
    if (r.mmscQueries) {
        v.mmscLineKnown = true;
        if (!r.mmsc.installed) {
            v.mmscLine = kServiceNotInstalled;
        } else if (r.mmsc.active) {
            if (r.mmscBlock && r.mmscBlock->httpPortInUse) {
                v.mmscLine = kHttpPortInUse;
            } else if (r.mmscBlock && r.mmscBlock->smtpPortInUse) {
                v.mmscLine = kSmtpPortInUse;
            } else {
                v.mmscLine = kServiceActive;
            }
        } else {
            v.mmscLine = kServiceNotActive;
        }
        v.redMmsc = v.mmscLine != kServiceActive;
    }

    // 4. The queue: red above a threshold that is set. A negative threshold compares as the
    // gateway's unsigned value would, above every queue.
    v.queueValue = r.queueSize == 0 ? std::string(kQueueEmpty) : std::to_string(r.queueSize);
    v.redQueue = r.queueThreshold > 0 && static_cast<long long>(r.queueSize) > r.queueThreshold;

    // 5. The counters.
    for (int i = 0; i < kCounterRowCount; ++i) {
        v.cells[i][0] = CounterCellText(r.counts[i].today);
        v.cells[i][1] = CounterCellText(r.counts[i].last7);
        v.cells[i][2] = CounterCellText(r.counts[i].last30);
    }

    // 6. SMPP clients.
    v.smppEnabled = r.smppServerActive;
    v.smppValue = r.smppServerActive ? std::to_string(r.smppClients) : std::string();

    // 7. and 8. The service controls.
    v.gatewayButtons = ButtonsFor(r.gateway);
    if (r.mmscQueries) {
        v.mmscButtons = ButtonsFor(r.mmsc);
    } else {
        v.mmscButtons.rowEnabled = false;
    }
    return v;
}

}  // namespace monitor
