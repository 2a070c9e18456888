/*
 * Works out what a result list shows and does, apart from any window: number texts, filtered and
 * summed copies of a Dataset, titles, menu entries and double-click actions. The row functions
 * leave their source as it is, start a new Dataset, copy the rows that pass through copyRow or
 * append cells, and end with finish. Cells hold a stored form that cellNumber reads and
 * cellDisplayText writes with the user's signs, which is why the quick filter compares both forms.
 * Menu and dialog texts come back as plain strings, which menuAction and the parse functions turn
 * into actions and requests.
 */
#include "tables/ResultLogic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "core/Language.h"
#include "core/NumberText.h"
#include "core/Text.h"
#include "core/TextToolkit.h"
#include "core/UnicodeText.h"
#include "store/PagedRows.h"

namespace DECLenFUNCT {

// The third character from the end decides the notation: a dot there makes the comma the grouping
// sign, so "1,234.56" gives "1234.56". In all other cases the dot is grouping and the comma the
// decimal sign, so "1.234,5" gives "1234.5" and "1.234" gives "1234".
std::string NormalizeDecimalString(std::string_view value) {
    std::string v = trim(value);
    char thousands = '.';
    char decimal = ',';
    if (v.size() >= 3 && v[v.size() - 3] == '.') {
        thousands = ',';
        decimal = '.';
    }
    std::string out;
    out.reserve(v.size());
    for (char c : v) {
        if (c == thousands || c == ' ') continue;
        out.push_back(c == decimal ? '.' : c);
    }
    return out;
}

// Converts only when a comma or dot stands third from the end, so exactly two decimals: "1.234,56"
// and "1,234.56" both give "1234.56". Any other text, such as "1234,5", comes back trimmed but
// otherwise unchanged, where NormalizeDecimalString would still convert it.
std::string NormaliseerGetalString(std::string_view value) {
    std::string v = trim(value);
    if (v.size() < 3) return v;
    char third = v[v.size() - 3];
    std::string out;
    out.reserve(v.size());
    if (third == ',') {
        for (char c : v) {
            if (c == '.') continue;
            out.push_back(c == ',' ? '.' : c);
        }
        return out;
    }
    if (third == '.') {
        for (char c : v)
            if (c != ',') out.push_back(c);
        return out;
    }
    return v;
}

// Works per byte, not per character: a UTF-8 "é" takes two bytes and becomes two blanks. The
// length in bytes stays the same.
std::string NonASCIIReplace(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) > 127) c = ' ';
    return out;
}

}  // namespace DECLenFUNCT

