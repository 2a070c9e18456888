#pragma once
// Finds which of a list of search terms occur in a text, in one pass over the text whatever the
// number of terms (the search-term module's automaton, Dunmere::MultiPattern).
//
// A term is looked for as the search terms look for it (analyses/Screening.h), look-alikes and all:
// a plain term in a plain text (one byte per character, as ASCII is, and no control character but
// tab and the line ends) occurs when its bytes appear anywhere in the text, letters A-Z and a-z
// compared without regard to case; when the term or the text holds any other character their search
// forms are compared (searchTermForm: hidden characters, hidden controls, accents and white-space
// runs folded away, capitals, the confusable skeleton), so that "casino" finds "CASINO", "cаsino"
// with a Cyrillic а, "Casіno" with a Ukrainian і, "ᴄᴀꜱɪɴᴏ" in small capitals, "cas\x01ino" with a
// control character, and a combining accent. Unlike a search term, "%" and "_" are characters like
// any other here. An empty term, and a term with nothing left in its search form (only hidden
// characters), never occurs. Terms that are equal after folding are all reported.
//
// A plain text is folded only when a term is not plain: with plain terms only, plain text costs one
// automaton pass as it always has.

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
    void mark(std::uint32_t term);

    std::size_t termCount_ = 0;
    // The plain terms as written, for plain text.
    Dunmere::MultiPattern patterns_;
    std::vector<std::uint32_t> termOfPattern_;  // pattern id -> index into the term list
    // Every term in its search form, for text beyond plain and for the terms beyond plain.
    Dunmere::MultiPattern forms_;
    std::vector<std::uint32_t> termOfForm_;  // form id -> index into the term list
    std::vector<bool> plainTerm_;            // per term
    std::size_t termsBeyondPlain_ = 0;
    std::vector<std::uint32_t> seenStamp_;  // per term: the search in which it was last found
    std::uint32_t stamp_ = 0;
    std::string text_;
    std::string form_;
    std::vector<std::uint32_t> found_;
};

}  // namespace risk
