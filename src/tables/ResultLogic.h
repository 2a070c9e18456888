#pragma once
// The result window's logic without widgets: number texts, cell display texts, the tables derived
// from a shown table (search, quick filter, top/bottom, range, pivot, totals, column removal), the
// clipboard texts, the marked drill-down columns, the tooltip columns, the double-click dispatch and
// the context menu's entries and answers. The window (ADFWindowDetails) only wires these to Qt.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/Dataset.h"

namespace DECLenFUNCT {
// An amount as the list shows it (1.234,56 or 1,234.56) as a point-decimal text (1234.56).
std::string NormalizeDecimalString(std::string_view value);
// A number as the list shows it as a point-decimal text, for the selection sum.
std::string NormaliseerGetalString(std::string_view value);
// Every byte above 127 becomes a space (the list and row copies).
std::string NonASCIIReplace(std::string_view text);
}  // namespace DECLenFUNCT

namespace results {

// Plain text-to-number conversion: the longest leading part that forms a decimal number with "."
// as decimal mark (leading blanks and one sign allowed); 0 when there is none.
double leadingNumber(std::string_view text);

// The number a number cell holds: leadingNumber, and the text the analyses write for a number
// beyond any finite one ("Inf", "-Inf", as SQLite writes it; a data set from elsewhere can hold
// 1e999) as that infinity, so that such a cell is shown, summed and sorted as what it holds, never
// as 0. What the cells' display, totals, pivot sums, top/bottom and range filters read.
double cellNumber(std::string_view stored);

// Number formats of the list: "-###,###,###,##0.00" (decimals 2) and "-###,###,###,##0" (decimals 0)
// with the given signs. Halves round away from zero. An infinity is written "Inf" or "-Inf" (as the
// cell holds it), a value that is no number (the sum of both infinities) empty.
std::string formatGrouped(double value, int decimals, char thousandsSign, char decimalSign);

struct NumberSigns {
    char thousands = ',';
    char decimal = '.';
};

// What a cell of a column of the given type code shows. checked is set for type 7.
std::string cellDisplayText(std::string_view stored, std::int64_t type, const NumberSigns& signs);
bool cellChecked(std::string_view stored);  // type 7: ticked when "true" (any case)
bool isRightAligned(std::int64_t type);
int columnWidth(std::int64_t type);

// True exactly when the text in lower case is "true".
bool bTrueFalse(std::string_view text);

// ---- Derived tables -------------------------------------------------------------------------

// Rows of a table as its cells give them: whole rows plus a short last row (whose missing cells read
// empty). Every reader of cells here is bounds-safe on such a table.
std::int64_t tableRows(const Dataset& src);
// The tag of list row k (0-based): the table's row tag, or k when the table has no row tags.
std::string rowTag(const Dataset& src, std::int64_t row0);

// Empty copy of the columns (titles and type codes) of a table.
std::shared_ptr<Dataset> emptyLike(const Dataset& src);

// Rows in which some cell contains the text (case ignored); row tags copied (trimmed).
std::shared_ptr<Dataset> searchRows(const Dataset& src, std::string_view text);
// Rows whose cell in column (0-based) equals (exact) or contains the text, case ignored; row tags
// copied. A cell of a number column (amount, whole number, mixed) also matches by what the list shows
// for it with the signs (cellDisplayText): the exact match reads the text as a number the way the
// user writes it (the signs' decimal mark, thousands signs optional; "1000", "1000.00" and
// "1,000.00" with English signs) and compares it as the cell shows it, so every cell that shows
// "1,000.00" is found; contains looks in the shown text too (where the list sets digit groups apart
// with a blank, a no-break blank typed between digits counts as that blank). The stored text still
// matches as typed.
std::shared_ptr<Dataset> quickFilterRows(const Dataset& src, std::string_view text, std::int64_t column, bool exact,
                                         const NumberSigns& signs = {});
// The n lowest (lowest) followed by the n highest (highest) rows of a column, each ascending.
std::shared_ptr<Dataset> topBottomRows(const Dataset& src, std::int64_t column, std::int64_t n, bool highest,
                                       bool lowest);
// Rows whose value in column is > / < first bound, or between both bounds ("tussen"); negated when
// notBetween is set.
std::shared_ptr<Dataset> rangeRows(const Dataset& src, std::int64_t column, std::string_view op, double value1,
                                   double value2, bool notBetween);
// One row per distinct text of column (first appearance order) with the sums of the amount and count
// columns.
std::shared_ptr<Dataset> pivotOnColumn(const Dataset& src, std::int64_t column);
// Totals of every amount and count column (all rows, stored values): headings are the two titles.
std::shared_ptr<Dataset> columnTotals(const Dataset& src, const std::string& nameTitle, const std::string& totalTitle);
// The table without table column (1-based); row tags kept.
std::shared_ptr<Dataset> withoutColumn(const Dataset& src, std::int64_t column);

// Window titles of derived tables.
std::string quickFilterTitle(const std::string& text330, const std::string& heading, const std::string& text331,
                             const std::string& text);
std::string topBottomTitle(const std::string& heading);
std::string rangeTitle(std::string_view op, bool notBetween, const std::string& heading);
std::string pivotTitle(std::int64_t column);

// ---- Clipboard texts ------------------------------------------------------------------------

// headings TAB-separated + CR LF, then every row likewise with NonASCIIReplace; empty when no rows.
std::string listCopyText(const std::vector<std::string>& headings, const std::vector<std::vector<std::string>>& rows);
// Every cell followed by TAB (the last too), NonASCIIReplace'd, no line end.
std::string rowCopyText(const std::vector<std::string>& cells);

// ---- Checks of a cell -------------------------------------------------------------------------

std::string ibanCheckMessage(const std::string& iban, bool valid);
std::string ibanFoundMessage(const std::string& found);

struct TaxFields {
    std::string soortBEL, soortBELnaam, bsn, belJaar, aanslagnummer, periode, periodeType, periodeNaam, volgnr;
};
// The tax-reference report, lines joined by "|".
std::string taxReportText(const TaxFields& f);

// ---- Marked columns and tooltips --------------------------------------------------------------

struct TitleTexts {
    std::string t328, t329, t368, t383, t384;
};
// Whether a column reacts to a double-click and is marked.
bool isMarkedColumn(const std::string& head, const std::string& firstHead, const std::string& title,
                    const TitleTexts& t);

enum class TooltipKind { None, Country, Currency, BankCode, IsoCode };
// The tooltip of a column by its heading (the last test that holds wins).
TooltipKind tooltipKind(const std::string& head);

// ---- Double-click dispatch --------------------------------------------------------------------

enum class DrillKind {
    IBAN,                // ShowIBAN(arg1)
    Name,                // ShowNM(arg1)
    SanctionDetails,     // ShowSanctionDetails(tag)
    RiskScore,           // ShowGENTransactionDTL("RISKSC", arg1)
    RiskFlag,            // ShowGENTransactionDTL("RISKFL", arg1)
    SearchTerm,          // ShowZoekterm(arg1)
    Doubles,             // ShowDoubles(amount, side, iban, name)
    PeriodTransactions,  // ShowPeriodTransactions(month, side, iban)
    Weekday,             // Showweekdaytransactions(digit, head)
    Holiday,             // ShowFeestdagTransactions(date, head, name)
    FirstDigit,          // ShowGetalfreqentie(digit)
    Amount,              // ShowAMNT(amount)
};

struct DrillCall {
    DrillKind kind;
    std::vector<std::string> args;
    std::int64_t number = 0;  // the digit of FirstDigit
};

// What a double-click on the cell (row, col) calls, in order. cell(r, c) answers the shown text
// of a cell, stored(r, c) its text as the table holds it (an amount with all its decimals, point
// decimal), tag(r) the row tag as text; selectedRow is the list's selected row. The amount drill-downs
// take the stored text where there is one: the shown text keeps two decimals, and an amount with more
// (a converted one) would find no row.
struct ListView {
    std::vector<std::string> headings;
    std::function<std::string(std::int64_t row, std::int64_t col)> cell;
    std::function<std::string(std::int64_t row)> tag;
    std::function<std::string(std::int64_t row, std::int64_t col)> stored;
};
std::vector<DrillCall> doubleClickCalls(const ListView& list, std::int64_t row, std::int64_t col,
                                        std::int64_t selectedRow, const std::string& title, const TitleTexts& t);

// ---- Context menu -----------------------------------------------------------------------------

struct MenuEntry {
    std::string text;  // "-" is a separator
    std::string tag;
};
struct MenuTexts {
    std::string t317, t318, t319, t320, t321, t322, t323, t324, t325, t394, t395, t398;
};
// The entries of the context menu. pointerType is the type code of the column under the pointer (0
// when none); clickedHead the heading of the clicked column. Items that need column enrichment or
// the spreadsheet export are not offered.
std::vector<MenuEntry> contextMenuEntries(const MenuTexts& t, std::int64_t pointerType, const std::string& clickedHead);

enum class MenuAction {
    None,
    CopyList,
    CopyCell,
    CopyRow,
    QuickFilter,
    Search,
    Totals,
    TopBottom,
    Range,
    Pivot,
    TaxReport,
    FindIBAN,
    CheckIBAN,
    DeleteColumn
};
// The action of a chosen entry, compared in the order of the dispatch.
MenuAction menuAction(const MenuTexts& t, const std::string& text);

struct TopBottomRequest {
    bool highest = false, lowest = false;
    std::int64_t n = 0;
};
// "1|0|10" -> highest, 10 rows. Empty answer: false.
bool parseTopBottomAnswer(const std::string& answer, TopBottomRequest& out);

struct RangeRequest {
    std::string op;  // ">", "<" or "tussen"
    bool notBetween = false;
    double value1 = 0, value2 = 0;
    int notANumber = 0;  // the value field (1 or 2) the operator needs whose text is no number; 0: none
};
// ">|12,5|0" -> greater than 12.5, the values read as the interface language writes numbers or in
// the stored form (numbertext::typedNumber). Empty answer or unknown operator letter: false.
bool parseRangeAnswer(const std::string& answer, RangeRequest& out);
// The value field (1 or 2) that the answer's operator needs and the user left empty (blanks only),
// the first one when both are; 0 when every field it needs holds text or the answer is empty.
int emptyRangeValue(const std::string& answer);

// The quick-filter prompt request, in the interface language ("Geef filter voor veld PartyNm:|true|
// Exacte woorden" in Dutch).
std::string quickFilterRequest(const std::string& heading);

// The main filter in a window title: empty when the name contains "Filter op" or "Draaitabel op"
// (any case) or when no filter is active, otherwise " - " + the main filter label.
std::string titleFilterSuffix(const std::string& windowName, const std::string& filterLabel);
// Title of a result window: "Details - " + the name + its filter suffix ("Détails - " in French:
// the prefix follows the interface language).
std::string windowTitle(const std::string& windowName, const std::string& filterLabel);

// Leading whole number of a stored size setting (0 when none), fraction cut off.
std::int64_t settingNumber(const std::string& text);

}  // namespace results
