#pragma once
// Finds which of a list of search terms occur in a text, in one pass over the text whatever the
// number of terms (the search-term module's automaton, Dunmere::MultiPattern).
//
// A term occurs when its bytes appear anywhere in the text, letters A-Z and a-z compared without
// regard to case; every other byte (digits, "%", "_", the bytes of accented letters) must match
// exactly. An empty term never occurs. Terms that are equal after case folding are all reported.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analyses/MultiPattern.h"

namespace risk {

class TermSearch {
public:
    TermSearch() = default;
    explicit TermSearch(const std::vector<std::string>& terms);

    std::size_t termCount() const { return termCount_; }

    // The indexes (into the constructor's list) of the terms that occur in the pieces taken as one
    // text, ascending. The pieces are searched as if joined with nothing between them, so a caller
    // that wants a separator passes it as a piece. The answer stays valid until the next call.
    const std::vector<std::uint32_t>& find(std::initializer_list<std::string_view> pieces);

private:
    std::size_t termCount_ = 0;
    Dunmere::MultiPattern patterns_;
    std::vector<std::uint32_t> termOfPattern_;  // pattern id -> index into the term list
    std::vector<std::uint32_t> seenStamp_;      // per term: the search in which it was last found
    std::uint32_t stamp_ = 0;
    std::string text_;
    std::vector<std::uint32_t> found_;
};

}  // namespace risk
