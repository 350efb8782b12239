// Reading a scenario file (scenario.h). Every section kind is described once in a table of its
// own keys; what a message section does not know as one of those is copied into the message file.
#include "tools/gateway-sim/scenario.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>

#include "config/text.h"
#include "platform/ini.h"
#include "tools/gateway-sim/files.h"
#include "users/credits.h"

namespace gatewaysim {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The first failure's text is kept in `error`, later ones only clear `ok`, so the report names the
// first key that was not understood; each reader returns its default on failure so loading goes on
// to the end.
struct Reader {
    const std::string& path;
    std::string* error;
    bool ok = true;

    std::string Get(const std::string& section, const char* key, const char* def = "") {
        return platform::IniGetString(path, section, key, def);
    }
    // A missing key gives `def`; a present one is judged by IsYes alone.
    bool Yes(const std::string& section, const char* key, bool def) {
        auto value = platform::IniRead(path, section, key);
        return value ? config::IsYes(*value) : def;
    }
    // Missing or empty gives `def` quietly; anything that is not wholly a decimal uint32 fails and
    // gives `def`: "12ms", " 5", "-1" and "4294967296" all fail.
    uint32_t Number(const std::string& section, const char* key, uint32_t def) {
        auto value = platform::IniRead(path, section, key);
        if (!value || value->empty()) {
            return def;
        }
        uint32_t n = 0;
        auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
        if (ec != std::errc() || end != value->data() + value->size()) {
            Fail(section, key);
            return def;
        }
        return n;
    }
    // A missing key reads as "", which ParseCountList turns into an empty list.
    std::vector<uint32_t> Counts(const std::string& section, const std::string& key) {
        std::vector<uint32_t> values;
        if (!ParseCountList(platform::IniGetString(path, section, key), &values)) {
            Fail(section, key);
        }
        return values;
    }
    void Fail(const std::string& section, std::string_view key) {
        if (ok) {
            *error = "[" + section + "] " + std::string(key) + ": value not understood";
        }
        ok = false;
    }
    // Calls fn(section) for Name1, Name2 ... up to the first missing one.
    template <typename Fn>
    void Numbered(const char* name, Fn&& fn) {
        // Stops at the first gap: with Queue1, Queue2 and Queue4, only the first two are read.
        for (unsigned n = 1;; ++n) {
            std::string section = name + std::to_string(n);
            if (!platform::IniSectionExists(path, section)) {
                return;
            }
            fn(section, n);
        }
    }
};

// Compared without regard to case, so "in" passes for "IN".
bool IsOneOf(std::string_view key, std::initializer_list<std::string_view> keys) {
    for (auto k : keys) {
        if (config::EqualNoCase(key, k)) {
            return true;
        }
    }
    return false;
}

// The section's keys that are not the simulator's own, in file order.
Pairs MessageKeys(const std::string& path, const std::string& section,
                  std::initializer_list<std::string_view> own) {
    // The own keys are compared without regard to case, so "stem" is kept back like "Stem"; all
    // other keys pass through with their values unchanged.
    Pairs keys;
    for (auto& [key, value] : platform::IniReadSection(path, section)) {
        if (!IsOneOf(key, own)) {
            keys.emplace_back(key, value);
        }
    }
    return keys;
}

// "\n" and "\r" in a scenario text stand for line breaks.
std::string Unescape(const std::string& text) {
    // Only \n and \r are turned; every other backslash stays as written, and a backslash at the
    // very end is kept.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
            out += text[++i] == 'n' ? '\n' : '\r';
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

// Items are split at commas and stripped of blanks and tabs; an empty item counts as 0, so "3, ,5"
// gives 3, 0, 5. One item that is not wholly a number fails the whole list, leaving the items read
// before it.
bool ParseCountList(const std::string& text, std::vector<uint32_t>* values) {
    values->clear();
    std::size_t start = 0;
    // `<=` lets the empty item after a final comma be read: "1,2," gives 1, 2, 0.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        // With no comma left, npos as the length takes the rest of the text.
        std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
        std::size_t b = item.find_first_not_of(" \t");
        std::size_t e = item.find_last_not_of(" \t");
        // `e` is used only when `b` found a character, so it is never npos here.
        item = b == std::string::npos ? std::string() : item.substr(b, e - b + 1);
        uint32_t n = 0;
        if (!item.empty()) {
            auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), n);
            if (ec != std::errc() || end != item.data() + item.size()) {
                return false;
            }
        }
        values->push_back(n);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    // A text of blanks only, or empty, gives no values at all rather than one 0.
    if (text.find_first_not_of(" \t") == std::string::npos) {
        values->clear();
    }
    return true;
}

