#include "store/Dataset.h"

#include <cmath>
#include <cstring>

#include "core/Text.h"

// ---------------------------------------------------------------- CellStore

std::size_t CellStore::size() const { return offsets_.size() - 1; }

void CellStore::clear() {
    bytes_.clear();
    offsets_.assign(1, 0);
    garbage_ = 0;
}

void CellStore::reserve(std::size_t cells, std::size_t bytes) {
    offsets_.reserve(cells + 1);
    if (bytes) bytes_.reserve(bytes);
}

void CellStore::resize(std::size_t n) {
    std::size_t current = size();
    if (n < current) {
        offsets_.resize(n + 1);
        bytes_.resize(offsets_.back());
    } else {
        offsets_.resize(n + 1, offsets_.back());
    }
}

void CellStore::push_back(std::string_view value) {
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    offsets_.push_back(bytes_.size());
}

void CellStore::set(std::size_t index, std::string_view value) {
    if (index >= size()) resize(index + 1);
    std::uint64_t begin = offsets_[index];
    std::uint64_t end = offsets_[index + 1];
    std::size_t oldLength = static_cast<std::size_t>(end - begin);
    if (index + 1 == size()) {
        // Last cell: rewrite in place at the end.
        bytes_.resize(begin);
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        offsets_[index + 1] = bytes_.size();
        return;
    }
    if (value.size() == oldLength) {
        if (!value.empty()) std::memcpy(bytes_.data() + begin, value.data(), value.size());
        return;
    }
    // Cells are contiguous: move the tail. Producers fill tables in order, so this path is rare.
    std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(value.size()) - static_cast<std::ptrdiff_t>(oldLength);
    if (delta > 0) {
        bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(end), static_cast<std::size_t>(delta), '\0');
    } else {
        bytes_.erase(bytes_.begin() + static_cast<std::ptrdiff_t>(end) + delta,
                     bytes_.begin() + static_cast<std::ptrdiff_t>(end));
    }
    if (!value.empty()) std::memcpy(bytes_.data() + begin, value.data(), value.size());
    for (std::size_t i = index + 1; i < offsets_.size(); ++i)
        offsets_[i] = static_cast<std::uint64_t>(static_cast<std::int64_t>(offsets_[i]) + delta);
}

std::string_view CellStore::view(std::size_t index) const {
    if (index >= size()) return {};
    std::uint64_t begin = offsets_[index];
    std::uint64_t end = offsets_[index + 1];
    return std::string_view(bytes_.data() + begin, static_cast<std::size_t>(end - begin));
}

void CellStore::compact() { garbage_ = 0; }

// ---------------------------------------------------------------- Dataset

void Dataset::clear() {
    sData.clear();
    sHead.clear();
    stype.clear();
    sRowtag.clear();
    colcount = 0;
    rowcount = 0;
}

void Dataset::AddHead(const std::string& title, std::int64_t type) {
    sHead.push_back(title);
    stype.push_back(type);
    ++colcount;
}

void Dataset::updateRowcount() {
    if (colcount <= 0) {
        rowcount = 0;
        return;
    }
    rowcount = static_cast<std::int64_t>(
        std::llround(static_cast<double>(sData.size()) / static_cast<double>(colcount)));
}

bool Dataset::AddCell(std::string_view value, std::int64_t row, std::int64_t column) {
    if (colcount <= 0 || row < 1 || column < 1) return false;
    std::int64_t index = (row - 1) * colcount + (column - 1);
    if (index >= 2147483647) return false;
    sData.set(static_cast<std::size_t>(index), value);
    updateRowcount();
    return true;
}

std::string_view Dataset::cellView(std::int64_t row, std::int64_t column) const {
    if (row < 1 || column < 1 || column > colcount) return {};
    std::int64_t index = (row - 1) * colcount + (column - 1);
    return sData.view(static_cast<std::size_t>(index));
}

std::string Dataset::GetCell(std::int64_t row, std::int64_t column) const {
    return std::string(cellView(row, column));
}

std::int64_t Dataset::GetType(std::int64_t column) const {
    if (column < 1 || column > static_cast<std::int64_t>(stype.size())) return 0;
    return stype[static_cast<std::size_t>(column - 1)];
}

std::string Dataset::GetHead(std::int64_t column) const {
    if (column < 1 || column > static_cast<std::int64_t>(sHead.size())) return {};
    return sHead[static_cast<std::size_t>(column - 1)];
}

std::int64_t Dataset::SearchRow(std::string_view value, std::int64_t column) const {
    for (std::int64_t row = 1; row <= rowcount; ++row)
        if (textEquals(cellView(row, column), value)) return row;
    return -1;
}

std::int64_t Dataset::SearchCol(std::string_view title) const {
    for (std::size_t i = 0; i < sHead.size(); ++i)
        if (textEquals(sHead[i], title)) return static_cast<std::int64_t>(i);
    return -1;
}

std::int64_t Dataset::typeFromLetter(char letter) {
    switch (letter) {
        case 'S': return kTypeText;
        case 'C': return kTypeCode;
        case 'I': return kTypeCount;
        case 'R': return kTypeAmount;
        case 'D': return kTypeDate;
        default: return kTypeText;
    }
}
