// The items of a list box or a drop-down list, kept by the backend itself: a list model over a
// sequence of texts stored in blocks, so that every list operation of the UI API costs a binary
// search and the moving of at most one block, however long the list grows.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <vector>

namespace platform {
namespace qtui {

// A sequence of texts in blocks of at most kMaxBlock: an insertion or a deletion moves the items
// of one block and renumbers the blocks after it; a position is found by a binary search over the
// blocks' first positions.
class TextBlocks {
  public:
    static constexpr int kMaxBlock = 512;

    int size() const { return size_; }
    const QString& at(int i) const;           // 0 <= i < size()
    void insert(int i, const QString& text);  // 0 <= i <= size()
    void remove(int i);                       // 0 <= i < size()
    void clear();
    // The position after every text that sorts before `text` or equal to it, letter case ignored:
    // where a sorted list puts a new item.
    int upperBoundNoCase(const QString& text) const;

  private:
    int blockOf(int i) const;  // the block holding position i (0 <= i < size())

    std::vector<QList<QString>> blocks_;
    std::vector<int> starts_;  // the first position of each block
    int size_ = 0;
};

class ItemModel : public QAbstractListModel {
  public:
    ItemModel(bool sorted, QObject* parent) : QAbstractListModel(parent), sorted_(sorted) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : texts_.size();
    }
    QVariant data(const QModelIndex& index, int role) const override;

    int count() const { return texts_.size(); }
    const QString& text(int i) const { return texts_.at(i); }  // 0 <= i < count()
    // Inserts at `index` (-1 or past the end: appends); a sorted list puts the text in its order
    // instead. Returns where it landed.
    int Insert(int index, const QString& text);
    bool Remove(int index);
    void Clear();

  private:
    bool sorted_;
    TextBlocks texts_;
};

}  // namespace qtui
}  // namespace platform
