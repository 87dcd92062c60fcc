/*
 * Keeps a frame's changed areas as a short list of rectangles cut to the picture. Add skips a
 * piece already inside one it holds. Finish then merges pairs greedily by the pixels their union
 * would waste, and swaps the list for the whole-frame flag when the pieces cover too much. Callers
 * Clear, Add or AddWhole, and call Finish before reading Whole or Rects.
 */
#include "engine/render/dirty_region.h"

#include <algorithm>
#include <limits>

namespace lumeno::render {

// When the two do not meet, the result is inverted (right below left or bottom above top), which
// Empty() counts as empty.
ScreenRect Intersect(const ScreenRect& a, const ScreenRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

ScreenRect Bound(const ScreenRect& a, const ScreenRect& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

void DirtyRegion::Add(const ScreenRect& r) {
    if (whole_) return;
    ScreenRect c = Intersect(r, {0, 0, kWidth, kHeight});
    if (c.Empty()) return;
    for (const ScreenRect& have : rects_)
        if (Intersect(have, c) == c) return;  // already inside a piece
    rects_.push_back(c);
}

void DirtyRegion::Finish() {
    if (whole_) {
        rects_.clear();
        return;
    }
    // What merging two pieces costs: the pixels their bounding rectangle adds to both.
    auto waste = [](const ScreenRect& a, const ScreenRect& b) {
        // The intersection is added back so an overlap is not subtracted twice; a = {0,0,10,10}, b
        // = {20,0,30,10} waste 300 - 100 - 100 + 0 = 100 pixels.
        return Bound(a, b).Area() - a.Area() - b.Area() + Intersect(a, b).Area();
    };
    // Each round merges the cheapest pair. It stops when fewer than two pieces remain (best stays
    // at max) or when the cheapest pair costs more than kMergeSlack while the count is within
    // kMaxRects.
    for (;;) {
        size_t bi = 0, bj = 0;
        int64_t best = std::numeric_limits<int64_t>::max();
        for (size_t i = 0; i < rects_.size(); ++i)
            for (size_t j = i + 1; j < rects_.size(); ++j) {
                int64_t w = waste(rects_[i], rects_[j]);
                if (w < best) best = w, bi = i, bj = j;
            }
        const bool tooMany = rects_.size() > size_t(kMaxRects);
        if (best == std::numeric_limits<int64_t>::max() || (best > kMergeSlack && !tooMany)) break;
        rects_[bi] = Bound(rects_[bi], rects_[bj]);
        rects_.erase(rects_.begin() + std::ptrdiff_t(bj));
    }
    int64_t area = 0;
    for (const ScreenRect& r : rects_) area += r.Area();
    // 1024 x 600 is 614400 pixels, so more than 368640 summed pixels turn into a whole frame;
    // overlapping pieces count once each.
    if (area * 100 > int64_t(kWidth) * kHeight * kWholePercent) {
        whole_ = true;
        rects_.clear();
    }
}

}  // namespace lumeno::render
