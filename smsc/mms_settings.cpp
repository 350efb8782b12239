// The MMS settings of a connection: keys, lists and the GPRS test; see mms_settings.h.
#include "smsc/mms_settings.h"

#include <algorithm>
#include <cstdio>

#include "config/connections.h"
#include "config/text.h"
#include "libs/zozeziv/zozeziv.h"
#include "modem/ip_modem.h"
#include "modem/modem.h"
#include "monitor/counters.h"
#include "platform/spawn.h"
#include "smsc/modem_ports.h"

namespace smsc {
namespace {

// True when `text` begins with `prefix` in any letter case; the size test comes first so the
// substr never compares a prefix longer than the text ("co" against "COM" is false).
bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           config::EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// Orders names by their letters with A to Z folded to lower case; "COM1:" and "com1:" compare
// equal, so ModemChoices relies on stable_sort to keep such names in the order they were gathered.
bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) < lower(y);
    });
}

// The first entry equal to `text` in any letter case, or nullptr; callers either copy the entry at
// once or only test the pointer against nullptr.
const std::string* FindNoCaseIn(const std::vector<std::string>& list, std::string_view text) {
    for (const std::string& item : list) {
        if (config::EqualNoCase(item, text)) {
            return &item;
        }
    }
    return nullptr;
}

// At most `limit` characters; a shorter text comes back whole.
std::string Cut(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, std::min(text.size(), limit)));
}

std::string WithoutHttp(std::string_view text) {
    constexpr std::string_view kHttp = "http://";
    if (StartsNoCase(text, kHttp)) {
        text.remove_prefix(kHttp.size());
    }
    return std::string(text);
}

// A cleared field removes its key instead of storing an empty value.
void SetOrDelete(platform::IniBatch& batch, std::string_view section, std::string_view key,
                 std::string_view value) {
    if (value.empty()) {
        batch.DeleteKey(section, key);
    } else {
        batch.Set(section, key, value);
    }
}

// MmsSettingsBatch pairs these keys by index with its `values` array, so both must keep the same
// order.
constexpr const char* kGprsKeys[] = {"WAPGatewayIP", "DialUpProfile", "UseModem",
                                     "APN",          "APNLogin",      "APNPass"};

}  // namespace

// ---- The stored keys ---------------------------------------------------------------------------

MmsStored ReadMmsStored(const std::string& iniPath, std::string_view title) {
    const std::string section = config::ConnectionSectionName(title);
    // Every read passes kMmsValueLimit + 1 as the buffer size, so each value comes back cut to 499
    // characters; all keys default to empty except UseDial.
    auto read = [&](std::string_view key, std::string_view def = {}) {
        return platform::IniGetString(iniPath, section, key, def, kMmsValueLimit + 1);
    };
    MmsStored s;
    s.url = read("MMSURL");
    s.routing = read("MMSRouting");
    s.useDial = read("UseDial", "No");
    s.proxy = read("WAPGatewayIP");
    s.connection = read("DialUpProfile");
    s.modem = read("UseModem");
    s.apn = read("APN");
    s.login = read("APNLogin");
    s.password = read("APNPass");
    return s;
}

MmsRouting ReadRouting(std::string_view stored, const std::vector<std::string>& vasps,
                       const std::vector<std::string>& users) {
    MmsRouting r;
    // An empty value is the inbox with an empty `value`.
    if (stored.empty()) {
        return r;
    }
    // A user's name may hold "@" (accounts that log in by SMTP often do), so the "localuser:"
    // form is recognised before the address form.
    if (StartsNoCase(stored, kLocalUserPrefix)) {
        // An empty name, or one not in `users`, leaves the route at the inbox; returning here also
        // keeps "localuser:a@b" from being read as an address.
        std::string_view name = stored.substr(std::string_view(kLocalUserPrefix).size());
        if (const std::string* user = name.empty() ? nullptr : FindNoCaseIn(users, name)) {
            r.route = MmsRoute::kLocalUser;
            r.value = *user;
        }
        return r;
    }
    // Any "@" makes it an e-mail address, kept exactly as stored.
    if (stored.find('@') != std::string_view::npos) {
        r.route = MmsRoute::kEmail;
        r.value = std::string(stored);
        return r;
    }
    // Stored "vasp1" with "VASP1" in `vasps` shows "VASP1", so the list's entry can be selected;
    // an unmatched name is kept as stored.
    r.route = MmsRoute::kMm7;
    const std::string* vasp = FindNoCaseIn(vasps, stored);
    r.value = vasp ? *vasp : std::string(stored);
    return r;
}

