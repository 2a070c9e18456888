#include "store/Dataset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "core/Text.h"

// ---------------------------------------------------------------- CellStore

namespace {

void checkPageBytes(std::size_t bytes) {
    if (bytes > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("result table page too large");
}

}  // namespace

void CellStore::clear() {
    pages_.clear();
    pages_.shrink_to_fit();
    size_ = 0;
}

void CellStore::reserve(std::size_t cells, std::size_t /*bytes*/) {
    pages_.reserve((cells + kPageCells - 1) / kPageCells);
}

CellStore::Page& CellStore::lastPageWithRoom() {
    if (pages_.empty() || pages_.back().ends.size() == kPageCells) {
        std::size_t expected = 0;
        if (!pages_.empty()) {
            // A full page never grows again: give back what its growth left unused, unless that is
            // little (a page that was reserved to the size of the one before it).
            Page& full = pages_.back();
            expected = full.bytes.size();
            if (full.bytes.capacity() - full.bytes.size() > full.bytes.size() / 4) full.bytes.shrink_to_fit();
        }
        pages_.emplace_back();
        pages_.back().ends.reserve(kPageCells);
        // Rows of one table are alike: the next page will hold about as many bytes as the last.
        if (expected) pages_.back().bytes.reserve(expected + expected / 8);
    }
    return pages_.back();
}

void CellStore::push_back(std::string_view value) {
    Page& page = lastPageWithRoom();
    checkPageBytes(page.bytes.size() + value.size());
    page.bytes.append(value.data(), value.size());
    page.ends.push_back(static_cast<std::uint32_t>(page.bytes.size()));
    ++size_;
}

void CellStore::resize(std::size_t n) {
    if (n >= size_) {
        while (size_ < n) {
            Page& page = lastPageWithRoom();
            std::size_t room = std::min(kPageCells - page.ends.size(), n - size_);
            page.ends.insert(page.ends.end(), room, static_cast<std::uint32_t>(page.bytes.size()));
            size_ += room;
        }
        return;
    }
    std::size_t keepPages = (n + kPageCells - 1) / kPageCells;
    pages_.resize(keepPages);
    if (!pages_.empty()) {
        Page& last = pages_.back();
        std::size_t keep = n - (keepPages - 1) * kPageCells;
        last.ends.resize(keep);
        last.bytes.resize(keep ? last.ends.back() : 0);
    }
    size_ = n;
}

void CellStore::set(std::size_t index, std::string_view value) {
    if (index >= size_) {
        resize(index);
        push_back(value);
        return;
    }
    Page& page = pages_[index >> kPageBits];
    std::size_t slot = index & (kPageCells - 1);
    std::size_t begin = slot ? page.ends[slot - 1] : 0;
    std::size_t end = page.ends[slot];
    std::size_t oldLength = end - begin;
    if (value.size() != oldLength) checkPageBytes(page.bytes.size() - oldLength + value.size());
    page.bytes.replace(begin, oldLength, value.data(), value.size());
    if (value.size() != oldLength) {
        std::int64_t delta = static_cast<std::int64_t>(value.size()) - static_cast<std::int64_t>(oldLength);
        for (std::size_t i = slot; i < page.ends.size(); ++i)
            page.ends[i] = static_cast<std::uint32_t>(static_cast<std::int64_t>(page.ends[i]) + delta);
    }
}

std::string_view CellStore::view(std::size_t index) const {
    if (index >= size_) return {};
    const Page& page = pages_[index >> kPageBits];
    std::size_t slot = index & (kPageCells - 1);
    std::size_t begin = slot ? page.ends[slot - 1] : 0;
    return std::string_view(page.bytes.data() + begin, page.ends[slot] - begin);
}

std::size_t CellStore::memoryBytes() const {
    std::size_t total = pages_.capacity() * sizeof(Page);
    for (const auto& page : pages_) total += page.bytes.capacity() + page.ends.capacity() * sizeof(std::uint32_t);
    return total;
}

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
    rowcount =
        static_cast<std::int64_t>(std::llround(static_cast<double>(sData.size()) / static_cast<double>(colcount)));
}

bool Dataset::AddCell(std::string_view value, std::int64_t row, std::int64_t column) {
    if (colcount <= 0 || row < 1 || column < 1) return false;
    if (row - 1 > 2147483647 / colcount || column > 2147483647) return false;
    std::int64_t index = (row - 1) * colcount + (column - 1);
    if (index >= 2147483647) return false;
    sData.set(static_cast<std::size_t>(index), value);
    updateRowcount();
    return true;
}

std::string_view Dataset::cellView(std::int64_t row, std::int64_t column) const {
    // A column above colcount addresses a cell of a following row, as the row-major layout gives;
    // an index outside the stored cells reads as empty text.
    if (colcount <= 0 || row < 1 || row - 1 > (std::numeric_limits<std::int64_t>::max() / 2) / colcount ||
        column > std::numeric_limits<std::int64_t>::max() / 2 ||
        column < -(std::numeric_limits<std::int64_t>::max() / 2))
        return {};
    std::int64_t index = (row - 1) * colcount + (column - 1);
    if (index < 0) return {};
    return sData.view(static_cast<std::size_t>(index));
}

std::string Dataset::GetCell(std::int64_t row, std::int64_t column) const { return std::string(cellView(row, column)); }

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
