#pragma once
// Numbers as the user reads them, in the interface language (DECLenFUNCT::sTaal), not in the
// system's locale: "1.234,56" in Dutch and German, "1,234.56" in English, "1 234,56" in French
// (with a no-break space, so that a number never breaks over two lines). Charts, result texts and
// the result tables take their signs from here.

#include <string>
#include <string_view>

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
// A probability (a p-value) as a decimal number with four decimals; below 0.0001 it reads
// "< 0,0001" (in the interface language's signs), never in scientific notation.
std::string probability(double p);

}  // namespace numbertext
