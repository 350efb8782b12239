// The viewers' row table; see row_table.h.
#include "viewers/row_table.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace viewers {
namespace {

unsigned char Fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

Row::Row(std::initializer_list<std::string_view> fields) {
    std::size_t total = 0;
    for (std::string_view f : fields) {
        total += f.size();
    }
    text_.reserve(total);
    for (std::string_view f : fields) {
        if (count_ == kMaxFields) {
            break;
        }
        text_.append(f);
        ends_[count_++] = static_cast<uint32_t>(text_.size());
    }
}

std::string_view Row::Field(int i) const {
    if (i < 0 || i >= count_) {
        return {};
    }
    uint32_t begin = i == 0 ? 0 : ends_[static_cast<std::size_t>(i) - 1];
    return std::string_view(text_).substr(begin, ends_[static_cast<std::size_t>(i)] - begin);
}

int ClickedSortState(int state, int column) {
    return state == column ? -column : column;
}

namespace {

// A sort works on a compact copy of the sorted column. Per row: the first 24 bytes folded to
// lower case, as three numbers that order as the bytes do (zero after the end orders before any
// byte), and which of them were capitals. Texts compare with letter case ignored first; texts
// equal that way are ordered by their bytes, where a capital comes first. So fields of up to 24
// bytes (times, statuses, names, numbers) are ordered by the numbers alone; longer ones that agree
// in their first 24 bytes compare in one block of text holding every field folded and then as it
// is, which stays in the cache better than the rows themselves.
constexpr std::size_t kPrefixBytes = 24;
struct SortEntry {
    uint64_t words[3] = {0, 0, 0};
    uint32_t capitals = 0;  // bit 23 - k: byte k was a capital letter
    uint32_t offset = 0;    // of the folded field in the block; the field as it is follows it
    uint32_t size = 0;
    uint32_t rank = 0;  // the key's rank, for rows that compare equal
    uint32_t row = 0;
};

int CompareBytes(std::string_view a, std::string_view b) {
    int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0) {
        return c < 0 ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareEntries(const SortEntry& a, const SortEntry& b, std::string_view block) {
    for (int w = 0; w < 3; ++w) {
        if (a.words[w] != b.words[w]) {
            return a.words[w] < b.words[w] ? -1 : 1;
        }
    }
    if (a.size <= kPrefixBytes && b.size <= kPrefixBytes) {
        if (a.size != b.size) {
            return a.size < b.size ? -1 : 1;
        }
        // Alike but for letter case: the first capital comes first.
        return a.capitals == b.capitals ? 0 : (a.capitals > b.capitals ? -1 : 1);
    }
    int c = CompareBytes(block.substr(a.offset, a.size), block.substr(b.offset, b.size));
    return c != 0 ? c
                  : CompareBytes(block.substr(a.offset + a.size, a.size),
                                 block.substr(b.offset + b.size, b.size));
}

// The order of `rows` by `field`, ascending or descending, rows that compare equal by the rank
// of their keys (`ranks`, or all alike when empty).
std::vector<SortEntry> Order(const std::vector<Row>& rows, int field, bool descending,
                             const std::vector<uint32_t>& ranks) {
    std::vector<SortEntry> entries(rows.size());
    std::size_t total = 0;
    for (const Row& r : rows) {
        total += 2 * r.Field(field).size();
    }
    std::string block;
    block.reserve(total);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string_view f = rows[i].Field(field);
        SortEntry& e = entries[i];
        e.size = static_cast<uint32_t>(f.size());
        e.row = static_cast<uint32_t>(i);
        e.rank = ranks.empty() ? 0 : ranks[i];
        const std::size_t n = std::min(f.size(), kPrefixBytes);
        for (std::size_t k = 0; k < n; ++k) {
            unsigned char raw = static_cast<unsigned char>(f[k]);
            unsigned char c = Fold(raw);
            e.words[k / 8] |= uint64_t{c} << (56 - 8 * (k % 8));
            if (c != raw) {
                e.capitals |= 1u << (kPrefixBytes - 1 - k);
            }
        }
        e.offset = static_cast<uint32_t>(block.size());
        for (char ch : f) {
            block += static_cast<char>(Fold(static_cast<unsigned char>(ch)));
        }
        block.append(f);
    }
    const std::string_view text = block;
    std::sort(entries.begin(), entries.end(), [&](const SortEntry& a, const SortEntry& b) {
        int c = CompareEntries(a, b, text);
        if (c != 0) {
            return descending ? c > 0 : c < 0;
        }
        return a.rank < b.rank;
    });
    return entries;
}

}  // namespace

void SortRows(std::vector<Row>& rows, int state) {
    const int field = state < 0 ? -state : state;
    const bool descending = state < 0;
    // Rows that compare equal go in the order of their keys: the keys are ranked once, and the
    // rank travels with the row through later sorts.
    if (std::any_of(rows.begin(), rows.end(),
                    [](const Row& r) { return r.keyRank_ == Row::kNoRank; })) {
        std::vector<SortEntry> byKey = Order(rows, 0, false, {});
        for (std::size_t i = 0; i < byKey.size(); ++i) {
            rows[byKey[i].row].keyRank_ = static_cast<uint32_t>(i);
        }
    }
    std::vector<uint32_t> ranks(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ranks[i] = rows[i].keyRank_;
    }
    std::vector<SortEntry> order = Order(rows, field, descending, ranks);
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    for (const SortEntry& e : order) {
        sorted.push_back(std::move(rows[e.row]));
    }
    rows.swap(sorted);
}

std::string CellText(std::string_view field) {
    std::string out;
    out.reserve(std::min(field.size(), kMaxCellChars * 4));
    std::size_t chars = 0;
    for (std::size_t i = 0; i < field.size();) {
        unsigned char c = static_cast<unsigned char>(field[i]);
        std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (chars == kMaxCellChars || i + len > field.size()) {
            break;
        }
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else {
            out.append(field.substr(i, len));
        }
        i += len;
        ++chars;
    }
    return out;
}

std::size_t RowTable::Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return rows_.size();
}

