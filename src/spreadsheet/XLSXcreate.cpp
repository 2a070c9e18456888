// The XLSX export of a result table: one sheet "Mutaties" with the column titles in row 1 and one
// sheet row per table row, cells typed by their column's type code. A table with more rows than one
// part holds is written as numbered part files beside the chosen name, each with its own title row.
// Every part is a constant-memory workbook written under a temporary name and renamed when complete,
// so a cancel or a failure never leaves a half-written file; parts saved before stay.

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>

#include "core/Globals.h"
#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "spreadsheet/ODSwrite.h"
#include "store/Dataset.h"
#include "tables/ResultLogic.h"
#include "writers/ExportKernel.h"
#include "writers/XlsxBook.h"

namespace fs = std::filesystem;

namespace {

// The most columns and rows an XLSX sheet holds.
constexpr std::int64_t kMaxColumns = 16384;
constexpr std::int64_t kMaxSheetRows = 1048576;

// One part file: its workbook, the five formats and the sheet.
class Part {
public:
    Part(const fs::path& target, std::int64_t columns) : book_(target) {
        base_ = book_.addFormat({xlsx::Align::Left, false, {}, -1});
        title_ = book_.addFormat({xlsx::Align::Left, true, {}, -1});
        date_ = book_.addFormat({xlsx::Align::Left, false, "yyyy-mm-dd", -1});
        amount_ = book_.addFormat({xlsx::Align::Right, false, {}, 4});
        integer_ = book_.addFormat({xlsx::Align::Right, false, {}, 3});
        sheet_ = &book_.addSheet("Mutaties");
        sheet_->showGridlines();
        if (columns > 0) sheet_->setColumns(0, static_cast<int>(columns - 1), 14);
    }
    xlsx::Workbook& book() { return book_; }
    xlsx::Sheet& sheet() { return *sheet_; }
    int base() const { return base_; }
    int title() const { return title_; }
    int date() const { return date_; }
    int amount() const { return amount_; }
    int integer() const { return integer_; }

private:
    xlsx::Workbook book_;
    xlsx::Sheet* sheet_ = nullptr;
    int base_ = 0, title_ = 0, date_ = 0, amount_ = 0, integer_ = 0;
};

// A cell text read as a number, as the list reads it (results::cellNumber: blanks before it skipped,
// the leading decimal number with "." and an exponent, "Inf" and "-Inf" as the analyses write an
// infinity, 0 when the text begins with no number), when a number cell keeps the figure the list
// shows of it (`decimals` decimals). Empty when it cannot: an infinity, a number too large for a
// double, or one whose figure needs more than the fifteen significant digits a spreadsheet keeps of
// a number; such a cell is written as its text, so the figure stays as stored.
std::optional<double> cellNumber(std::string_view text, int decimals) {
    const double shown = results::cellNumber(text);
    if (!std::isfinite(shown)) return std::nullopt;
    static const texttool::NumberOptions options{'.', {}, false, true, true, false};
    // A text with a number other than 0 at its start is one: only a 0 can mean there is none.
    if (shown == 0.0 && !texttool::numberAtStart(text, options).found) {
        // No number, or one out of range: beyond the largest double it keeps its text; below the
        // smallest it is 0.
        std::size_t i = 0;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        const bool digit =
            i < text.size() &&
            (std::isdigit(static_cast<unsigned char>(text[i])) ||
             (text[i] == '.' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))));
        if (!digit) return 0.0;
        const std::size_t e = text.find_first_of("eE", i);
        if (e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-') return 0.0;
        return std::nullopt;
    }
    // The figure the list shows against the figure of the number as a spreadsheet keeps it.
    char digits[64];
    const auto written = std::to_chars(digits, digits + sizeof digits, shown, std::chars_format::general, 15);
    double kept = 0;
    if (written.ec != std::errc() || std::from_chars(digits, written.ptr, kept).ec != std::errc()) return std::nullopt;
    if (formatFixed(kept, decimals) != formatFixed(shown, decimals)) return std::nullopt;
    return shown;
}

