// The page table and the assembly of the sheet; see pages.h.
#include "app/pages.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "libs/zozeziv/zozeziv.h"
#include "monitor/alerts_dialog.h"
#include "monitor/event_log_viewer.h"
#include "monitor/service_page.h"
#include "monitor/statistics_dialog.h"
#include "monitor/status_page.h"
#include "smsc/mms_settings_dialog.h"
#include "smsc/smsc_page.h"
#include "tls/diagnostics_page.h"
#include "tls/ssl_page.h"
#include "tls/ssl_settings.h"
#include "users/credits.h"
#include "users/smpp_clients_dialog.h"
#include "users/users_page.h"
#include "viewers/queue_viewer.h"
#include "viewers/received_mms_viewer.h"
#include "viewers/received_sms_viewer.h"
#include "web/twoway_page.h"
#include "web/web_page.h"

namespace app {
namespace {

// The row predicates decide from the services alone whether a page enters the sheet. Always is the
// predicate for pages that are always shown.
bool Always(const PageServices&) {
    return true;
}
// The status and service rows are opposites, so exactly one of them supplies the "Service" page.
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
    // The SSL/TLS page appears when the TLS library initialised or a server certificate is already
    // present.
    return c.program->sslAvailable || c.program->serverCertificatePresent;
}

std::string ServiceTitle(const PageServices&) {
    return "Service";
}
// The same page carries a different title depending on whether the SMPP library is bound.
std::string SmscTitle(const PageServices& c) {
    return c.libs->smppLib.bound() ? smsc::kSmscTabTitle : smsc::kModemsTabTitle;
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
    return tls::kSslTabTitle;
}
std::string DiagnosticsTitle(const PageServices&) {
    return tls::kDiagnosticsTabTitle;
}

}  // namespace

// Table order is the order of pages on the sheet. The mmsc row has no title or maker because its
// pages come from the MMSC library through MMSConfigAddPropertySheetPages.
const PageRow kPageTable[kPageRows] = {
    {"status", StatusPageOn, ServiceTitle, monitor::MakeStatusPage, false},
    {"service", StatusPageOff, ServiceTitle, monitor::MakeServicePage, false},
    {"smsc", Always, SmscTitle, smsc::MakeSmscPage, false},
    {"web", Always, WebTitle, web::MakeWebPage, false},
    {"users", Always, UsersTitle, users::MakeUsersPage, false},
    {"twoway", Always, TwoWayTitle, web::MakeTwoWayPage, false},
    {"mmsc", MmscBound, nullptr, nullptr, true},
    {"ssltls", TlsPageWanted, TlsTitle, tls::MakeSslPage, false},
    {"diagnostics", Always, DiagnosticsTitle, tls::MakeDiagnosticsPage, false},
};

