// The user file: the format (header with a journal, then sorted 522-byte records) and the
// handle-based C calls.
//
// Changes come in two kinds. Adding and deleting a user moves every later record, so they
// replace the whole file through the atomic replace step (platform/replace_file.h): a reader
// sees the old or the new file, whole. Changing an existing user keeps the record where it is,
// so it is written in place (user_file_journal.cpp): the record goes into the header's journal
// first, then over the old record, then the serial says the change is complete; a writer killed
// half-way through leaves a journal that the next reader applies in memory and the next writer
// on disk. Every writer holds the file's exclusive flock (the replace step's lock) and re-reads
// the file when it changed since it last looked, so two processes changing users at once both
// keep theirs. Readers hold a shared flock while they read the file, so that they never meet a
// record half-written by a live writer.
//
// Each open handle keeps the parsed records of the file as last seen (shared between handles of
// one process) and a descriptor of that file, which keeps its inode from being reused: a stat
// that shows the same inode, with the same serial in the header (or, in the first format, the
// same size and times), proves the copy is current.
#include "libs/zozeziv/user_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "libs/zozeziv/support_dirs.h"
#include "libs/zozeziv/user_file_journal.h"
#include "libs/zozeziv/zozeziv.h"
#include "platform/clock.h"
#include "platform/fd_io.h"
#include "platform/file_id.h"
#include "platform/replace_file.h"
#include "platform/safe_open.h"

