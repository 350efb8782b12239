// The viewers' row table; see row_table.h.
#include "viewers/row_table.h"

#include <algorithm>
#include <unordered_set>

namespace viewers {
namespace {

unsigned char Fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// Letter case ignored first; texts equal that way are ordered by their bytes.
int Compare(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = Fold(static_cast<unsigned char>(a[i]));
        unsigned char y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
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

void SortRows(std::vector<Row>& rows, int state) {
    const int field = state < 0 ? -state : state;
    const bool descending = state < 0;
    std::sort(rows.begin(), rows.end(), [field, descending](const Row& a, const Row& b) {
        int c = Compare(a.Field(field), b.Field(field));
        if (c != 0) {
            return descending ? c > 0 : c < 0;
        }
        return Compare(a.Field(0), b.Field(0)) < 0;
    });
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

void RowTable::SetSortState(int state) {
    std::lock_guard<std::mutex> guard(lock_);
    sort_ = state;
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