namespace results {

namespace {

using texttool::containsNoCase;

// A text searched for in cells without regard to letter case in any script: "müller" finds
// "MÜLLER" and "Straße" finds "STRASSE" (unicodetext::caseFolded). Between ASCII texts the plain
// comparison of ASCII letters, which gives the same answer without folding each cell.
class AnyCaseText {
public:
    // The folded form and the ASCII test of the searched text are made once here, so a pass over
    // many rows folds at most the cells. The text is copied, so the caller's view need not outlive
    // the object.
    explicit AnyCaseText(std::string_view text)
        : text_(text), folded_(unicodetext::caseFolded(text)), asciiText_(isAscii(text)) {}
    bool foundIn(std::string_view cell) const {
        // Both sides must be ASCII for the short way: folding can turn a character outside ASCII
        // into ASCII letters, as "ß" into "ss", so an ASCII search text can still match such a
        // cell.
        if (asciiText_ && isAscii(cell)) return containsNoCase(cell, text_);
        return unicodetext::caseFolded(cell).find(folded_) != std::string::npos;
    }
    bool equals(std::string_view cell) const {
        if (asciiText_ && isAscii(cell)) return textEquals(cell, text_);
        return unicodetext::caseFolded(cell) == folded_;
    }

private:
    static bool isAscii(std::string_view s) {
        for (char c : s)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    }
    std::string text_;
    std::string folded_;
    bool asciiText_;  // the text searched for: its cells of ASCII alone are compared without folding
};

// Equality with a language text: a missing (empty) language text never matches.
bool equalsText(std::string_view a, std::string_view languageText) {
    return !languageText.empty() && textEquals(a, languageText);
}

std::int64_t rowsOf(const Dataset& src) { return tableRows(src); }

// Row and column count from 0 and the cells lie row after row: with 5 columns, row 2, column 3 is
// cell 13. A column outside the table or a negative row gives an empty text; a row past the end is
// left to Dataset::cellAt.
std::string_view cellAt(const Dataset& src, std::int64_t row0, std::int64_t col0) {
    if (col0 < 0 || col0 >= src.colcount || row0 < 0) return {};
    return src.cellAt(static_cast<std::size_t>(row0 * src.colcount + col0));
}

// The target must have the same columns as the source, as emptyLike makes them, or the cells would
// shift into other rows.
void copyRow(const Dataset& src, std::int64_t row0, Dataset& dst, bool withTag) {
    // A list read by page gives a list read by page: the row's number, not its cells.
    if (dst.paged && src.paged) {
        if (row0 >= 0) dst.paged->appendFrom(*src.paged, static_cast<std::size_t>(row0));
        // Returns before the tag handling, so withTag has no effect on a paged list.
        return;
    }
    for (std::int64_t c = 0; c < src.colcount; ++c) dst.appendCell(cellAt(src, row0, c));
    if (withTag) {
        // A row without a tag still gets an empty one. Tags are found by row position, so leaving
        // one out would give the following rows the tag of another row.
        std::string tag;
        if (row0 >= 0 && static_cast<std::size_t>(row0) < src.tagCount())
            tag = trim(src.tagView(static_cast<std::size_t>(row0)));
        dst.sRowtag.push_back(std::move(tag));
    }
}

// Call it after the last row has been added, since the row count is brought up to date here.
void finish(Dataset& dst, bool withTags) {
    dst.updateRowcount();
    dst.bRowtag = withTags;
}

}  // namespace

// Rounds up, so an incomplete last row counts as a row: 11 cells in 4 columns give (11 + 3) / 4 =
// 3 rows. The test for no columns also keeps the division from dividing by zero.
std::int64_t tableRows(const Dataset& src) {
    if (src.colcount <= 0) return 0;
    auto cells = static_cast<std::int64_t>(src.cellCount());
    return (cells + src.colcount - 1) / src.colcount;
}

// Without tags the row's own number, from 0, stands in for the tag and is not checked against the
// table. With tags a row outside them gives an empty text.
std::string rowTag(const Dataset& src, std::int64_t row0) {
    if (!src.bRowtag) return std::to_string(row0);
    if (row0 < 0 || row0 >= static_cast<std::int64_t>(src.tagCount())) return {};
    return std::string(src.tagView(static_cast<std::size_t>(row0)));
}

// Exponents are allowed because a stored double may be written with one; without the option
// "1e+20" would be read as 1.
double leadingNumber(std::string_view text) {
    texttool::NumberOptions options;
    options.exponent = true;
    return texttool::numberAtStart(text, options).value;
}

double cellNumber(std::string_view stored) {
    std::string_view t = stored;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    // The infinities are stored as words, the same ones nonFiniteText writes, and are recognised
    // before the digits are read. They match in this exact spelling only, after blanks and tabs
    // around them are taken off.
    if (t == "Inf" || t == "+Inf") return std::numeric_limits<double>::infinity();
    if (t == "-Inf") return -std::numeric_limits<double>::infinity();
    return leadingNumber(stored);
}

namespace {

// A number that no digits write: an infinity as the analyses write it, no number as empty.
std::string nonFiniteText(double value) {
    // NaN has to be tested first: it compares false with 0 and would otherwise come out as "Inf".
    if (std::isnan(value)) return {};
    return value < 0 ? "-Inf" : "Inf";
}

}  // namespace

// Writes the plain digits first and then sets the user's signs: 1234567.891 with 2 decimals, '.'
// and ',' becomes "1234567.89" and then "1.234.567,89". The rounding is done by to_chars, before
// the grouping.
std::string formatGrouped(double value, int decimals, char thousandsSign, char decimalSign) {
    if (!std::isfinite(value)) return nonFiniteText(value);
    // Fixed notation of the largest double takes 309 digits before the point, so the buffer has
    // room for those, a sign, the point and the 2 decimals asked for in this code.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string plain(buf, res.ptr);
    bool negative = !plain.empty() && plain[0] == '-';
    // The sign is taken off before grouping, because the loop below counts characters: "-123456"
    // would otherwise become "-.123.456".
    if (negative) plain.erase(0, 1);
    std::string intPart = plain;
    std::string fracPart;
    if (auto dot = plain.find('.'); dot != std::string::npos) {
        intPart = plain.substr(0, dot);
        fracPart = plain.substr(dot + 1);
    }
    // No minus sign on a value that rounds to zero.
    if (negative && intPart.find_first_not_of('0') == std::string::npos &&
        fracPart.find_first_not_of('0') == std::string::npos)
        negative = false;
    std::string grouped;
    int count = 0;
    // Walks from the last digit to the first, as groups of three are counted from the right, and
    // builds the text backwards. The test on count keeps a separator from being set behind the
    // last digit.
    for (auto it = intPart.rbegin(); it != intPart.rend(); ++it) {
        if (count > 0 && count % 3 == 0) grouped.push_back(thousandsSign);
        grouped.push_back(*it);
        ++count;
    }
    std::reverse(grouped.begin(), grouped.end());
    std::string out = negative ? "-" + grouped : grouped;
    // With 0 decimals neither the decimal sign nor a fraction is written, so 1234.6 shows as
    // "1.235".
    if (decimals > 0) {
        out.push_back(decimalSign);
        out += fracPart;
    }
    return out;
}

std::string cellDisplayText(std::string_view stored, std::int64_t type, const NumberSigns& s) {
    switch (type) {
        case kTypeAmount: return formatGrouped(cellNumber(stored), 2, s.thousands, s.decimal);
        case kTypeCount:
            // An empty whole-number cell is a missing value (a country without a score, a NULL
            // field), not a zero: it stays empty.
            if (stored.find_first_not_of(" \t") == std::string_view::npos) return {};
            return formatGrouped(cellNumber(stored), 0, s.thousands, s.decimal);
        // The first character of a mixed cell tells its kind and the rest is the value: 'S' text
        // as it stands, 'R' a number with 2 decimals, 'I' a whole number. "R1234.5" shows as
        // "1.234,50" with Dutch signs. An unknown letter shows nothing.
        case kTypeMixed: {
            if (stored.empty()) return {};
            std::string_view rest = stored.substr(1);
            switch (stored[0]) {
                case 'S': return std::string(rest);
                case 'R': return formatGrouped(cellNumber(rest), 2, s.thousands, s.decimal);
                case 'I': return formatGrouped(cellNumber(rest), 0, s.thousands, s.decimal);
                default: return {};
            }
        }
        // A yes/no cell has no text to show; cellChecked reads its state.
        case kTypeBool: return {};
        default: return std::string(stored);
    }
}

bool cellChecked(std::string_view stored) { return textEquals(stored, "true"); }

// Mixed columns are left out although they can hold numbers, since they can hold texts as well.
bool isRightAligned(std::int64_t type) { return type == kTypeAmount || type == kTypeCount; }

int columnWidth(std::int64_t type) {
    switch (type) {
        case kTypeAmount:
        case kTypeCount: return 100;
        case kTypeDate:
        case kTypeCode: return 90;
        default: return 250;
    }
}

bool bTrueFalse(std::string_view text) { return toLowerAscii(text) == "true"; }

// Copies headings and types but no rows. GetHead and GetType count columns from 1, while cellAt
// counts from 0. For a paged source the new list gets page storage with the same columns, which
// lets copyRow add row numbers instead of cells.
std::shared_ptr<Dataset> emptyLike(const Dataset& src) {
    auto dst = std::make_shared<Dataset>();
    for (std::int64_t c = 1; c <= src.colcount; ++c) dst->AddHead(src.GetHead(c), src.GetType(c));
    if (src.paged) dst->paged = src.paged->derived(src.paged->columns());
    return dst;
}

// Keeps a row when one of its cells contains the text. The stored form is searched, so an amount
// is found as "1598.93" and not as "1.598,93"; quickFilterRows looks at the shown form too.
std::shared_ptr<Dataset> searchRows(const Dataset& src, std::string_view text) {
    auto dst = emptyLike(src);
    const std::int64_t rows = rowsOf(src);
    const AnyCaseText wanted(text);
    for (std::int64_t r = 0; r < rows; ++r) {
        for (std::int64_t c = 0; c < src.colcount; ++c) {
            if (wanted.foundIn(cellAt(src, r, c))) {
                copyRow(src, r, *dst, src.bRowtag);
                // One matching cell is enough; going on would copy the row again for each further
                // match.
                break;
            }
        }
    }
    finish(*dst, src.bRowtag);
    return dst;
}

namespace {

bool isNumberColumn(std::int64_t type) { return type == kTypeAmount || type == kTypeCount || type == kTypeMixed; }

// The decimals a number cell is shown with: 2 for an amount, 0 for a whole number; a mixed cell by
// its letter; -1 for a cell that shows no number.
int shownDecimals(std::string_view cell, std::int64_t type) {
    switch (type) {
        case kTypeAmount: return 2;
        case kTypeCount: return 0;
        case kTypeMixed:
            if (cell.empty()) return -1;
            return cell[0] == 'R' ? 2 : cell[0] == 'I' ? 0 : -1;
        default: return -1;
    }
}

// A typed number: the whole text read as the user's language writes numbers, failing that as the
// program stores them (numbertext::typedNumber, the one reader of typed numbers).
std::optional<double> typedNumber(std::string_view text, const NumberSigns& signs) {
    return numbertext::typedNumber(text, numbertext::Signs{std::string(1, signs.thousands), std::string(1, signs.decimal)});
}

// The typed number as a cell with `decimals` shows it; empty when the number has more decimals than
// that (5.5 is no whole number, 1000.004 no amount of the list).
std::string shownForm(std::optional<double> typed, int decimals, const NumberSigns& signs) {
    // Gives the text to compare with a shown cell: 5.5 with 0 decimals lies 0.5 from the nearest
    // whole number and gives an empty text, with 2 decimals it gives "5,50" in Dutch signs. The
    // tolerance is there because a product such as 0.29 * 100 is not exactly 29 in binary.
    if (!typed) return {};
    const double scaled = *typed * std::pow(10.0, decimals);
    if (std::fabs(scaled - std::nearbyint(scaled)) > 1e-6 * std::max(1.0, std::fabs(scaled))) return {};
    return formatGrouped(*typed, decimals, signs.thousands, signs.decimal);
}

// The typed text as the list would show its digit groups: where the list sets them apart with a
// plain blank (French), a no-break or narrow no-break blank between two digits (as the program's
// messages write them, or a keyboard gives them) becomes that blank.
std::string withListGroupBlanks(const std::string& typed, const NumberSigns& signs) {
    // Only a list that groups with a plain blank needs this; with other grouping signs the typed
    // text is compared as it is.
    if (signs.thousands != ' ') return typed;
    auto digitAt = [&typed](std::size_t i) { return i < typed.size() && typed[i] >= '0' && typed[i] <= '9'; };
    std::string out;
    out.reserve(typed.size());
    for (std::size_t i = 0; i < typed.size();) {
        const std::string_view rest = std::string_view(typed).substr(i);
        // The length in UTF-8 bytes of the special blank found here, 2 or 3, or 0 for any other
        // character. The loop then skips the whole character and not just its first byte.
        const std::size_t n = rest.starts_with("\xC2\xA0") ? 2 : rest.starts_with("\xE2\x80\xAF") ? 3 : 0;
        // Requires a digit on both sides, so a no-break blank between words is kept. The test i >
        // 0 comes before i - 1, which would wrap around at the start of the text.
        if (n > 0 && i > 0 && digitAt(i - 1) && digitAt(i + n)) {
            out += ' ';
            i += n;
            continue;
        }
        out += typed[i++];
    }
    return out;
}

}  // namespace

// Compares the stored text first and, for number columns, the shown text after that. With Dutch
// signs a cell "1598.93" is found by "1598.93" and by "1.598,93". Exact mode asks for the whole
// cell, otherwise a part is enough. The column counts from 0.
std::shared_ptr<Dataset> quickFilterRows(const Dataset& src, std::string_view text, std::int64_t column, bool exact,
                                         const NumberSigns& signs) {
    auto dst = emptyLike(src);
    const std::string wanted = trim(text);
    const AnyCaseText wantedAnyCase(wanted);
    // A column outside the type list is treated as text, so no number comparison is tried on it.
    const std::int64_t type =
        column >= 0 && column < static_cast<std::int64_t>(src.stype.size()) ? src.stype[static_cast<std::size_t>(column)]
                                                                           : kTypeText;
    // An empty filter text is kept away from the number comparison and is judged by the text
    // comparison alone.
    const bool numbers = isNumberColumn(type) && !wanted.empty();
    // Reading the typed text as a number only serves exact mode: "1598,93" and "1.598,93" then
    // lead to the same shown form. In the other mode the text may be part of a number, such as
    // "598,", and is searched for as typed.
    const std::optional<double> typed = numbers && exact ? typedNumber(wanted, signs) : std::nullopt;
    // The typed number as an amount and as a whole number are shown.
    const std::string typedShown[2] = {shownForm(typed, 0, signs), shownForm(typed, 2, signs)};
    const std::string wantedAsShown = numbers && !exact ? withListGroupBlanks(wanted, signs) : std::string();
    const std::int64_t rows = rowsOf(src);
    for (std::int64_t r = 0; r < rows; ++r) {
        std::string_view cell = cellAt(src, r, column);
        bool match = exact ? wantedAnyCase.equals(trim(cell)) : wantedAnyCase.foundIn(cell);
        if (!match && numbers) {
            const int decimals = shownDecimals(cell, type);
            if (decimals >= 0) {
                const std::string shown = cellDisplayText(cell, type, signs);
                if (exact) {
                    // Picks the typed number in the decimals of this cell, because a mixed column
                    // can hold both amounts and whole numbers. The form is empty when the number
                    // does not fit those decimals, and an empty form never matches.
                    const std::string& form = typedShown[decimals == 2 ? 1 : 0];
                    match = !form.empty() && !shown.empty() && shown == form;
                } else {
                    match = containsNoCase(shown, wantedAsShown);
                }
            }
        }
        if (match) copyRow(src, r, *dst, src.bRowtag);
    }
    finish(*dst, src.bRowtag);
    return dst;
}

// Sorts value and row number pairs and copies the rows from the ends. The lowest rows come first,
// then the highest, both in ascending order. The two groups are chosen separately: with 3 rows, n
// = 2 and both asked for, the middle row appears in both. No tags are copied, so rowTag answers
// with the row's number in the new list.
std::shared_ptr<Dataset> topBottomRows(const Dataset& src, std::int64_t column, std::int64_t n, bool highest,
                                       bool lowest) {
    auto dst = emptyLike(src);
    const std::int64_t rows = rowsOf(src);
    std::vector<std::pair<double, std::int64_t>> pairs;
    pairs.reserve(static_cast<std::size_t>(rows));
    for (std::int64_t r = 0; r < rows; ++r) pairs.emplace_back(cellNumber(cellAt(src, r, column)), r);
    // Ascending by value; equal values keep table order.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto count = static_cast<std::int64_t>(pairs.size());
    if (n > 0 && lowest) {
        // The bound also covers an n larger than the table and an empty table, where count - 1 is
        // -1 and the loop does not run.
        for (std::int64_t i = 0; i <= std::min(n - 1, count - 1); ++i)
            copyRow(src, pairs[static_cast<std::size_t>(i)].second, *dst, false);
    }
    if (n > 0 && highest) {
        // Starts n rows before the end: 5 rows and n = 3 start at index 2. The maximum with 0
        // keeps an n above the row count from giving a negative index.
        for (std::int64_t i = std::max<std::int64_t>(0, count - n); i < count; ++i)
            copyRow(src, pairs[static_cast<std::size_t>(i)].second, *dst, false);
    }
    finish(*dst, false);
    return dst;
}

// The operators are ">", "<" and "tussen", the texts parseRangeAnswer sets. Between includes both
// bounds, so with 10 and 20 a cell of 20 is kept. The result carries no tags.
std::shared_ptr<Dataset> rangeRows(const Dataset& src, std::int64_t column, std::string_view op, double value1,
                                   double value2, bool notBetween) {
    auto dst = emptyLike(src);
    const std::int64_t rows = rowsOf(src);
    for (std::int64_t r = 0; r < rows; ++r) {
        double v = cellNumber(cellAt(src, r, column));
        bool match = false;
        if (op == ">")
            match = v > value1;
        else if (op == "<")
            match = v < value1;
        else if (op == "tussen")
            match = value1 <= v && v <= value2;
        // Turns the result around, so not between leaves out the bounds themselves: with 10 and 20
        // a cell of 20 is dropped and 20.01 is kept. An unknown operator matches nothing, and
        // turned around it matches all rows.
        if (notBetween) match = !match;
        if (match) copyRow(src, r, *dst, false);
    }
    finish(*dst, false);
    return dst;
}

// Makes one row for each different text in the column, followed by the sums of the amount and
// count columns. Keys are compared as stored, so a difference in letter case or blanks makes a
// separate group. The column counts from 0.
std::shared_ptr<Dataset> pivotOnColumn(const Dataset& src, std::int64_t column) {
    std::vector<std::int64_t> valueCols;
    for (std::int64_t c = 1; c <= src.colcount; ++c) {
        // Headings and types count from 1, the cells from 0, hence c - 1 here and the + 1 when the
        // headings are added below. When the key column is itself an amount or count, it is summed
        // as well.
        auto t = src.GetType(c);
        if (t == kTypeAmount || t == kTypeCount) valueCols.push_back(c - 1);
    }
    // The map only finds a group's number; keys and sums are indexed by that number. This keeps
    // the groups in the order in which they first appear, which the unordered map alone would not
    // give.
    std::unordered_map<std::string, std::size_t> index;
    std::vector<std::string> keys;
    std::vector<std::vector<double>> sums;
    const std::int64_t rows = rowsOf(src);
    for (std::int64_t r = 0; r < rows; ++r) {
        std::string key(cellAt(src, r, column));
        auto it = index.find(key);
        std::size_t g;
        if (it == index.end()) {
            g = keys.size();
            index.emplace(key, g);
            keys.push_back(key);
            sums.emplace_back(valueCols.size(), 0.0);
        } else {
            g = it->second;
        }
        for (std::size_t v = 0; v < valueCols.size(); ++v) sums[g][v] += cellNumber(cellAt(src, r, valueCols[v]));
    }
    auto dst = std::make_shared<Dataset>();
    // The key column keeps its column's type, so that amounts and counts read as the list shows
    // them beside the sums ("1.598,93", not "1598.93").
    dst->AddHead(src.GetHead(column + 1), src.GetType(column + 1));
    for (auto c : valueCols) dst->AddHead(src.GetHead(c + 1), src.GetType(c + 1));
    for (std::size_t g = 0; g < keys.size(); ++g) {
        dst->appendCell(keys[g]);
        // An infinite sum is written as the word that cellNumber reads back, so the new list can
        // be filtered or summed again.
        for (double s : sums[g]) dst->appendCell(std::isfinite(s) ? formatNumber(s) : nonFiniteText(s));
    }
    finish(*dst, false);
    return dst;
}

// Gives one row per amount or count column: its heading and its sum. Mixed columns are left out.
// The sum of a count column is also written with 2 decimals, because the total column has the
// amount type.
std::shared_ptr<Dataset> columnTotals(const Dataset& src, const std::string& nameTitle, const std::string& totalTitle) {
    auto dst = std::make_shared<Dataset>();
    dst->AddHead(nameTitle, kTypeText);
    dst->AddHead(totalTitle, kTypeAmount);
    const std::int64_t rows = rowsOf(src);
    for (std::int64_t c = 0; c < src.colcount; ++c) {
        auto t = src.GetType(c + 1);
        if (t != kTypeAmount && t != kTypeCount) continue;
        double sum = 0.0;
        for (std::int64_t r = 0; r < rows; ++r) sum += cellNumber(cellAt(src, r, c));
        dst->appendCell(src.GetHead(c + 1));
        dst->appendCell(std::isfinite(sum) ? formatFixed(sum, 2) : nonFiniteText(sum));
    }
    finish(*dst, false);
    return dst;
}

// The column counts from 1 here, unlike in the filter and pivot functions, where it counts from 0.
// A number outside the table removes nothing.
std::shared_ptr<Dataset> withoutColumn(const Dataset& src, std::int64_t column) {
    auto dst = std::make_shared<Dataset>();
    for (std::int64_t c = 1; c <= src.colcount; ++c)
        if (c != column) dst->AddHead(src.GetHead(c), src.GetType(c));
    const std::int64_t rows = rowsOf(src);
    if (src.paged) {
        // The same rows without the column: only which of the source's columns are shown changes.
        std::vector<int> columns;
        // Compares by position in the shown columns, but passes on the value at that position,
        // which names the source's column. After an earlier removal the two can differ.
        for (std::size_t c = 0; c < src.paged->columns().size(); ++c)
            if (static_cast<std::int64_t>(c) + 1 != column) columns.push_back(src.paged->columns()[c]);
        dst->paged = src.paged->derived(std::move(columns));
        dst->paged->reserve(src.paged->size());
        // The rows are added by number, so no cells are read to make the new list.
        for (std::size_t r = 0; r < src.paged->size(); ++r) dst->paged->appendFrom(*src.paged, r);
    } else {
        for (std::int64_t r = 0; r < rows; ++r) {
            for (std::int64_t c = 0; c < src.colcount; ++c)
                if (c + 1 != column) dst->appendCell(cellAt(src, r, c));
            // A missing tag becomes an empty one, so that tags and rows stay in step.
            if (src.bRowtag)
                dst->sRowtag.push_back(r < static_cast<std::int64_t>(src.sRowtag.size())
                                           ? src.sRowtag[static_cast<std::size_t>(r)]
                                           : std::string());
        }
    }
    finish(*dst, src.bRowtag);
    // When the only column was removed there is nothing left to show, so the row count is set to 0
    // explicitly.
    if (dst->colcount == 0) dst->rowcount = 0;
    return dst;
}

std::string quickFilterTitle(const std::string& text330, const std::string& heading, const std::string& text331,
                             const std::string& text) {
    return text330 + " " + heading + " " + text331 + " " + text;
}

std::string topBottomTitle(const std::string& heading) { return "Top/Laagste uit kolom " + heading; }

// For example "Filter (niet tussen) op kolom amnt" or "Filter (>) op kolom amnt".
std::string rangeTitle(std::string_view op, bool notBetween, const std::string& heading) {
    return "Filter (" + std::string(notBetween ? "niet " : "") + std::string(op) + ") op kolom " + heading;
}

// titleFilterSuffix looks for the words "Draaitabel op" in the window name, so a change to this
// text must be made there too.
std::string pivotTitle(std::int64_t column) { return "Draaitabel op kolom " + std::to_string(column); }

// Writes tab-separated lines that end in CR LF. Headings keep their characters, while the cells
// pass through NonASCIIReplace. Without rows the result is empty, headings included, and a row
// without cells adds no line.
std::string listCopyText(const std::vector<std::string>& headings, const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty()) return {};
    std::string out;
    auto line = [&out](const std::vector<std::string>& cells, bool clean) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            out += clean ? DECLenFUNCT::NonASCIIReplace(cells[i]) : cells[i];
            out += (i + 1 == cells.size()) ? "\r\n" : "\t";
        }
    };
    line(headings, false);
    for (const auto& r : rows) line(r, true);
    return out;
}

