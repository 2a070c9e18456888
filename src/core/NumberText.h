#pragma once
// Numbers as the user reads them, in the interface language (DECLenFUNCT::sTaal), not in the
// system's locale: "1.234,56" in Dutch and German, "1,234.56" in English, "1 234,56" in French
// (with a no-break space, so that a number never breaks over two lines). Charts, result texts and
// the result tables take their signs from here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/TextToolkit.h"

namespace numbertext {

struct Signs {
    std::string thousands;
    std::string decimal;
};

// The signs of one of the four interface languages (any letter case); Dutch for any other code.
Signs signsFor(std::string_view language);
// The signs of the interface language.
Signs interfaceSigns();

// value with `decimals` decimals (halves away from zero), digits grouped by three; no minus sign
// on a value that rounds to zero; a value that is not finite reads as 0.
std::string grouped(double value, int decimals, const Signs& signs);
// grouped() with the interface language's signs.
std::string shown(double value, int decimals);
// A decimal number written out exactly ("-1234567.89", "+12.5", "3000", "0.00001": an optional sign,
// digits, a "." and decimals; as ExactAmount::text() words an amount and the readers store one)
// in the signs given: the whole part grouped by three, the decimals as written, the sign kept ("+"
// included). Never through a double, so an amount of 18 digits stays exact. A text that is no such
// number comes back unchanged.
std::string groupedDecimal(std::string_view decimal, const Signs& signs);

// ---- The figures of the warnings, in the interface language's signs ----
// Every amount and count a warning names (a statement's totals, a row left out, an amount rounded)
// goes through these, so that every reader and writer tells them alike.
// A decimal text as groupedDecimal() writes it.
std::string shownDecimal(std::string_view decimal);
// An amount exactly (ExactAmount::text(): two decimals at least).
std::string shownAmount(const texttool::ExactAmount& amount);
// A difference: with "+" when it is not negative.
std::string shownDifference(const texttool::ExactAmount& amount);
// A count, and the difference of two counts (with "+" when it is not negative).
std::string shownCount(std::int64_t count);
std::string shownCountDifference(std::int64_t difference);

// A probability (a p-value) as a decimal number with four decimals; every p-value below 0.0001,
// zero included, reads "< 0,0001" (in the interface language's signs), never in scientific notation.
std::string probability(double p);

// ---- Numbers the user types ----
// The one reader of a number typed into a filter, a range or a search field: the whole text (blanks
// around it aside) read as the language writes numbers (its decimal mark; its thousands sign, a
// blank, a no-break blank or a narrow no-break blank every three digits, or none); failing that, as
// the program stores numbers ("." as decimal mark, no thousands signs). Nothing when the text is no
// number either way. So "2000,5" and "2 000,5" are 2000.5 in French, "1.000" is 1000 in Dutch,
// "2,000.5" is 2000.5 in English, and "2000.5" is 2000.5 in every language. A whole part that begins
// with a 0 has no groups: "0.925" is 0.925 in every language, never 925.
std::optional<double> typedNumber(std::string_view text, const Signs& signs);
// typedNumber() with the interface language's signs.
std::optional<double> typedNumber(std::string_view text);
// A typed number as the program stores and compares numbers ("." as decimal mark, no grouping, the
// shortest exact form: "2000.5", "-12", "1000"); empty when the text is no number.
std::string typedAsStored(std::string_view text);

}  // namespace numbertext
