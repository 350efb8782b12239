// The journal of a user file's change in place; see user_file_journal.h.
#include "libs/zozeziv/user_file_journal.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace zozeziv {

namespace {

// With kJournalSize at 546 this is 538 bytes: the serial, the index, four zero bytes and the
// record, which puts USER_RECORD_SIZE at 522.
constexpr std::size_t kJournalBody = kJournalSize - 8;          // what the checksum covers
constexpr std::uint64_t kChecksumMark = 0x5A454C4D4F4A524EULL;  // "ZELMOJRN"
constexpr int kCrashExit = 86;

// FNV-1a over the journal's body, marked so that a header of zeros never holds a valid journal.
std::uint64_t Checksum(const char* data, std::size_t size) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= 0x100000001b3ULL;
    }
    return h ^ kChecksumMark;
}

// Loops over short writes and retries on EINTR. A write of zero bytes counts as a failure, since
// retrying it could loop without end.
bool WriteAt(int fd, const char* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool Sync(int fd) {
    return ::fdatasync(fd) == 0;
}

// Computed in off_t so that a large index cannot overflow 32 bits. For example, index 3 lies at
// 2048 + 3 * 522 = 3614.
off_t RecordOffset(std::uint32_t index) {
    return static_cast<off_t>(kUserFileHeaderSize) +
           static_cast<off_t>(index) * static_cast<off_t>(USER_RECORD_SIZE);
}

// The serial's eight little-endian bytes, which go at header offset 24, where ReadHeaderState
// reads the serial.
std::string SerialBytes(std::uint64_t serial) {
    std::string out;
    journal::PutLe(out, serial, 8);
    return out;
}

std::atomic<InPlaceCrash> g_crash{InPlaceCrash::kNone};

// Ends the process at `point` when a test asked for it, after writing `half` of `data` at
// `offset` when given: a writer killed in the middle of that write.
void MaybeCrash(InPlaceCrash point, int fd, const std::string* half, off_t offset) {
    // Returns at once unless a test armed this very point. The process ends here, so the point
    // never fires twice.
    if (g_crash.load() != point) {
        return;
    }
    if (half) {
        // Writes half the bytes, rounded down: 273 of a 546-byte journal, which leaves its
        // checksum failing.
        WriteAt(fd, half->data(), half->size() / 2, offset);
    }
    ::_exit(kCrashExit);
}

}  // namespace

// Layout: serial at offset 0, index at 8, four zero bytes at 12, the record at 16, and the
// checksum at 538 over everything before it.
std::string EncodeJournal(const UserFileJournal& j) {
    std::string out;
    out.reserve(kJournalSize);
    journal::PutLe(out, j.serial, 8);
    journal::PutLe(out, j.index, 4);
    journal::PutLe(out, 0, 4);
    out.append(RecordBytes(j.record), USER_RECORD_SIZE);
    journal::PutLe(out, Checksum(out.data(), kJournalBody), 8);
    return out;
}

// Input longer than kJournalSize is accepted, and only its first kJournalSize bytes are read.
std::optional<UserFileJournal> DecodeJournal(std::string_view bytes) {
    if (bytes.size() < kJournalSize ||
        journal::Le64(bytes.data() + kJournalBody) != Checksum(bytes.data(), kJournalBody)) {
        return std::nullopt;
    }
    UserFileJournal j;
    j.serial = journal::Le64(bytes.data());
    j.index = journal::Le32(bytes.data() + 8);
    std::memcpy(&j.record, bytes.data() + 16, USER_RECORD_SIZE);
    // Terminates the record's text fields before the record is applied anywhere.
    NormalizeRecord(j.record);
    // Every change makes a serial of at least 1, so a slot holding serial 0 is no change.
    if (j.serial == 0) {
        return std::nullopt;
    }
    return j;
}

namespace journal {

// Goes through unsigned char so that high bytes do not sign-extend. The result does not depend on
// the host's byte order or alignment.
std::uint32_t Le32(const char* p) {
    auto b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
           std::uint32_t{b[3]} << 24;
}

std::uint64_t Le64(const char* p) {
    return std::uint64_t{Le32(p)} | std::uint64_t{Le32(p + 4)} << 32;
}

void PutLe(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>(v >> (8 * i)));
    }
}