// Puts a tab behind each cell, the last one included, and no line end, unlike the lines of
// listCopyText.
std::string rowCopyText(const std::vector<std::string>& cells) {
    std::string out;
    for (const auto& c : cells) {
        out += DECLenFUNCT::NonASCIIReplace(c);
        out += '\t';
    }
    return out;
}

namespace {
// The IBAN check's messages: one list text of the language table.
constexpr const char* kIbanMessages =
    "%1 is een geldige IBAN nummer.\nGeen geldige IBAN nummer!\nGeen IBAN in tekst gevonden.\n%1 is gevonden.";
}  // namespace

std::string ibanCheckMessage(const std::string& iban, bool valid) {
    return tekstRegel(TextId::Text1IsAValid, valid ? 0 : 1, kIbanMessages, {iban});
}

std::string ibanFoundMessage(const std::string& found) {
    return tekstRegel(TextId::Text1IsAValid, found.empty() ? 2 : 3, kIbanMessages, {found});
}

// The "|" separates the lines of the report. The kinds "V" and "H" get a status and a sequence
// number, all other kinds a period.
std::string taxReportText(const TaxFields& f) {
    std::vector<std::string> lines{f.soortBELnaam, "Fiscaalnummer : " + f.bsn, "jaar : " + f.belJaar,
                                   "Aanslagnummer: " + f.aanslagnummer};
    if (f.soortBEL == "V" || f.soortBEL == "H") {
        lines.push_back("Status: " + f.periodeNaam);
        lines.push_back("Volgnummer :" + f.volgnr);
    } else {
        lines.push_back("Periode: " + f.periode + " " + f.periodeType + " (" + f.periodeNaam + ")");
    }
    return join(lines, "|");
}

