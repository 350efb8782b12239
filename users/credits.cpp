// User directories, the credit balance file and the quota files.
#include "users/credits.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "config/text.h"
#include "libs/zozeziv/support_dirs.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/clock.h"
#include "platform/fd_io.h"
#include "platform/ini.h"

namespace users {
namespace {

// Pause between open attempts in OpenFileWithRetry; with kCreditTimeoutMs of 60000 an update makes
// up to about 600 attempts before it gives up.
constexpr uint32_t kRetryPauseMs = 100;
// The users directory setting is read as into a buffer of this many characters.
constexpr std::size_t kUsersDirBuffer = 260;

// Uses stat, so a symlink to a directory counts as one; a missing path or a failing stat gives
// false.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Uses lstat, so a dangling symlink or a plain file also counts as existing, and
// EnsureDirectoryPath then leaves that name alone.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The mode 0775 is further reduced by the process umask. An existing directory is left as it is; a
// file of the same name makes mkdir fail without notice.
void CreateDirectory(const std::string& path) {
    if (!IsDirectory(path)) {
        ::mkdir(path.c_str(), 0775);  // a failure shows later, when the files cannot be opened
    }
}

// For usersDir "/u/" and user "ann" this gives "/u/ann/SMS.CTR", and resolving it creates "/u/ann"
// on the way. A name that CheckUserName refuses gives nothing.
std::optional<std::string> CreditFilePath(const std::string& usersDir, std::string_view user) {
    if (user.empty()) {
        return std::nullopt;  // the users directory itself has no balance
    }
    std::optional<std::string> dir = GetUserDirectory(usersDir, user);
    if (!dir) {
        return std::nullopt;
    }
    return *dir + kCreditFileName;
}

// a - b, held within the range of 64 bits.
int64_t SaturatedDifference(int64_t a, int64_t b) {
    // Overflow can only happen when a and b have opposite signs, so the sign of b picks the end: a
    // = INT64_MAX, b = -1 clamps to INT64_MAX; a = INT64_MIN, b = 1 clamps to INT64_MIN.
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) {
        return b < 0 ? INT64_MAX : INT64_MIN;
    }
    return r;
}

// Stores the balance as 8 little-endian bytes at offset 0 through pwrite, so the file position
// plays no part. A 4-byte file of the older form is thereby rewritten in the 8-byte form: 1500
// (0x05DC) becomes DC 05 followed by six zero bytes.
void WriteBalance(int fd, int64_t balance) {
    unsigned char bytes[8];
    uint64_t v = static_cast<uint64_t>(balance);
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    }
    std::size_t done = 0;
    // Short writes resume at the first byte not yet written, and EINTR is retried.
    while (done < sizeof bytes) {
        ssize_t n = pwrite(fd, bytes + done, sizeof bytes - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes is treated like an error, which also keeps the loop from spinning.
        if (n <= 0) {
            return;  // disk full or rights taken away: nothing to report, as for a failed open
        }
        done += static_cast<std::size_t>(n);
    }
}

// Days before each month in a non-leap year, starting with January; QuotaDayIndex adds one from
// March on in leap years.
constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

// A configured directory gets a trailing "/" when it lacks one, so "/data/users" becomes
// "/data/users/". The default directory is created here, but a configured one is not.
std::string UsersDirectory(const std::string& configFile) {
    std::string dir = platform::IniGetString(configFile, "ZIZOD", "UsersDir", "", kUsersDirBuffer);
    if (dir.empty()) {
        // The path is built without a trailing slash so that mkdir gets the bare name; the slash
        // is appended only to the returned value.
        dir = zozeziv::SupportDirectory(GetProgramDataDirectory) + "USERS";
        CreateDirectory(dir);
        return dir + "/";
    }
    if (dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

std::string UsersDirectory() {
    return UsersDirectory(zozeziv::SupportDirectory(GetProgramDataDirectory) + "ZIZOD.INI");
}

// The checks run in a fixed order, so a name with several problems reports the first one: "../x"
// gives kSlash rather than kDotDot, "a..b" gives kDotDot, and ".a" gives kLeadingDot.
UserNameProblem CheckUserName(std::string_view user) {
    if (user.empty()) {
        return UserNameProblem::kEmpty;
    }
    if (user.find('\0') != std::string_view::npos) {
        return UserNameProblem::kNul;
    }
    if (user.find('/') != std::string_view::npos) {
        return UserNameProblem::kSlash;
    }
    if (user.find("..") != std::string_view::npos) {
        return UserNameProblem::kDotDot;
    }
    if (user.front() == '.') {
        return UserNameProblem::kLeadingDot;
    }
    return UserNameProblem::kNone;
}

// An empty usersDir becomes "/".
std::optional<std::string> GetUserDirectory(const std::string& usersDir, std::string_view user) {
    std::string dir = usersDir;
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    // The empty name returns before the check, because CheckUserName would refuse it as kEmpty; no
    // directory is created for it.
    if (user.empty()) {
        return dir;
    }
    if (CheckUserName(user) != UserNameProblem::kNone) {
        return std::nullopt;
    }
    dir.append(user);
    // The directory is created on every lookup, including reads such as CreditFileExists and
    // ReadQuotaFile.
    CreateDirectory(dir);
    return dir + "/";
}

void EnsureDirectoryPath(const std::string& filePath) {
    // The root ("/" of an absolute path) is never created; every directory after it is.
    for (std::size_t slash = filePath.find('/', 1); slash != std::string::npos;
         slash = filePath.find('/', slash + 1)) {
        // For "/u/ann/SMS.CTR" the prefixes are "/u" and then "/u/ann"; the name after the last
        // slash never becomes a prefix. A doubled slash yields a prefix ending in "/", which is
        // skipped, and mkdir failures are ignored.
        std::string dir = filePath.substr(0, slash);
        if (!dir.empty() && dir.back() != '/' && !Exists(dir)) {
            ::mkdir(dir.c_str(), 0775);
        }
    }
}

platform::SharedOpenResult OpenFileWithRetry(const std::string& path, platform::FileAccess access,
                                             platform::FileShare share,
                                             platform::FileDisposition disposition,
                                             uint32_t timeoutMs) {
    // The first attempt is made at once, and each later one waits kRetryPauseMs first. Every error
    // except kNotFound is retried. The deadline is checked only after an attempt, so at least one
    // open is made even when timeoutMs is 0, and the latest result is the one returned.
    const uint64_t start = platform::TickMs();
    for (bool first = true;; first = false) {
        if (!first) {
            platform::SleepMs(kRetryPauseMs);
        }
        platform::SharedOpenResult result = platform::OpenShared(path, access, share, disposition);
        if (result.ok() || result.error == platform::FileOpenError::kNotFound ||
            platform::TickMs() >= start + timeoutMs) {
            return result;
        }
    }
}

// Little-endian: the loop starts at the last byte and shifts left, so data[0] ends up lowest. A
// 4-byte value is sign-extended and then scaled, so 05 00 00 00 gives 5 credits (5000), and FF FF
// FF FF gives -1000, which is clamped to 0. Sizes 1 to 3 and 5 to 7 read as 0.
int64_t DecodeCreditBytes(const unsigned char* data, std::size_t size) {
    int64_t balance = 0;
    if (size >= 8) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) {
            v = (v << 8) | data[i];
        }
        balance = static_cast<int64_t>(v);
    } else if (size == 4) {
        uint32_t v = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                     static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
        balance = static_cast<int64_t>(static_cast<int32_t>(v)) * kCreditUnit;
    }
    return balance < 0 ? 0 : balance;
}

// ReadFromStart's answer is used as the number of bytes read, so an empty new file gives size 0
// and a balance of 0.
int64_t ReadCreditBalance(int fd) {
    unsigned char bytes[8];
    return DecodeCreditBytes(bytes, platform::ReadFromStart(fd, bytes, sizeof bytes));
}

// Requires a regular file: a directory or any other entry named SMS.CTR gives false. The user
// directory is created while the path is resolved.
bool CreditFileExists(const std::string& usersDir, std::string_view user) {
    std::optional<std::string> path = CreditFilePath(usersDir, user);
    struct stat st {};
    return path && stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t AdjustCredit(const std::string& usersDir, std::string_view user, std::string* message,
                     int64_t amount, bool readOnly) {
    // Starts at kNoBalance, which AdjustCreditChecked overwrites only on kDone, so every other
    // outcome answers kNoBalance.
    int64_t result = kNoBalance;
    AdjustCreditChecked(usersDir, user, message, amount, readOnly, &result);
    return result;
}

CreditOutcome AdjustCreditChecked(const std::string& usersDir, std::string_view user,
                                  std::string* message, int64_t amount, bool readOnly,
                                  int64_t* answer) {
    // "localsystem" is matched without regard to case and is checked before any path is built, so
    // no user directory is created for it.
    if (config::EqualNoCase(user, "localsystem") || !CreditFileExists(usersDir, user)) {
        return CreditOutcome::kNoBalance;
    }
    // The dereference relies on CreditFileExists having resolved the same path just before.
    std::string path = *CreditFilePath(usersDir, user);
    EnsureDirectoryPath(path);
    // An update holds the file from its read to its write and lets nobody else write meanwhile;
    // a read lets everybody in.
    platform::SharedOpenResult open = OpenFileWithRetry(
        path, readOnly ? platform::FileAccess::kRead : platform::FileAccess::kReadWrite,
        readOnly ? platform::FileShare::kReadWrite : platform::FileShare::kRead,
        platform::FileDisposition::kOpenExisting, kCreditTimeoutMs);
    // Because of kOpenExisting, a file removed after the existence check comes back at once as
    // kNotFound and is also reported as kGaveUp.
    if (!open.ok()) {
        return CreditOutcome::kGaveUp;
    }
    const int64_t balance = ReadCreditBalance(open.file.fd());
    // With a balance of 1500 and an amount of 2000, the answer is -500 and the file gets 0. An
    // amount of -3000 (adding 3 credits) to 1500 answers and writes 4500. With readOnly and amount
    // 0 the balance is only read.
    const int64_t result = SaturatedDifference(balance, amount);
    // Compared on the raw values, so exceeded stays correct even when SaturatedDifference clamped
    // the difference.
    const bool exceeded = balance < amount;
    if (exceeded && message) {
        *message = "Account " + std::string(user) + ":  credit limit exceeded.";
    }
    if (!readOnly) {
        // The write happens while this process still holds the file, so no other writer fits
        // between the read and the write. A failed write still leads to kDone.
        WriteBalance(open.file.fd(), exceeded ? 0 : result);
    }
    if (answer) {
        *answer = result;
    }
    return CreditOutcome::kDone;
}

int64_t ChargeCredits(const std::string& usersDir, std::string_view user, std::string* message,
                      int32_t credits, bool readOnly) {
    // 2 credits become an amount of 2000; a balance of 5500 leaves 3500, which is answered as 3
    // because the division truncates. When no balance applies, kNoBalance gives 1000.
    int64_t left = AdjustCredit(usersDir, user, message, int64_t{credits} * kCreditUnit, readOnly);
    return left < 0 ? -1 : left / kCreditUnit;
}

bool CreateCreditFile(const std::string& usersDir, std::string_view user) {
    std::optional<std::string> path = CreditFilePath(usersDir, user);
    if (!path) {
        return false;
    }
    // kOpenAlways creates a zero-length file when none exists, and DecodeCreditBytes reads that as
    // balance 0. An existing file is opened unchanged, and only the success of the open is
    // reported.
    return OpenFileWithRetry(*path, platform::FileAccess::kReadWrite, platform::FileShare::kRead,
                             platform::FileDisposition::kOpenAlways, kCreateCreditTimeoutMs)
        .ok();
}

bool DeleteCreditFile(const std::string& usersDir, std::string_view user) {
    std::optional<std::string> path = CreditFilePath(usersDir, user);
    if (!path) {
        return false;
    }
    // kMissing counts as success because the end state, with no credit file, is the same.
    platform::DeleteResult result = platform::DeleteShared(*path);
    return result == platform::DeleteResult::kDeleted || result == platform::DeleteResult::kMissing;
}

std::string FormatCredits(int64_t value) {
    // Balances are never negative, but an overdrawn result may be shown: keep its sign whole.
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // Negating through uint64_t also covers INT64_MIN, whose positive value does not fit in
    // int64_t.
    std::string text = value < 0 ? "-" : "";
    text += std::to_string(magnitude / kCreditUnit);
    // The decimals come from the remainder r in 0..999, digit by digit, stopping once the rest is
    // zero: 1500 gives "1.5", 1250 gives "1.25", 1005 gives "1.005", -2500 gives "-2.5", and 3000
    // gives "3".
    unsigned r = static_cast<unsigned>(magnitude % kCreditUnit);
    if (r != 0) {
        text += '.';
        text += static_cast<char>('0' + r / 100);
        if (r % 100 != 0) {
            text += static_cast<char>('0' + (r % 100) / 10);
            if (r % 10 != 0) {
                text += static_cast<char>('0' + r % 10);
            }
        }
    }
    return text;
}

// For "-1.25" the sign is removed, DecimalInt("1") gives 1000, and the decimals add 200 and 50, so
// the result is -1250. "2.5678" stops after three decimals at 2567, and decimals also end at the
// first non-digit.
int64_t ParseCredits(std::string_view text) {
    text = config::SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // Only the first 249 characters are used, and nothing after a NUL.
    std::string_view copy = text.substr(0, 249);
    copy = copy.substr(0, copy.find('\0'));
    std::size_t point = copy.find('.');
    int64_t value = int64_t{config::DecimalInt(copy.substr(0, point))} * kCreditUnit;
    if (point != std::string_view::npos) {
        static constexpr int kWeights[3] = {100, 10, 1};
        std::string_view decimals = copy.substr(point + 1);
        for (std::size_t i = 0; i < 3 && i < decimals.size(); ++i) {
            if (decimals[i] < '0' || decimals[i] > '9') {
                break;
            }
            value += kWeights[i] * (decimals[i] - '0');
        }
    }
    return negative ? -value : value;
}

// 1 March in a leap year gives 59 + 1 - 1 + 1 = 60, and 59 in other years; 29 February gives 31 +
// 29 - 1 = 59.
int QuotaDayIndex(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return -1;
    }
    return kDaysBefore[month - 1] + day - 1 + (monitor::IsLeapYear(year) && month >= 3 ? 1 : 0);
}

// February gets 29 days in years that monitor::IsLeapYear accepts.
int QuotaMonthDays(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return kDays[month - 1] + (month == 2 && monitor::IsLeapYear(year) ? 1 : 0);
}

std::string QuotaFileName(int year) {
    return std::to_string(year) + ".QTA";
}

std::optional<monitor::CounterFile> ReadQuotaFile(const std::string& usersDir,
                                                  std::string_view user, int year) {
    // An empty name would resolve to the users directory itself, so it is refused here.
    if (user.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> dir = GetUserDirectory(usersDir, user);
    monitor::CounterFile counts;
    if (!dir || !monitor::ReadCounterFile(*dir + QuotaFileName(year), &counts)) {
        return std::nullopt;
    }
    return counts;
}

// The strings are moved into the lambda, so the source owns its own copies and does not depend on
// the caller's arguments. Each call reads the file of the requested year afresh.
monitor::CounterSource QuotaCounterSource(std::string usersDir, std::string user) {
    return [usersDir = std::move(usersDir), user = std::move(user)](int year) {
        return ReadQuotaFile(usersDir, user, year);
    };
}

UserQuota ReadUserQuota(const std::string& usersDir, std::string_view user,
                        const CalendarDate& today) {
    UserQuota quota;
    // An invalid date returns zeros before any file is read.
    const int todayIndex = QuotaDayIndex(today.year, today.month, today.day);
    if (todayIndex < 0) {
        return quota;
    }
    std::optional<monitor::CounterFile> counts = ReadQuotaFile(usersDir, user, today.year);
    if (!counts) {
        return quota;
    }
    quota.today = (*counts)[todayIndex];
    // A month is the run of indices from its first day to its last: February 2024 sums 31 to 59,
    // and March 2023 sums 59 to 89.
    const int first = QuotaDayIndex(today.year, today.month, 1);
    const int last =
        QuotaDayIndex(today.year, today.month, QuotaMonthDays(today.year, today.month));
    for (int d = first; d <= last; ++d) {
        quota.month += (*counts)[d];
    }
    return quota;
}

}  // namespace users
