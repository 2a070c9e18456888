#pragma once
// The result table through which every result travels: analyses fill it, result windows show it,
// exports write it and the result cache stores it. Every cell is text; one type code per column says
// how readers align, format, total and export that column. Rows and columns count from 1, except the
// answer of SearchCol (0-based).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/ByteArena.h"

class PagedRows;

// Column type codes.
enum DatasetType : std::int64_t {
    kTypeText = 1,
    kTypeAmount = 2,
    kTypeDate = 3,
    kTypeCode = 4,
    kTypeCount = 5,
    kTypeMixed = 6,
    kTypeBool = 7,
};

// The cells of a table: a growable array of texts kept compactly (one table of a million rows by
// twenty columns must fit comfortably in memory, one of a million rows by a hundred and twenty months
// of mostly "0" as well). Cells live in pages of kPageCells cells; each page keeps its texts back to
// back. A page starts narrow: one code byte per cell (the length of a text of up to kNarrowMost bytes,
// or "the page's repeated text", which takes no text bytes) and the text offset of every 12th cell,
// so a cell costs about a byte and a third plus its text. The page being filled keeps its codes in
// one block of the store that every page reuses; a page that is full gets its own copy, and one whose
// cells are at least half the repeated text (a table's run of zeros) becomes sparse: a bit per cell
// for "repeated" and codes for the other cells only, about a fifth of a byte per repeated cell. A
// page that gets a longer text, or a cell replaced, turns wide: a 32-bit end offset per cell. Growing
// the table never copies more than one page. Texts and offsets of all pages come from one arena
// (store/ByteArena.h): no allocation per cell or per page, and freed all at once.
class CellStore {
public:
    static constexpr std::size_t kPageBits = 10;
    static constexpr std::size_t kPageCells = std::size_t{1} << kPageBits;

    CellStore() = default;
    CellStore(const CellStore& other);
    CellStore& operator=(const CellStore& other);
    CellStore(CellStore&& other) noexcept;
    CellStore& operator=(CellStore&& other) noexcept;
    ~CellStore() = default;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear();
    // Reserves room for this many cells and, when given, about this many text bytes.
    void reserve(std::size_t cells, std::size_t bytes = 0);
    // Grows with empty texts or shrinks to n cells.
    void resize(std::size_t n);
    void push_back(std::string_view value);
    // count cells of the same text (a table's run of zeros), without a call per cell.
    void pushRepeated(std::string_view value, std::size_t count);
    // Replaces the cell; an index past the end grows the store with empty texts first.
    void set(std::size_t index, std::string_view value);
    // A view of the cell (empty past the end); valid until the store changes.
    std::string_view view(std::size_t index) const;
    std::string operator[](std::size_t index) const { return std::string(view(index)); }
    // Bytes held by the cells (texts, offsets and page records), for memory figures.
    std::size_t memoryBytes() const;

private:
    // A narrow page's cells: kNarrowMost and below the length of a text in the page's texts, kRepeated
    // the page's repeated text. The codes come in groups of kGroupCells behind the text offset of the
    // group's first cell, 16 bytes a group, so a cell's code and its group's offset share a cache line.
    static constexpr std::uint8_t kNarrowMost = 127;
    static constexpr std::uint8_t kRepeated = 128;
    static constexpr std::size_t kGroupCells = 12;
    static constexpr std::size_t kGroupBytes = 16;
    static constexpr std::size_t kGroups = (kPageCells + kGroupCells - 1) / kGroupCells;
    static constexpr std::size_t kRepeatedMost = 16;  // the longest repeated text of a narrow page
    static constexpr std::uint8_t kNoRepeated = 0xFF;
    // A sparse page's head: a bit per cell (set: the repeated text), then per 64 cells the number of
    // other cells in front of them (16 bits each), then the repeated text; its groups follow.
    static constexpr std::size_t kBitWords = kPageCells / 64;
    static constexpr std::size_t kSparseHead = kBitWords * 8 + kBitWords * 2 + kRepeatedMost;
    // A full page becomes sparse when no more than this many of its cells are other than the repeated text.
    static constexpr std::size_t kSparseMost = kPageCells / 2;