// These tests come back in doubleClickCalls, where each marked heading has an action, so a change
// here usually belongs there too. SanctionNm has an action there without being marked.
bool isMarkedColumn(const std::string& head, const std::string& firstHead, const std::string& title,
                    const TitleTexts& t) {
    bool marked = textEquals(head, "PartyIBAN") || textEquals(head, "PartyNM") || textEquals(head, "CountDouble") ||
                  equalsText(head, t.t329) || textEquals(head, "amnt") || textEquals(head, "Zoekterm");
    // The totals headings count only when the first column shows weekdays or holidays, because the
    // double-click action takes its arguments from that column.
    if (!marked && (textEquals(head, "TOTALBookDt") || textEquals(head, "TOTALValDt")) &&
        (equalsText(firstHead, t.t328) || textEquals(firstHead, "Feestdag")))
        marked = true;
    if (equalsText(title, t.t383) && textEquals(head, "RiskScore")) marked = true;
    if (equalsText(title, t.t384) && textEquals(head, "flag")) marked = true;
    if (equalsText(title, t.t368) && head.find('-') != std::string::npos) marked = true;
    return marked;
}

// Looks for a part of the heading, and a later test overrules an earlier one: a heading with both
// "country" and "Ccy" gives Currency. The order of the tests is therefore part of the result.
TooltipKind tooltipKind(const std::string& head) {
    TooltipKind kind = TooltipKind::None;
    if (containsNoCase(head, "country")) kind = TooltipKind::Country;
    if (containsNoCase(head, "PartyCtry")) kind = TooltipKind::Country;
    if (containsNoCase(head, "Ccy")) kind = TooltipKind::Currency;
    if (containsNoCase(head, "PrtryCd")) kind = TooltipKind::BankCode;
    if (containsNoCase(head, "SubFmlyCd")) kind = TooltipKind::IsoCode;
    return kind;
}