uint64_t RowTable::FileCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return fileCount_;
}

int RowTable::SortState() const {
    std::lock_guard<std::mutex> guard(lock_);
    return sort_;
}

std::string RowTable::Cell(int row, int column) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return {};
    }
    return CellText(rows_[static_cast<std::size_t>(row)].Field(column + 1));
}

std::string RowTable::Key(int row) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return {};
    }
    return std::string(rows_[static_cast<std::size_t>(row)].Field(0));
}

std::vector<std::string> RowTable::Keys(const std::vector<int>& rows) const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> keys;
    for (int r : rows) {
        if (r >= 0 && static_cast<std::size_t>(r) < rows_.size()) {
            keys.emplace_back(rows_[static_cast<std::size_t>(r)].Field(0));
        }
    }
    return keys;
}

std::optional<int> RowTable::FindKey(std::string_view key) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (EqualNoCase(rows_[i].Field(0), key)) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

void RowTable::Replace(ScanResult&& scan) {
    std::vector<Row> old;
    {
        std::lock_guard<std::mutex> guard(lock_);
        old.swap(rows_);
        rows_ = std::move(scan.rows);
        fileCount_ = scan.fileCount;
    }
    // `old` is freed here, outside the lock: 100,000 rows take a moment to free.
}

void RowTable::SortBy(int state) {
    std::lock_guard<std::mutex> guard(lock_);
    SortRows(rows_, state);
}

int RowTable::Click(int column) {
    std::lock_guard<std::mutex> guard(lock_);
    sort_ = ClickedSortState(sort_, column);
    SortRows(rows_, sort_);
    return sort_;
}

std::size_t RowTable::RemoveKeys(const std::vector<std::string>& keys) {
    auto folded = [](std::string_view text) {
        std::string out(text);
        for (char& c : out) {
            c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
        }
        return out;
    };
    std::unordered_set<std::string> gone;
    for (const std::string& k : keys) {
        gone.insert(folded(k));
    }
    std::lock_guard<std::mutex> guard(lock_);
    const std::size_t before = rows_.size();
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(),
                               [&](const Row& r) { return gone.count(folded(r.Field(0))) != 0; }),
                rows_.end());
    return before - rows_.size();
}

}  // namespace viewers
