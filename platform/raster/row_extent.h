// Internal to the stand-in: the pixels first <= x < end of one row of an
// image, as the software device tracks what it drew and the window host
// copies what changed. Empty when first >= end.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

namespace standin {

struct RowExtent {
    int32_t first = 0;
    int32_t end = 0;

    // An empty extent that plain min and max widen correctly, with no test
    // for emptiness: first above and end below every column.
    static constexpr RowExtent none() { return RowExtent{INT32_MAX, INT32_MIN}; }

    bool empty() const { return first >= end; }
    // Grows this extent to hold [from, to) as well.
    void widen(int32_t from, int32_t to) {
        if (empty()) {
            first = from;
            end = to;
        } else {
            first = std::min(first, from);
            end = std::max(end, to);
        }
    }
};

} // namespace standin
