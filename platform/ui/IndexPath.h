#pragma once
// A row's address in a table: section and row.
#include <compare>

namespace platform {

struct IndexPath {
    long section = 0;
    long row = 0;
    static IndexPath indexPathForRow(long row, long section) { return {section, row}; }
    auto operator<=>(const IndexPath&) const = default;
};

}  // namespace platform