// A scenario file that does not exist is no error: the defaults are returned. On failure `out` is
// left as it was and `error` names the first bad key.
bool LoadScenario(const std::string& path, Scenario* out, std::string* error) {
    Scenario s;
    error->clear();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        *out = s;
        return true;
    }
    Reader r{path, error};

    const std::string g = "Gateway";
    s.gateway.webPortInUse = r.Yes(g, "WebPortInUse", false);
    s.gateway.smppServerActive = r.Yes(g, "SmppServerActive", true);
    s.gateway.smppPortInUse = r.Yes(g, "SmppPortInUse", false);
    s.gateway.mmscHttpPortInUse = r.Yes(g, "MmscHttpPortInUse", false);
    s.gateway.mmscSmtpPortInUse = r.Yes(g, "MmscSmtpPortInUse", false);
    // The floor is 50 ms: "10" or "0" gives 50, and a value not understood gives 1000.
    s.gateway.tickMs = std::max<uint32_t>(50, r.Number(g, "TickMs", 1000));
    s.gateway.seed = r.Number(g, "Seed", 1);
    s.gateway.maxQueue = r.Number(g, "MaxQueue", 20);
    s.gateway.eventEvery = r.Number(g, "EventEvery", 10);

    // A key NAME sets that counter's counts and NAME.LastYear (suffix in any case) its last year;
    // names are matched without regard to case, so both keys fill one entry, spelled as first
    // seen.
    for (auto& [key, value] : platform::IniReadSection(path, "Counters")) {
        std::string name = key;
        bool lastYear = false;
        constexpr std::string_view kLast = ".LastYear";
        // The length test keeps a key that is only ".LastYear" as a counter of that name.
        if (name.size() > kLast.size() &&
            config::EqualNoCase(std::string_view(name).substr(name.size() - kLast.size()), kLast)) {
            name.resize(name.size() - kLast.size());
            lastYear = true;
        }
        std::vector<uint32_t> values;
        // A list not understood is still stored, but the load as a whole returns false.
        if (!ParseCountList(value, &values)) {
            r.Fail("Counters", key);
        }
        CounterSpec* counter = nullptr;
        for (auto& c : s.counters) {
            if (config::EqualNoCase(c.name, name)) {
                counter = &c;
            }
        }
        if (!counter) {
            s.counters.push_back({name, {}, {}});
            counter = &s.counters.back();
        }
        (lastYear ? counter->lastYear : counter->counts) = values;
    }

    r.Numbered("Connection", [&](const std::string& sec, unsigned) {
        ConnectionSpec c;
        c.title = r.Get(sec, "Title");
        c.counts = r.Counts(sec, "Counts");
        c.lastYear = r.Counts(sec, "LastYear");
        c.error = r.Get(sec, "Error");
        // A connection needs a title; the rest may be empty.
        if (c.title.empty()) {
            r.Fail(sec, "Title");
        }
        s.connections.push_back(std::move(c));
    });
    r.Numbered("Route", [&](const std::string& sec, unsigned) {
        RouteSpec c{r.Get(sec, "Name"), r.Get(sec, "Error"), r.Get(sec, "Protocol"),
                    r.Get(sec, "Url"), r.Get(sec, "Login")};
        // A route needs a name; its other keys may stay empty.
        if (c.name.empty()) {
            r.Fail(sec, "Name");
        }
        s.routes.push_back(std::move(c));
    });
    // Queue sections default their stem to Q1, Q2 ... by section number.
    r.Numbered("Queue", [&](const std::string& sec, unsigned n) {
        QueueSpec q;
        q.route = r.Get(sec, "Route");
        q.stem = r.Get(sec, "Stem", ("Q" + std::to_string(n)).c_str());
        q.count = r.Number(sec, "Count", 1);
        // Whether RetryCount is there at all is kept apart from its number, so "RetryCount=0"
        // differs from no RetryCount.
        q.retry = platform::IniRead(path, sec, "RetryCount").has_value();
        q.retryCount = static_cast<int>(r.Number(sec, "RetryCount", 0));
        q.lastRetryTime = r.Get(sec, "LastRetryTime");
        q.firstAttemptTime = r.Get(sec, "FirstAttemptTime");
        q.lastErrorInfo = r.Get(sec, "LastErrorInfo");
        q.heldSteps = r.Number(sec, "HeldSteps", 0);
        // Every key not listed here is copied into the message file as it stands.
        q.keys = MessageKeys(path, sec,
                             {"Route", "Stem", "Count", "RetryCount", "LastRetryTime",
                              "FirstAttemptTime", "LastErrorInfo", "HeldSteps"});
        s.queue.push_back(std::move(q));
    });
    r.Numbered("Received", [&](const std::string& sec, unsigned n) {
        ReceivedSpec m;
        // The extension must be IN, REC or SMS in any case; the stem defaults to R1, R2 ...
        m.extension = r.Get(sec, "Extension", "IN");
        if (!IsOneOf(m.extension, {"IN", "REC", "SMS"})) {
            r.Fail(sec, "Extension");
        }
        m.stem = r.Get(sec, "Stem", ("R" + std::to_string(n)).c_str());
        std::string coding = r.Get(sec, "Coding", "Text");
        // An unknown coding maps to kText but also fails the load below.
        m.coding = config::EqualNoCase(coding, "UCS2")   ? Coding::kUcs2
                   : config::EqualNoCase(coding, "GSM7") ? Coding::kGsm7
                                                         : Coding::kText;
        if (!IsOneOf(coding, {"Text", "UCS2", "GSM7"})) {
            r.Fail(sec, "Coding");
        }
        m.text = Unescape(r.Get(sec, "Text"));
        m.keys = MessageKeys(path, sec, {"Extension", "Stem", "Coding", "Text"});
        s.received.push_back(std::move(m));
    });
    r.Numbered("Mms", [&](const std::string& sec, unsigned n) {
        MmsSpec m;
        m.stem = r.Get(sec, "Stem", ("MMS" + std::to_string(n)).c_str());
        m.subdirectory = r.Get(sec, "Subdirectory");
        m.from = r.Get(sec, "From");
        m.to = r.Get(sec, "To");
        m.subject = r.Get(sec, "Subject");
        // Content1, Content2 ... are read up to the first missing one, each as
        // "name;content-type;text": "a.txt;text/plain;Hi\nthere" gives name a.txt, type text/plain
        // and a two-line text. Only the first two semicolons split, so the text may hold more.
        for (unsigned k = 1;; ++k) {
            auto value = platform::IniRead(path, sec, "Content" + std::to_string(k));
            if (!value) {
                break;
            }
            // name;content-type;text
            MmsContent c;
            std::size_t a = value->find(';');
            std::size_t b = a == std::string::npos ? a : value->find(';', a + 1);
            c.name = value->substr(0, a);
            c.type = a == std::string::npos
                         ? ""
                         : value->substr(a + 1, b == std::string::npos ? b : b - a - 1);
            c.text = b == std::string::npos ? "" : Unescape(value->substr(b + 1));
            // A content name must be non-empty and free of '/'.
            if (c.name.empty() || c.name.find('/') != std::string::npos) {
                r.Fail(sec, "Content" + std::to_string(k));
            }
            m.contents.push_back(std::move(c));
        }
        s.mms.push_back(std::move(m));
    });
    r.Numbered("User", [&](const std::string& sec, unsigned) {
        UserSpec u;
        u.name = r.Get(sec, "Name");
        // A name the console refuses as a directory name would get files it never reads.
        if (users::CheckUserName(u.name) != users::UserNameProblem::kNone) {
            r.Fail(sec, "Name");
        }
        u.password = r.Get(sec, "Password", "password");
        u.fullName = r.Get(sec, "FullName");
        u.smppLogin = r.Yes(sec, "SmppLogin", true);
        auto credit = platform::IniRead(path, sec, "Credit");
        u.hasCredit = credit.has_value();
        // Whether Credit is given is kept apart from its amount; a parsed amount below zero
        // becomes 0.
        u.credit = credit ? std::max<int64_t>(0, ParseCreditText(*credit)) : 0;
        u.quota = r.Counts(sec, "Quota");
        u.lastYearQuota = r.Counts(sec, "LastYearQuota");
        u.debit = r.Yes(sec, "Debit", false);
        u.quotaFollowsCredit = r.Yes(sec, "QuotaFollowsCredit", false);
        s.users.push_back(std::move(u));
    });
    r.Numbered("Client", [&](const std::string& sec, unsigned n) {
        ClientSpec c;
        c.user = r.Get(sec, "User");
        // Client keys default to C1, C2 ... and connection keys to 1, 2 ...; neither may contain
        // '-' or '/', and Bind must be T, S or R.
        c.clientKey = r.Get(sec, "ClientKey", ("C" + std::to_string(n)).c_str());
        c.connectionKey = r.Get(sec, "ConnectionKey", std::to_string(n).c_str());
        c.bind = r.Get(sec, "Bind", "T");
        c.connected = r.Yes(sec, "Connected", true);
        c.cycle = r.Number(sec, "Cycle", 0);
        if (c.user.empty() || c.user.find('/') != std::string::npos) {
            r.Fail(sec, "User");
        }
        if (c.clientKey.find_first_of("-/") != std::string::npos) {
            r.Fail(sec, "ClientKey");
        }
        if (c.connectionKey.find_first_of("-/") != std::string::npos) {
            r.Fail(sec, "ConnectionKey");
        }
        if (!IsOneOf(c.bind, {"T", "S", "R"})) {
            r.Fail(sec, "Bind");
        }
        s.clients.push_back(std::move(c));
    });
    r.Numbered("Event", [&](const std::string& sec, unsigned) {
        EventSpec e;
        e.type = r.Get(sec, "Type", "Information");
        if (!IsOneOf(e.type, {"Error", "Warning", "Information", "AuditSuccess", "AuditFailure"})) {
            r.Fail(sec, "Type");
        }
        e.source = r.Get(sec, "Source", "ZelmoSMS");
        // Message is always the first string, "" when the key is absent; Message2, Message3 ...
        // follow up to the first missing one.
        e.strings.push_back(Unescape(r.Get(sec, "Message")));
        for (unsigned k = 2;; ++k) {
            auto value = platform::IniRead(path, sec, "Message" + std::to_string(k));
            if (!value) {
                break;
            }
            e.strings.push_back(Unescape(*value));
        }
        s.events.push_back(std::move(e));
    });
    r.Numbered("Modem", [&](const std::string& sec, unsigned) {
        ModemSpec m;
        m.name = r.Get(sec, "Name");
        // A modem is in use unless the scenario says otherwise; its name must not be empty.
        m.inUse = r.Yes(sec, "InUse", true);
        m.cycle = r.Number(sec, "Cycle", 0);
        if (m.name.empty()) {
            r.Fail(sec, "Name");
        }
        s.modems.push_back(std::move(m));
    });

    r.Numbered("Setting", [&](const std::string& sec, unsigned) {
        SettingSpec c;
        c.section = r.Get(sec, "Section", "ZIZOD");
        c.key = r.Get(sec, "Key");
        for (const char ch : r.Get(sec, "Value")) {
            c.value += ch;
            // Each two-character \t is turned into a tab as the value is built: "a\tb" becomes a,
            // tab, b.
            if (c.value.ends_with("\\t")) {
                c.value.replace(c.value.size() - 2, 2, "\t");
            }
        }
        // The key must not be empty nor hold '=', and the section must not be empty nor hold ']'.
        if (c.key.empty() || c.key.find('=') != std::string::npos) {
            r.Fail(sec, "Key");
        }
        if (c.section.empty() || c.section.find(']') != std::string::npos) {
            r.Fail(sec, "Section");
        }
        s.settings.push_back(std::move(c));
    });

    // Only a scenario read without a single failure replaces `out`.
    if (!r.ok) {
        return false;
    }
    *out = std::move(s);
    return true;
}

}  // namespace gatewaysim
