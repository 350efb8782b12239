// The gateway's files of files.h.
#include "tools/gateway-sim/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libs/vovude/sharing.h"
#include "libs/zozeziv/support_dirs.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/dirs.h"
#include "platform/eventlog.h"
#include "platform/fd_io.h"
#include "platform/ini.h"
#include "platform/replace_file.h"
#include "platform/share.h"

namespace gatewaysim {
namespace {

// A counter file is 366 little-endian 32-bit entries, one for each day of the year from index 0,
// which is 1,464 bytes.
constexpr std::size_t kCounterBytes = 366 * 4;
// The entry index of the first day of each month in a year without a leap day. DayBefore adds one
// from March on in a year divisible by 4.
constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// An empty value stays empty. Only a nonempty value that lacks the trailing slash gets one.
std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The temporary file sits in the target's own directory, so the rename never crosses directories.
// The process id keeps two processes writing one path apart. For example, "Q/X.SMS" in process 42
// becomes "Q/.~X.SMS.42.tmp".
std::string TempNameFor(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + ".~" + name + "." + std::to_string(::getpid()) + ".tmp";
}

// Opens an existing credit file the way a writer that lets others only read does: an exclusive
// lock taken without waiting. Holds no file when it is missing, held elsewhere or unwritable;
// `missing` tells the first case.
platform::SharedFile OpenForUpdate(const std::string& path, bool* missing) {
    // `missing` is true only for a file that is not found. A file held by another writer, or one
    // that cannot be opened, leaves it false.
    platform::SharedOpenResult r =
        platform::OpenShared(path, platform::FileAccess::kReadWrite, platform::FileShare::kRead,
                             platform::FileDisposition::kOpenExisting);
    *missing = r.error == platform::FileOpenError::kNotFound;
    return std::move(r.file);
}

// Reads from offset 0. Eight bytes read give a little-endian signed count of thousandths. Exactly
// four bytes give a signed whole count, so 12 becomes 12000. Any other length, an empty file
// included, reads 0, and a negative result reads as 0.
int64_t ReadBalance(int fd) {
    unsigned char bytes[8] = {};
    ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
    int64_t value = 0;
    if (n == 8) {
        uint64_t raw = 0;
        // Built from byte 7 down, so byte 0 ends up as the lowest byte.
        for (int i = 7; i >= 0; --i) {
            raw = (raw << 8) | bytes[i];
        }
        value = static_cast<int64_t>(raw);
    } else if (n == 4) {
        uint32_t raw = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t{bytes[3]} << 24);
        value = int64_t{static_cast<int32_t>(raw)} * 1000;
    }
    return value < 0 ? 0 : value;
}

// Always writes eight little-endian bytes at offset 0, so a four-byte file is extended to the
// eight-byte form. Returns true only when all eight bytes went out.
bool WriteBalance(int fd, int64_t value) {
    unsigned char bytes[8];
    uint64_t raw = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(raw >> (8 * i));
    }
    return ::pwrite(fd, bytes, sizeof bytes, 0) == 8;
}

// UTF-8 to code points; a broken sequence gives U+FFFD.
std::vector<uint32_t> CodePoints(std::string_view utf8) {
    std::vector<uint32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The number of bytes that follow the lead byte: 0 below 0x80, 1 from 0xC0, 2 from 0xE0, 3
        // from 0xF0. A stray continuation byte from 0x80 to 0xBF gives -1.
        int more = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        // A stray byte, or a sequence that would run past the end, yields U+FFFD. Decoding then
        // resumes at the very next byte, so a lone "\xC3" at the end gives one U+FFFD.
        if (more < 0 || (more > 0 && i + static_cast<std::size_t>(more) >= utf8.size())) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The lead byte keeps only its payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. For C3 A9, (0xC3 & 0x1F) = 3 and (3 << 6) | 0x29 = 0xE9.
        uint32_t cp = more == 0 ? c : c & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(more) + 1;
    }
    return out;
}