// The reverse of ReadRouting, so a value written here reads back to the same route when its target
// still exists.
std::string RoutingValue(const MmsRouting& routing) {
    switch (routing.route) {
        case MmsRoute::kMm7:
            return routing.value;
        case MmsRoute::kEmail:
            // An address without "@" is written empty, which ReadRouting reads back as the inbox.
            return routing.value.find('@') == std::string::npos ? std::string() : routing.value;
        case MmsRoute::kLocalUser:
            // A user "user1" is written "localuser:user1"; no choice writes empty.
            return routing.value.empty() ? std::string() : kLocalUserPrefix + routing.value;
        case MmsRoute::kInbox:
            break;
    }
    return {};
}

std::string UrlValue(std::string_view field) {
    return WithoutHttp(field);
}

std::string ProxyValue(std::string_view field) {
    std::string value(field);
    // Trailing blanks are trimmed before the empty test, so a field of spaces stores nothing and
    // its key is deleted.
    config::TrimRight(value);
    if (value.empty()) {
        return value;
    }
    // "a.b.c.d" and "a.b.c.d:port": the address part in the form the connect step uses.
    std::size_t colon = value.find(':');
    std::string host = value.substr(0, colon);
    std::string rest = colon == std::string::npos ? std::string() : value.substr(colon);
    if (!host.empty() && host.find_first_not_of(' ') != std::string::npos &&
        modem::NormalizeDottedIpv4(host)) {
        return host + rest;
    }
    // A host name or anything NormalizeDottedIpv4 refuses is stored as trimmed.
    return value;
}

std::string CheckApn(std::string_view apn) {
    for (char c : apn) {
        // The cast keeps bytes above 127 from reading as negative and being rejected; only the
        // quote, bytes 0 to 31 and 127 fail.
        if (c == '"' || (static_cast<unsigned char>(c) < 32) || c == 127) {
            return kMmsBadApn;
        }
    }
    return {};
}

platform::IniBatch MmsSettingsBatch(std::string_view title, const MmsSettings& s) {
    const std::string section = config::ConnectionSectionName(title);
    platform::IniBatch batch;
    SetOrDelete(batch, section, "MMSURL", UrlValue(s.url));
    SetOrDelete(batch, section, "MMSRouting", RoutingValue(s.routing));
    // UseDial is written in both states, unlike the keys around it.
    batch.Set(section, "UseDial", s.useDial ? "Yes" : "No");
    // Without a network connection all six GPRS keys are removed, so earlier GPRS values do not
    // stay behind.
    if (!s.useDial) {
        for (const char* key : kGprsKeys) {
            batch.DeleteKey(section, key);
        }
        return batch;
    }
    // "(none)" in any letter case stores as empty, which deletes UseModem.
    const std::string modem = config::EqualNoCase(s.modem, kMmsNoModem) ? std::string() : s.modem;
    // The proxy is normalised by ProxyValue here; the other fields go in unchanged.
    const std::string values[] = {ProxyValue(s.proxy), s.connection, modem, s.apn, s.login,
                                  s.password};
    for (std::size_t i = 0; i < std::size(kGprsKeys); ++i) {
        SetOrDelete(batch, section, kGprsKeys[i], values[i]);
    }
    return batch;
}

// ---- The choice lists --------------------------------------------------------------------------

std::vector<std::string> ModemChoices(const std::vector<std::string>& telephony,
                                      const std::vector<std::string>& configured,
                                      const std::vector<unsigned>& ports) {
    std::vector<std::string> sorted;
    // Telephony names come before configured ones; empty names, names already taken in any letter
    // case and "(none)" itself are skipped.
    for (const auto* names : {&telephony, &configured}) {
        for (const std::string& name : *names) {
            if (!name.empty() && !FindNoCaseIn(sorted, name) &&
                !config::EqualNoCase(name, kMmsNoModem)) {
                sorted.push_back(name);
            }
        }
    }
    std::stable_sort(sorted.begin(), sorted.end(), LessNoCase);
    // "(none)" always heads the list, whatever the scan finds.
    std::vector<std::string> choices{kMmsNoModem};
    choices.insert(choices.end(), sorted.begin(), sorted.end());
    // Ports follow the sorted names in the order given, unsorted, and a port already listed as a
    // configured modem is not added twice.
    for (unsigned n : ports) {
        std::string port = config::SerialModemTitle(n);
        if (!FindNoCaseIn(choices, port)) {
            choices.push_back(port);
        }
    }
    return choices;
}

