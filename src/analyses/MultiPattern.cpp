/*
 * Builds an Aho-Corasick automaton over folded bytes. add() grows a trie one pattern at a time;
 * build() packs it into flat arrays, computes the fallback links and then frees the trie. So every
 * add() has to come before the single build(), which also needs the root node to exist.
 */
#include "analyses/MultiPattern.h"

#include <algorithm>
#include <deque>

namespace Dunmere {

int MultiPattern::add(std::string_view pattern) {
    const int id = patternCount_++;
    // An empty pattern would end at the root, but node 0 stands for "no link" in dictLink_, so its
    // id is kept apart.
    if (pattern.empty()) {
        emptyPatterns_.push_back(id);
        return id;
    }
    std::int32_t node = 0;
    for (unsigned char c : pattern) {
        const unsigned char b = fold(c);
        std::int32_t next = -1;
        for (const auto& [label, target] : trie_[static_cast<std::size_t>(node)].edges)
            if (label == b) next = target;
        if (next < 0) {
            next = static_cast<std::int32_t>(trie_.size());
            trie_[static_cast<std::size_t>(node)].edges.emplace_back(b, next);
            trie_.emplace_back();
        }
        node = next;
    }
    // Equal patterns end at the same node, which keeps each of their ids.
    trie_[static_cast<std::size_t>(node)].ids.push_back(id);
    return id;
}

void MultiPattern::build() {
    const std::size_t n = trie_.size();
    // The extra entry closes the last range: a root with one edge, its child with two and two
    // leaves give 0, 1, 3, 3, 3.
    edgeStart_.assign(n + 1, 0);
    edgeLabel_.clear();
    edgeTarget_.clear();
    outStart_.assign(n, 0);
    outputs_.assign(n, 0);
    outIds_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        auto& node = trie_[i];
        std::sort(node.edges.begin(), node.edges.end());
        edgeStart_[i] = static_cast<std::int32_t>(edgeLabel_.size());
        for (const auto& [label, target] : node.edges) {
            edgeLabel_.push_back(label);
            edgeTarget_.push_back(target);
        }
        outStart_[i] = static_cast<std::int32_t>(outIds_.size());
        outputs_[i] = static_cast<std::int32_t>(node.ids.size());
        outIds_.insert(outIds_.end(), node.ids.begin(), node.ids.end());
    }
    edgeStart_[n] = static_cast<std::int32_t>(edgeLabel_.size());
    std::fill(std::begin(root_), std::end(root_), -1);
    for (const auto& [label, target] : trie_[0].edges) root_[label] = target;

    // Fail links breadth first: a node's fail is the longest proper suffix that is also a prefix.
    fail_.assign(n, 0);
    dictLink_.assign(n, 0);
    std::deque<std::int32_t> queue;
    for (const auto& [label, target] : trie_[0].edges) queue.push_back(target);
    while (!queue.empty()) {
        const std::int32_t node = queue.front();
        queue.pop_front();
        for (const auto& [label, target] : trie_[static_cast<std::size_t>(node)].edges) {
            std::int32_t f = fail_[static_cast<std::size_t>(node)];
            std::int32_t next;
            while ((next = child(f, label)) < 0 && f != 0) f = fail_[static_cast<std::size_t>(f)];
            // For a child of the root the lookup finds the child itself; linking it there would
            // make a fallback loop.
            const std::int32_t link = next < 0 || next == target ? 0 : next;
            fail_[static_cast<std::size_t>(target)] = link;
            // The link is shallower than the target, so breadth-first order has already settled
            // its dictLink_.
            dictLink_[static_cast<std::size_t>(target)] =
                outputs_[static_cast<std::size_t>(link)] ? link : dictLink_[static_cast<std::size_t>(link)];
            queue.push_back(target);
        }
    }
    trie_.clear();
    trie_.shrink_to_fit();
}

}  // namespace Dunmere
