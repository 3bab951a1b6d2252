// "Did you mean": the known name nearest to a misspelled one, for messages
// that refuse a name. Distance is the number of single-character edits
// (insertions, deletions, substitutions, swaps of two neighbours) between the
// names ignoring case; a name counts as near when that distance is at most a
// third of the misspelled name's length (at least 1), so that short names
// get no wild guesses.
#pragma once

#include "platform/export.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kvoc {

// The case-folded edit distance between a and b.
KVOC_API std::size_t NameDistance(std::wstring_view a, std::wstring_view b);

// The nearest near candidate (the first of equally near ones); none when no
// candidate is near, or when one equals name ignoring case (then there is
// nothing to suggest).
KVOC_API std::optional<std::wstring> NearestName(std::wstring_view name,
                                                 std::span<const std::wstring> candidates);

} // namespace kvoc