namespace zozeziv {

namespace {

unsigned char Lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

bool NameLess(const UserRecord& a, const UserRecord& b) {
    return CompareNames(UserName(a), UserName(b)) < 0;
}

// Cuts the field's text at its first NUL (the last byte when there is none) and zeroes the rest:
// true when that changed a byte. Called for every field of every record read, so it compares and
// clears whole runs rather than bytes.
template <std::size_t N>
bool Terminate(char (&field)[N]) {
    static constexpr char kZeros[N] = {};
    const void* nul = std::memchr(field, '\0', N);
    std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : N - 1;
    if (std::memcmp(field + n, kZeros, N - n) == 0) {
        return false;
    }
    std::memset(field + n, 0, N - n);
    return true;
}

// Room for a few insertions, so that adding users one by one does not copy every record each time.
void ReserveHeadroom(std::vector<UserRecord>& records) {
    if (records.capacity() == records.size()) {
        records.reserve(records.size() + records.size() / 8 + 16);
    }
}

std::string Header(std::uint32_t version, std::uint32_t headerSize, std::size_t count,
                   std::uint64_t serial) {
    std::string out;
    out.append(kUserFileMagic, 8);
    journal::PutLe(out, version, 4);
    journal::PutLe(out, headerSize, 4);
    journal::PutLe(out, USER_RECORD_SIZE, 4);
    journal::PutLe(out, count, 4);
    journal::PutLe(out, serial, 8);
    out.resize(headerSize, '\0');
    return out;
}

std::string Serialize(const std::vector<UserRecord>& records, std::uint64_t serial,
                      std::uint32_t version, std::uint32_t headerSize) {
    std::string out = Header(version, headerSize, records.size(), serial);
    out.reserve(headerSize + records.size() * USER_RECORD_SIZE);
    if (!records.empty()) {
        out.append(reinterpret_cast<const char*>(records.data()),
                   records.size() * USER_RECORD_SIZE);
    }
    return out;
}

}  // namespace

int CompareNames(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = Lower(static_cast<unsigned char>(a[i]));
        unsigned char y = Lower(static_cast<unsigned char>(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool NameStartsWith(std::string_view name, std::string_view prefix) {
    return name.size() >= prefix.size() && CompareNames(name.substr(0, prefix.size()), prefix) == 0;
}

bool NormalizeRecord(UserRecord& r) {
    bool changed = Terminate(r.userName);
    changed = Terminate(r.password) || changed;
    changed = Terminate(r.fullName) || changed;
    changed = Terminate(r.restrictIp) || changed;
    changed = Terminate(r.forcedSender) || changed;
    changed = Terminate(r.speedLimit) || changed;
    return changed;
}

namespace {

// What a file's header says, checked against the file's size.
struct Layout {
    UserFileState state = UserFileState::kOk;  // kForeign: nothing more to read
    std::uint32_t version = 0;
    std::uint32_t headerSize = 0;
    std::uint32_t count = 0;
    std::uint64_t serial = 0;
    std::size_t whole = 0;  // whole records the file holds after the header
    bool trailing = false;  // bytes after the last whole record
    bool current = false;   // of the format we write (with its journal)
};

// `head` is the file's start: at least the fixed header when the file has one, and the journal
// slots of a current-format file.
Layout LayoutOf(std::string_view head, std::size_t fileSize) {
    Layout l;
    if (fileSize < 24 || head.size() < 24 || std::memcmp(head.data(), kUserFileMagic, 8) != 0) {
        l.state = UserFileState::kForeign;
        return l;
    }
    l.version = journal::Le32(head.data() + 8);
    l.headerSize = journal::Le32(head.data() + 12);
    std::uint32_t recordSize = journal::Le32(head.data() + 16);
    l.count = journal::Le32(head.data() + 20);
    bool first = l.version == kUserFileV1Version && l.headerSize == kUserFileV1HeaderSize;
    l.current = l.version == kUserFileVersion && l.headerSize == kUserFileHeaderSize;
    bool later = l.version > kUserFileVersion && l.headerSize >= 32;
    if ((!first && !l.current && !later) || recordSize != USER_RECORD_SIZE ||
        l.headerSize > fileSize) {
        l.state = UserFileState::kForeign;
        return l;
    }
    if (l.headerSize >= 32) {
        l.serial = journal::Le64(head.data() + 24);
    }
    std::size_t body = fileSize - l.headerSize;
    l.whole = body / USER_RECORD_SIZE;
    l.trailing = body % USER_RECORD_SIZE != 0;
    l.state = later ? UserFileState::kNewer : UserFileState::kOk;
    return l;
}

// The records to read: those the count promises and the file holds.
std::size_t RecordsToRead(const Layout& l) {
    return std::min<std::size_t>(l.count, l.whole);
}

// The image of a file once its `image.records` hold the records read (RecordsToRead of them):
// the journal applied, the text fields terminated, the order checked.
void Finish(UserFileImage& image, const Layout& l, std::string_view head) {
    image.version = l.version;
    image.serial = l.serial;
    const std::size_t n = image.records.size();
    bool damaged = l.whole != l.count || l.trailing;
    if (l.current && head.size() >= kJournalOffset + kJournalSlots * kJournalSize) {
        // The records of the last two changes in place, as their journal slots hold them: one a
        // writer may not have finished (its serial not written yet), or one whose record a crash
        // of the machine lost although its serial was written. Each is applied in turn; a record
        // that reached the disk is the same.
        std::optional<UserFileJournal> slots[kJournalSlots];
        for (std::uint32_t s = 0; s < kJournalSlots; ++s) {
            slots[s] = DecodeJournal(head.substr(kJournalOffset + s * kJournalSize, kJournalSize));
        }
        const std::uint64_t stored = image.serial;
        std::uint64_t first = stored == 0 ? 0 : stored - 1;
        for (std::uint64_t serial = first; serial <= stored + 1; ++serial) {
            const std::optional<UserFileJournal>& j = slots[serial % kJournalSlots];
            if (!j || j->serial != serial || j->index >= n) {
                continue;
            }
            image.records[j->index] = j->record;
            if (serial == stored + 1) {
                image.pendingJournal = true;
                image.journal = *j;
                image.serial = serial;
            }
        }
    }
    bool ordered = true;
    for (std::size_t i = 0; i < n; ++i) {
        NormalizeRecord(image.records[i]);
        if (image.records[i].userName[0] == '\0' ||
            (i > 0 && !NameLess(image.records[i - 1], image.records[i]))) {
            ordered = false;
        }
    }
    if (!ordered) {
        // Not as we write it: keep the first record of each name, in name order, and drop records
        // without a name, which no call could reach.
        std::erase_if(image.records, [](const UserRecord& r) { return r.userName[0] == '\0'; });
        std::stable_sort(image.records.begin(), image.records.end(), NameLess);
        auto last = std::unique(image.records.begin(), image.records.end(),
                                [](const UserRecord& a, const UserRecord& b) {
                                    return CompareNames(UserName(a), UserName(b)) == 0;
                                });
        image.records.erase(last, image.records.end());
        damaged = true;
    }
    if (l.state == UserFileState::kNewer) {
        image.state = UserFileState::kNewer;
    } else if (damaged) {
        image.state = UserFileState::kDamaged;
    }
}

}  // namespace

UserFileImage ParseUserFile(std::string_view bytes) {
    UserFileImage image;
    image.version = 0;
    if (bytes.empty()) {
        return image;
    }
    Layout l = LayoutOf(bytes, bytes.size());
    if (l.state == UserFileState::kForeign) {
        image.state = UserFileState::kForeign;
        return image;
    }
    const std::size_t n = RecordsToRead(l);
    image.records.reserve(n + n / 8 + 16);
    image.records.resize(n);
    if (n > 0) {
        std::memcpy(image.records.data(), bytes.data() + l.headerSize, n * USER_RECORD_SIZE);
    }
    Finish(image, l, bytes.substr(0, l.headerSize));
    return image;
}

std::string SerializeUserFile(const std::vector<UserRecord>& records, std::uint64_t serial) {
    return Serialize(records, serial, kUserFileVersion, kUserFileHeaderSize);
}

std::string SerializeUserFileV1(const std::vector<UserRecord>& records, std::uint64_t serial) {
    return Serialize(records, serial, kUserFileV1Version, kUserFileV1HeaderSize);
}

std::string UserFilePath() {
    std::string dir = SupportDirectory(GetProgramDataDirectory);
    return dir.empty() ? std::string{} : dir + ZOZEZIV_USER_FILE;
}

namespace {

using platform::FileId;
using platform::FileIdOf;

// The parsed file as one process last saw it, with a descriptor that pins its inode. Shared by
// the handles of the process and changed in place (under g_mutex) by changes made in place.
struct Snapshot {
    FileId id;
    int fd = -1;
    UserFileImage image;
    Snapshot() = default;
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    ~Snapshot() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // A file of the current format, whole: the only kind changed in place.
    bool InPlaceKind() const {
        return image.state == UserFileState::kOk && image.version == kUserFileVersion;
    }
};
using SnapshotPtr = std::shared_ptr<Snapshot>;

struct Handle {
    std::string path;
    bool writable = false;
    SnapshotPtr snap;
    SnapshotPtr* latest = nullptr;  // this path's entry of Latest(); entries are never erased
    bool checked = false;           // the file on disk was looked at during tick `checkedTick`
    std::uint64_t checkedTick = 0;
};

std::mutex g_mutex;  // guards everything below; every call holds it throughout
std::uint32_t g_nextHandle = 1;

std::unordered_map<std::uint32_t, Handle>& Handles() {
    static auto* handles = new std::unordered_map<std::uint32_t, Handle>;
    return *handles;
}
// The latest snapshot of each path, so that handles of one process share one copy.
std::unordered_map<std::string, SnapshotPtr>& Latest() {
    static auto* latest = new std::unordered_map<std::string, SnapshotPtr>;
    return *latest;
}

// The whole file from its start, read straight into `out`.
bool ReadAll(int fd, std::string* out) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    out->resize(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0));
    std::size_t got = 0;
    for (;;) {
        if (got == out->size()) {
            // The file may have grown since the stat: look for more.
            out->resize(got + 65536);
        }
        ssize_t n = ::pread(fd, out->data() + got, out->size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
        if (n == 0) {
            out->resize(got);
            return true;
        }
    }
}

// Up to `size` bytes at `offset` into `into`; the number read (fewer at the end of the file).
std::size_t ReadAt(int fd, void* into, std::size_t size, off_t offset) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(fd, static_cast<char*>(into) + got, size - got,
                            offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Reads the open file (of status `st`) as ParseUserFile reads its bytes, the records straight
// into place: a user file of 100,000 users is 52 MB, and is read when a handle opens it.
bool ReadImage(int fd, const struct stat& st, UserFileImage* image) {
    *image = UserFileImage{};
    image->version = 0;
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size == 0) {
        return true;
    }
    std::string head(std::min<std::size_t>(size, kUserFileHeaderSize), '\0');
    head.resize(ReadAt(fd, head.data(), head.size(), 0));
    Layout l = LayoutOf(head, size);
    if (l.state == UserFileState::kForeign) {
        image->state = UserFileState::kForeign;
        return true;
    }
    std::size_t n = RecordsToRead(l);
    image->records.reserve(n + n / 8 + 16);
    image->records.resize(n);
    std::size_t got = ReadAt(fd, image->records.data(), n * USER_RECORD_SIZE, l.headerSize);
    if (got != n * USER_RECORD_SIZE) {
        // Cut short since the stat (by a writer that follows no lock): what was read is whole.
        n = got / USER_RECORD_SIZE;
        image->records.resize(n);
        l.whole = n;
    }
    Finish(*image, l, head);
    return true;
}

// Parses the open file `fd` into a snapshot that keeps `fd` (taking it over, even on failure).
// Unless the caller holds the writers' lock (`locked`), the read is made under a shared lock, so
// that a writer's change in place is never met half-way.
SnapshotPtr SnapshotOf(int fd, bool locked) {
    auto snap = std::make_shared<Snapshot>();
    snap->fd = fd;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        snap->image.state = UserFileState::kForeign;
        return snap;
    }
    if (!locked) {
        while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
        }
    }
    bool read = ::fstat(fd, &st) == 0 && ReadImage(fd, st, &snap->image);
    snap->id = FileIdOf(st);
    if (!locked) {
        ::flock(fd, LOCK_UN);
    }
    if (!read) {
        snap->image = UserFileImage{};
        snap->image.state = UserFileState::kForeign;
    }
    return snap;
}

const SnapshotPtr& MissingFile() {
    static const auto* missing = [] {
        auto* snap = new SnapshotPtr(std::make_shared<Snapshot>());
        (*snap)->image.version = 0;
        return snap;
    }();
    return *missing;
}

// True when the snapshot still shows the file on disk whose status is `st`. A file of the current
// format is changed in place within one timestamp tick, so its header's serial and journal say
// whether it changed; other files change only by being replaced or by foreign writers, which
// their size and times show.
bool StillCurrent(const Snapshot& snap, const struct stat& st) {
    FileId id = FileIdOf(st);
    if (snap.fd < 0 || !snap.id.exists || snap.id.dev != id.dev || snap.id.ino != id.ino) {
        return false;
    }
    if (snap.image.version != kUserFileVersion || snap.image.state == UserFileState::kForeign) {
        return snap.id == id;
    }
    journal::HeaderState head;
    return journal::ReadHeaderState(snap.fd, &head) && !head.pending &&
           head.serial == snap.image.serial && snap.id.size == id.size;
}

// The snapshot of `path` as it is on disk now, re-read only when it changed; it also becomes the
// latest snapshot of the path that every handle of this process takes up.
SnapshotPtr Current(const std::string& path, const SnapshotPtr& have) {
    SnapshotPtr& latest = Latest()[path];
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        latest = MissingFile();
        return latest;
    }
    if (have && StillCurrent(*have, st)) {
        latest = have;
        return latest;
    }
    if (latest && latest != have && StillCurrent(*latest, st)) {
        return latest;
    }
    // Checked before any read: a pipe or device under the name reads as a foreign file.
    int fd = platform::OpenRegularFile(path, O_RDONLY);
    if (fd < 0 && errno != ENOENT) {
        auto foreign = std::make_shared<Snapshot>();
        foreign->id = FileIdOf(st);
        foreign->image.state = UserFileState::kForeign;
        latest = foreign;
        return latest;
    }
    latest = fd < 0 ? MissingFile() : SnapshotOf(fd, /*locked=*/false);
    return latest;
}

// The handle with its snapshot brought up to date. A stat is a system call, which costs more than
// the rest of a record read together, so the file on disk is looked at once per millisecond of the
// tick count at most; a change made through any handle of this process is seen at once.
Handle* Find(std::uint32_t handle) {
    auto it = Handles().find(handle);
    if (it == Handles().end()) {
        return nullptr;
    }
    Handle& h = it->second;
    if (*h.latest && *h.latest != h.snap) {
        h.snap = *h.latest;
    }
    std::uint64_t now = platform::TickMs();
    if (!h.checked || now != h.checkedTick) {
        h.snap = Current(h.path, h.snap);
        h.checked = true;
        h.checkedTick = now;
    }
    return &h;
}

// Links (or, where links are refused, copies) the file's current content to a free name beside
// it. The name, or "" when none could be made.
std::string KeepCopy(const std::string& path) {
    for (int i = 0; i < 100; ++i) {
        std::string name = path + ".damaged" + (i ? "." + std::to_string(i) : std::string{});
        if (::link(path.c_str(), name.c_str()) == 0) {
            return name;
        }
        if (errno == EEXIST) {
            continue;
        }
        if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != ENOTSUP) {
            return {};
        }
        // No hard links here: a copy, written whole under the name before anyone sees it.
        int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::string bytes;
        bool read = in >= 0 && ReadAll(in, &bytes);
        if (in >= 0) {
            ::close(in);
        }
        struct stat st;
        if (!read || ::stat(name.c_str(), &st) == 0 ||
            !platform::ReplaceFileContent(name, bytes, 0664)) {
            return {};
        }
        return name;
    }
    return {};
}

