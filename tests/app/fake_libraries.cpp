// Stand-ins for the product family's six optional libraries, built in several variants from this
// one file: FAKE_MMSC, FAKE_SMPP, FAKE_UCP, FAKE_CIMD, FAKE_TLS or FAKE_GPRS picks the library,
// WITHOUT_<NAME> leaves one entry point out. Every call is appended as a line "Name arguments" to
// PLUGIN-CALLS.TXT in the data root ($ZELMOSMS_ROOT), so tests and scenarios can see it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/plugins/plugin_libraries.h"
#include "platform/ui/form.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

[[maybe_unused]] void Log(const std::string& line) {
    const char* root = std::getenv("ZELMOSMS_ROOT");
    if (!root || !*root) {
        return;
    }
    std::string path = std::string(root) + "/PLUGIN-CALLS.TXT";
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

}  // namespace

#ifdef FAKE_MMSC
// The number of pages to announce and to add comes from $FAKE_MMSC_PAGES ("announced,added").
EXPORT int MMSConfigGetNumberOfPropertySheetPages() {
    const char* pages = std::getenv("FAKE_MMSC_PAGES");
    return pages ? std::atoi(pages) : 0;
}
EXPORT void MMSConfigAddPropertySheetPages(app::MmscSheetHeader* header,
                                           platform::SheetPage* pages) {
    const char* setting = std::getenv("FAKE_MMSC_PAGES");
    const char* comma = setting ? std::strchr(setting, ',') : nullptr;
    int added = comma ? std::atoi(comma + 1) : 0;
    for (int i = 0; i < added; ++i) {
        pages[header->pageCount + i].title = "MMSC " + std::to_string(i + 1);
    }
    header->pageCount += added;
    Log("MMSConfigAddPropertySheetPages " + std::to_string(added));
}
EXPORT int InstallMMSCService(int fromCommandLine) {
    Log("InstallMMSCService " + std::to_string(fromCommandLine));
    return 1;
}
EXPORT int RemoveMMSCService(int fromCommandLine) {
    Log("RemoveMMSCService " + std::to_string(fromCommandLine));
    return 1;
}
EXPORT int StopMMSCService(int fromCommandLine) {
    Log("StopMMSCService " + std::to_string(fromCommandLine));
    return 0;
}
EXPORT int StartMMSCService(int fromCommandLine) {
    Log("StartMMSCService " + std::to_string(fromCommandLine));
    return 0;
}
EXPORT int RestartMMSCService(int fromCommandLine) {
    Log("RestartMMSCService " + std::to_string(fromCommandLine));
    return 0;
}
// The service's state: installed and active unless $FAKE_MMSC_INSTALLED or $FAKE_MMSC_ACTIVE is
// "0".
#ifndef WITHOUT_IsMMSCServiceActive
EXPORT int IsMMSCServiceActive() {
    const char* active = std::getenv("FAKE_MMSC_ACTIVE");
    return active && std::strcmp(active, "0") == 0 ? 0 : 1;
}
#endif
EXPORT int IsMMSCServiceInstalled() {
    const char* installed = std::getenv("FAKE_MMSC_INSTALLED");
    return installed && std::strcmp(installed, "0") == 0 ? 0 : 1;
}
#endif

#ifdef FAKE_SMPP
EXPORT void SMPPSetDebugMode(int mode) {
    Log("SMPPSetDebugMode " + std::to_string(mode));
}
EXPORT int SMPPBind(int, void*, int, int, int, const char*, const char*, const char*) {
    return 0;
}
EXPORT int SMPPSubmitMessage(int, void*, int, const char*, const char*, const char*, char*, int) {
    return 0;
}
EXPORT int SMPPUnbind(int, void*, int, int) {
    return 0;
}
EXPORT int SMPPConnect(int, int, const char*, int) {
    return 0;
}
#ifndef WITHOUT_SMPPErrorText
EXPORT const char* SMPPErrorText(int) {
    return "fake";
}
#endif
#endif

