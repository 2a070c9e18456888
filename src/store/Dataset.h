#pragma once
// The result table through which every result travels: analyses fill it, result windows show it,
// exports write it and the result cache stores it. Every cell is text; one type code per column says
// how readers align, format, total and export that column. Rows and columns count from 1, except the
// answer of SearchCol (0-based).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// twenty columns must fit comfortably in memory). Cells live in pages of kPageCells cells; each page
// keeps its texts back to back in one buffer with a 32-bit end offset per cell, so a cell costs four
// bytes plus its text, and growing the table never copies more than one page.
class CellStore {
public:
    static constexpr std::size_t kPageBits = 10;
    static constexpr std::size_t kPageCells = std::size_t{1} << kPageBits;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear();
    // Reserves room for this many cells (the text bytes are reserved per page as the pages fill).
    void reserve(std::size_t cells, std::size_t bytes = 0);
    // Grows with empty texts or shrinks to n cells.
    void resize(std::size_t n);
    void push_back(std::string_view value);
    // Replaces the cell; an index past the end grows the store with empty texts first.
    void set(std::size_t index, std::string_view value);
    // A view of the cell (empty past the end); valid until the store changes.
    std::string_view view(std::size_t index) const;
    std::string operator[](std::size_t index) const { return std::string(view(index)); }
    // Bytes held by the cells (texts, offsets and page buffers), for memory figures.
    std::size_t memoryBytes() const;

private:
    struct Page {
        std::string bytes;
        std::vector<std::uint32_t> ends;  // end offset in bytes of each cell of the page
    };
    std::vector<Page> pages_;
    std::size_t size_ = 0;
    Page& lastPageWithRoom();
};

class Dataset {
public:
    std::int64_t colcount = 0;
    std::int64_t rowcount = 0;
    CellStore sData;
    std::vector<std::string> sHead;
    std::vector<std::int64_t> stype;
    std::vector<std::string> sRowtag;
    bool bRowtag = false;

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

    // Fast helpers for producers that append whole rows in row-major order.
    std::string_view cellView(std::int64_t row, std::int64_t column) const;
    void appendCell(std::string_view value) { sData.push_back(value); }
    // Sets rowcount from the number of cells by the table's rule (rounded cells / colcount).
    void updateRowcount();

    // Column code of a type letter of a query description ("S", "C", "I", "R", "D"; others are text).
    static std::int64_t typeFromLetter(char letter);
};