// What a change does to the sorted records: nothing, or one insertion, replacement or erasure.
struct Edit {
    enum Kind { kNone, kInsert, kReplace, kErase } kind = kNone;
    std::size_t index = 0;
    UserRecord record{};
};
using Change = std::function<Edit(const std::vector<UserRecord>&)>;

// The file image of `records` with `edit` applied, built in one pass.
std::string SerializeEdited(const std::vector<UserRecord>& records, const Edit& edit,
                            std::uint64_t serial) {
    std::size_t count = records.size();
    if (edit.kind == Edit::kInsert) {
        ++count;
    } else if (edit.kind == Edit::kErase) {
        --count;
    }
    std::string out = Header(kUserFileVersion, kUserFileHeaderSize, count, serial);
    out.reserve(kUserFileHeaderSize + count * USER_RECORD_SIZE);
    auto append = [&out](const UserRecord* from, std::size_t n) {
        if (n > 0) {
            out.append(reinterpret_cast<const char*>(from), n * USER_RECORD_SIZE);
        }
    };
    const UserRecord* all = records.data();
    switch (edit.kind) {
        case Edit::kNone:
            append(all, records.size());
            break;
        case Edit::kInsert:
            append(all, edit.index);
            append(&edit.record, 1);
            append(all + edit.index, records.size() - edit.index);
            break;
        case Edit::kReplace:
            append(all, edit.index);
            append(&edit.record, 1);
            append(all + edit.index + 1, records.size() - edit.index - 1);
            break;
        case Edit::kErase:
            append(all, edit.index);
            append(all + edit.index + 1, records.size() - edit.index - 1);
            break;
    }
    return out;
}

