/*
 * Measures how far apart two names are and picks the closest candidate within a limit. NearestName
 * calls NameDistance once per candidate, so the cost grows with the list.
 */
#include "schemafile/nearest_name.h"

#include "platform/text.h"

#include <algorithm>
#include <vector>

namespace kvoc {

std::size_t NameDistance(std::wstring_view a, std::wstring_view b) {
    const std::wstring x = FoldCase(a);
    const std::wstring y = FoldCase(b);
    // Three rows of the optimal-string-alignment table: two back (for the
    // swap of neighbours), the previous and the current.
    std::vector<std::size_t> older(y.size() + 1), previous(y.size() + 1), current(y.size() + 1);
    for (std::size_t j = 0; j <= y.size(); ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= x.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= y.size(); ++j) {
            const std::size_t substitution = previous[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            // A swap of neighbours costs one edit, not two: "naem" to "name" is 1, reached from
            // the row two back.
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                current[j] = std::min(current[j], older[j - 2] + 1);
        }
        // Rotates the rows without copying; current then holds stale values, which the next pass
        // overwrites.
        std::swap(older, previous);
        std::swap(previous, current);
    }
    return previous[y.size()];
}

std::optional<std::wstring> NearestName(std::wstring_view name,
                                        std::span<const std::wstring> candidates) {
    // A 7-letter name allows 2 edits; bestDistance starts at 3 and the strict comparison below
    // keeps the earliest of equals.
    const std::size_t limit = std::max<std::size_t>(1, name.size() / 3);
    const std::wstring* best = nullptr;
    std::size_t bestDistance = limit + 1;
    for (const std::wstring& candidate : candidates) {
        const std::size_t distance = NameDistance(name, candidate);
        if (distance == 0)
            return std::nullopt;
        if (distance < bestDistance) {
            best = &candidate;
            bestDistance = distance;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

} // namespace kvoc
