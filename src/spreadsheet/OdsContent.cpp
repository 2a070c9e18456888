/*
 * Turns the cells of a Dataset into content.xml, as a string through buildContent or as a file
 * through writeContentFile. Both hand a Lines object to writeDocument, which walks the cells row
 * by row and passes them with their column's type to dataCell. Texts go through appendCellText,
 * amounts and counts through cellNumber and fixedText. The pieces are appended to one buffer, so
 * the order of the calls is the order in the document. A stop request ends the run as
 * ContentCancelled, a file error as ContentFileFailure.
 */
#include "spreadsheet/OdsContent.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/SystemReason.h"
#include "core/TextToolkit.h"
#include "spreadsheet/OdsDocuments.h"
#include "store/Dataset.h"
#include "writers/ExportKernel.h"

namespace ods {

namespace {

constexpr std::int64_t kSheetColumns = 16384;
constexpr std::int64_t kSheetRows = 1048576;
constexpr std::size_t kFileChunk = std::size_t{1} << 20;

// Whether the text can stand in the document as it is (ASCII without XML specials or controls).
bool plainText(std::string_view s) {
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        // Tabs and line breaks lie below 0x20 and the bytes of non-ASCII UTF-8 from 0x80 up, so
        // such texts are left to cellText as well.
        if (c >= 0x7F || c < 0x20 || c == '&' || c == '"' || c == '<' || c == '>' || c == '\'') return false;
    }
    return true;
}

// Saves building new strings for texts that need no change. This holds only while cellText would
// return a plain text as it came, so a new rule there may need a new test in plainText.
void appendCellText(std::string& out, std::string_view s) {
    if (plainText(s))
        out += s;
    else
        out += cellText(s);
}

// v with exactly `decimals` decimals, "." as mark, halves away from zero decided on the shortest
// decimal form of v (so 1.005 gives 1.01 and 2.5 gives 3); no sign on a result of zero.
std::string fixedText(double v, int decimals) {
    // Room for the longest fixed forms of a double: 309 digits for the largest values, and a few
    // more than 320 characters for the smallest.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed);
    std::string text = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0");
    const auto dot = text.find('.');
    std::string whole = dot == std::string::npos ? text : text.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    const auto d = static_cast<std::size_t>(decimals);
    // The first dropped digit decides alone, since 5 or more rounds away from zero whatever
    // follows it. A fraction of d digits or fewer is only padded: 2.5 with two decimals becomes
    // 2.50.
    const bool up = frac.size() > d && frac[d] >= '5';
    frac.resize(d, '0');
    // Without the point a carry can run from the decimals into the whole part: 9.995 with two
    // decimals gives 999, the carry makes it 1000, and the split below yields 10.00.
    std::string digits = whole + frac;
    if (up) {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0)
            digits.insert(0, 1, '1');
        else
            ++digits[i - 1];
    }
    // Counted from the end, because a carry may have made the front one digit longer.
    std::string out = digits.substr(0, digits.size() - d);
    if (d > 0) out += "." + digits.substr(digits.size() - d);
    // Tested after rounding, so -0.004 with two decimals becomes 0.00 and not -0.00.
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    if (v < 0 && !zero) out.insert(0, 1, '-');
    return out;
}

// Whether a number text that a double cannot hold lies above the range (rather than below it).
bool aboveRange(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    auto digit = [&](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    // The power of ten of the first nonzero digit: 2 for 123, -3 for 0.001. With the exponent
    // added, its sign is enough for a number already known not to fit: 1e400 gives 400 and lies
    // above, 0.001e-400 gives -403 and lies below.
    long long order = 0;
    bool nonzero = false;
    long long intDigits = 0;
    while (digit(i)) {
        if (nonzero || t[i] != '0') {
            nonzero = true;
            ++intDigits;
        }
        ++i;
    }
    if (nonzero) order = intDigits - 1;
    if (i < t.size() && t[i] == '.') {
        ++i;
        long long zeros = 0;
        while (digit(i)) {
            if (!nonzero) {
                if (t[i] == '0')
                    ++zeros;
                else {
                    nonzero = true;
                    order = -zeros - 1;
                }
            }
            ++i;
        }
    }
    // Zeros, and texts without a number at all, end here, so cellNumber treats them as 0 and not
    // as too large.
    if (!nonzero) return false;
    long long exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        const bool minus = j < t.size() && t[j] == '-';
        if (j < t.size() && (t[j] == '-' || t[j] == '+')) ++j;
        while (digit(j)) {
            // The cap keeps a long row of exponent digits from overflowing; a billion is already
            // far outside the range of a double.
            exponent = std::min<long long>(exponent * 10 + (t[j] - '0'), 1'000'000'000LL);
            ++j;
        }
        if (minus) exponent = -exponent;
    }
    return order + exponent > 0;
}

// The lines of the document go into a buffer; a file route empties the buffer into its file
// whenever it holds a megabyte.
class Lines {
public:
    // Keeps references and pointers, so buffer, file and name must outlive the object. A file
    // needs a name with it, because flush uses the name in its message. Without a file, flush does
    // nothing and the document stays in the buffer.
    explicit Lines(std::string& buffer, std::FILE* file = nullptr, const std::filesystem::path* name = nullptr)
        : buf_(buffer), file_(file), name_(name) {}
    std::string& buf() { return buf_; }
    void end() {
        buf_ += "\r\n";
        // Tested at line ends only; text added through buf() waits for the next end() or flush().
        if (file_ && buf_.size() >= kFileChunk) flush();
    }
    void line(std::string_view text) {
        buf_ += text;
        end();
    }
    void flush() {
        if (!file_ || buf_.empty()) return;
        if (std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size()) {
            // Saved first, since building the message may itself change errno.
            const int code = errno;
            throw ContentFileFailure(code, name_->string() + ": " + sysreason::fromErrno(code));
        }
        buf_.clear();
    }

private:
    std::string& buf_;
    std::FILE* file_;
    const std::filesystem::path* name_;
};

void fillCell(Lines& out, std::int64_t repeat) {
    if (repeat <= 0) return;
    out.buf() += R"(<table:table-cell table:number-columns-repeated=")";
    out.buf() += std::to_string(repeat);
    out.line(R"("/>)");
}