#ifdef FAKE_UCP
EXPORT void UCPSetDebugMode(int mode) {
    Log("UCPSetDebugMode " + std::to_string(mode));
}
EXPORT int UCPBind(int, void*, const char*, const char*) {
    return 0;
}
EXPORT int UCPConnect(int, int, const char*, int) {
    return 0;
}
EXPORT const char* UCPErrorText(int) {
    return "fake";
}
#endif

#ifdef FAKE_CIMD
EXPORT void CIMDSetDebugMode(int mode) {
    Log("CIMDSetDebugMode " + std::to_string(mode));
}
EXPORT int CIMDBind(const char*, int, const char*, const char*) {
    return 0;
}
EXPORT int CIMDConnect(const char*, int, const char*, int) {
    return 0;
}
EXPORT const char* CIMDErrorText(int) {
    return "fake";
}
#endif

#ifdef FAKE_TLS
EXPORT void* sslInitSession(int, char*) {
    return nullptr;
}
EXPORT void* sslAcceptSession(int, char*) {
    return nullptr;
}
EXPORT int sslFreeSession(void*) {
    return 0;
}
EXPORT int sslSend(void*, const char*, int) {
    return -1;
}
EXPORT int sslRecv(void*, char*, int) {
    return -1;
}
EXPORT int sslDataPending(void*) {
    return 0;
}
EXPORT int sslInitLib() {
    Log("sslInitLib");
    return 1;
}
#ifndef WITHOUT_sslTermLib
EXPORT void sslTermLib() {}
#endif
// What a generation was asked for, one argument a line, in the data root; once it is there the
// stand-in has a certificate of its own, not signed by an authority.
[[maybe_unused]] static std::string GeneratedFile() {
    const char* root = std::getenv("ZELMOSMS_ROOT");
    return root && *root ? std::string(root) + "/FAKE-TLS-GENERATED.TXT" : std::string();
}
// The certificate's state comes from $FAKE_TLS_CERTIFICATE: "none" (no server certificate),
// "unsigned" (the default: one, not signed by an authority) or "signed"; after a generation it is
// "unsigned".
[[maybe_unused]] static std::string CertificateState() {
    std::string generated = GeneratedFile();
    if (!generated.empty()) {
        if (FILE* f = std::fopen(generated.c_str(), "r")) {
            std::fclose(f);
            return "unsigned";
        }
    }
    const char* state = std::getenv("FAKE_TLS_CERTIFICATE");
    return state && *state ? state : "unsigned";
}
EXPORT int sslServerCertExists() {
    Log("sslServerCertExists");
    return CertificateState() == "none" ? 0 : 1;
}
EXPORT int sslSignedCertExists() {
    return CertificateState() == "signed" ? 1 : 0;
}
// Records its eight arguments (see GeneratedFile) and succeeds.
EXPORT int sslGenerateCertificate(const char* country, const char* state, const char* city,
                                  const char* company, const char* department, const char* host,
                                  const char* email, const char* password) {
    Log("sslGenerateCertificate");
    std::string path = GeneratedFile();
    FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
    if (!f) {
        return 0;
    }
    for (const char* a : {country, state, city, company, department, host, email, password}) {
        std::fprintf(f, "%s\n", a ? a : "(null)");
    }
    std::fclose(f);
    return 1;
}
// The stand-in names a toolkit of its own.
EXPORT const char* sslToolkitVersion() {
    return "OpenSSL 3.9.9 (stand-in)";
}
#endif

