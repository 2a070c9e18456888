#pragma once
// Finds many byte patterns in a text in one pass (Aho-Corasick automaton). ASCII letters are
// folded to lower case on both sides, every other byte compares as it is: for patterns without
// "%" and "_" this is exactly the containment test of the database's LIKE on valid UTF-8 text.
//
//   MultiPattern m;
//   int a = m.add("fraude"), b = m.add("bonus");
//   m.build();
//   m.scan(text, [&](int id) { ... });   // every occurrence; an id may come more than once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Dunmere {

class MultiPattern {
public:
    // Adds a pattern and answers its id (0, 1, ...). An empty pattern occurs in every text.
    int add(std::string_view pattern);
    // Builds the automaton; call once after the last add and before the first scan.
    void build();
    int size() const { return patternCount_; }

    template <class Hit>
    void scan(std::string_view text, Hit&& hit) const {
        for (int id : emptyPatterns_) hit(id);
        std::int32_t state = 0;
        for (unsigned char c : text) {
            const unsigned char b = fold(c);
            std::int32_t next;
            while ((next = child(state, b)) < 0 && state != 0) state = fail_[state];
            state = next < 0 ? 0 : next;
            for (std::int32_t s = outputs_[state] ? state : dictLink_[state]; s > 0; s = dictLink_[s])
                for (std::int32_t i = outStart_[s]; i < outStart_[s] + outputs_[s]; ++i) hit(outIds_[i]);
        }
    }

    static unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

private:
    std::int32_t child(std::int32_t state, unsigned char b) const {
        if (state == 0) return root_[b];
        const std::int32_t begin = edgeStart_[state], end = edgeStart_[state + 1];
        for (std::int32_t i = begin; i < end; ++i)
            if (edgeLabel_[i] == b) return edgeTarget_[i];
        return -1;
    }

    // Trie while patterns are added: per node its (byte, child) edges and the ids ending there.
    struct BuildNode {
        std::vector<std::pair<unsigned char, std::int32_t>> edges;
        std::vector<int> ids;
    };
    std::vector<BuildNode> trie_{1};
    std::vector<int> emptyPatterns_;
    int patternCount_ = 0;

    // The built automaton in flat arrays.
    std::int32_t root_[256] = {};
    std::vector<std::int32_t> edgeStart_;
    std::vector<unsigned char> edgeLabel_;
    std::vector<std::int32_t> edgeTarget_;
    std::vector<std::int32_t> fail_;
    std::vector<std::int32_t> dictLink_;  // nearest node on the fail chain with outputs (0: none)
    std::vector<std::int32_t> outStart_;
    std::vector<std::int32_t> outputs_;
    std::vector<int> outIds_;
};

// True when the text holds a LIKE wildcard ("%" or "_") and so needs the database's LIKE test.
inline bool hasLikeWildcard(std::string_view text) { return text.find_first_of("%_") != std::string_view::npos; }

// Number of characters of a text as the database's LENGTH counts them: a byte from 0xC0 up takes
// the continuation bytes after it along; the count ends at a zero byte.
inline std::int64_t utf8Length(std::string_view text) {
    std::int64_t n = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] != '\0') {
        const auto c = static_cast<unsigned char>(text[i++]);
        ++n;
        if (c >= 0xC0)
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return n;
}

}  // namespace Dunmere