void ApplyEdit(std::vector<UserRecord>& records, const Edit& edit) {
    switch (edit.kind) {
        case Edit::kNone:
            break;
        case Edit::kInsert:
            ReserveHeadroom(records);
            records.insert(records.begin() + static_cast<std::ptrdiff_t>(edit.index), edit.record);
            break;
        case Edit::kReplace:
            records[edit.index] = edit.record;
            break;
        case Edit::kErase:
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(edit.index));
            break;
    }
}

// The snapshot of the file the replace step holds locked, re-read (without taking another lock)
// when the one we have is not of that file or not current.
SnapshotPtr LockedSnapshot(Handle& h, const platform::CurrentFile& current) {
    if (current.fd < 0) {
        return MissingFile();
    }
    if (h.snap && StillCurrent(*h.snap, current.st)) {
        return h.snap;
    }
    // The snapshot keeps a descriptor of its own, which also pins the inode.
    int fd = ::dup(current.fd);
    if (fd < 0) {
        return nullptr;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    SnapshotPtr snap = SnapshotOf(fd, /*locked=*/true);
    Latest()[h.path] = snap;
    return snap;
}

// Applies `change` to the file under the writers' lock and replaces the whole file with the
// result. `writeEmpty` also writes a file that is missing or empty on disk (giving it its
// header). Fails for files we do not write (foreign, newer format) and when the file cannot be
// replaced.
bool Modify(Handle& h, const Change& change, bool writeEmpty = false) {
    Edit edit;
    std::uint64_t serial = 0;
    SnapshotPtr base;
    platform::ReplaceOptions options;
    options.newFileMode = 0664;
    options.keepNewFile = true;  // the new snapshot pins the new file
    platform::ReplacedFile written;
    bool ok = platform::ReplaceFile(
        h.path,
        [&](const platform::CurrentFile& current, std::string* bytes) {
            SnapshotPtr snap = LockedSnapshot(h, current);
            if (!snap) {
                return platform::ReplaceAction::kFail;
            }
            h.snap = snap;
            const UserFileImage& image = snap->image;
            if (image.state == UserFileState::kForeign || image.state == UserFileState::kNewer) {
                return platform::ReplaceAction::kFail;
            }
            edit = change(image.records);
            serial = image.serial + 1;
            if (edit.kind == Edit::kNone &&
                !(writeEmpty && (current.fd < 0 || current.st.st_size == 0))) {
                // Opening needs no write; a change that changed nothing failed.
                return writeEmpty ? platform::ReplaceAction::kKeep : platform::ReplaceAction::kFail;
            }
            if (image.state == UserFileState::kDamaged && KeepCopy(current.path).empty()) {
                return platform::ReplaceAction::kFail;
            }
            base = snap;
            *bytes = SerializeEdited(image.records, edit, serial);
            return platform::ReplaceAction::kWrite;
        },
        options, &written);
    if (ok && written.written) {
        auto fresh = std::make_shared<Snapshot>();
        fresh->id = FileIdOf(written.st);
        fresh->fd = written.fd;
        fresh->image.serial = serial;
        fresh->image.version = kUserFileVersion;
        // The records written are the old ones with the edit: the old snapshot, which is no
        // longer current for anyone, gives up its records rather than have them copied.
        if (base != MissingFile()) {
            fresh->image.records = std::move(base->image.records);
            base->image.records.clear();
            base->image.state = UserFileState::kForeign;
            base->id = FileId{};
        }
        ApplyEdit(fresh->image.records, edit);
        h.snap = fresh;
        Latest()[h.path] = fresh;
    }
    return ok;
}

// Replaces an existing record in place, under the writers' lock. kNotInPlace when the change
// cannot be made in place (a missing, damaged or first-format file, or no record of that name):
// the caller then replaces the whole file.
enum class InPlace { kDone, kFailed, kNotInPlace };
InPlace ReplaceInPlace(Handle& h, const UserRecord& record) {
    if (!h.snap || !h.snap->InPlaceKind()) {
        return InPlace::kNotInPlace;
    }
    InPlace outcome = InPlace::kNotInPlace;
    bool ok =
        platform::ReplaceFile(h.path, [&](const platform::CurrentFile& current, std::string*) {
            if (current.fd < 0) {
                return platform::ReplaceAction::kKeep;
            }
            SnapshotPtr snap = LockedSnapshot(h, current);
            if (!snap) {
                return platform::ReplaceAction::kFail;
            }
            h.snap = snap;
            if (!snap->InPlaceKind()) {
                return platform::ReplaceAction::kKeep;
            }
            std::vector<UserRecord>& records = snap->image.records;
            auto it = std::lower_bound(records.begin(), records.end(), record, NameLess);
            if (it == records.end() || CompareNames(UserName(*it), UserName(record)) != 0) {
                return platform::ReplaceAction::kKeep;
            }
            const auto index = static_cast<std::uint32_t>(it - records.begin());
            // Written through a descriptor of our own, checked to be the locked file.
            int fd = ::open(current.path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            struct stat st;
            if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_ino != current.st.st_ino ||
                st.st_dev != current.st.st_dev) {
                if (fd >= 0) {
                    ::close(fd);
                }
                outcome = InPlace::kFailed;
                return platform::ReplaceAction::kFail;
            }
            bool written = true;
            if (snap->image.pendingJournal) {
                // A dead writer's change, read from its journal: on disk first, then ours.
                written = journal::CompleteJournal(fd, snap->image.journal);
                snap->image.pendingJournal = false;
            }
            UserFileJournal change{snap->image.serial + 1, index, record};
            written = written && journal::SecureSlot(fd, change.serial, records) &&
                      journal::WriteInPlace(fd, change);
            if (written) {
                *it = record;
                snap->image.serial = change.serial;
                if (::fstat(fd, &st) == 0) {
                    snap->id = FileIdOf(st);
                }
            }
            ::close(fd);
            outcome = written ? InPlace::kDone : InPlace::kFailed;
            return written ? platform::ReplaceAction::kKeep : platform::ReplaceAction::kFail;
        });
    if (!ok && outcome == InPlace::kNotInPlace) {
        outcome = InPlace::kFailed;
    }
    return outcome;
}

const std::vector<UserRecord>& Records(const Handle& h) {
    return h.snap->image.records;
}

// Position of the first record whose name is not less than `name`.
std::vector<UserRecord>::const_iterator LowerBound(const std::vector<UserRecord>& records,
                                                   std::string_view name) {
    return std::lower_bound(
        records.begin(), records.end(), name,
        [](const UserRecord& r, std::string_view n) { return CompareNames(UserName(r), n) < 0; });
}

UserRecord FromBytes(const char* bytes) {
    UserRecord r;
    std::memcpy(&r, bytes, sizeof r);
    NormalizeRecord(r);
    return r;
}

}  // namespace

