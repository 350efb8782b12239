// Parsing the mobile-broadband provider database (serviceproviders.xml) with expat.
#include "libs/zozeziv/operators.h"

#include <expat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "libs/zozeziv/zozeziv.h"
#include "platform/safe_open.h"

namespace zozeziv {

namespace {

// Shared by the three expat callbacks through the parser's user data. It carries the open element
// path, the current country and provider, and the APN entry being built.
struct ParseState {
    std::vector<std::string> path;  // element names from the root down
    std::vector<OperatorSettings>* out = nullptr;
    std::string country;
    std::string provider;
    bool providerNamed = false;  // the provider's name without a language was taken
    bool nameHasLang = false;    // the provider name being read carries xml:lang
    bool inApn = false;
    bool apnIsMms = false;
    OperatorSettings apn;
    std::string text;  // character data of the innermost element
};

// Returns an empty string when every character is whitespace. For example, " abc\n" gives b=1 and
// e=3, so substr(1, 3) is "abc".
std::string Trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) {
        return {};
    }
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// expat passes attributes as a null-terminated array of alternating name and value pointers. This
// returns the value of the first matching name, or nullptr when none matches.
const char* Attribute(const XML_Char** atts, const char* name) {
    for (int i = 0; atts[i]; i += 2) {
        if (std::strcmp(atts[i], name) == 0) {
            return atts[i + 1];
        }
    }
    return nullptr;
}

// Start pushes the element before testing, so the innermost element is the last entry and its
// parent is the one before it. This is false for the root.
bool ParentIs(const ParseState& s, const char* name) {
    return s.path.size() >= 2 && s.path[s.path.size() - 2] == name;
}

// The element is pushed before any ParentIs test so that the tests see it as innermost. Text is
// cleared so only this element's own character data accumulates.
void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** atts) {
    auto& s = *static_cast<ParseState*>(data);
    s.path.emplace_back(name);
    s.text.clear();
    std::string_view n(name);
    if (n == "country") {
        const char* code = Attribute(atts, "code");
        s.country = code ? code : "";
    } else if (n == "provider") {
        s.provider.clear();
        s.providerNamed = false;
    } else if (n == "apn") {
        s.inApn = true;
        s.apnIsMms = false;
        // Each apn element starts a fresh entry, so fields from an earlier APN never leak into
        // this one.
        s.apn = OperatorSettings{};
        const char* value = Attribute(atts, "value");
        s.apn.apn = value ? value : "";
    } else if (n == "usage" && s.inApn && ParentIs(s, "apn")) {
        const char* type = Attribute(atts, "type");
        if (type && std::strcmp(type, "mms") == 0) {
            s.apnIsMms = true;
        }
    } else if (n == "name" && ParentIs(s, "provider")) {
        s.nameHasLang = Attribute(atts, "xml:lang") != nullptr;
    }
}

// The path is popped only at the end, so ParentIs still treats the closing element as innermost
// here.
void XMLCALL End(void* data, const XML_Char* name) {
    auto& s = *static_cast<ParseState*>(data);
    std::string_view n(name);
    std::string text = Trimmed(s.text);
    // Child fields of an apn are matched only as its direct children.
    if (s.inApn && ParentIs(s, "apn")) {
        if (n == "name") {
            s.apn.accessPoint = text;
        } else if (n == "username") {
            s.apn.username = text;
        } else if (n == "password") {
            s.apn.password = text;
        } else if (n == "mmsproxy") {
            s.apn.mmsProxy = text;
        } else if (n == "mmsc") {
            s.apn.mmsServerUrl = text;
        }
    } else if (n == "name" && ParentIs(s, "provider")) {
        // Names in other languages carry xml:lang; the plain one wins, else the first.
        if (!s.nameHasLang && !s.providerNamed) {
            s.provider = text;
            s.providerNamed = true;
        } else if (s.provider.empty()) {
            s.provider = text;
        }
    } else if (n == "apn" && s.inApn) {
        s.inApn = false;
        // An APN is kept when it declares MMS usage or names an MMSC. For example, an APN with
        // usage type "internet" and no mmsc element is dropped.
        if (s.apnIsMms || !s.apn.mmsServerUrl.empty()) {
            s.apn.country = s.country;
            s.apn.provider = s.provider;
            s.out->push_back(std::move(s.apn));
        }
    }
    s.path.pop_back();
    s.text.clear();
}

// expat may split one element's character data over several calls, so the pieces are appended.
void XMLCALL Text(void* data, const XML_Char* chars, int len) {
    auto& s = *static_cast<ParseState*>(data);
    s.text.append(chars, static_cast<std::size_t>(len));
}

}  // namespace

std::string OperatorDatabasePath() {
    const char* env = std::getenv("ZELMOSMS_OPERATOR_DB");
    // An empty variable falls back to the built-in path, just like an unset one.
    return env && *env ? env : ZOZEZIV_OPERATOR_DB;
}

bool ParseOperatorSettings(std::string_view xml, std::vector<OperatorSettings>* out) {
    out->clear();
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        return false;
    }
    ParseState state;
    state.out = out;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, Start, End);
    XML_SetCharacterDataHandler(parser, Text);
    bool ok = true;
    while (ok && !xml.empty()) {
        // Each XML_Parse call gets at most 1<<20 bytes, keeping the length within int. For
        // example, 2.5 MiB of input is fed as 1 MiB, 1 MiB, then 0.5 MiB.
        int chunk = static_cast<int>(std::min<std::size_t>(xml.size(), 1 << 20));
        ok = XML_Parse(parser, xml.data(), chunk, XML_FALSE) == XML_STATUS_OK;
        xml.remove_prefix(static_cast<std::size_t>(chunk));
    }
    // The final empty call marks the end of input, so an unclosed document fails here.
    ok = ok && XML_Parse(parser, "", 0, XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    if (!ok) {
        // After a failure the caller gets no partial list.
        out->clear();
    }
    return ok;
}

std::vector<OperatorSettings> LoadOperatorSettings(const std::string& path) {
    std::vector<OperatorSettings> list;
    std::string text;
    // An unreadable file yields an empty list, and so does a parse failure, because
    // ParseOperatorSettings clears the list.
    if (!platform::ReadRegularFile(path, platform::kMaxConfigFileBytes, &text)) {
        return list;
    }
    ParseOperatorSettings(text, &list);
    return list;
}

}  // namespace zozeziv

extern "C" int OperatorSettingsListAvailable(void) {
    // The whole database is read and parsed on every call. The result is 1 only when at least one
    // MMS APN was found.
    return zozeziv::LoadOperatorSettings(zozeziv::OperatorDatabasePath()).empty() ? 0 : 1;
}

namespace {
// The pointer is atomic so the setter and ChooseOperatorSettings may run on different threads.
std::atomic<ZozezivOperatorChooser> g_chooser{nullptr};
}

extern "C" void SetOperatorChooser(ZozezivOperatorChooser chooser) {
    g_chooser.store(chooser);
}

extern "C" int ChooseOperatorSettings(void* owner, char* apn, char* login, char* password,
                                      char* proxy, char* url) {
    ZozezivOperatorChooser chooser = g_chooser.load();
    // Returns 0 when no chooser has been set.
    return chooser ? chooser(owner, apn, login, password, proxy, url) : 0;
}
