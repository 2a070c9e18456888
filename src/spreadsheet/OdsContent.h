#pragma once
// content.xml of an OpenDocument spreadsheet package: the table of a Dataset under a bold title
// row, one row of typed cells per table row, the fill of every row and of the sheet, and the
// closing lines. The same line builder writes the document into memory (small tables) and into a
// file (large tables), so the two routes give the same bytes for the same table.
//
// Cells by the column's type code (text of the cell not empty):
//   1, 4  string; the text with the XML specials escaped, invalid UTF-8 repaired and the
//         characters XML 1.0 forbids removed (titles get the same treatment)
//   2     float; office:value "-0.00" with "." whatever the locale, shown with the decimal sign of
//         the user's number settings
//   5     float; office:value and shown text "-0" (halves away from zero)
//   3     date; the leading "YYYY-MM-DD" (the date of a date-time), shown "DD-MM-YYYY"; a text that
//         does not start with a real day gives an empty cell
//   other (6, 7) and empty texts: the empty cell
// A number is the decimal number the text begins with ("." as decimal mark, exponent allowed; 0
// when the text does not begin with one); a number too large for a double is written as a string
// cell with its text. Fill counts that would not be positive (tables of 16383 columns or more) are
// left out. At most rowsPerTable data rows go into one table; the rest follow in Blad2, Blad3, ...
// A table without cells still gets Blad1 with its title row.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

class Dataset;

namespace ods {

// A run stopped by its stop token (checked after every cell).
class ContentCancelled : public std::runtime_error {
public:
    ContentCancelled() : std::runtime_error("cancelled") {}
};

// The content file cannot be created or written; the text says which file and why.
class ContentFileFailure : public std::runtime_error {
public:
    ContentFileFailure(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }  // the errno of the failure

private:
    int code_;
};

struct ContentJob {
    const Dataset* table = nullptr;
    std::string decimalSign = ".";                  // the shown decimal mark of amounts
    std::atomic<std::int64_t>* rowCount = nullptr;  // set to 0, then +1 per data row begun
    std::atomic<std::int64_t>* mirror = nullptr;    // follows rowCount (a task window's counter)
    std::stop_token stop;
    std::int64_t rowsPerTable = 999999;
};

// The whole document in memory.
std::string buildContent(const ContentJob& job);
// The same document written to file (created or replaced), holding only a small buffer in memory.
void writeContentFile(const ContentJob& job, const std::filesystem::path& file);

// One cell's text as it stands in the document: XML specials escaped, invalid UTF-8 repaired and
// the characters XML 1.0 forbids removed.
std::string cellText(std::string_view text);

// The decimal number a cell text begins with; *finite false when it is too large for a double.
double cellNumber(std::string_view text, bool* finite);

}  // namespace ods