// Collects the actions for a double-clicked cell; one heading can meet several tests, and the
// calls keep the order of the tests. Most arguments come from the clicked row, but CountDouble and
// the period columns read the selected row and give no call when none is selected.
std::vector<DrillCall> doubleClickCalls(const ListView& list, std::int64_t row, std::int64_t col,
                                        std::int64_t selectedRow, const std::string& title, const TitleTexts& t) {
    std::vector<DrillCall> calls;
    // Leaves early for a click outside the cells. Past this line there is at least one heading and
    // col is a valid index.
    if (row < 0 || col < 0 || col >= static_cast<std::int64_t>(list.headings.size())) return calls;
    const std::string head = list.headings[static_cast<std::size_t>(col)];
    const std::string firstHead = list.headings.empty() ? std::string() : list.headings[0];
    const std::string cell = list.cell ? list.cell(row, col) : std::string();
    auto at = [&](std::int64_t r, std::int64_t c) { return list.cell ? list.cell(r, c) : std::string(); };
    // An amount as a number text: the stored one, else the shown one read back.
    auto amountAt = [&](std::int64_t r, std::int64_t c) {
        // The stored text is preferred because it does not depend on the language's signs. Without
        // it the shown text is read back: "1.598,93" becomes "1598.93".
        if (list.stored) return trim(list.stored(r, c));
        return DECLenFUNCT::NormalizeDecimalString(withoutDigitGroupBlanks(at(r, c)));
    };

    if (textEquals(head, "PartyIBAN")) calls.push_back({DrillKind::IBAN, {cell}});
    if (textEquals(head, "PartyNM")) calls.push_back({DrillKind::Name, {cell}});
    if (textEquals(head, "SanctionNm")) calls.push_back({DrillKind::SanctionDetails, {list.tag ? list.tag(row) : ""}});
    if (equalsText(title, t.t383) && textEquals(head, "RiskScore") && !cell.empty())
        calls.push_back({DrillKind::RiskScore, {"RISKSC", cell}});
    if (equalsText(title, t.t384) && textEquals(head, "flag") && !cell.empty())
        calls.push_back({DrillKind::RiskFlag, {"RISKFL", cell}});
    if (textEquals(head, "Zoekterm") && !cell.empty()) calls.push_back({DrillKind::SearchTerm, {cell}});
    // The arguments are the first four cells of the selected row in column order, with the first
    // one as a number text.
    if (textEquals(head, "CountDouble") && selectedRow >= 0)
        calls.push_back({DrillKind::Doubles,
                         {amountAt(selectedRow, 0), at(selectedRow, 1), at(selectedRow, 2), at(selectedRow, 3)}});
    if (equalsText(title, t.t368) && head.find('-') != std::string::npos && selectedRow >= 0)
        calls.push_back({DrillKind::PeriodTransactions, {head, at(selectedRow, 2), at(selectedRow, 0)}});
    bool totals = textEquals(head, "TOTALBookDt") || textEquals(head, "TOTALValDt");
    if (totals && equalsText(firstHead, t.t328)) {
        // Only the first character of the row's first cell is passed on, together with the
        // heading, which tells whether booking or value dates were totalled.
        std::string first = at(row, 0);
        calls.push_back({DrillKind::Weekday, {first.substr(0, first.empty() ? 0 : 1), head}});
    }
    // The second cell goes first, then the heading, then the first cell; the order differs from
    // that of the columns.
    if (totals && textEquals(firstHead, "Feestdag"))
        calls.push_back({DrillKind::Holiday, {at(row, 1), head, at(row, 0)}});
    if (equalsText(head, t.t329) && !cell.empty()) {
        DrillCall c{DrillKind::FirstDigit, {cell}};
        // The cell's text goes along as argument and its whole part as number, so "7" gives both
        // "7" and 7.
        c.number = static_cast<std::int64_t>(std::trunc(leadingNumber(cell)));
        calls.push_back(c);
    }
    if (textEquals(head, "amnt") && !cell.empty())
        calls.push_back(
            {DrillKind::Amount, {list.stored ? trim(list.stored(row, col)) : withoutDigitGroupBlanks(cell)}});
    return calls;
}