    struct Page {
        char* text = nullptr;                     // the page's texts back to back
        std::uint32_t* ends = nullptr;            // wide: end offset in bytes of each cell (room for kPageCells)
        std::uint8_t* codes = nullptr;            // narrow: the groups of codes (the repeated text in front)
        const std::uint64_t* sparse = nullptr;    // sparse (a full narrow page): its head; codes of the others
        std::uint32_t count = 0;                  // cells in the page
        std::uint32_t bytes = 0;                  // text bytes in use
        std::uint32_t room = 0;                   // text bytes available at `text`
        std::uint8_t repeatedSize = kNoRepeated;  // narrow: the repeated text's size, kNoRepeated: none yet
        std::uint8_t nextInGroup = 0;             // narrow: where the next cell goes (count by groups)
        std::uint16_t nextGroup = 0;

        bool narrow() const { return codes != nullptr; }
        // Narrow: a cell's group, its code, and the repeated text (kRepeatedMost bytes of room). On a
        // sparse page a slot here counts the cells other than the repeated text only.
        std::uint8_t* group(std::size_t slot) const { return codes + slot / kGroupCells * kGroupBytes; }
        std::uint8_t& code(std::size_t slot) const { return group(slot)[4 + slot % kGroupCells]; }
        char* repeated() const { return reinterpret_cast<char*>(codes - kRepeatedMost); }
        bool isRepeated(std::string_view value) const {
            return repeatedSize == value.size() &&
                   (value.empty() || std::memcmp(repeated(), value.data(), value.size()) == 0);
        }
        // Narrow: where the cell's text starts among the page's texts (slot below count).
        std::uint32_t narrowBegin(std::size_t slot) const;
        // Sparse: the cells other than the repeated text in front of the word's first cell.
        std::uint16_t othersBefore(std::size_t word) const {
            std::uint16_t n = 0;
            std::memcpy(&n, reinterpret_cast<const char*>(sparse + kBitWords) + word * 2, 2);
            return n;
        }
        // Sparse: the cells other than the repeated text.
        std::size_t others() const;
    };
    static constexpr std::size_t kNarrowBytes = kRepeatedMost + kGroups * kGroupBytes;
    std::vector<Page> pages_;
    std::size_t size_ = 0;
    ByteArena arena_;
    // The codes block (kNarrowBytes) of the page being filled; only the last page's codes lie in it.
    std::uint8_t* working_ = nullptr;

    Page& lastPageWithRoom();
    void growText(Page& page, std::size_t need);
    void appendPageCopy(const Page& page);
    // Moves a full page's codes out of the working block: to a sparse head and groups, or a copy.
    void finishPage(Page& page);
    // Appends a cell to a narrow page with room; the text is no longer than kNarrowMost.
    void pushNarrow(Page& page, std::string_view value);
    // Turns a narrow page wide: end offsets, and the repeated text written out in its cells.
    void widen(Page& page);
};

// A list of texts kept as compactly as the cells (the row tags of a table): the operations of a
// std::vector<std::string> that the tags are used with, where reading an element gives a copy of its
// text (view() gives it without a copy). It compares equal to a vector of the same texts.
class TextList {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string;

        const_iterator() = default;
        const_iterator(const TextList* list, std::size_t index) : list_(list), index_(index) {}
        std::string operator*() const { return (*list_)[index_]; }
        std::string operator[](difference_type n) const { return (*list_)[index_ + static_cast<std::size_t>(n)]; }
        const_iterator& operator++() { return ++index_, *this; }
        const_iterator operator++(int) { return {list_, index_++}; }
        const_iterator& operator--() { return --index_, *this; }
        const_iterator operator--(int) { return {list_, index_--}; }
        const_iterator& operator+=(difference_type n) { return index_ += static_cast<std::size_t>(n), *this; }
        const_iterator& operator-=(difference_type n) { return index_ -= static_cast<std::size_t>(n), *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

    private:
        const TextList* list_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string;
    using size_type = std::size_t;

    TextList() = default;
    TextList(const std::vector<std::string>& texts) { assign(texts.begin(), texts.end()); }
    TextList& operator=(const std::vector<std::string>& texts) {
        clear();
        assign(texts.begin(), texts.end());
        return *this;
    }
    TextList& operator=(std::initializer_list<std::string_view> texts) {
        clear();
        assign(texts.begin(), texts.end());
        return *this;
    }

    std::size_t size() const { return texts_.size(); }
    bool empty() const { return texts_.empty(); }
    void clear() { texts_.clear(); }
    void reserve(std::size_t n) { texts_.reserve(n); }
    void resize(std::size_t n) { texts_.resize(n); }
    void push_back(std::string_view text) { texts_.push_back(text); }
    void emplace_back(std::string_view text) { texts_.push_back(text); }
    std::string operator[](std::size_t i) const { return texts_[i]; }
    std::string_view view(std::size_t i) const { return texts_.view(i); }
    std::string front() const { return texts_[0]; }
    std::string back() const { return texts_[texts_.size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, texts_.size()}; }
    std::size_t memoryBytes() const { return texts_.memoryBytes(); }

    friend bool operator==(const TextList& a, const TextList& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a.view(i) != b.view(i)) return false;
        return true;
    }
    friend bool operator==(const TextList& a, const std::vector<std::string>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a.view(i) != b[i]) return false;
        return true;
    }