// The GSM 7-bit default alphabet, septet value to code point.
constexpr uint16_t kGsm7[128] = {
    '@',   0xA3,   '$',  0xA5,  0xE8, 0xE9,  0xF9,  0xEC,  0xF2,  0xC7,  '\n',  0xD8,  0xF8,
    '\r',  0xC5,   0xE5, 0x394, '_',  0x3A6, 0x393, 0x39B, 0x3A9, 0x3A0, 0x3A8, 0x3A3, 0x398,
    0x39E, 0xFFFF, 0xC6, 0xE6,  0xDF, 0xC9,  ' ',   '!',   '"',   '#',   0xA4,  '%',   '&',
    '\'',  '(',    ')',  '*',   '+',  ',',   '-',   '.',   '/',   '0',   '1',   '2',   '3',
    '4',   '5',    '6',  '7',   '8',  '9',   ':',   ';',   '<',   '=',   '>',   '?',   0xA1,
    'A',   'B',    'C',  'D',   'E',  'F',   'G',   'H',   'I',   'J',   'K',   'L',   'M',
    'N',   'O',    'P',  'Q',   'R',  'S',   'T',   'U',   'V',   'W',   'X',   'Y',   'Z',
    0xC4,  0xD6,   0xD1, 0xDC,  0xA7, 0xBF,  'a',   'b',   'c',   'd',   'e',   'f',   'g',
    'h',   'i',    'j',  'k',   'l',  'm',   'n',   'o',   'p',   'q',   'r',   's',   't',
    'u',   'v',    'w',  'x',   'y',  'z',   0xE4,  0xF6,  0xF1,  0xFC,  0xE0,
};
// Characters of the extension table, reached through the escape septet 0x1B.
constexpr std::pair<uint16_t, uint8_t> kGsm7Extension[] = {
    {'^', 0x14}, {'{', 0x28}, {'}', 0x29}, {'\\', 0x2F},   {'[', 0x3C},
    {'~', 0x3D}, {']', 0x3E}, {'|', 0x40}, {0x20AC, 0x65},
};

// The default table is tried first. The escape position 0x1B is skipped, so it is never emitted as
// a character. The extension table is tried next and costs two septets, the escape and the code.
void AppendSeptets(uint32_t cp, std::vector<uint8_t>& septets) {
    for (uint8_t s = 0; s < 128; ++s) {
        if (s != 0x1B && kGsm7[s] == cp) {
            septets.push_back(s);
            return;
        }
    }
    for (auto [ext, s] : kGsm7Extension) {
        if (ext == cp) {
            septets.push_back(0x1B);
            septets.push_back(s);
            return;
        }
    }
    septets.push_back('?');
}

// Writes exactly `digits` uppercase digits, most significant first, and drops any higher bits.
// AppendHex(out, 0xE9, 4) appends "00E9".
void AppendHex(std::string& out, unsigned value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int d = digits - 1; d >= 0; --d) {
        out += kDigits[(value >> (4 * d)) & 0xF];
    }
}

}  // namespace

SimPaths ResolvePaths() {
    SimPaths p;
    p.programData = zozeziv::SupportDirectory(GetProgramDataDirectory);
    p.privateData = zozeziv::SupportDirectory(GetPrivateDataDirectory);
    p.configFile = p.programData + "ZIZOD.INI";
    // Each directory key is read from section ZIZOD, up to 260 characters. An empty or missing key
    // falls back to a directory under programData.
    auto dir = [&](const char* key, const char* fallback) {
        std::string value = platform::IniGetString(p.configFile, "ZIZOD", key, "", 260);
        return value.empty() ? p.programData + fallback : WithSlash(value);
    };
    p.queueDir = dir("QDir", "Q/");
    p.smsInDir = dir("SmsInDir", "SMS-IN/");
    p.mmsDir = dir("MMSDir", "MMS-IN/");
    p.usersDir = dir("UsersDir", "USERS/");
    p.eventLog = platform::ApplicationEventLogPath();
    return p;
}