std::vector<std::string> ConfiguredSerialModems(const std::string& iniPath) {
    std::vector<std::string> modems;
    // Modem1, Modem2 and on until the first empty value; a gap ends the scan, so entries after it
    // are not read.
    for (unsigned n = 1;; ++n) {
        std::string title =
            platform::IniGetString(iniPath, "ZIZOD", "Modem" + std::to_string(n), {}, 500);
        if (title.empty()) {
            break;
        }
        if (StartsNoCase(title, "COM") && title.find(':') != std::string::npos) {
            modems.push_back(title);
        }
    }
    return modems;
}

std::vector<std::string> ScanModemChoices(const std::string& iniPath) {
    std::vector<std::string> telephony;
    // The list is filled by the call, not returned.
    modem::ListTelephonyModems(telephony);
    return ModemChoices(telephony, ConfiguredSerialModems(iniPath),
                        ProbeSerialPorts(SerialPortOpens));
}

std::vector<std::string> Mm7Vasps(const std::string& vaspConfigDir) {
    std::vector<std::string> vasps;
    for (const std::string& name : monitor::ListMmscRoutes(vaspConfigDir)) {
        // Each route's VASP.INI is read under `vaspConfigDir`; the protocol is trimmed on the
        // right so "MM7 " also counts.
        std::string protocol = platform::IniGetString(
            vaspConfigDir + "VASPOUT/" + name + "/VASP.INI", "VASP", "Protocol", {}, 500);
        config::TrimRight(protocol);
        if (config::EqualNoCase(protocol, "MM7")) {
            vasps.push_back(name);
        }
    }
    return vasps;
}

std::vector<std::string> MmsUserChoices(const std::vector<MmsUser>* users) {
    // nullptr gives an empty list without the "" entry, so the dialog can tell an unreadable user
    // file from one with no matching users.
    if (!users) {
        return {};
    }
    // The leading "" stands for no user chosen.
    std::vector<std::string> choices{""};
    for (const MmsUser& u : *users) {
        if (!u.name.empty() && u.acceptsReceived && (u.smtpLogin || u.webLogin)) {
            choices.push_back(u.name);
        }
    }
    return choices;
}

std::vector<std::string> ReadMmsUserChoices() {
    uint32_t handle = 0;
    if (!SMSOpenUserFile(&handle, ZOZEZIV_USERS_READ)) {
        return MmsUserChoices(nullptr);
    }
    std::vector<MmsUser> users;
    UserRecord record = zozeziv::EmptyUserRecord();
    // Records are read by index from 0 into the same record until SMSGetUserRecord fails; the file
    // is closed only on the path where it was opened.
    for (int i = 0; SMSGetUserRecord(handle, i, zozeziv::RecordBytes(record)); ++i) {
        users.push_back({std::string(zozeziv::UserName(record)), record.acceptReceived != 0,
                         zozeziv::SmtpLoginEnabled(record), zozeziv::WebLoginEnabled(record)});
    }
    SMSCloseUserFile(handle);
    return MmsUserChoices(&users);
}

// ---- The GPRS connection test ------------------------------------------------------------------

GprsFieldCheck CheckGprsTestFields(const GprsTestInput& fields) {
    GprsFieldCheck c;
    c.values.connection = fields.connection;
    // Connection and modem are taken whole; only the typed fields are cut to 249 characters.
    c.values.proxy = Cut(fields.proxy, kMmsTestFieldLimit);
    c.values.apn = Cut(fields.apn, kMmsTestFieldLimit);
    c.values.login = Cut(fields.login, kMmsTestFieldLimit);
    c.values.password = Cut(fields.password, kMmsTestFieldLimit);
    c.values.modem = fields.modem;
    // Only the first problem is reported, in the order connection, proxy, APN; the cut values come
    // back in either case.
    if (c.values.connection.empty()) {
        c.message = kMmsFieldRequired;
        c.focus = kMmsConnection;
    } else if (c.values.proxy.empty()) {
        c.message = kMmsFieldRequired;
        c.focus = kMmsProxy;
    } else if (std::string bad = CheckApn(c.values.apn); !bad.empty()) {
        c.message = bad;
        c.focus = kMmsApn;
    }
    c.values.proxy = WithoutHttp(c.values.proxy);
    return c;
}