// The first day a sheet holds as a date (its serial number 1); an earlier day would be a serial of
// 0 or below, which a spreadsheet shows as another day or as no date at all.
constexpr std::string_view kFirstSheetDay = "1900-01-01";

void writeCell(Part& part, std::int64_t row, int column, std::int64_t type, std::string_view text) {
    xlsx::Sheet& sheet = part.sheet();
    switch (type) {
        case kTypeText:
        case kTypeCode: sheet.writeString(row, column, text, part.base()); return;
        case kTypeAmount:
        case kTypeCount: {
            const std::optional<double> value = cellNumber(text, type == kTypeAmount ? 2 : 0);
            if (value)
                sheet.writeNumber(row, column, *value, type == kTypeAmount ? part.amount() : part.integer());
            else
                sheet.writeString(row, column, text, part.base());
            return;
        }
        case kTypeDate: {
            // The date part of a date-time counts. A text that is no date, or a day before the sheet's
            // first, stays the text the list shows: never a made-up day.
            const std::string day = exportkernel::leadingDate(text);
            if (day.empty() || day < kFirstSheetDay) {
                sheet.writeString(row, column, text, part.base());
                return;
            }
            const auto digits = [&](std::size_t at, std::size_t n) {
                int v = 0;
                for (std::size_t k = 0; k < n; ++k) v = v * 10 + (day[at + k] - '0');
                return v;
            };
            sheet.writeDate(row, column, digits(0, 4), digits(5, 2), digits(8, 2), part.date());
            return;
        }
        default: return;  // mixed and check-box columns stay blank
    }
}

}  // namespace

fs::path ODSwrite::partFileName(const fs::path& target, std::int64_t part) { return xlsx::partFileName(target, part); }

void ODSwrite::XLSXcreate() {
    iRowCount.store(0);
    if (progress) progress->store(0);
    if (!datasetIN) throw exportkernel::WriteFailure(0, "geen tabel om te exporteren");
    const Dataset& table = *datasetIN;
    const std::int64_t columns = table.colcount > 0 ? table.colcount : 0;
    if (columns > kMaxColumns)
        throw exportkernel::WriteFailure(
            0,
            tekst(TextId::TheTableHas1,
                  "De tabel heeft %1 kolommen; een XLSX-werkblad kan er hoogstens %2 bevatten. Er is niets geschreven.",
                  {numbertext::shownCount(columns), numbertext::shownCount(kMaxColumns)}));
    // A part holds at most the rows a sheet holds below its title row.
    std::int64_t split = splitRows > 0 ? splitRows : DECLenFUNCT::ISplitSET;
    if (split <= 0 || split > kMaxSheetRows - 1) split = kMaxSheetRows - 1;

    const fs::path target = fODSfileOUT;
    std::vector<std::int64_t> types(static_cast<std::size_t>(columns));
    for (std::int64_t c = 0; c < columns; ++c) types[static_cast<std::size_t>(c)] = table.GetType(c + 1);

    auto part = std::make_unique<Part>(target, columns);
    std::int64_t parts = 0;
    std::int64_t row = 0;  // sheet row of the current data row; 0: the part has no title row yet
    const std::size_t cells = columns > 0 ? table.cellCount() : 0;
    std::int64_t c = 0;
    for (std::size_t k = 0; k < cells; ++k) {
        if (c == 0) {
            if (stopRequested()) throw Cancelled();
            if (row == 0) {
                for (std::int64_t n = 0; n < columns; ++n)
                    part->sheet().writeString(0, static_cast<int>(n), table.GetHead(n + 1), part->title());
                row = 1;
            } else {
                ++row;
            }
            countRow();
        }
        const std::string_view text = table.cellAt(k);
        if (!text.empty()) writeCell(*part, row, static_cast<int>(c), types[static_cast<std::size_t>(c)], text);
        if (++c == columns) {
            c = 0;
            if (row == split) {
                ++parts;
                part->book().saveAs(partFileName(target, parts));
                part = std::make_unique<Part>(target, columns);
                row = 0;
            }
        }
    }
    if (stopRequested()) throw Cancelled();
    part->book().saveAs(parts == 0 ? target : partFileName(target, parts + 1));
}
