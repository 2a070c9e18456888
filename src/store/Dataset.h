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
// twenty columns must fit comfortably in memory).
class CellStore {
public:
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    void clear();
    void reserve(std::size_t cells, std::size_t bytes = 0);
    // Grows with empty texts or shrinks to n cells.
    void resize(std::size_t n);
    void push_back(std::string_view value);
    void set(std::size_t index, std::string_view value);
    // A view of the cell; valid until the store changes.
    std::string_view view(std::size_t index) const;
    std::string operator[](std::size_t index) const { return std::string(view(index)); }

private:
    // Cell i spans bytes_[offsets_[i], offsets_[i+1]). Overwritten cells leave garbage behind, which is
    // compacted away when it outgrows the live text.
    std::vector<char> bytes_;
    std::vector<std::uint64_t> offsets_{0};
    std::size_t garbage_ = 0;
    void compact();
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
    // Stores the value at (row, column), growing the cells as needed. Refused (false) on a table
    // without columns or with a row or column below 1.
    virtual bool AddCell(std::string_view value, std::int64_t row, std::int64_t column);
    // The cell's text; empty for a cell outside the stored cells.
    virtual std::string GetCell(std::int64_t row, std::int64_t column) const;
    virtual std::int64_t GetType(std::int64_t column) const;
    virtual std::string GetHead(std::int64_t column) const;
    virtual std::int64_t SearchRow(std::string_view value, std::int64_t column) const;
    virtual std::int64_t SearchCol(std::string_view title) const;

    // Fast helpers for producers that append whole rows in row-major order.
    std::string_view cellView(std::int64_t row, std::int64_t column) const;
    void appendCell(std::string_view value) { sData.push_back(value); }
    // Sets rowcount from the number of cells by the table's rule (rounded cells / colcount).
    void updateRowcount();

    // Column code of a type letter of a query description ("S", "C", "I", "R", "D"; others are text).
    static std::int64_t typeFromLetter(char letter);
};