// Builds the menu for the clicked column: the fixed entries, then those that fit its type or
// heading. "-" is a separator. The entries carry no action of their own; menuAction finds it from
// the text, so both must use the same MenuTexts.
std::vector<MenuEntry> contextMenuEntries(const MenuTexts& t, std::int64_t pointerType,
                                          const std::string& clickedHead) {
    std::vector<MenuEntry> e{{t.t317, ""}, {t.t318, ""}, {t.t319, ""}, {"-", ""},
                             {t.t320, ""}, {t.t321, ""}, {t.t322, ""}, {t.t395, ""}};
    // Top 10 and range compare numbers, so they are offered for amount and count columns only.
    if (pointerType == kTypeAmount || pointerType == kTypeCount) {
        e.push_back({"-", ""});
        e.push_back({"Top 10", ""});
        e.push_back({t.t394, ""});
    }
    if (textEquals(clickedHead, "PartyIBAN")) e.push_back({t.t323, ""});
    if (textEquals(clickedHead, "Ustrd") || textEquals(clickedHead, "AddtlNtryInf")) e.push_back({t.t324, ""});
    if (textEquals(clickedHead, "Ustrd") || textEquals(clickedHead, "AddtlNtryInf") ||
        textEquals(clickedHead, "RmtInfRef"))
        e.push_back({t.t325, ""});
    e.push_back({"-", ""});
    e.push_back({t.t398, ""});
    return e;
}

