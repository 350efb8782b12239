// The MMSC page's settings, checks and VASP folders; see mmsc_settings.h.
#include "libs/doruvez/mmsc_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "config/text.h"
#include "libs/zozeziv/support_dirs.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/dirs.h"
#include "platform/file_scan.h"
#include "platform/ini.h"

namespace doruvez {

// The relay port and the SMTP port both fall back to "25" without clashing, because CheckMmscPorts
// checks the relay port only for being a valid number and leaves it out of the comparison of the
// MMSC's own ports.
const config::SettingsTable kMmscSettings{
    // control        key              codec                     fallback
    {kMmscRelayHost, "RelayHost", &config::kTextOrDelete, ""},
    {kMmscRelayPort, "RelayPort", &config::kNumberOrDelete, "25"},
    {kMmscHttpPort, "HTTPPort", &config::kNumberOrDelete, "8002"},
    {kMmscSmtpPort, "SMTPPort", &config::kNumberOrDelete, "25"},
    {kMmscDomain, "Domain", &config::kTextOrDelete, ""},
    // A path: letter case counts on this system.
    {kMmscVaspDir, "VASPConfigDir", &config::kCasedText, ""},
};

// Kept in a table of its own so that the HTTPS port can be handled apart from section [MMSC]'s
// other keys; its empty fallback fits CheckMmscPorts, where HTTPS is the one port that may be left
// blank.
const config::SettingsTable kMmscTlsSettings{
    {kMmscHttpsPort, "HTTPSPort", &config::kNumberOrDelete, ""},
};

const std::vector<std::string> kVaspProtocols{"MM7", "EAIF", "SMTP"};

// Leading blanks are skipped and trailing spaces cut, so " 8080 " gives 8080; signs, inner spaces
// and letters fail the digit test, and 0 or 70000 fail the range test.
std::optional<unsigned> PortNumber(const std::string& text) {
    std::string_view t = config::SkipBlanks(std::string_view(text));
    while (!t.empty() && t.back() == ' ') {
        t.remove_suffix(1);
    }
    // The cap of five digits keeps atoi within int range; it also refuses zero-padded text such as
    // "000080" even though its value is 80.
    if (t.empty() || t.size() > 5 ||
        !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    unsigned value = static_cast<unsigned>(std::atoi(std::string(t).c_str()));
    if (value < 1 || value > 65535) {
        return std::nullopt;
    }
    return value;
}

// Two passes: the first reports the first field that is blank when required or is no port number,
// in the order relay, HTTP, HTTPS, SMTP; only when all of them pass does the second look for
// numbers used twice.
std::optional<FieldError> CheckMmscPorts(const MmscPorts& p) {
    struct Field {
        int control;
        const std::string* text;
        bool required;
        bool counts;
    };
    // A blank relay host means the relay port is not checked at all, so an empty host with relay
    // port "abc" passes.
    const bool relay = !config::SkipBlanks(std::string_view(p.relayHost)).empty();
    const Field fields[] = {
        {kMmscRelayPort, &p.relayPort, true, relay},
        {kMmscHttpPort, &p.http, true, true},
        {kMmscHttpsPort, &p.https, false, p.httpsShown},
        {kMmscSmtpPort, &p.smtp, true, true},
    };
    // A field that does not count is skipped before any test, so a hidden HTTPS port holding text
    // is never reported.
    for (const Field& f : fields) {
        if (!f.counts) {
            continue;
        }
        if (config::SkipBlanks(std::string_view(*f.text)).empty()) {
            if (f.required) {
                return FieldError{f.control, kFieldRequired};
            }
            continue;
        }
        if (!PortNumber(*f.text)) {
            return FieldError{f.control, kInvalidPort};
        }
    }
    // The MMSC listens on its HTTP, HTTPS and SMTP ports at once: each needs its own.
    std::vector<std::pair<unsigned, int>> own;
    // The error lands on the later field of a pair: HTTP 8002 and SMTP 8002 focus the SMTP port.
    for (const Field& f : fields) {
        if (f.control == kMmscRelayPort || !f.counts) {
            continue;
        }
        // A blank HTTPS port yields no number and takes no part in the comparison.
        if (auto n = PortNumber(*f.text)) {
            for (const auto& [number, control] : own) {
                if (number == *n) {
                    return FieldError{f.control, kPortsMustDiffer};
                }
            }
            own.emplace_back(*n, f.control);
        }
    }
    return std::nullopt;
}

// ---- VASP connections ------------------------------------------------------------------------

std::string VaspOutDirectory(const std::string& vaspConfigDir) {
    // Plain concatenation: `vaspConfigDir` must already end in "/" or the folder name would run
    // into the last path component.
    return vaspConfigDir + "VASPOUT/";
}

std::string VaspIniPath(const std::string& vaspConfigDir, const std::string& name) {
    return VaspOutDirectory(vaspConfigDir) + name + "/VASP.INI";
}

// Names are collected first, then sorted by byte value, so "Zeta" comes before "alpha"; a folder
// without a regular VASP.INI is left out.
std::vector<Vasp> LoadVasps(const std::string& vaspConfigDir) {
    std::vector<std::string> names;
    platform::ListDirectory(
        VaspOutDirectory(vaspConfigDir), [&](std::string_view name, platform::EntryType type) {
            // Folders starting with "." are skipped, the same names ValidVaspName refuses, so
            // every listed name can be saved back.
            if (type == platform::EntryType::kDirectory && !name.empty() && name[0] != '.') {
                names.emplace_back(name);
            }
        });
    std::sort(names.begin(), names.end());
    std::vector<Vasp> vasps;
    for (const std::string& name : names) {
        std::string ini = VaspIniPath(vaspConfigDir, name);
        struct stat st {};
        if (::stat(ini.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;  // a folder without a definition (messages left of a removed VASP)
        }
        Vasp v;
        v.name = name;
        v.protocol = platform::IniGetString(ini, kVaspSection, "Protocol");
        v.url = platform::IniGetString(ini, kVaspSection, "URL");
        v.login = platform::IniGetString(ini, kVaspSection, "Login");
        v.password = platform::IniGetString(ini, kVaspSection, "Password");
        vasps.push_back(std::move(v));
    }
    return vasps;
}

// The name becomes a path component, so "/" and a leading dot are refused and ".." cannot reach
// outside VASPOUT; refusing control characters also keeps TAB out of VaspListLine's separators.
// Bytes of 0x80 and above pass.
bool ValidVaspName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name[0] == '.') {
        return false;
    }
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F ||
            std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Only the name is known to hold no TAB; protocol and URL are joined as stored.
std::string VaspListLine(const Vasp& vasp) {
    return vasp.name + "\t" + vasp.protocol + "\t" + vasp.url;
}

// The name is checked again here, not only in the dialog, because it is used to build a folder
// path.
bool SaveVasp(const std::string& vaspConfigDir, const Vasp& vasp) {
    if (!ValidVaspName(vasp.name)) {
        return false;
    }
    std::string dir = VaspOutDirectory(vaspConfigDir) + vasp.name;
    if (!platform::MakeDirectories(dir)) {
        return false;
    }
    platform::IniBatch batch;
    // An empty value deletes its key instead of writing an empty one, so clearing the login
    // removes Login from VASP.INI.
    auto put = [&batch](const char* key, const std::string& value) {
        if (value.empty()) {
            batch.DeleteKey(kVaspSection, key);
        } else {
            batch.Set(kVaspSection, key, value);
        }
    };
    put("Protocol", vasp.protocol);
    put("URL", vasp.url);
    put("Login", vasp.login);
    put("Password", vasp.password);
    return platform::IniApply(dir + "/VASP.INI", batch);
}

// A missing VASP.INI counts as removed (ENOENT), so a second removal still returns true.
bool RemoveVasp(const std::string& vaspConfigDir, const std::string& name) {
    if (!ValidVaspName(name)) {
        return false;
    }
    std::string ini = VaspIniPath(vaspConfigDir, name);
    if (::unlink(ini.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    ::rmdir((VaspOutDirectory(vaspConfigDir) + name).c_str());  // only when empty
    return true;
}

// `checkName` is false for an existing connection, whose name is fixed. The checks run in order:
// empty name, invalid name, name already taken (case-insensitively, so "Acme" clashes with
// "ACME"), then a blank URL.
std::optional<FieldError> CheckVasp(const Vasp& vasp, const std::vector<std::string>& taken,
                                    bool checkName) {
    if (checkName) {
        // Tested before ValidVaspName, which would also refuse an empty name, so that the more
        // precise message is shown.
        if (vasp.name.empty()) {
            return FieldError{kVaspName, kFieldRequired};
        }
        if (!ValidVaspName(vasp.name)) {
            return FieldError{kVaspName, kInvalidVaspName};
        }
        for (const std::string& other : taken) {
            if (config::EqualNoCase(other, vasp.name)) {
                return FieldError{kVaspName, kDuplicateVasp};
            }
        }
    }
    if (config::SkipBlanks(std::string_view(vasp.url)).empty()) {
        return FieldError{kVaspUrl, kFieldRequired};
    }
    return std::nullopt;
}

// Any file at that path counts, whatever its type.
bool ManualPresent() {
    struct stat st {};
    std::string manual = zozeziv::SupportDirectory(GetRealProgramDirectory) + "zelmosms.pdf";
    return ::stat(manual.c_str(), &st) == 0;
}

}  // namespace doruvez