bool ReadHeaderState(int fd, HeaderState* out) {
    // Reads 64 + 2 * 546 = 1156 bytes; a shorter file fails the size check below.
    char head[kJournalOffset + kJournalSlots * kJournalSize];
    ssize_t n;
    do {
        n = ::pread(fd, head, sizeof head, 0);
    } while (n < 0 && errno == EINTR);
    // Version 1 files and foreign files fail here, so callers must treat false as "not the current
    // format".
    if (n != static_cast<ssize_t>(sizeof head) || std::memcmp(head, kUserFileMagic, 8) != 0 ||
        Le32(head + 8) != kUserFileVersion || Le32(head + 12) != kUserFileHeaderSize) {
        return false;
    }
    out->serial = Le64(head + 24);
    std::optional<UserFileJournal> j =
        DecodeJournal(std::string_view(head + JournalSlotOffset(out->serial + 1), kJournalSize));
    out->pending = j && j->serial == out->serial + 1;
    return true;
}

bool WriteInPlace(int fd, const UserFileJournal& change) {
    const std::string j = EncodeJournal(change);
    const off_t slot = JournalSlotOffset(change.serial);
    MaybeCrash(InPlaceCrash::kHalfJournal, fd, &j, slot);
    // Nothing has reached the record area yet, so a failure here leaves the record untouched.
    if (!WriteAt(fd, j.data(), j.size(), slot) || !Sync(fd)) {
        // Not durable: take the journal back, so that nobody completes a change we report as
        // not made.
        const std::string zeros(kJournalSize, '\0');
        // Zeroed bytes fail the checksum because of the mark, so the slot then reads as empty.
        WriteAt(fd, zeros.data(), zeros.size(), slot);
        return false;
    }
    MaybeCrash(InPlaceCrash::kJournal, fd, nullptr, 0);
    // Committed. What follows only saves the next reader the work of completing it.
    const char* record = RecordBytes(change.record);
    const std::string whole(record, USER_RECORD_SIZE);
    MaybeCrash(InPlaceCrash::kHalfRecord, fd, &whole, RecordOffset(change.index));
    // When the record write fails, the serial stays behind. The journal then remains pending, and
    // readers and the next writer complete the change.
    if (WriteAt(fd, record, USER_RECORD_SIZE, RecordOffset(change.index))) {
        MaybeCrash(InPlaceCrash::kRecord, fd, nullptr, 0);
        const std::string serial = SerialBytes(change.serial);
        WriteAt(fd, serial.data(), serial.size(), 24);
    }
    return true;
}

// Makes no sync of its own; the next change's journal sync makes these writes durable.
bool CompleteJournal(int fd, const UserFileJournal& pending) {
    if (!WriteAt(fd, RecordBytes(pending.record), USER_RECORD_SIZE, RecordOffset(pending.index))) {
        return false;
    }
    const std::string serial = SerialBytes(pending.serial);
    return WriteAt(fd, serial.data(), serial.size(), 24);
}

// The slot for `next` holds change next - 2. An undecodable slot, or one indexing past the
// records, has nothing to protect.
bool SecureSlot(int fd, std::uint64_t next, const std::vector<UserRecord>& records) {
    char slot[kJournalSize];
    ssize_t n;
    do {
        n = ::pread(fd, slot, sizeof slot, JournalSlotOffset(next));
    } while (n < 0 && errno == EINTR);
    std::optional<UserFileJournal> j = n == static_cast<ssize_t>(sizeof slot)
                                           ? DecodeJournal(std::string_view(slot, sizeof slot))
                                           : std::nullopt;
    if (!j || j->index >= records.size()) {
        return true;
    }
    char disk[USER_RECORD_SIZE];
    const char* want = RecordBytes(records[j->index]);
    do {
        n = ::pread(fd, disk, sizeof disk, RecordOffset(j->index));
    } while (n < 0 && errno == EINTR);
    // When the disk already matches, no write or sync is needed. A short read of the disk falls
    // through to a rewrite.
    if (n == static_cast<ssize_t>(sizeof disk) && std::memcmp(disk, want, sizeof disk) == 0) {
        return true;
    }
    // The sync must finish before the slot is reused, or a machine crash could lose both the
    // record and its only copy.
    return WriteAt(fd, want, USER_RECORD_SIZE, RecordOffset(j->index)) && Sync(fd);
}

void SetCrashPoint(InPlaceCrash point) {
    // Armed once per process; the crash ends the process, so the point is never cleared.
    g_crash.store(point);
}

}  // namespace journal

}  // namespace zozeziv
