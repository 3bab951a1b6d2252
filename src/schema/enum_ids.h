// The id of a new enumeration, in a project or in a file being written.
//
// Enumeration ids are 32-bit integers from 2 up. A new one goes one above the
// highest in use; once the highest is the largest 32-bit integer, it is the
// lowest id from 2 that no enumeration has (a project holds far fewer
// enumerations than there are ids, so there is one).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kvoc {

// highest: the highest id in use (1 when none is); inUse(id): whether an
// enumeration has that id already.
template <class InUse> std::int32_t NewEnumId(std::int32_t highest, const InUse& inUse) {
    if (highest < std::numeric_limits<std::int32_t>::max())
        return std::max(highest, std::int32_t{1}) + 1;
    std::int32_t id = 2;
    while (inUse(id))
        ++id;
    return id;
}

} // namespace kvoc
