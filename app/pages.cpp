// The page table and the assembly of the sheet; see pages.h.
#include "app/pages.h"

#include <algorithm>
#include <vector>

#include "monitor/alerts_dialog.h"
#include "monitor/statistics_dialog.h"
#include "tls/diagnostics_page.h"
#include "users/credits.h"
#include "users/smpp_clients_dialog.h"
#include "users/users_page.h"

namespace app {
namespace {

bool Always(const PageServices&) {
    return true;
}
bool StatusPageOn(const PageServices& c) {
    return c.program->statusPageEnabled;
}
bool StatusPageOff(const PageServices& c) {
    return !c.program->statusPageEnabled;
}
bool MmscBound(const PageServices& c) {
    return c.libs->mmscLib.bound();
}
bool TlsPageWanted(const PageServices& c) {
    return c.program->sslAvailable || c.program->serverCertificatePresent;
}

std::string ServiceTitle(const PageServices&) {
    return "Service";
}
std::string SmscTitle(const PageServices& c) {
    return c.libs->smppLib.bound() ? "SMSC" : "Modems";
}
std::string WebTitle(const PageServices&) {
    return "Web";
}
std::string UsersTitle(const PageServices&) {
    return "SMS Users";
}
std::string TwoWayTitle(const PageServices&) {
    return "2-Way";
}
std::string TlsTitle(const PageServices&) {
    return "SSL/TLS";
}
std::string DiagnosticsTitle(const PageServices&) {
    return tls::kDiagnosticsTabTitle;
}

}  // namespace

const PageRow kPageTable[kPageRows] = {
    {"status", StatusPageOn, ServiceTitle, nullptr, false},
    {"service", StatusPageOff, ServiceTitle, nullptr, false},
    {"smsc", Always, SmscTitle, nullptr, false},
    {"web", Always, WebTitle, nullptr, false},
    {"users", Always, UsersTitle, users::MakeUsersPage, false},
    {"twoway", Always, TwoWayTitle, nullptr, false},
    {"mmsc", MmscBound, nullptr, nullptr, true},
    {"ssltls", TlsPageWanted, TlsTitle, nullptr, false},
    {"diagnostics", Always, DiagnosticsTitle, tls::MakeDiagnosticsPage, false},
};

void AddDialogs(DialogTable& dialogs, const PageServices& services) {
    // Each dialog that pages open for one another is entered here as it lands.
    dialogs.emailAlerts = [services](platform::Form* owner) {
        return monitor::RunAlertsDialog(owner, services);
    };
    // The places are taken when the dialog opens, as the support library gives them then.
    dialogs.connectionStatistics = [](platform::Form* owner, const std::string& title) {
        return monitor::RunConnectionStatisticsDialog(owner, monitor::CurrentDataPaths(), title);
    };
    dialogs.userStatistics = [](platform::Form* owner, const std::string& user) {
        return monitor::RunStatisticsDialog(
            owner, users::QuotaCounterSource(users::UsersDirectory(), user));
    };
    // Edit User for the account named (shown read only), stored on OK; "" adds an account.
    dialogs.editUser = [services](platform::Form* owner, std::string* user) {
        return users::EditUserByName(owner, services, user);
    };
    dialogs.smppClients = [services](platform::Form* owner) {
        return users::RunSmppClientsDialog(owner, services);
    };
}

int StartPageIndex(const std::string& modem1, int pageCount) {
    int start = modem1.empty() ? 1 : 0;
    return std::max(0, std::min(start, pageCount - 1));
}

platform::PropertySheet AssembleSheet(PageServices context, const std::string& iconPath,
                                      const std::string& modem1) {
    AddDialogs(context.dialogs, context);
    platform::PropertySheet sheet;
    sheet.iconPath = iconPath;
    const MmscEntryPoints& mmsc = context.libs->mmsc;
    uint32_t announced = 0;
    if (context.libs->mmscLib.bound()) {
        announced =
            static_cast<uint32_t>(std::max(0, mmsc.MMSConfigGetNumberOfPropertySheetPages()));
    }
    // Room for every fixed page and what the MMSC library announced.
    std::vector<platform::SheetPage> pages(kPageRows + announced);
    uint32_t count = 0;
    for (const PageRow& row : kPageTable) {
        if (!row.wanted(context)) {
            continue;
        }
        if (row.libraryPages) {
            MmscSheetHeader header{&sheet, count};
            mmsc.MMSConfigAddPropertySheetPages(&header, pages.data());
            // A library that claims more than it announced keeps only what was announced.
            count = std::clamp(header.pageCount, count, count + announced);
            continue;
        }
        if (!row.make) {
            continue;
        }
        platform::SheetPage page = row.make(context);
        page.title = row.title(context);
        page.help = context.program->manualPresent;
        pages[count++] = std::move(page);
    }
    pages.resize(count);
    sheet.pages = std::move(pages);
    sheet.startPage = StartPageIndex(modem1, static_cast<int>(count));
    return sheet;
}

std::optional<platform::PropertySheet> SinglePageSheet(const std::string& name,
                                                       PageServices services) {
    AddDialogs(services.dialogs, services);
    for (const PageRow& row : kPageTable) {
        if (row.make && name == row.name) {
            platform::PropertySheet sheet;
            platform::SheetPage page = row.make(services);
            page.title = row.title(services);
            page.help = services.program->manualPresent;
            sheet.pages.push_back(std::move(page));
            return sheet;
        }
    }
    return std::nullopt;
}

}  // namespace app
