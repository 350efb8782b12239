// The 2-Way page's settings; see twoway_settings.h.
#include "web/twoway_settings.h"

#include <sys/stat.h>

#include <algorithm>

#include "config/text.h"

namespace web {
namespace {

using config::Shown;

// "HTTP Post URL for MMS:": at most 260 characters read; written with a scheme, or deleted.
const config::Codec kMmsPostUrlCodec{
    config::ShownAs::Text,
    [](const std::string& stored) { return Shown{.text = stored.substr(0, kMmsUrlLimit)}; },
    [](const Shown& s) -> std::optional<std::string> {
        // An emptied field gives no value at all, so the stored URL is removed rather than written
        // as an empty string.
        if (s.text.empty()) {
            return std::nullopt;
        }
        return WithUrlScheme(s.text);
    },
    true};

// "Character Set:": "(default)" stands for no key at all.
const config::Codec kReceiveCharsetCodec{
    config::ShownAs::Choice,
    [](const std::string& stored) {
        // Example: a stored "" shows the "(default)" item, while a stored "iso-8859-1" shows that
        // name as it is.
        return Shown{.text = stored.empty() ? std::string(kDefaultCharsetItem) : stored};
    },
    [](const Shown& s) -> std::optional<std::string> {
        // Both an empty choice and "(default)" give no value, so choosing "(default)" and loading
        // again shows "(default)" again.
        if (s.text.empty() || s.text == kDefaultCharsetItem) {
            return std::nullopt;
        }
        return s.text;
    },
    false};

// These indexes follow the row order of TwoWaySettingsTable, and SaveTwoWayRows indexes both
// `shown` and its result by them, so the two must be reordered together; kRowCount is 6, one per
// table row.
enum Row : std::size_t { kRowSms, kRowMms, kRowUrl, kRowPhp, kRowRemote, kRowCharset, kRowCount };

std::size_t CountTabs(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\t'));
}

// Always returns at least one field: "" gives {""}, "a\tb" gives {"a","b"}, and a trailing TAB
// gives an empty last field; CommandPrefix relies on this to call front() without a check.
std::vector<std::string_view> SplitTabs(std::string_view entry) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = entry.find('\t');
        fields.push_back(entry.substr(0, tab));
        if (tab == std::string_view::npos) {
            return fields;
        }
        entry.remove_prefix(tab + 1);
    }
}

// The size test comes first so that the substr always has the full prefix length to compare.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           config::EqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool RegularFile(const std::string& path) {
    struct stat st {};
    // An empty path fails at once, and a directory fails S_ISREG, so only an existing regular file
    // passes.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

const config::SettingsTable& TwoWaySettingsTable() {
    // Built once, on the first call, and shared by every later caller.
    static const config::SettingsTable kTable{
        // control      key                    codec                   fallback
        {kReceiveSms, "ReceiveSMS", &config::kYesNo, "Yes"},
        {kReceiveMms, "ReceiveMMS", &config::kYesNo, "No"},
        {kMmsUrl, "2WayMMSPostURL", &kMmsPostUrlCodec, ""},
        {kPhpEnable, "PHPEnable", &config::kYesNo, "No"},
        {kPhpRemote, "PHPAllowRemote", &config::kYesNo, "No"},
        {kCharset, "ReceiveSMSCharset", &kReceiveCharsetCodec, "utf-8"},
    };
    return kTable;
}

std::string WithUrlScheme(const std::string& url) {
    if (url.empty() || url.find("://") != std::string::npos) {
        return url;
    }
    return "http://" + url;
}

std::vector<config::SavedSetting> SaveTwoWayRows(const std::vector<Shown>& shown,
                                                 const config::SettingsPlace& place) {
    std::vector<config::SavedSetting> out = config::SaveRows(TwoWaySettingsTable(), shown, place);
    // The size test keeps the index from running past a shorter result; with ReceiveSMS unchecked,
    // ReceiveMMS is saved as "No" whatever its own box shows.
    if (out.size() == kRowCount && !shown[kRowSms].checked) {
        out[kRowMms].value = "No";
    }
    return out;
}