#ifdef FAKE_GPRS
// What the stand-in says comes from the environment:
//   FAKE_GPRS_CONNECTIONS  "NAME|USER|PASSWORD|MODEM;..." the network connections, each with the
//                          user, password and modem RasGetUserAndPassword and RasGetModemName give
//   FAKE_GPRS_DIAL         WSPRasDial's result (default 0), FAKE_GPRS_ERROR_TEXT the error text
//   FAKE_GPRS_CID          "FIRST,SECOND,...": ModemGetCIDForAPN's answers in turn (default 1)
//   FAKE_GPRS_DRIVER       ModemDriverUpdateInitStrings's result (default 0)
namespace {
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
std::vector<std::string> SplitAt(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(at, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}
// The fields of the connection `name` (NAME, USER, PASSWORD, MODEM); empty when unknown.
std::vector<std::string> ConnectionFields(const char* name) {
    std::string list = Env("FAKE_GPRS_CONNECTIONS");
    for (const std::string& entry :
         list.empty() ? std::vector<std::string>{} : SplitAt(list, ';')) {
        std::vector<std::string> fields = SplitAt(entry, '|');
        fields.resize(4);
        if (name && fields[0] == name) {
            return fields;
        }
    }
    return {};
}
void CopyOut(const std::string& text, char* to) {
    if (to) {
        std::snprintf(to, app::kGprsTextBufferSize, "%s", text.c_str());
    }
}
}  // namespace
EXPORT int WSPRasDial(const char* connection, const char* apn, const char* login,
                      const char* password, const char* proxy) {
    Log("WSPRasDial " + std::string(connection) + "|" + apn + "|" + login + "|" + password + "|" +
        proxy);
    std::string result = Env("FAKE_GPRS_DIAL");
    return result.empty() ? 0 : std::atoi(result.c_str());
}
EXPORT int WSPRasHangUp(const char* connection) {
    Log("WSPRasHangUp " + std::string(connection ? connection : ""));
    return 0;
}
EXPORT void WSPConnect() {}
EXPORT void WSPDisconnect() {}
EXPORT void WSPRequest() {}
// The service holds every modem (null) unless $FAKE_GPRS_LEND is set: then a reservation is
// handed out.
EXPORT void* ModemAllocate(const char* modem, int waitLimit, uint32_t*) {
    Log("ModemAllocate " + std::string(modem ? modem : "") + " " + std::to_string(waitLimit));
    static int reservation;
    const char* lend = std::getenv("FAKE_GPRS_LEND");
    return lend && *lend ? &reservation : nullptr;
}
EXPORT void ModemRequested() {}
EXPORT int ModemRelease(void*) {
    Log("ModemRelease");
    return 0;
}
EXPORT int RasLoadListOrComboBox(platform::Form* dialog, int listId, int) {
    int added = 0;
    std::string list = Env("FAKE_GPRS_CONNECTIONS");
    for (const std::string& entry :
         list.empty() ? std::vector<std::string>{} : SplitAt(list, ';')) {
        platform::ListAdd(dialog, listId, SplitAt(entry, '|')[0]);
        ++added;
    }
    return added;
}
EXPORT int RasGetUserAndPassword(const char* connection, char* user, char* password) {
    std::vector<std::string> fields = ConnectionFields(connection);
    CopyOut(fields.empty() ? "" : fields[1], user);
    CopyOut(fields.empty() ? "" : fields[2], password);
    return fields.empty() ? 0 : 1;
}
EXPORT int RasGetModemName(const char* connection, char* modem) {
    std::vector<std::string> fields = ConnectionFields(connection);
    CopyOut(fields.empty() ? "" : fields[3], modem);
    return fields.empty() || fields[3].empty() ? 0 : 1;
}
EXPORT uint16_t ModemGetCIDForAPN(const char* modem, const char* apn, int which) {
    Log("ModemGetCIDForAPN " + std::string(modem) + " " + apn + " " + std::to_string(which));
    static std::size_t next = 0;
    std::vector<std::string> answers = SplitAt(Env("FAKE_GPRS_CID"), ',');
    if (answers.size() == 1 && answers[0].empty()) {
        return 1;
    }
    std::string answer = answers[std::min(next++, answers.size() - 1)];
    return static_cast<uint16_t>(std::atoi(answer.c_str()));
}
EXPORT int ModemDriverUpdateInitStrings(const char* modem, const char* apn) {
    Log("ModemDriverUpdateInitStrings " + std::string(modem) + " " + apn);
    return std::atoi(Env("FAKE_GPRS_DRIVER").c_str());
}
EXPORT int WSPRasGetErrorString(unsigned, char* buffer, unsigned size) {
    std::string text = Env("FAKE_GPRS_ERROR_TEXT");
    if (buffer && size > 0) {
        std::snprintf(buffer, size, "%s", text.c_str());
    }
    return text.empty() ? 0 : 1;
}
#ifndef WITHOUT_ModemReset
EXPORT void ModemReset() {}
#endif
#endif