private:
    template <typename It>
    void assign(It first, It last) {
        for (; first != last; ++first) texts_.push_back(std::string_view(*first));
    }
    CellStore texts_;
};

// A table either holds its cells (sData, sRowtag) or, for a list of transactions, reads them by page
// from the data set (`paged`: the rows' numbers in list order, store/PagedRows.h); readers that may
// meet either go through cellView, cellAt, cellCount, tagView and tagCount.
class Dataset {
public:
    std::int64_t colcount = 0;
    std::int64_t rowcount = 0;
    CellStore sData;
    std::vector<std::string> sHead;
    std::vector<std::int64_t> stype;
    TextList sRowtag;
    bool bRowtag = false;
    // Set: the cells are read by page from the data set; sData and sRowtag stay empty.
    std::shared_ptr<PagedRows> paged;

    virtual ~Dataset() = default;

    virtual void clear();
    virtual void AddHead(const std::string& title, std::int64_t type);
    // Stores the value at (row, column), growing the cells with empty texts as needed, and sets
    // rowcount. A column above colcount addresses a cell of a following row (row-major layout).
    // Refused (false, nothing stored) on a table without columns, with a row or column below 1, or
    // beyond 2147483647 cells.
    virtual bool AddCell(std::string_view value, std::int64_t row, std::int64_t column);
    // The cell's text; empty for a cell outside the stored cells.
    virtual std::string GetCell(std::int64_t row, std::int64_t column) const;
    // Type code and title of a column; 0 and empty text for a column outside the table.
    virtual std::int64_t GetType(std::int64_t column) const;
    virtual std::string GetHead(std::int64_t column) const;
    // First row (from 1) whose cell in the column equals the value (textEquals); -1 when none.
    virtual std::int64_t SearchRow(std::string_view value, std::int64_t column) const;
    // Index (from 0) of the first column title equal to the title (textEquals); -1 when none.
    virtual std::int64_t SearchCol(std::string_view title) const;

    // A view of the cell (row and column from 1); empty outside the table. For a paged table the view
    // holds until the calling thread has read RowSource::kPages other pages.
    std::string_view cellView(std::int64_t row, std::int64_t column) const;
    // The cells in row-major order from 0, and how many there are.
    std::string_view cellAt(std::size_t index) const;
    std::size_t cellCount() const;
    // The row tag of row0 (from 0) and how many rows have one.
    std::string_view tagView(std::size_t row0) const;
    std::size_t tagCount() const;
    bool isPaged() const { return paged != nullptr; }
    // Bytes of the table's own memory (cells and tags, or the paged rows' numbers).
    std::size_t memoryBytes() const;

    // Fast helpers for producers that append whole rows in row-major order.
    void appendCell(std::string_view value) { sData.push_back(value); }
    void appendCells(std::string_view value, std::size_t count) { sData.pushRepeated(value, count); }
    // Sets rowcount from the number of cells by the table's rule (rounded cells / colcount).
    void updateRowcount();

    // Column code of a type letter of a query description ("S", "C", "I", "R", "D"; others are text).
    static std::int64_t typeFromLetter(char letter);
};
