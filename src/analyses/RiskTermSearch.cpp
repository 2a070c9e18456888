#include "analyses/RiskTermSearch.h"

#include <algorithm>

namespace risk {

TermSearch::TermSearch(const std::vector<std::string>& terms) : termCount_(terms.size()) {
    for (std::size_t t = 0; t < terms.size(); ++t) {
        if (terms[t].empty()) continue;  // an empty term never occurs
        patterns_.add(terms[t]);
        termOfPattern_.push_back(static_cast<std::uint32_t>(t));
    }
    patterns_.build();
    seenStamp_.assign(terms.size(), 0);
}

const std::vector<std::uint32_t>& TermSearch::find(std::initializer_list<std::string_view> pieces) {
    found_.clear();
    if (termOfPattern_.empty()) return found_;
    if (++stamp_ == 0) {  // wrapped: forget every earlier search
        std::fill(seenStamp_.begin(), seenStamp_.end(), 0);
        stamp_ = 1;
    }
    text_.clear();
    for (std::string_view piece : pieces) text_.append(piece);
    patterns_.scan(text_, [this](int id) {
        const std::uint32_t t = termOfPattern_[static_cast<std::size_t>(id)];
        if (seenStamp_[t] != stamp_) {
            seenStamp_[t] = stamp_;
            found_.push_back(t);
        }
    });
    std::sort(found_.begin(), found_.end());
    return found_;
}

}  // namespace risk
