#pragma once
// Field forms of the CODA writer, open to its tests.
#include <cstdint>
#include <string>
#include <string_view>

#include "writers/WriterText.h"

namespace codatext {
// The writers' one file-name escaping (writers/WriterText.h).
using writertext::sEscapeFileName;
// "YYYY-MM-DD" -> "DDMMYY"; "000000" for a text that is no date.
std::string codaDate(const std::string& date);
// The magnitude in thousandths, zero-filled to 15 digits; false when it needs more than 15.
bool codaAmount(double value, std::string& out);
// Characters from (1-based) to from+count-1 of a text, control characters as blanks.
std::string charsFrom(std::string_view text, std::size_t from, std::size_t count);

// Fields of one file's records, counting what had to be cut.
struct Field {
    int cuts = 0;
    // The text blank-filled to width characters, or cut to it.
    std::string take(std::string_view text, std::size_t width);
    // The number zero-filled to width digits, or its last width digits.
    std::string counter(std::int64_t value, int width);
};
}  // namespace codatext