bool WriteFileAtomic(const std::string& path, std::string_view content) {
    platform::MakeDirectories(DirectoryOf(path));
    return platform::ReplaceFileContent(path, content, 0664);
}

// ---- Counters ----------------------------------------------------------------------------------

Day DayBefore(std::time_t now, int daysBack) {
    std::tm tm{};
    ::localtime_r(&now, &tm);
    // Noon keeps the step of whole days clear of daylight-saving shifts.
    tm.tm_hour = 12;
    tm.tm_min = tm.tm_sec = 0;
    // The day of the month may go to zero or below. mktime carries it back into earlier months and
    // years, and tm_isdst = -1 lets it work out daylight saving itself.
    tm.tm_mday -= daysBack;
    tm.tm_isdst = -1;
    std::time_t then = std::mktime(&tm);
    ::localtime_r(&then, &tm);
    int year = tm.tm_year + 1900;
    // One is added from March on in a year divisible by 4. For 1 March such a year gives 59 + 1 -
    // 1 + 1 = 60.
    int index = kDaysBefore[tm.tm_mon] + tm.tm_mday - 1 + (year % 4 == 0 && tm.tm_mon >= 2);
    return {year, index};
}

// The entry index of 31 December: 365 in a year divisible by 4, else 364.
int LastEntryOfYear(int year) {
    return year % 4 == 0 ? 365 : 364;
}

bool UpdateCounter(const std::string& path, const std::vector<std::pair<int, uint32_t>>& entries,
                   bool add) {
    platform::MakeDirectories(DirectoryOf(path));
    platform::ReplaceOptions options;
    options.newFileMode = 0664;
    // Read under the writers' lock, so that two updates of one file never lose one another.
    return platform::ReplaceFile(
        path,
        [&](const platform::CurrentFile& current, std::string* bytes) {
            // Starting from 1,464 zero bytes makes a missing or short file read as zeros. A longer
            // file is written back at exactly 1,464 bytes.
            bytes->assign(kCounterBytes, '\0');
            if (current.fd >= 0) {
                platform::ReadFromStart(current.fd, bytes->data(), kCounterBytes);
            }
            for (auto [index, value] : entries) {
                // An index outside 0 to 365 is skipped without failing the update.
                if (index < 0 || index >= 366) {
                    continue;
                }
                auto* at = reinterpret_cast<unsigned char*>(bytes->data()) + index * 4;
                uint32_t old = at[0] | (at[1] << 8) | (at[2] << 16) | (uint32_t{at[3]} << 24);
                // Unsigned addition, so an entry that overflows wraps modulo 2^32.
                uint32_t now = add ? old + value : value;
                for (int i = 0; i < 4; ++i) {
                    at[i] = static_cast<unsigned char>(now >> (8 * i));
                }
            }
            return platform::ReplaceAction::kWrite;
        },
        options);
}

// Entry 0 is overwritten, and the other entries are read back and kept.
bool SetFirstEntry(const std::string& path, uint32_t value) {
    return UpdateCounter(path, {{0, value}}, false);
}

// Gateway and queue counters go under STATS/. Connection counters sit directly in privateData
// under the file-safe title.
std::string GatewayCounterPath(const SimPaths& p, std::string_view name, int year) {
    return p.privateData + "STATS/" + std::string(name) + "-" + std::to_string(year) + ".CTR";
}

std::string QueueCounterPath(const SimPaths& p, std::string_view name) {
    return p.privateData + "STATS/" + std::string(name) + ".CTR";
}

std::string ConnectionCounterPath(const SimPaths& p, std::string_view title, int year) {
    return p.privateData + FileSafeName(title) + "-" + std::to_string(year) + ".CTR";
}

// ---- Messages ----------------------------------------------------------------------------------