// ---- The command table
// ---------------------------------------------------------------------------

std::string ConvertOlderCommand(std::string entry) {
    // Trace: "PRE run.exe Yes" has no TAB, so its last blank becomes one ("PRE run.exe\tYes"),
    // then the blank before it ("PRE\trun.exe\tYes"); an entry that already holds two TABs is
    // returned unchanged.
    std::size_t tabs = CountTabs(entry);
    std::size_t searchEnd = entry.size();
    while (tabs < 2) {
        // A searchEnd of 0 means the blank just turned into a TAB was at index 0; the guard stops
        // searchEnd - 1 from wrapping around.
        const std::size_t blank =
            searchEnd == 0 ? std::string::npos : entry.rfind(' ', searchEnd - 1);
        if (blank == std::string::npos) {
            break;
        }
        entry[blank] = '\t';
        ++tabs;
        searchEnd = blank;
    }
    return entry;
}

CommandFields SplitCommand(std::string_view entry) {
    CommandFields f;
    const std::vector<std::string_view> fields = SplitTabs(entry);
    // With no TAB every field keeps its default: empty prefix and command, returnsResponse false,
    // no phones.
    if (fields.size() < 2) {
        return f;
    }
    f.prefix = std::string(fields[0]);
    f.command = std::string(fields[1]);
    if (fields.size() > 2) {
        f.returnsResponse = config::IsYes(fields[2]);
    }
    if (fields.size() > 3) {
        f.phones = std::string(fields[3]);
    }
    return f;
}

std::string JoinCommand(const CommandFields& f) {
    // The phone field and its TAB are left out when empty, so an entry without numbers has three
    // fields and CommandPhones reads it back as "".
    std::string entry = f.prefix + "\t" + f.command + "\t" + (f.returnsResponse ? "Yes" : "No");
    if (!f.phones.empty()) {
        entry += "\t" + f.phones;
    }
    return entry;
}

std::string CommandPhones(std::string_view entry) {
    const std::vector<std::string_view> fields = SplitTabs(entry);
    return fields.size() > 3 ? std::string(fields[3]) : std::string();
}

std::string CommandPrefix(std::string_view entry) {
    return std::string(SplitTabs(entry).front());
}

std::vector<std::string> LoadCommands(const std::string& iniPath) {
    std::vector<std::string> out;
    bool previousPresent = true;
    // Keys 1 to 201 are all read, so gaps there are skipped; past 201 the walk stops after the
    // first missing key. With keys 1 to 250 stored, keys 1 to 251 are read. An empty value still
    // counts as present for the walk.
    for (unsigned n = 1; n <= kCommandKeysAlwaysVisited || previousPresent; ++n) {
        const std::optional<std::string> value =
            platform::IniRead(iniPath, "ZIZOD", kCommandKey + std::to_string(n));
        previousPresent = value.has_value();
        if (value && !value->empty()) {
            out.push_back(ConvertOlderCommand(*value));
        }
    }
    return out;
}

void RewriteCommands(platform::IniBatch& batch, const std::string& iniPath,
                     const std::vector<std::string>& entries) {
    // Entries are renumbered from 1 with no gaps, whatever numbers they had when loaded.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        batch.Set("ZIZOD", kCommandKey + std::to_string(i + 1), entries[i]);
    }
    // Starting true makes the delete loop run at least once even when more than 201 entries are
    // written.
    bool previousHad = true;  // the last number written, or none
    for (unsigned n = static_cast<unsigned>(entries.size()) + 1;
         n <= kCommandKeysAlwaysVisited || previousHad; ++n) {
        const std::string key = kCommandKey + std::to_string(n);
        // The stored file is read, not the batch, so only keys that exist on disk are deleted.
        // Example: 3 entries over stored keys 1 to 5 delete 4 and 5, check 6 to 201, and stop
        // there.
        previousHad = platform::IniRead(iniPath, "ZIZOD", key).has_value();
        if (previousHad) {
            batch.DeleteKey("ZIZOD", key);
        }
    }
}

