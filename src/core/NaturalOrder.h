#pragma once
// Natural order of file names: a run of digits counts by its value, every other character counts
// on its own without regard to ASCII letter case ("file2" before "file10", "a.txt" equal to "A.txt").
// Positions count characters (UTF-8 code points), not bytes.

#include <cstdint>
#include <string_view>
#include <vector>

namespace NaturalOrder {

// -1 when a sorts before b, 1 when after, 0 when the two rank equal. Digit runs of any length are
// compared by value (leading zeros dropped, then by digit count, then digit by digit), so nothing
// overflows. When one name is used up, the character lengths of the whole names decide.
// Note that this is not a strict weak order ("a1b" ranks equal to "a01" but before "a1c").
std::int64_t NaturalCompare(std::string_view a, std::string_view b);

// The order in which the merge tool's sort puts `names`: the exchange sort that compares every
// later entry j with entry i (a = names[j], b = names[i]) and trades them when j sorts first.
// Answers the original indices in their new order. Because the comparison is not a strict weak
// order, a library sort would be undefined here; this sort always ends after n(n-1)/2 comparisons.
std::vector<std::size_t> exchangeSortOrder(const std::vector<std::string_view>& names);

}  // namespace NaturalOrder