std::string FormatSmsFile(const SmsFile& file) {
    // Each key is written with "=" and ends in CRLF. Only CR and LF in the values are escaped;
    // keys are written as given.
    std::string out = file.received ? "[SMS-IN]\r\n" : "[SMS]\r\n";
    for (const auto& [key, value] : file.keys) {
        out += key + "=";
        for (char c : value) {
            out += c == '\r'   ? std::string("\\r")
                   : c == '\n' ? std::string("\\n")
                               : std::string(1, c);
        }
        out += "\r\n";
    }
    // The retry section follows only when `retry` is set, and its values are written without
    // escaping.
    if (file.retry) {
        out += "[ErrorDetail]\r\n";
        out += "RetryCount=" + std::to_string(file.retryCount) + "\r\n";
        out += "LastRetryTime=" + file.lastRetryTime + "\r\n";
        out += "FirstAttemptTime=" + file.firstAttemptTime + "\r\n";
        out += "LastErrorInfo=" + file.lastErrorInfo + "\r\n";
    }
    return out;
}

std::string Ucs2Hex(std::string_view utf8) {
    std::string out;
    for (uint32_t cp : CodePoints(utf8)) {
        // Characters beyond 0xFFFF become a surrogate pair. U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            AppendHex(out, 0xD800 + (cp >> 10), 4);
            AppendHex(out, 0xDC00 + (cp & 0x3FF), 4);
        } else {
            AppendHex(out, cp, 4);
        }
    }
    return out;
}

std::string Gsm7PackedHex(std::string_view utf8) {
    std::vector<uint8_t> septets;
    for (uint32_t cp : CodePoints(utf8)) {
        AppendSeptets(cp, septets);
    }
    std::string out;
    unsigned carry = 0;
    int bits = 0;
    for (uint8_t s : septets) {
        // Each septet enters above the bits still pending, and full bytes leave low byte first.
        // For septets 0x41 and 0x42, carry becomes 0x2141 after 14 bits. 0x41 is emitted and 0x21
        // is left.
        carry |= unsigned{s} << bits;
        bits += 7;
        while (bits >= 8) {
            AppendHex(out, carry & 0xFF, 2);
            carry >>= 8;
            bits -= 8;
        }
    }
    // The bits left at the end are padded with zeros to one last byte, so in the trace above 0x21
    // is emitted as "21".
    if (bits > 0) {
        AppendHex(out, carry & 0xFF, 2);
    }
    return out;
}

std::string Stamp14(std::time_t when) {
    std::tm tm{};
    ::localtime_r(&when, &tm);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// ---- Errors and users ------------------------------------------------------------------------

std::string ConnectionErrorPath(const SimPaths& p, std::string_view title) {
    return p.privateData + FileSafeName(title) + ".ERR";
}

std::string RouteErrorPath(const SimPaths& p, std::string_view route) {
    // The prefix is added before FileSafeName, so ':', '/' and '\' in the route name become '-' as
    // well.
    return p.privateData + FileSafeName("MMSCROUTE--" + std::string(route)) + ".ERR";
}

int64_t ParseCreditText(std::string_view text) {
    // A single leading '-' is taken, then the whole digits, then at most three fraction digits
    // weighted 100, 10 and 1. Parsing stops at the first other character. "12.5" gives 12 * 1000 +
    // 500, "-0.25" gives -250 and "abc" gives 0.
    bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    int64_t whole = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        whole = whole * 10 + (text[i] - '0');
    }
    int64_t fraction = 0;
    if (i < text.size() && text[i] == '.') {
        int scale = 100;
        for (++i; i < text.size() && scale > 0 && text[i] >= '0' && text[i] <= '9'; ++i) {
            fraction += (text[i] - '0') * scale;
            scale /= 10;
        }
    }
    int64_t value = whole * 1000 + fraction;
    return negative ? -value : value;
}

