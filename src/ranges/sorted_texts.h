// Sets of texts kept as sorted lists, shared by the name-set and true-colour
// ranges.
//
// A list is sorted by a three-way order, any callable
// int(const std::wstring&, const std::wstring&) giving a negative, zero or
// positive result, and holds no two texts the order calls equal. The lists
// belong to the caller; these functions only sort and walk them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace kvoc {

// Sorts texts by order; texts the order calls equal keep the order they
// were written in.
template <class Order> void SortTexts(std::vector<std::wstring>& texts, Order order) {
    std::stable_sort(
        texts.begin(), texts.end(),
        [&order](const std::wstring& a, const std::wstring& b) { return order(a, b) < 0; });
}

// Sorts texts by order; of texts the order calls equal only the first
// written stays. The same list as inserting each text in turn before the
// first that sorts after it, skipping one already there, in O(n log n)
// instead of O(n^2).
template <class Order> void SortUnique(std::vector<std::wstring>& texts, Order order) {
    SortTexts(texts, order);
    const auto equal = [&order](const std::wstring& a, const std::wstring& b) {
        return order(a, b) == 0;
    };
    texts.erase(std::unique(texts.begin(), texts.end(), equal), texts.end());
}

// Calls found(i) for each position i of mine, in ascending order, whose text
// theirs holds too. Both lists sorted by order: one merge walk, linear in
// their lengths.
template <class Order, class Found>
void ForEachCommon(const std::vector<std::wstring>& mine, const std::vector<std::wstring>& theirs,
                   Order order, Found found) {
    std::size_t j = 0;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        while (j < theirs.size() && order(theirs[j], mine[i]) < 0)
            ++j;
        if (j < theirs.size() && order(theirs[j], mine[i]) == 0)
            found(i);
    }
}

} // namespace kvoc