UserFileState InspectUserFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? UserFileState::kOk : UserFileState::kForeign;
    }
    return SnapshotOf(fd, /*locked=*/false)->image.state;
}

UserFileState UserFileStateOf(std::uint32_t handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Handle* h = Find(handle);
    return h ? h->snap->image.state : UserFileState::kForeign;
}

std::string KeepUserFileCopy(const std::string& path) {
    return KeepCopy(path);
}

void CrashNextInPlaceChange(InPlaceCrash point) {
    journal::SetCrashPoint(point);
}

}  // namespace zozeziv

using namespace zozeziv;

extern "C" {

int SMSOpenUserFile(uint32_t* handle, int mode) {
    if (!handle) {
        return 0;
    }
    *handle = 0;
    Handle h;
    h.path = UserFilePath();
    h.writable = mode == ZOZEZIV_USERS_READWRITE;
    if (h.path.empty()) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (h.writable) {
        if (!Modify(
                h, [](const std::vector<UserRecord>&) { return Edit{}; }, /*writeEmpty=*/true)) {
            return 0;
        }
    }
    h.latest = &Latest()[h.path];
    h.snap = Current(h.path, h.snap);
    h.checked = true;
    h.checkedTick = platform::TickMs();
    if (h.snap->image.state == UserFileState::kForeign) {
        return 0;
    }
    std::uint32_t id = g_nextHandle;
    while (id == 0 || Handles().count(id)) {
        ++id;
    }
    g_nextHandle = id + 1;
    Handles().emplace(id, std::move(h));
    *handle = id;
    return 1;
}

void SMSCloseUserFile(uint32_t handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Handles().erase(handle);
}

int SMSGetRecordCount(uint32_t handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Handle* h = Find(handle);
    return h ? static_cast<int>(Records(*h).size()) : 0;
}

int SMSGetUserRecord(uint32_t handle, int index, char* record) {
    if (!record || index < 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    Handle* h = Find(handle);
    if (!h || static_cast<std::size_t>(index) >= Records(*h).size()) {
        return 0;
    }
    std::memcpy(record, &Records(*h)[static_cast<std::size_t>(index)], USER_RECORD_SIZE);
    return 1;
}

int SMSFindUserRecord(uint32_t handle, const char* name, char* record) {
    if (!name || !record || !*name) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    Handle* h = Find(handle);
    if (!h) {
        return 0;
    }
    std::string_view n(name);
    auto it = LowerBound(Records(*h), n);
    if (it == Records(*h).end() || CompareNames(UserName(*it), n) != 0) {
        return 0;
    }
    std::memcpy(record, &*it, USER_RECORD_SIZE);
    return 1;
}

int SMSFindFirstUserRecord(uint32_t handle, const char* text, char* record) {
    if (!record) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    Handle* h = Find(handle);
    if (!h) {
        return -1;
    }
    std::string_view prefix(text ? text : "");
    auto it = LowerBound(Records(*h), prefix);
    if (it == Records(*h).end() || !NameStartsWith(UserName(*it), prefix)) {
        return -1;
    }
    std::memcpy(record, &*it, USER_RECORD_SIZE);
    return static_cast<int>(it - Records(*h).begin());
}

int SMSAddUser(uint32_t handle, const char* record) {
    if (!record) {
        return 0;
    }
    UserRecord add = FromBytes(record);
    if (UserName(add).empty()) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    Handle* h = Find(handle);
    if (!h || !h->writable) {
        return 0;
    }
    // An existing user keeps its place in the order: its record is replaced in place.
    switch (ReplaceInPlace(*h, add)) {
        case InPlace::kDone:
            return 1;
        case InPlace::kFailed:
            return 0;
        case InPlace::kNotInPlace:
            break;
    }
    return Modify(*h,
                  [&add](const std::vector<UserRecord>& records) {
                      auto it = LowerBound(records, UserName(add));
                      auto index = static_cast<std::size_t>(it - records.begin());
                      bool same =
                          it != records.end() && CompareNames(UserName(*it), UserName(add)) == 0;
                      return Edit{same ? Edit::kReplace : Edit::kInsert, index, add};
                  })
               ? 1
               : 0;
}

int SMSDeleteUser(uint32_t handle, const char* record) {
    if (!record) {
        return 0;
    }
    UserRecord del = FromBytes(record);
    if (UserName(del).empty()) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    Handle* h = Find(handle);
    if (!h || !h->writable) {
        return 0;
    }
    return Modify(*h,
                  [&del](const std::vector<UserRecord>& records) {
                      auto it = LowerBound(records, UserName(del));
                      if (it == records.end() || CompareNames(UserName(*it), UserName(del)) != 0) {
                          return Edit{};
                      }
                      return Edit{Edit::kErase, static_cast<std::size_t>(it - records.begin()), {}};
                  })
               ? 1
               : 0;
}

}  // extern "C"