bool WriteCreditBalance(const std::string& path, int64_t thousandths) {
    bool missing = false;
    platform::SharedFile file = OpenForUpdate(path, &missing);
    // Only a file that is missing is created. An existing file that is held elsewhere or cannot be
    // opened returns false and is left untouched.
    if (!file.IsOpen() && missing) {
        platform::MakeDirectories(DirectoryOf(path));
        // A new file appears whole under its name, already holding its balance.
        std::string bytes(8, '\0');
        for (int i = 0; i < 8; ++i) {
            bytes[static_cast<std::size_t>(i)] =
                static_cast<char>(static_cast<uint64_t>(thousandths) >> (8 * i));
        }
        return WriteFileAtomic(path, bytes);
    }
    return file.IsOpen() && WriteBalance(file.fd(), thousandths);
}

bool DebitCredit(const std::string& path, int64_t amount) {
    bool missing = false;
    platform::SharedFile file = OpenForUpdate(path, &missing);
    // A missing file fails here too, since OpenForUpdate creates nothing.
    if (!file.IsOpen()) {
        return false;
    }
    int64_t balance = ReadBalance(file.fd());
    // The result is clamped at zero, so a balance of 500 debited by 800 becomes 0.
    return WriteBalance(file.fd(), balance < amount ? 0 : balance - amount);
}

// ---- Held files ------------------------------------------------------------------------------

bool HeldFile::Create(const std::string& path, std::string_view content, bool exclusive) {
    // Releasing first means any earlier file is closed and its lock dropped, even when this call
    // then fails.
    Release();
    platform::MakeDirectories(DirectoryOf(path));
    std::string temp = TempNameFor(path);
    // Letting others read and write takes a shared lock; letting them only read, an exclusive one.
    platform::SharedOpenResult r = platform::OpenShared(
        temp, platform::FileAccess::kReadWrite,
        exclusive ? platform::FileShare::kRead : platform::FileShare::kReadWrite,
        platform::FileDisposition::kCreateAlways);
    // The rename happens while the temporary file is open and locked, so it appears under `path`
    // already held. On any failure the temporary file is closed and unlinked, and the object holds
    // nothing.
    if (!r.ok() || !platform::WriteAllFd(r.file.fd(), content) ||
        ::rename(temp.c_str(), path.c_str()) != 0) {
        r.file.Close();
        ::unlink(temp.c_str());
        return false;
    }
    file_ = std::move(r.file);
    path_ = path;
    return true;
}

bool HeldFile::Lock(const std::string& path, std::string_view content) {
    Release();
    platform::MakeDirectories(DirectoryOf(path));
    platform::SharedOpenResult r =
        platform::OpenShared(path, platform::FileAccess::kReadWrite, platform::FileShare::kRead,
                             platform::FileDisposition::kCreateAlways);
    // Since Release ran first, a failure leaves the object holding nothing.
    if (!r.ok() || !platform::WriteAllFd(r.file.fd(), content)) {
        return false;
    }
    file_ = std::move(r.file);
    path_ = path;
    return true;
}

void HeldFile::Release() {
    // Only the file is closed. path_ is kept, so path() still answers.
    file_.Close();
}

void HeldFile::Remove() {
    // Deletes only while the file is held, so a released object never deletes a file another
    // process may hold by then. The delete happens while the lock is still held.
    if (file_.IsOpen()) {
        ::unlink(path_.c_str());
    }
    Release();
}

std::string FlagFilePath(const SimPaths& p, std::string_view clientKey,
                         std::string_view connectionKey, std::string_view bind,
                         std::string_view user) {
    // The four parts are joined by '-' as given, without FileSafeName.
    return p.privateData + "SMPPData/ActiveUsers/" + std::string(clientKey) + "-" +
           std::string(connectionKey) + "-" + std::string(bind) + "-" + std::string(user) + ".FLG";
}

std::string ModemReservationPath(const SimPaths& p, std::string_view modem) {
    return vovude::ReservationPath(p.privateData, modem);
}

}  // namespace gatewaysim
