#pragma once
// The parts of the 1024x600 picture that changed since the last composed frame. The software
// composition redraws and the window shows only these; rectangles close together are merged, and
// past a share of the picture the whole frame is cheaper than the pieces.
#include <cstdint>
#include <vector>

namespace lumeno::render {

// A rectangle of the picture: left and top inside, right and bottom just outside.
struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    int64_t Area() const { return Empty() ? 0 : int64_t(right - left) * (bottom - top); }
    bool operator==(const ScreenRect&) const = default;
};

ScreenRect Intersect(const ScreenRect& a, const ScreenRect& b);
// The smallest rectangle holding both (an empty one adds nothing).
ScreenRect Bound(const ScreenRect& a, const ScreenRect& b);

class DirtyRegion {
public:
    static constexpr int kWidth = 1024, kHeight = 600;
    // At most this many pieces are composed and shown one by one.
    static constexpr int kMaxRects = 8;
    // Two pieces whose bounding rectangle wastes no more than this many pixels become one.
    static constexpr int64_t kMergeSlack = 64 * 64;
    // Pieces covering more than this share of the picture (in percent) give way to the whole frame.
    static constexpr int kWholePercent = 60;

    void Clear() {
        rects_.clear();
        whole_ = false;
    }
    // Adds a changed rectangle (cut to the picture; empty ones are ignored).
    void Add(const ScreenRect& r);
    void AddWhole() { whole_ = true; }
    bool Empty() const { return !whole_ && rects_.empty(); }
    // Merges the pieces; afterwards Whole() or Rects() say what to redraw.
    void Finish();
    bool Whole() const { return whole_; }
    const std::vector<ScreenRect>& Rects() const { return rects_; }

private:
    std::vector<ScreenRect> rects_;
    bool whole_ = false;
};

}  // namespace lumeno::render