namespace {

// The PDP context check of a "Modem: " connection; false when the test ends here (a reboot was
// asked for).
bool CheckModemContext(platform::Form* owner, const app::GprsEntryPoints& gprs,
                       const GprsTestInput& v, const std::function<bool()>& requestReboot,
                       GprsOutcome* outcome) {
    // The context check runs only with the entry point present, an APN and a connection beginning
    // with "Modem: "; otherwise the test goes straight on.
    if (!gprs.ModemGetCIDForAPN || v.apn.empty() || !StartsNoCase(v.connection, kMmsModemPrefix)) {
        return true;
    }
    const std::string modemName = v.connection.substr(std::string_view(kMmsModemPrefix).size());
    auto cid = [&](int which) {
        return static_cast<uint16_t>(
            gprs.ModemGetCIDForAPN(modemName.c_str(), v.apn.c_str(), which));
    };
    if (cid(0) != 0) {
        return true;
    }
    // A zero here warns but does not stop the test.
    const uint16_t defined = cid(1);
    if (defined == 0) {
        platform::ShowMessageBox(owner, kMmsNotResponding, platform::MbIcon::Warning);
    }
    // cid(0) is asked again; if it now equals `defined`, or the update entry point is absent, the
    // test goes on.
    if (defined == cid(0) || !gprs.ModemDriverUpdateInitStrings) {
        return true;
    }
    if (gprs.ModemDriverUpdateInitStrings(modemName.c_str(), v.apn.c_str()) == 0) {
        platform::ShowMessageBox(owner, kMmsNotRespondingProperly, platform::MbIcon::Warning);
        return true;
    }
    if (platform::ShowMessageBox(owner, kMmsRebootQuestion, platform::MbIcon::Question,
                                 platform::MbButtons::YesNo) != platform::IDYES) {
        return true;  // no reboot now: the test goes on with the context as it is
    }
    // After Yes, a missing or failing `requestReboot` sets the restart box; a successful request
    // leaves `outcome` empty, so the test ends without a box.
    if (!requestReboot || !requestReboot()) {
        *outcome = {kMmsRestartSystem, platform::MbIcon::Information};
    }
    return false;
}

}  // namespace

GprsOutcome RunGprsTest(platform::Form* owner, const app::GprsEntryPoints& gprs,
                        const GprsTestInput& v, const std::function<bool()>& requestReboot) {
    void* reservation = nullptr;
    // "" or "(none)" in any letter case means no reservation, and `reservation` stays nullptr.
    if (!v.modem.empty() && !config::EqualNoCase(v.modem, kMmsNoModem)) {
        uint32_t waited = 0;
        reservation = gprs.ModemAllocate(v.modem.c_str(), kMmsAllocateWait, &waited);
        // When the reservation fails nothing is dialled.
        if (!reservation) {
            return {kMmsModemInUse, platform::MbIcon::Information};
        }
    }
    GprsOutcome outcome;
    if (!CheckModemContext(owner, gprs, v, requestReboot, &outcome)) {
        // The modem goes back to the gateway even now: should the reboot not happen, the gateway
        // would otherwise be without it until the console ends.
        gprs.ModemRelease(reservation);
        return outcome;
    }
    const int result = gprs.WSPRasDial(v.connection.c_str(), v.apn.c_str(), v.login.c_str(),
                                       v.password.c_str(), v.proxy.c_str());
    // Only a successful dial is hung up, and the modem is released before the result is built.
    if (result == 0) {
        gprs.WSPRasHangUp(v.connection.c_str());
    }
    gprs.ModemRelease(reservation);
    if (result == 0) {
        return {kMmsTestOk, platform::MbIcon::Information};
    }
    if (result == 1) {
        return {kMmsNoWapGateway, platform::MbIcon::Error};
    }
    std::string message = kMmsConnectionFailed;
    // 691, for one, adds "\r\nRAS Error 691\r\n" after "Connection Failed".
    if (result >= 600 && result <= 799) {
        char line[32];
        std::snprintf(line, sizeof line, "\r\nRAS Error %u\r\n", static_cast<unsigned>(result));
        message += line;
        if (gprs.WSPRasGetErrorString) {
            // The text gets the room the message has left.
            std::string text(kMmsMessageLimit + 1 - message.size(), '\0');
            gprs.WSPRasGetErrorString(static_cast<unsigned>(result), text.data(),
                                      static_cast<unsigned>(text.size()));
            // The text ends at the first NUL the library left; with none it keeps the whole
            // buffer.
            text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
            message += text;
        }
    }
    // The final cut keeps the message within 499 characters in every case.
    return {Cut(message, kMmsMessageLimit), platform::MbIcon::Error};
}

bool RequestSystemReboot() {
    platform::SpawnOptions options;
    options.searchPath = true;
    std::string output;
    // The program is looked up on the search path; 30000 is passed as the wait, the captured
    // output is dropped, and only an exit status of 0 counts as accepted.
    return platform::RunCaptured({"systemctl", "reboot"}, options, 30000, &output) == 0;
}

}  // namespace smsc
