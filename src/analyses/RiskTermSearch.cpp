#include "analyses/RiskTermSearch.h"

#include <algorithm>
#include <deque>

namespace {

unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

}  // namespace

namespace risk {

TermSearch::TermSearch(const std::vector<std::string>& terms) : termCount_(terms.size()) {
    // Trie: state 0 is the root; -1 marks a missing edge until the automaton is completed.
    next_.assign(kAlphabet, -1);
    out_.emplace_back();
    for (std::size_t t = 0; t < terms.size(); ++t) {
        if (terms[t].empty()) continue;
        std::int32_t state = 0;
        for (unsigned char raw : terms[t]) {
            unsigned char c = fold(raw);
            std::int32_t& edge = next_[static_cast<std::size_t>(state) * kAlphabet + c];
            if (edge < 0) {
                edge = static_cast<std::int32_t>(out_.size());
                out_.emplace_back();
                next_.resize(next_.size() + kAlphabet, -1);
            }
            state = next_[static_cast<std::size_t>(state) * kAlphabet + c];
        }
        out_[static_cast<std::size_t>(state)].push_back(static_cast<std::uint32_t>(t));
    }
    // Breadth-first: suffix links, missing edges filled from the suffix state, outputs merged.
    std::vector<std::int32_t> link(out_.size(), 0);
    std::deque<std::int32_t> queue;
    for (int c = 0; c < kAlphabet; ++c) {
        std::int32_t& edge = next_[static_cast<std::size_t>(c)];
        if (edge < 0) {
            edge = 0;
        } else {
            link[static_cast<std::size_t>(edge)] = 0;
            queue.push_back(edge);
        }
    }
    while (!queue.empty()) {
        std::int32_t state = queue.front();
        queue.pop_front();
        const auto& suffixOut = out_[static_cast<std::size_t>(link[static_cast<std::size_t>(state)])];
        auto& own = out_[static_cast<std::size_t>(state)];
        own.insert(own.end(), suffixOut.begin(), suffixOut.end());
        for (int c = 0; c < kAlphabet; ++c) {
            std::size_t at = static_cast<std::size_t>(state) * kAlphabet + static_cast<std::size_t>(c);
            std::int32_t target = next_[at];
            std::int32_t viaLink =
                next_[static_cast<std::size_t>(link[static_cast<std::size_t>(state)]) * kAlphabet + static_cast<std::size_t>(c)];
            if (target < 0) {
                next_[at] = viaLink;
            } else {
                link[static_cast<std::size_t>(target)] = viaLink;
                queue.push_back(target);
            }
        }
    }
    seenStamp_.assign(terms.size(), 0);
}

const std::vector<std::uint32_t>& TermSearch::find(std::initializer_list<std::string_view> pieces) {
    found_.clear();
    if (out_.size() <= 1) return found_;
    if (++stamp_ == 0) {  // wrapped: forget every earlier search
        std::fill(seenStamp_.begin(), seenStamp_.end(), 0);
        stamp_ = 1;
    }
    std::int32_t state = 0;
    const std::int32_t* table = next_.data();
    for (std::string_view piece : pieces) {
        for (unsigned char raw : piece) {
            state = table[static_cast<std::size_t>(state) * kAlphabet + fold(raw)];
            const auto& hits = out_[static_cast<std::size_t>(state)];
            for (std::uint32_t t : hits) {
                if (seenStamp_[t] != stamp_) {
                    seenStamp_[t] = stamp_;
                    found_.push_back(t);
                }
            }
        }
    }
    std::sort(found_.begin(), found_.end());
    return found_;
}

}  // namespace risk