void dataCell(Lines& out, std::string_view text, std::int64_t type, const std::string& decimalSign) {
    // Whichever branch is taken, exactly one cell element and one line end are written, so the
    // cells after it stay in their own columns.
    std::string& b = out.buf();
    if (text.empty()) {
        out.line("<table:table-cell/>");
        return;
    }
    switch (type) {
        case kTypeText:
        case kTypeCode:
            b += R"(<table:table-cell office:value-type="string" table:style-name="ce1"><text:p>)";
            appendCellText(b, text);
            break;
        case kTypeAmount:
        case kTypeCount: {
            bool finite = true;
            const double v = cellNumber(text, &finite);
            if (!finite) {
                b += R"(<table:table-cell office:value-type="string" table:style-name="ce1"><text:p>)";
                appendCellText(b, text);
                break;
            }
            const std::string value = fixedText(v, type == kTypeAmount ? 2 : 0);
            b += R"(<table:table-cell office:value-type="float" office:value=")";
            b += value;
            b += R"(" table:style-name="ce1"><text:p>)";
            // The office:value attribute keeps the point; only the shown text gets the user's
            // sign. With a comma, 1234.5 has the value 1234.50 and shows 1234,50. The sign is
            // escaped like any other text.
            const auto dot = value.find('.');
            if (dot == std::string::npos || decimalSign == ".") {
                b += value;
            } else {
                b.append(value, 0, dot);
                appendCellText(b, decimalSign);
                b.append(value, dot + 1);
            }
            break;
        }
        case kTypeDate: {
            const std::string date = exportkernel::leadingDate(text);
            if (date.empty()) {
                out.line("<table:table-cell/>");
                return;
            }
            b += R"(<table:table-cell office:value-type="date" office:date-value=")";
            b += date;
            b += R"(" table:style-name="ce1"><text:p>)";
            // Cut from fixed positions: 2026-02-03 gives 03, 02 and 2026, shown as 03-02-2026.
            b.append(date, 8, 2);
            b += '-';
            b.append(date, 5, 2);
            b += '-';
            b.append(date, 0, 4);
            break;
        }
        default: out.line("<table:table-cell/>"); return;
    }
    out.line("</text:p></table:table-cell>");
}

void checkStop(const ContentJob& job) {
    if (job.stop.stop_requested()) throw ContentCancelled();
}

