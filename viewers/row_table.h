// The rows of a message viewer, without any windowing: the list the three viewers (outbound
// queue, received SMS, received MMS) show in their report lists, its sort state with the column
// click rule, finding a row again by its key, and the swap of a new scan. The report list holds
// no copies: it asks Cell() for each visible cell.
//
// One lock guards the rows. Every member takes it itself and none calls out while holding it, so
// a cell request can never wait on a caller that holds the lock (a message box drawing the list
// behind it, say). Scans fill a private ScanResult on any thread; only Replace() touches the
// table's rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace viewers {

inline constexpr std::size_t kMaxRows = 100000;    // rows one scan lists; the file count goes on
inline constexpr std::size_t kMaxCellChars = 499;  // characters a cell shows

// One row: field 0 is the key (the file's path relative to the viewer's directory), fields 1 to
// n the columns. All fields live in one block of text, so 100,000 rows stay small.
class Row {
  public:
    static constexpr int kMaxFields = 8;
    Row() = default;
    Row(std::initializer_list<std::string_view> fields);
    std::string_view Field(int i) const;  // "" beyond the last field
    int FieldCount() const { return count_; }

  private:
    friend void SortRows(std::vector<Row>& rows, int state);
    static constexpr uint32_t kNoRank = UINT32_MAX;

    std::string text_;
    std::array<uint32_t, kMaxFields> ends_{};
    uint32_t keyRank_ = kNoRank;  // the row's place in key order, once a sort has ranked it
    uint8_t count_ = 0;
};

// What one scan found: at most kMaxRows rows, and every matching file counted.
struct ScanResult {
    std::vector<Row> rows;
    uint64_t fileCount = 0;
};

// The sort state after a click on column `column` (1 = the first column): the same column again
// reverses the order, any other sorts it ascending.
int ClickedSortState(int state, int column);

// Sorts by the field of |state| (1 to n), ascending for a positive state, descending for a
// negative one: letter case ignored, then byte order; rows that compare equal keep the order of
// their keys, so the result never depends on the order the directory listed the files in.
void SortRows(std::vector<Row>& rows, int state);

// A cell as shown: at most kMaxCellChars characters (never a split UTF-8 sequence), line breaks
// and other control characters shown as blanks.
std::string CellText(std::string_view field);

class RowTable {
  public:
    explicit RowTable(int initialSortState) : sort_(initialSortState) {}
    RowTable(const RowTable&) = delete;
    RowTable& operator=(const RowTable&) = delete;

    std::size_t Count() const;
    uint64_t FileCount() const;
    int SortState() const;

    // The text of display column `column` (0 = the first, field 1) of `row`; "" out of range.
    std::string Cell(int row, int column) const;
    // The key of `row`, whole (a cut key could find no row again); "" out of range.
    std::string Key(int row) const;
    // The keys of the given rows, in the same order; rows out of range are left out.
    std::vector<std::string> Keys(const std::vector<int>& rows) const;
    // The row whose key equals `key`, letter case ignored; nothing when none does.
    std::optional<int> FindKey(std::string_view key) const;

    // Puts a new scan in place of the rows and the file count, in the order the scan has. The old
    // rows are freed after the lock is let go.
    void Replace(ScanResult&& scan);
    // Sorts the rows by `state` without changing the sort state (the opening order).
    void SortBy(int state);
    // Applies a click on `column` (1-based) to the sort state and sorts by the new state.
    // Returns the new state.
    int Click(int column);
    // Removes the rows whose keys are given (letter case ignored); later rows move up. Returns
    // how many went.
    std::size_t RemoveKeys(const std::vector<std::string>& keys);

  private:
    mutable std::mutex lock_;
    std::vector<Row> rows_;
    uint64_t fileCount_ = 0;
    int sort_;
};

}  // namespace viewers
