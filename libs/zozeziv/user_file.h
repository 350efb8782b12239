// The user file's format and name order, apart from the open-handle bookkeeping of the C calls:
// what the tests, the fuzzer and the benchmark use to build and inspect files directly, and what
// the users page asks about a file it cannot use. docs/user-file.md describes the format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/zozeziv/user_record.h"

namespace zozeziv {

inline constexpr char kUserFileMagic[8] = {'Z', 'E', 'L', 'M', 'O', 'U', 'S', 'R'};
// The format written: version 2, whose header holds the journal of the changes made in place.
inline constexpr std::uint32_t kUserFileVersion = 2;
inline constexpr std::uint32_t kUserFileHeaderSize = 2048;
// The first format (records after a 64-byte header, no journal): read, and rewritten as version 2
// by the first change.
inline constexpr std::uint32_t kUserFileV1Version = 1;
inline constexpr std::uint32_t kUserFileV1HeaderSize = 64;

// The journal of a version 2 file: two slots, each holding the one record that a change in place
// wrote, in turn (the change that makes the serial S uses slot S % 2). A record goes into its
// slot before it is written over the old record, so that a writer killed half-way through the
// record leaves a change that the next reader or writer completes; the slot of the change before
// stays whole meanwhile.
inline constexpr std::uint32_t kJournalOffset = 64;
inline constexpr std::uint32_t kJournalSize = 8 + 4 + 4 + USER_RECORD_SIZE + 8;  // 546
inline constexpr std::uint32_t kJournalSlots = 2;
inline constexpr std::uint32_t JournalSlotOffset(std::uint64_t serial) {
    return kJournalOffset + static_cast<std::uint32_t>(serial % kJournalSlots) * kJournalSize;
}
struct UserFileJournal {
    std::uint64_t serial = 0;  // the file's serial once the change is complete
    std::uint32_t index = 0;   // the record replaced
    UserRecord record{};
};
// The journal's bytes, its checksum last.
std::string EncodeJournal(const UserFileJournal& journal);
// The journal held by `bytes` (kJournalSize of them); nothing when the checksum does not match
// (never written, or torn by a writer that died while writing it).
std::optional<UserFileJournal> DecodeJournal(std::string_view bytes);

enum class UserFileState {
    kOk,       // ours, whole and in order
    kDamaged,  // ours, but cut short, with trailing bytes, out of order or with a nameless
               // record: what is whole is read
    kNewer,    // written by a later format version: readable, never written
    kForeign,  // not a user file (or a header we cannot read): nothing is read
};

struct UserFileImage {
    UserFileState state = UserFileState::kOk;
    std::uint32_t version = kUserFileVersion;  // as found in the header (0: empty or foreign)
    std::uint64_t serial = 0;                  // number of changes the file has seen
    // A change in place whose writer did not move the serial on (it died, or is at work), completed
    // here from its journal; the file on disk may still need the record and the serial written
    // (the next writer does it).
    bool pendingJournal = false;
    UserFileJournal journal{};        // that change, when pendingJournal
    std::vector<UserRecord> records;  // sorted by name, each name once
};

// Compares two names as the file orders them: bytewise, ASCII letters without regard to case.
int CompareNames(std::string_view a, std::string_view b);
// True when `name` begins with `prefix`, ASCII letters without regard to case.
bool NameStartsWith(std::string_view name, std::string_view prefix);

// Terminates every text field (cutting an over-long text to its field). True when it changed a
// byte.
bool NormalizeRecord(UserRecord& r);

// Reads a whole file image. An empty text is an empty user file.
UserFileImage ParseUserFile(std::string_view bytes);
// The file image of `records` (already sorted and unique) with the given serial, in the current
// format (an empty journal).
std::string SerializeUserFile(const std::vector<UserRecord>& records, std::uint64_t serial);
// The same in the first format (version 1), for tests and benchmarks of files older consoles left.
std::string SerializeUserFileV1(const std::vector<UserRecord>& records, std::uint64_t serial);

// Where the user file lives: the program data directory + ZOZEZIV_USER_FILE ("" when the data
// root's path is too long for the directory call).
std::string UserFilePath();

// ---- Files the calls cannot use ----------------------------------------------------------------

// What a read of the file at `path` finds right now: kOk also for a missing or empty file.
UserFileState InspectUserFile(const std::string& path);
// The state of the file as the open handle sees it (kForeign for an unknown handle). A handle on
// a damaged file reads what is whole; the users page refuses to change such a file.
UserFileState UserFileStateOf(std::uint32_t handle);
// Keeps the current bytes of `path` beside it as "<path>.damaged" (or ".damaged.1", ".2" ...), a
// hard link, or a copy where the file system has no links. The name kept, or "" when none could
// be kept (or `path` is missing).
std::string KeepUserFileCopy(const std::string& path);

// ---- Tests only
// ----------------------------------------------------------------------------------

// Where a change in place may be cut short: after half of the journal, after the journal, after
// half of the record, after the record (the serial not yet written).
enum class InPlaceCrash { kNone, kHalfJournal, kJournal, kHalfRecord, kRecord };
// The next change in place of this process ends the process (_exit(86)) at `point`, as a writer
// killed there would: for the tests of the journal.
void CrashNextInPlaceChange(InPlaceCrash point);

}  // namespace zozeziv