int FindSameCommand(const std::vector<std::string>& entries, std::string_view prefix,
                    std::string_view phones) {
    // A linear scan; empty `phones` matches only entries without a phone field, since
    // CommandPhones gives "" for those.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (config::EqualNoCase(CommandPrefix(entries[i]), prefix) &&
            config::EqualNoCase(CommandPhones(entries[i]), phones)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ---- Checking a new command
// ----------------------------------------------------------------------

std::string ProgramMissingMessage(const std::string& program) {
    return "Cannot locate program file:  " + program +
           "\r\n\r\nPlease specify an http://url, or a valid executable file name.";
}

CommandCheck CheckCommand(const std::string& command, bool returnsResponse,
                          const MailContext& mail) {
    // This test has to come first, because the program parsing below calls front() on the command.
    if (command.empty()) {
        return {CommandVerdict::kRequired, {}};
    }
    const bool isMail = StartsWithNoCase(command, "mailto:");
    // A mailto: command or one that returns a response needs no replacement string; any other
    // command must hold at least one.
    if (!isMail && !returnsResponse && !config::FindNoCase(command, "@@SENDER@@") &&
        !config::FindNoCase(command, "@@SMS@@") && !config::FindNoCase(command, "@@FULLSMS@@")) {
        return {CommandVerdict::kNoReplacement, {}};
    }
    // A URL command is accepted on its scheme alone, without any check of the host.
    for (const char* scheme : {"http://", "https://", "httppost://", "httpspost://"}) {
        if (StartsWithNoCase(command, scheme)) {
            return {CommandVerdict::kAccept, {}};
        }
    }
    if (isMail) {
        // A missing callback counts as no relay and no MMSC; the relay is tested first, so with
        // both lacking the verdict is kMailNoRelay.
        if (!mail.relayHost || mail.relayHost().empty()) {
            return {CommandVerdict::kMailNoRelay, {}};
        }
        if (!mail.mmscActive || !mail.mmscActive()) {
            return {CommandVerdict::kMailMmscInactive, {}};
        }
        return {CommandVerdict::kAccept, {}};
    }
    // A program command line, checked on a copy.
    std::string copy = command;
    // A single leading quote with no closing quote is dropped, so the text after it is parsed
    // unquoted.
    if (copy.front() == '"' && copy.find('"', 1) == std::string::npos) {
        copy.erase(0, 1);
    }
    std::string program;
    if (!copy.empty() && copy.front() == '"') {
        const std::size_t close = copy.find('"', 1);
        if (close == std::string::npos) {
            return {CommandVerdict::kInvalidFormat, {}};
        }
        // Example: `"/opt/my tools/run" @@SMS@@` gives /opt/my tools/run, while `/usr/bin/run
        // @@SMS@@` gives /usr/bin/run.
        program = copy.substr(1, close - 1);
    } else {
        program = copy.substr(0, copy.find(' '));
    }
    if (RegularFile(program)) {
        return {CommandVerdict::kAccept, {}};
    }
    // Commands written on the gateway's other platform name programs without their ".EXE"; the
    // name as given is tried first, so a Linux program without an extension needs nothing more.
    const std::size_t slash = program.find_last_of("/\\");
    const std::string_view last = slash == std::string::npos
                                      ? std::string_view(program)
                                      : std::string_view(program).substr(slash + 1);
    // Only the last path component is looked at: "run" is retried as "run.EXE", but "run.sh" and
    // "a.d/run" (after the slash, "run") differ — the second is retried, the first is not.
    if (last.find('.') == std::string_view::npos) {
        program += ".EXE";
        if (RegularFile(program)) {
            return {CommandVerdict::kAccept, {}};
        }
    }
    // programTried holds the ".EXE" name when that was also tried, otherwise the name as parsed.
    return {CommandVerdict::kProgramMissing, program};
}

// ---- PHP
// -------------------------------------------------------------------------------------------

std::string PhpLine(const std::string& phpDirectory) {
    return std::string(kPhpAddress) + " resolves to " + phpDirectory;
}

}  // namespace web