// Translates a chosen menu text back to its action. The comparison is by text, so if a language
// has the same text for two entries, the first in these tables wins. A text missing from the
// language table never matches, and an unknown text gives None.
MenuAction menuAction(const MenuTexts& t, const std::string& text) {
    const std::pair<const std::string*, MenuAction> order[] = {
        {&t.t317, MenuAction::CopyList},    {&t.t319, MenuAction::CopyCell}, {&t.t318, MenuAction::CopyRow},
        {&t.t320, MenuAction::QuickFilter}, {&t.t321, MenuAction::Search},   {&t.t322, MenuAction::Totals},
    };
    for (const auto& [txt, action] : order)
        if (equalsText(text, *txt)) return action;
    if (textEquals(text, "Top 10")) return MenuAction::TopBottom;
    const std::pair<const std::string*, MenuAction> rest[] = {
        {&t.t394, MenuAction::Range},    {&t.t395, MenuAction::Pivot},     {&t.t325, MenuAction::TaxReport},
        {&t.t324, MenuAction::FindIBAN}, {&t.t323, MenuAction::CheckIBAN}, {&t.t398, MenuAction::DeleteColumn},
    };
    for (const auto& [txt, action] : rest)
        if (equalsText(text, *txt)) return action;
    return MenuAction::None;
}