// Each lambda captures its own copy of `services` as it stands at that point in the function, not
// a reference, so it stays valid after the caller's services are gone.
void AddDialogs(DialogTable& dialogs, const PageServices& services) {
    // Each dialog that pages open for one another is entered here as it lands.
    dialogs.emailAlerts = [services](platform::Form* owner) {
        return monitor::RunAlertsDialog(owner, services);
    };
    // The places are taken when the dialog opens, as the support library gives them then.
    dialogs.connectionStatistics = [](platform::Form* owner, const std::string& title) {
        // The data paths are read when the dialog opens, not when the dialog is registered.
        return monitor::RunConnectionStatisticsDialog(owner, monitor::CurrentDataPaths(), title);
    };
    dialogs.userStatistics = [](platform::Form* owner, const std::string& user) {
        return monitor::RunStatisticsDialog(
            owner, users::QuotaCounterSource(users::UsersDirectory(), user));
    };
    dialogs.eventLog = [](platform::Form* owner) { return monitor::RunEventLogViewer(owner); };

    // The message viewers keep their rows and sort state for the whole run.
    viewers::ViewerServices v;
    v.paths = {services.places.programData, services.places.privateData,
               services.places.ZizodIni()};
    v.openFile = services.openFile;
    v.openInEditor = services.openInEditor;
    v.gsm7 = &GSM7ToUTF8StringN;
    // Shared row tables keep each viewer's rows and sort state from one opening to the next, and
    // every copy of the std::function uses the same table.
    auto queue = std::make_shared<viewers::RowTable>(viewers::OutboundQueueText().initialSortState);
    auto sms = std::make_shared<viewers::RowTable>(viewers::ReceivedSmsText().initialSortState);
    auto mms = std::make_shared<viewers::RowTable>(viewers::ReceivedMmsText().initialSortState);
    dialogs.outboundQueue = [v, queue](platform::Form* owner) {
        return viewers::RunOutboundQueueViewer(owner, v, *queue);
    };
    dialogs.receivedSms = [v, sms](platform::Form* owner) {
        return viewers::RunReceivedSmsViewer(owner, v, *sms);
    };
    dialogs.receivedMms = [v, mms](platform::Form* owner) {
        return viewers::RunReceivedMmsViewer(owner, v, *mms);
    };
    // Edit User for the account named (shown read only), stored on OK; "" adds an account.
    dialogs.editUser = [services](platform::Form* owner, std::string* user) {
        return users::EditUserByName(owner, services, user);
    };
    dialogs.smppClients = [services](platform::Form* owner) {
        return users::RunSmppClientsDialog(owner, services);
    };
    // The MMS settings of a connection, written into its section at once on OK.
    dialogs.mmsSettings = [services](platform::Form* owner, const std::string& title) {
        return smsc::RunMmsSettingsDialog(owner, services, title);
    };
}

// An empty modem1 starts on the second page, and anything else starts on the first. The result is
// clamped into the page range: with 1 page the start is 0, and with 0 pages min(1, -1) = -1 is
// raised to 0.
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
    // A negative announced count from the library is treated as 0.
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
            // The header gives the library the sheet and the next free slot; the library reports
            // back through pageCount.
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
        // The title and the help flag from the table and the program values override whatever the
        // page maker set.
        page.title = row.title(context);
        page.help = context.program->manualPresent;
        pages[count++] = std::move(page);
    }
    // Slots reserved for rows that were not wanted, or for library pages that never came, are
    // dropped.
    pages.resize(count);
    sheet.pages = std::move(pages);
    // The start page is chosen only after the final count is known, so the index always falls
    // within the pages actually kept.
    sheet.startPage = StartPageIndex(modem1, static_cast<int>(count));
    return sheet;
}

std::optional<platform::PropertySheet> SinglePageSheet(const std::string& name,
                                                       PageServices services) {
    AddDialogs(services.dialogs, services);
    for (const PageRow& row : kPageTable) {
        // The library's pages are used only when libs is set and the MMSC library is bound.
        // Otherwise the mmsc row falls through to the make check, which it fails for want of a
        // maker.
        if (row.libraryPages && name == row.name && services.libs &&
            services.libs->mmscLib.bound()) {
            // The MMSC library's pages alone, as it places them.
            platform::PropertySheet sheet;
            const MmscEntryPoints& mmsc = services.libs->mmsc;
            uint32_t announced =
                static_cast<uint32_t>(std::max(0, mmsc.MMSConfigGetNumberOfPropertySheetPages()));
            std::vector<platform::SheetPage> pages(announced);
            MmscSheetHeader header{&sheet, 0};
            mmsc.MMSConfigAddPropertySheetPages(&header, pages.data());
            // The result keeps no more pages than were announced, even if the library reports
            // more.
            pages.resize(std::min(header.pageCount, announced));
            sheet.pages = std::move(pages);
            return sheet;
        }
        if (row.make && name == row.name) {
            platform::PropertySheet sheet;
            platform::SheetPage page = row.make(services);
            page.title = row.title(services);
            // The help flag is set the same way as on the full sheet, so Help on a single page
            // behaves as it does in the console.
            page.help = services.program->manualPresent;
            sheet.pages.push_back(std::move(page));
            return sheet;
        }
    }
    // No row matched the name, or the name was mmsc and its library is not bound.
    return std::nullopt;
}

}  // namespace app
