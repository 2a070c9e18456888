#include "analyses/RiskTermSearch.h"

#include <algorithm>

#include "analyses/Screening.h"

namespace risk {

TermSearch::TermSearch(const std::vector<std::string>& terms) : termCount_(terms.size()), plainTerm_(terms.size()) {
    for (std::size_t t = 0; t < terms.size(); ++t) {
        if (terms[t].empty()) continue;  // an empty term never occurs
        const auto term = static_cast<std::uint32_t>(t);
        const bool plain = Dunmere::plainSearchText(terms[t]);
        plainTerm_[t] = plain;
        if (plain) {
            patterns_.add(terms[t]);
            termOfPattern_.push_back(term);
        }
        // A term of hidden characters only folds to nothing, which every text would contain.
        const std::string form = Dunmere::searchTermForm(terms[t]);
        if (form.empty()) continue;
        if (!plain) ++termsBeyondPlain_;
        forms_.add(form);
        termOfForm_.push_back(term);
    }
    patterns_.build();
    forms_.build();
    seenStamp_.assign(terms.size(), 0);
}

void TermSearch::mark(std::uint32_t term) {
    if (seenStamp_[term] != stamp_) {
        seenStamp_[term] = stamp_;
        found_.push_back(term);
    }
}

const std::vector<std::uint32_t>& TermSearch::find(std::initializer_list<std::string_view> pieces) {
    found_.clear();
    if (termOfPattern_.empty() && termOfForm_.empty()) return found_;
    if (++stamp_ == 0) {  // wrapped: forget every earlier search
        std::fill(seenStamp_.begin(), seenStamp_.end(), 0);
        stamp_ = 1;
    }
    text_.clear();
    for (std::string_view piece : pieces) text_.append(piece);
    const bool plainText = Dunmere::plainSearchText(text_);
    if (plainText) {
        patterns_.scan(text_, [this](int id) { mark(termOfPattern_[static_cast<std::size_t>(id)]); });
        // Plain text is folded only for the terms beyond plain.
        if (termsBeyondPlain_ == 0) {
            std::sort(found_.begin(), found_.end());
            return found_;
        }
    }
    // A plain term in a plain text was looked for above, as written.
    form_ = Dunmere::searchTermForm(text_);
    forms_.scan(form_, [this, plainText](int id) {
        const std::uint32_t t = termOfForm_[static_cast<std::size_t>(id)];
        if (!plainText || !plainTerm_[t]) mark(t);
    });
    std::sort(found_.begin(), found_.end());
    return found_;
}

}  // namespace risk