// The whole document, line by line, into out.
void writeDocument(const ContentJob& job, Lines& out) {
    const Dataset& table = *job.table;
    const std::int64_t columns = std::max<std::int64_t>(table.colcount, 0);
    const std::int64_t cells = static_cast<std::int64_t>(table.cellCount());
    // Rounded up, so a last row that is not full counts too: 10 cells in 4 columns make 3 rows. No
    // columns means no rows, which also avoids dividing by zero.
    const std::int64_t rows = columns > 0 ? (cells + columns - 1) / columns : 0;
    // At least 1, because with 0 the row loop would never start and the data would be left out.
    const std::int64_t perTable = std::max<std::int64_t>(job.rowsPerTable, 1);
    std::vector<std::int64_t> types;
    types.reserve(static_cast<std::size_t>(columns));
    // GetType counts columns from 1, the vector from 0. Asking once per column spares a call for
    // each cell.
    for (std::int64_t c = 1; c <= columns; ++c) types.push_back(table.GetType(c));
    std::int64_t begun = 0;
    auto publish = [&] {
        if (job.rowCount) job.rowCount->store(begun, std::memory_order_relaxed);
        if (job.mirror) job.mirror->store(begun, std::memory_order_relaxed);
    };
    publish();

    out.buf() += contentPrologue();
    // Declared outside the table loop, so the next table goes on where the last one stopped.
    std::int64_t row = 0;
    // Grows while the loop runs: with 2 rows per table, 4 rows fill Blad1 and Blad2 and add a
    // Blad3 with titles only.
    std::int64_t tables = 1;
    for (std::int64_t t = 1; t <= tables; ++t) {
        out.buf() += R"(<table:table table:name="Blad)";
        out.buf() += std::to_string(t);
        out.line(R"(" table:style-name="ta1">)");
        out.line(
            R"(<table:table-column table:style-name="co1" table:number-columns-repeated="16384" table:default-cell-style-name="ce1"/>)");
        out.line(R"(<table:table-row table:style-name="ro1">)");
        for (std::int64_t c = 1; c <= columns; ++c) {
            out.buf() += R"(<table:table-cell office:value-type="string" table:style-name="ce2"><text:p>)";
            appendCellText(out.buf(), table.GetHead(c));
            out.line("</text:p></table:table-cell>");
            checkStop(job);
        }
        // 3 columns get a fill of 16380 cells, the same count as in the data rows below.
        fillCell(out, kSheetColumns - 1 - columns);
        out.line("</table:table-row>");
        std::int64_t inTable = 0;
        for (; row < rows && inTable < perTable; ++row) {
            ++inTable;
            ++begun;
            publish();
            // A table that fills up is followed by one more, also when no rows are left for it.
            if (inTable == perTable) ++tables;
            out.line(R"(<table:table-row table:style-name="ro1">)");
            const std::size_t first = static_cast<std::size_t>(row * columns);
            for (std::int64_t c = 0; c < columns; ++c) {
                dataCell(out, table.cellAt(first + static_cast<std::size_t>(c)), types[static_cast<std::size_t>(c)],
                         job.decimalSign);
                checkStop(job);
            }
            fillCell(out, kSheetColumns - 1 - columns);
            out.line("</table:table-row>");
        }
        out.buf() += R"(<table:table-row table:number-rows-repeated=")";
        // Leaves out the title row and the data rows: 10 data rows give 1048564, a table of 999999
        // rows gives 48575.
        out.buf() += std::to_string(kSheetRows - 2 - inTable);
        out.line(R"(" table:style-name="ro1">)");
        out.line(R"(<table:table-cell table:number-columns-repeated="16384"/>)");
        out.line("</table:table-row>");
        out.line("</table:table>");
        checkStop(job);
    }
    out.buf() += contentClosing();
}

}  // namespace

// Cleaning comes first, so that the escaping works on repaired text.
std::string cellText(std::string_view text) { return exportkernel::escapeXMLdata(exportkernel::cleanText(text)); }

double cellNumber(std::string_view text, bool* finite) {
    texttool::NumberOptions options;
    options.exponent = true;
    const texttool::NumberAtStart n = texttool::numberAtStart(text, options);
    // A text not read as a number may hold none, or one outside the range. Only the one above the
    // range clears *finite; for the others the result is 0.
    const bool large = !n.found && aboveRange(text);
    if (finite) *finite = !large && std::isfinite(n.value);
    return n.found ? n.value : 0.0;
}

std::string buildContent(const ContentJob& job) {
    std::string buffer;
    const auto cells = static_cast<std::size_t>(job.table->cellCount());
    // A first guess of 64 bytes a cell, so 1000 cells reserve 80384 bytes. The cap limits the
    // reservation, not the document.
    buffer.reserve(std::min<std::size_t>(100'000'000, 16384 + cells * 64));
    Lines out(buffer);
    writeDocument(job, out);
    return buffer;
}

void writeContentFile(const ContentJob& job, const std::filesystem::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) {
        const int code = errno;
        throw ContentFileFailure(code, file.string() + ": " + sysreason::fromErrno(code));
    }
    std::string buffer;
    // The extra 64 KB takes the line that carries the buffer past the chunk size before end()
    // empties it.
    buffer.reserve(kFileChunk + 65536);
    try {
        Lines out(buffer, f, &file);
        writeDocument(job, out);
        // The closing lines are added without end(), so they and the rest of the last chunk reach
        // the file only here.
        out.flush();
    } catch (...) {
        // Also reached on a stop. The file is closed but stays on disk half written, for the
        // caller to remove.
        std::fclose(f);
        throw;
    }
    // Bytes that fwrite accepted may still wait in the stream's own buffer, so a full disk can
    // show up only here or at the close below.
    if (std::fflush(f) != 0 || std::ferror(f)) {
        const int code = errno;
        std::fclose(f);
        throw ContentFileFailure(code, file.string() + ": " + sysreason::fromErrno(code));
    }
    if (std::fclose(f) != 0) {
        const int code = errno;
        throw ContentFileFailure(code, file.string() + ": " + sysreason::fromErrno(code));
    }
}

}  // namespace ods