// Reads an answer of the form "highest|lowest|number": "1|0|10" asks for the 10 highest rows. An
// empty answer returns false and leaves out unchanged. The number is cut to a whole one but not
// limited; topBottomRows ignores 0 and less.
bool parseTopBottomAnswer(const std::string& answer, TopBottomRequest& out) {
    if (answer.empty()) return false;
    auto parts = split(answer, "|");
    // Fills up missing parts with empty texts, so the three indexes below exist for a short answer
    // too.
    parts.resize(std::max<std::size_t>(parts.size(), 3));
    out.highest = parts[0] == "1";
    out.lowest = parts[1] == "1";
    out.n = static_cast<std::int64_t>(std::trunc(leadingNumber(parts[2])));
    return true;
}

// Reads "operator|value|value": "n|10|20" becomes "tussen" with notBetween set and the bounds 10
// and 20. True means the operator was known, not that the values are usable; the caller has to
// look at notANumber for that.
bool parseRangeAnswer(const std::string& answer, RangeRequest& out) {
    if (answer.empty()) return false;
    auto parts = split(answer, "|");
    parts.resize(std::max<std::size_t>(parts.size(), 3));
    // Clears what an earlier answer may have left, since not all fields are set on the paths
    // below.
    out.value1 = out.value2 = 0;
    out.notANumber = 0;
    out.notBetween = false;
    if (parts[0] == ">")
        out.op = ">";
    else if (parts[0] == "<")
        out.op = "<";
    else if (parts[0] == "t")
        out.op = "tussen";
    else if (parts[0] == "n") {
        out.op = "tussen";
        out.notBetween = true;
    } else
        return false;
    // The values as the user's language writes numbers (or in the stored form); between and not
    // between take both, greater and smaller the first.
    const int needed = out.op == "tussen" ? 2 : 1;
    // Keeps the number of the first needed value that cannot be read: "t|10|abc" gives value1 = 10
    // and notANumber = 2. For ">" and "<" a second value that cannot be read is passed over, so
    // ">|5|" is a complete answer.
    for (int i = 1; i <= 2; ++i) {
        const std::optional<double> typed = numbertext::typedNumber(parts[static_cast<std::size_t>(i)]);
        if (typed)
            (i == 1 ? out.value1 : out.value2) = *typed;
        else if (i <= needed && out.notANumber == 0)
            out.notANumber = i;
    }
    return true;
}

// Tells which value was left blank: 1 or 2, or 0 when none is missing. "t|5" gives 2 because the
// absent part is filled up as empty, while ">|5" gives 0. An empty answer also gives 0.
int emptyRangeValue(const std::string& answer) {
    if (answer.empty()) return 0;
    auto parts = split(answer, "|");
    parts.resize(std::max<std::size_t>(parts.size(), 3));
    if (trim(parts[1]).empty()) return 1;
    // Between and not between take both bounds.
    if ((parts[0] == "t" || parts[0] == "n") && trim(parts[2]).empty()) return 2;
    return 0;
}

// Joins the question, the value "true" and a second label with "|", for example "Geef filter voor
// veld amnt:|true|Exacte woorden".
std::string quickFilterRequest(const std::string& heading) {
    return tekst(TextId::FilterForField1, "Geef filter voor veld %1:", {heading}) + "|true|" +
           tekst(TextId::ExactWords, "Exacte woorden");
}

// Adds nothing when the window name already says it is a filter or pivot list, or when there is no
// label.
std::string titleFilterSuffix(const std::string& windowName, const std::string& filterLabel) {
    if (containsNoCase(windowName, "Filter op") || containsNoCase(windowName, "Draaitabel op") || filterLabel.empty())
        return std::string();
    return " - " + filterLabel;
}

std::string windowTitle(const std::string& windowName, const std::string& filterLabel) {
    // The name (which may come from the data: a chat's title, a counterparty) in a direction of its own.
    return tekst(TextId::Details1, "Details - %1", {unicodetext::isolatedTitle(windowName)}) +
           unicodetext::isolatedTitle(titleFilterSuffix(windowName, filterLabel));
}

// The range is tested before the cast, because casting a double that does not fit the integer type
// is undefined. "12.7" gives 12; a value beyond a billion either way gives 0 and is not cut to the
// limit.
std::int64_t settingNumber(const std::string& text) {
    double v = leadingNumber(text);
    if (!std::isfinite(v) || v > 1e9 || v < -1e9) return 0;
    return static_cast<std::int64_t>(std::trunc(v));
}

}  // namespace results
