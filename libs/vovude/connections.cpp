// The network connections the GPRS test can use (see connections.h).
#include "libs/vovude/connections.h"

#include <sys/stat.h>

#include "config/text.h"
#include "libs/zozeziv/support_dirs.h"
#include "modem/modem.h"
#include "platform/serial_port.h"
#include "platform/spawn.h"
#include "platform/telephony.h"

namespace vovude {

namespace {

// Listing and property queries answer at once; a NetworkManager that does not answer within this
// time is taken as absent rather than freezing the dialog.
constexpr uint32_t kQueryTimeoutMs = 15000;
// The values the support library reads are cut to this size, as the console's own lists read them.
constexpr std::size_t kIniValueSize = 500;

// Compares the start of `text` with `prefix`, ignoring letter case; the size check comes first so
// a shorter text is simply false. For example, "com3:" starts with "COM".
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           config::EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// Linear scan, ignoring letter case: a duplicate is dropped and the spelling that came first is
// kept, so the list stays in first-seen order.
void AddOnce(std::vector<std::string>& list, std::string name) {
    for (const std::string& have : list) {
        if (config::EqualNoCase(have, name)) {
            return;
        }
    }
    list.push_back(std::move(name));
}

// Splits on '\n' and strips one trailing '\r', so "a\r\nb\n" gives {"a", "b"}. A final newline
// adds no empty line, because the loop stops once start reaches the end; empty lines in the middle
// are kept.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

// `modem` may be null when the caller only asks whether this is a modem entry. The prefix is
// matched ignoring case, and the name after it keeps its own case: "modem: COM3:" gives "COM3:".
bool ModemOfEntry(std::string_view connection, std::string* modem) {
    if (!StartsWithNoCase(connection, kModemPrefix)) {
        return false;
    }
    if (modem) {
        *modem = std::string(connection.substr(kModemPrefix.size()));
    }
    return true;
}

int RunNmcli(const std::vector<std::string>& args, uint32_t timeoutMs, std::string* output) {
    std::vector<std::string> argv{"nmcli"};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::SpawnOptions options;
    options.searchPath = true;
    std::string out;
    int status = platform::RunCaptured(argv, options, timeoutMs, &out);
    // The captured text is handed over whatever the status, so callers can still inspect output on
    // failure.
    if (output) {
        *output = std::move(out);
    }
    return status;
}

std::vector<std::string> SplitTerse(std::string_view line) {
    // Starts with one empty field, so an empty line gives a single empty field. A lone trailing
    // backslash is kept literally. "My\:Net:gsm" gives {"My:Net", "gsm"}.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            fields.back() += line[++i];
        } else if (c == ':') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::map<std::string, std::string> ParseProperties(std::string_view output) {
    std::map<std::string, std::string> properties;
    for (const std::string& line : Lines(output)) {
        // The name never holds a colon; the value is everything after the first unescaped one,
        // with its own escaped colons kept.
        std::size_t colon = line.find(':');
        // Skips a line with no colon, and one whose name would be empty.
        if (colon == std::string::npos || colon == 0) {
            continue;
        }
        // Property names are dotted words ("gsm.username", "GENERAL.STATE"); anything else is
        // a warning or error line.
        std::string name = line.substr(0, colon);
        if (name.find('.') == std::string::npos ||
            name.find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") !=
                std::string::npos) {
            continue;
        }
        std::string value;
        std::string_view rest = std::string_view(line).substr(colon + 1);
        for (std::size_t i = 0; i < rest.size(); ++i) {
            // Drops each escaping backslash; a backslash at the very end of the value is kept as
            // it is.
            value += rest[i] == '\\' && i + 1 < rest.size() ? rest[++i] : rest[i];
        }
        // emplace leaves an existing entry in place, which is why the first of repeated names
        // wins.
        properties.emplace(std::move(name), std::move(value));
    }
    return properties;
}

std::vector<std::string> MobileBroadbandConnections() {
    std::string output;
    // Any nonzero status, including -1 when nmcli could not run, gives an empty list rather than a
    // partial one.
    if (RunNmcli({"-t", "-e", "yes", "-f", "NAME,TYPE", "connection", "show"}, kQueryTimeoutMs,
                 &output) != 0) {
        return {};
    }
    std::vector<std::string> names;
    for (const std::string& line : Lines(output)) {
        std::vector<std::string> fields = SplitTerse(line);
        // With escaping on, a name's colons arrive as "\:", so a proper line splits into exactly
        // NAME and TYPE. Any other field count, or an empty name, is skipped.
        if (fields.size() != 2 || fields[0].empty()) {
            continue;
        }
        const std::string& type = fields[1];
        if (type == "gsm" || type == "cdma") {
            AddOnce(names, fields[0]);
        }
    }
    return names;
}

int ConnectionProperties(const std::string& name, std::map<std::string, std::string>* properties) {
    std::string output;
    // --show-secrets is what makes the ".password" properties readable for ConnectionCredentials
    // and the dial. On failure `properties` is left untouched.
    int status = RunNmcli({"-t", "-e", "yes", "--show-secrets", "connection", "show", "id", name},
                          kQueryTimeoutMs, &output);
    if (status == 0 && properties) {
        *properties = ParseProperties(output);
    }
    return status;
}

std::string BroadbandSetting(const std::map<std::string, std::string>& properties) {
    auto type = properties.find("connection.type");
    // Only an explicit "cdma" picks the cdma setting; a missing type or any other value falls back
    // to "gsm".
    if (type != properties.end() && type->second == "cdma") {
        return "cdma";
    }
    return "gsm";
}

std::vector<std::string> KnownModems() {
    std::vector<std::string> modems;
    std::vector<std::string> telephony;
    modem::ListTelephonyModems(telephony);
    for (std::string& name : telephony) {
        AddOnce(modems, std::move(name));
    }
    // Reads Modem1, Modem2 and so on until the first empty value, so a gap in the numbering ends
    // the scan.
    for (unsigned n = 1;; ++n) {
        std::string title =
            zozeziv::SupportIniValue("ZIZOD", "Modem" + std::to_string(n), kIniValueSize);
        if (title.empty()) {
            break;
        }
        if (StartsWithNoCase(title, "COM") && title.find(':') != std::string::npos) {
            AddOnce(modems, std::move(title));
        }
    }
    return modems;
}

std::vector<std::string> ListConnections() {
    std::vector<std::string> list = MobileBroadbandConnections();
    for (const std::string& modem : KnownModems()) {
        AddOnce(list, std::string(kModemPrefix) + modem);
    }
    return list;
}

bool ConnectionCredentials(const std::string& name, std::string* user, std::string* password) {
    // Both outputs are cleared first, so a false result, or a connection without stored values,
    // leaves them empty.
    user->clear();
    password->clear();
    if (ModemOfEntry(name, nullptr)) {
        return true;
    }
    std::map<std::string, std::string> properties;
    if (name.empty() || ConnectionProperties(name, &properties) != 0) {
        return false;
    }
    const std::string setting = BroadbandSetting(properties);
    if (auto it = properties.find(setting + ".username"); it != properties.end()) {
        *user = it->second;
    }
    if (auto it = properties.find(setting + ".password"); it != properties.end()) {
        *password = it->second;
    }
    return true;
}

std::string ModemOfDevice(const std::string& device) {
    // An empty name, or one already holding a path separator, is returned unchanged without any
    // lookup.
    if (device.empty() || device.find('/') != std::string::npos) {
        return device;
    }
    const std::string path = "/dev/" + device;
    struct stat target;
    // stat follows the by-id link, so a line whose link has the same device and inode numbers as
    // /dev/DEVICE is the modem on that device.
    if (::stat(path.c_str(), &target) == 0) {
        std::vector<std::string> lines;
        modem::ListTelephonyModems(lines);
        for (const std::string& line : lines) {
            struct stat st;
            std::string link = platform::SerialByIdDirectory() + "/" + line;
            if (::stat(link.c_str(), &st) == 0 && st.st_dev == target.st_dev &&
                st.st_ino == target.st_ino) {
                return line;
            }
        }
    }
    std::string port = platform::PortNameForDevice(path);
    // Only when the port map gives something other than the path itself and that parses as a COM
    // port number; the ":" is appended to match the console's "COMn:" form.
    if (port != path && platform::ComPortNumber(port)) {
        return port + ":";
    }
    return device;
}

std::string ConnectionModem(const std::string& name) {
    std::string modem;
    if (ModemOfEntry(name, &modem)) {
        return modem;
    }
    std::map<std::string, std::string> properties;
    if (name.empty() || ConnectionProperties(name, &properties) != 0) {
        return {};
    }
    // The device it is bound to, else the one it runs on now.
    std::string device;
    // The bound interface is preferred; GENERAL.DEVICES is only used when the connection is not
    // bound to one.
    if (auto it = properties.find("connection.interface-name"); it != properties.end()) {
        device = it->second;
    }
    if (device.empty()) {
        if (auto it = properties.find("GENERAL.DEVICES"); it != properties.end()) {
            device = it->second;
        }
    }
    // nmcli shows "--" for an empty value. Clearing it makes ModemOfDevice return "", meaning no
    // modem is known.
    if (device == "--") {
        device.clear();
    }
    return ModemOfDevice(device);
}

}  // namespace vovude
