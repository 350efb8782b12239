// The block-stored texts and the list model of list boxes and drop-down lists; see item_model.h.
#include "platform/qt/item_model.h"

#include <algorithm>

namespace platform {
namespace qtui {

// Finds the block holding position i: upper_bound gives the first block starting after i, and the
// block before it is the one. Example: starts {0, 256, 512} and i = 300 give the block at index 2,
// minus one, so block 1. It needs at least one block and ascending starts.
int TextBlocks::blockOf(int i) const {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), i);
    return static_cast<int>(it - starts_.begin()) - 1;
}

const QString& TextBlocks::at(int i) const {
    const int b = blockOf(i);
    return blocks_[b][i - starts_[b]];
}

void TextBlocks::insert(int i, const QString& text) {
    if (blocks_.empty()) {
        blocks_.emplace_back();
        starts_.push_back(0);
    }
    // The end position is outside blockOf's range, so an append goes to the last block.
    const int b = i >= size_ ? static_cast<int>(blocks_.size()) - 1 : blockOf(i);
    QList<QString>& block = blocks_[b];
    block.insert(i - starts_[b], text);
    // Every later block now begins one position further on.
    for (size_t k = b + 1; k < starts_.size(); ++k) {
        ++starts_[k];
    }
    ++size_;
    // A block past kMaxBlock is split in two. Example: 513 texts give half = 256, so the block
    // keeps 256 and a new block of 257 starts at starts_[b] + 256.
    if (block.size() > kMaxBlock) {
        const int half = static_cast<int>(block.size() / 2);
        QList<QString> tail = block.sliced(half);
        block.resize(half);
        blocks_.insert(blocks_.begin() + b + 1, std::move(tail));
        starts_.insert(starts_.begin() + b + 1, starts_[b] + half);
    }
}

void TextBlocks::remove(int i) {
    const int b = blockOf(i);
    blocks_[b].removeAt(i - starts_[b]);
    for (size_t k = b + 1; k < starts_.size(); ++k) {
        --starts_[k];
    }
    --size_;
    // An emptied block is dropped, so no block is ever empty. upperBoundNoCase reads back() of
    // every block. Removing the last text leaves no blocks, and insert creates one again.
    if (blocks_[b].isEmpty()) {
        blocks_.erase(blocks_.begin() + b);
        starts_.erase(starts_.begin() + b);
    }
}

void TextBlocks::clear() {
    blocks_.clear();
    starts_.clear();
    size_ = 0;
}

// This holds only while the texts are already in case-insensitive order, as a sorted model keeps
// them. Because it is upper_bound, a text equal to existing ones, ignoring case, lands after all
// of them.
int TextBlocks::upperBoundNoCase(const QString& text) const {
    auto before = [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    };
    // The first block whose last text sorts after `text` holds the place; past the last block,
    // the place is the end.
    auto block = std::upper_bound(
        blocks_.begin(), blocks_.end(), text,
        [&before](const QString& t, const QList<QString>& b) { return before(t, b.back()); });
    if (block == blocks_.end()) {
        return size_;
    }
    const size_t b = static_cast<size_t>(block - blocks_.begin());
    auto in = std::upper_bound(block->begin(), block->end(), text, before);
    return starts_[b] + static_cast<int>(in - block->begin());
}

// Out-of-range rows and every role except display and edit give an empty QVariant.
QVariant ItemModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= texts_.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    return texts_.at(index.row());
}

int ItemModel::Insert(int index, const QString& text) {
    // A sorted model ignores the index it is given.
    if (sorted_) {
        index = texts_.upperBoundNoCase(text);
    } else if (index < 0 || index > texts_.size()) {
        index = texts_.size();
    }
    // The views are told before the store changes and again after it.
    beginInsertRows(QModelIndex(), index, index);
    texts_.insert(index, text);
    endInsertRows();
    return index;
}

bool ItemModel::Remove(int index) {
    // An index out of range changes nothing and sends no notification.
    if (index < 0 || index >= texts_.size()) {
        return false;
    }
    beginRemoveRows(QModelIndex(), index, index);
    texts_.remove(index);
    endRemoveRows();
    return true;
}

void ItemModel::Clear() {
    // This is one reset rather than row removals, so views read the rows again from scratch.
    beginResetModel();
    texts_.clear();
    endResetModel();
}

}  // namespace qtui
}  // namespace platform
