// Clears of the software device: colour (with the X byte 0xFF, and the
// coverage counters back to 0) and depth over a rectangle cut to the target.
// A depth clear keeps the depth summary: it becomes uniform on a clear of
// the whole buffer, unknown on a partial one, and a clear to the value the
// whole buffer already holds writes nothing. A colour clear keeps the colour
// summary: a clear of the whole buffer to the value it holds outside what
// was drawn since rewrites only what was drawn (the program's frame covers a
// tenth of the window, and a full clear is most of a frame's memory
// traffic); any other whole clear fills everything, and a partial one counts
// as drawing.
#include "raster/raster.h"
#include "raster/span.h"

#include <algorithm>
#include <cstddef>

namespace standin {
namespace raster {

namespace {

// The rectangle cut to the target; false when nothing is left.
bool cutRect(const Target& t, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
    *x1 = std::max<int32_t>(*x1, 0);
    *y1 = std::max<int32_t>(*y1, 0);
    *x2 = std::min<int32_t>(*x2, t.width);
    *y2 = std::min<int32_t>(*y2, t.height);
    return *x1 < *x2 && *y1 < *y2;
}

} // namespace

void ColorSummary::reset(int rows, uint32_t fill) {
    known = true;
    value = fill;
    drawn.assign((size_t)rows, RowExtent::none());
    cleared.assign((size_t)rows, RowExtent());
    allChanged = true;
}

bool takeChangedRows(ColorSummary* summary, std::vector<RowExtent>* changed, Level level) {
    const bool some = !summary->allChanged;
    summary->allChanged = false;
    if (!some) {
        std::fill(summary->cleared.begin(), summary->cleared.end(), RowExtent());
        return false;
    }
    const size_t rows = summary->drawn.size();
    changed->resize(rows);
    const RowExtent* const drawnRows = summary->drawn.data();
    RowExtent* const clearedRows = summary->cleared.data();
    RowExtent* const out = changed->data();
    size_t row = changedRows(level, clearedRows, drawnRows, out, rows);
    for (; row < rows; ++row) {
        RowExtent extent = clearedRows[row];
        clearedRows[row] = RowExtent(); // the next gathering starts empty
        const RowExtent& drawn = drawnRows[row];
        if (!drawn.empty()) {
            extent.widen(drawn.first, drawn.end);
        }
        out[row] = extent;
    }
    return true;
}

void clearColor(const Target& target, D3DCOLOR color, int32_t x1, int32_t y1, int32_t x2,
                int32_t y2) {
    if (!cutRect(target, &x1, &y1, &x2, &y2)) {
        return;
    }
    const uint32_t value = 0xFF000000u | (color & 0x00FFFFFFu);
    ColorSummary* summary = colorSummaryOrMarkUnknown(target);
    const bool whole = x1 == 0 && y1 == 0 && x2 == target.width && y2 == target.height;
    if (summary != nullptr && whole && summary->known && summary->value == value) {
        // Only what was drawn differs from the value: rewrite that.
        uint32_t* const pixels = target.color;
        const size_t pitch = (size_t)target.colorPitch;
        uint32_t* const coverage = target.coverage;
        RowExtent* const drawnRows = summary->drawn.data();
        RowExtent* const clearedRows = summary->cleared.data();
        const size_t rows = (size_t)target.height;
        fillExtents(target.options.level, pixels, pitch, drawnRows, rows, value);
        if (coverage != nullptr) {
            for (size_t row = 0; row < rows; ++row) {
                const RowExtent& drawn = drawnRows[row];
                if (!drawn.empty()) {
                    std::fill(coverage + row * target.width + drawn.first,
                              coverage + row * target.width + drawn.end, 0u);
                }
            }
        }
        // What was drawn has been rewritten (it changed), and nothing is
        // drawn now.
        size_t row = drawnIntoCleared(target.options.level, clearedRows, drawnRows, rows);
        for (; row < rows; ++row) {
            RowExtent& drawn = drawnRows[row];
            if (!drawn.empty()) {
                clearedRows[row].widen(drawn.first, drawn.end);
            }
            drawn = RowExtent::none();
        }
        return;
    }
    if (summary != nullptr) {
        if (whole) {
            summary->known = true;
            summary->value = value;
            std::fill(summary->drawn.begin(), summary->drawn.end(), RowExtent::none());
            summary->allChanged = true;
        } else if (!summary->known || summary->value != value) {
            summary->noteDrawn(y1, y2, x1, x2);
        }
    }
    const PixelFill fill = pixelFill(target.options.level);
    if (x1 == 0 && x2 == target.width && target.colorPitch == target.width) {
        const size_t count = (size_t)(y2 - y1) * target.width;
        fill(target.color + (size_t)y1 * target.width, (int64_t)count, value);
        if (target.coverage != nullptr) {
            std::fill_n(target.coverage + (size_t)y1 * target.width, count, 0u);
        }
        return;
    }
    for (int32_t row = y1; row < y2; ++row) {
        fill(target.color + (size_t)row * target.colorPitch + x1, x2 - x1, value);
        if (target.coverage != nullptr) {
            std::fill_n(target.coverage + (size_t)row * target.width + x1, x2 - x1, 0u);
        }
    }
}

void clearDepth(const Target& target, float z, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (target.depth == nullptr || !cutRect(target, &x1, &y1, &x2, &y2)) {
        return;
    }
    const uint16_t value = depthValue(z);
    const bool whole = x1 == 0 && y1 == 0 && x2 == target.width && y2 == target.height;
    DepthSummary* summary = depthSummaryOrMarkUnknown(target);
    if (summary != nullptr) {
        if (summary->uniform && summary->value == value) {
            return; // every value is this one already
        }
        summary->uniform = whole;
        summary->value = value;
    }
    if (x1 == 0 && x2 == target.width && target.depthPitch == target.width) {
        std::fill_n(target.depth + (size_t)y1 * target.width, (size_t)(y2 - y1) * target.width,
                    value);
        return;
    }
    for (int32_t row = y1; row < y2; ++row) {
        std::fill_n(target.depth + (size_t)row * target.depthPitch + x1, x2 - x1, value);
    }
}

} // namespace raster
} // namespace standin
