/*
 * Packs images into a rectangular page with a binary tree of cuts. PackAtlasRectangles sorts the
 * images and inserts them from the largest down; Insert looks for a leaf that can take the image,
 * and PlaceOrSplit either puts it there or makes one cut, repeated until a piece matches the image
 * exactly. Results are written into the images themselves, as the placed rectangle and the rotated
 * flag, while the tree holds plain pointers and lasts only for the call.
 */
#include "engine/graphics/atlaspacker.h"

#include "engine/platform/log.h"
#include "engine/platform/tstring.h"

#include <algorithm>
#include <utility>

namespace ZB50 {

namespace {

// A cut strip at the longer side is preferred while it takes more than this
// share of the node (in tenths): a narrow leftover strip is rarely useful.
constexpr uint64_t kStripShareTenths = 6;

struct TSortKey {
    uint32_t major;
    uint32_t minor;
};

// An image that may turn is ranked by its longer side, so 30 by 80 and 80 by 30 both give 80, 30;
// one that may not turn is ranked by height first.
TSortKey SortKeyOf(const TImageInfo& image) {
    const uint32_t w = image.Width();
    const uint32_t h = image.Height();
    if (image.noRotate) return {h, w};
    return {std::max(w, h), std::min(w, h)};
}

// Coordinates move in unsigned arithmetic so that pages spanning the whole
// 32-bit range wrap instead of overflowing.
int32_t Offset(int32_t base, uint32_t delta) {
    return int32_t(uint32_t(base) + delta);
}

} // namespace

// Children are moved into a list so that each node dies without any; the default destruction would
// recurse as deep as the tree.
TAtlasPackNode::~TAtlasPackNode() {
    std::vector<std::unique_ptr<TAtlasPackNode>> pending;
    if (first) pending.push_back(std::move(first));
    if (second) pending.push_back(std::move(second));
    while (!pending.empty()) {
        std::unique_ptr<TAtlasPackNode> node = std::move(pending.back());
        pending.pop_back();
        if (node->first) pending.push_back(std::move(node->first));
        if (node->second) pending.push_back(std::move(node->second));
    }
}

TAtlasPackNode::TCut TAtlasPackNode::PlaceOrSplit(TImageInfo* img) {
    const uint32_t iw = img->Width();
    const uint32_t ih = img->Height();
    const uint32_t nw = Width();
    const uint32_t nh = Height();

    auto place = [&](bool turned) {
        image = img;
        img->left = left;
        img->top = top;
        img->right = right;
        img->bottom = bottom;
        if (turned) img->rotated = true;
        return TCut::Placed;
    };
    if (iw == nw && ih == nh) return place(false);

    bool down; // a vertical cut at width c, else a horizontal one at height c
    uint32_t c;
    if (!img->noRotate) {
        if (iw == nh && ih == nw) return place(true);
        const uint32_t L = std::max(iw, ih);
        const uint32_t S = std::min(iw, ih);
        // In a free 100 by 100 node a 60 by 40 image is not placed at once: 6 * 100 / 10 is 60,
        // not below 60, so the last branch cuts at width 60, and the 60 by 100 child is then cut
        // at height 40 for an exact match.
        if (nw == L) {
            down = false, c = S;
        } else if (nh == L) {
            down = true, c = S;
        } else if (nw > L && kStripShareTenths * nw / 10 < L) {
            down = true, c = L;
        } else if (nh > L && kStripShareTenths * nh / 10 < L) {
            down = false, c = L;
        } else {
            down = nw >= nh, c = L;
        }
    } else {
        // Insert has checked that the image fits, so neither difference wraps; the cut is made
        // across the side with more room to spare.
        down = nw - iw > nh - ih;
        c = down ? iw : ih;
    }

    // A cut as wide as the node would make a first child equal to the node and
    // descend into it for ever, so it is refused like one that does not fit.
    if (c >= (down ? nw : nh)) return TCut::Refused;
    if (down) {
        first = std::make_unique<TAtlasPackNode>(left, top, Offset(left, c), bottom);
        // The second child starts one unit after the cut: cutting 0 to 100 at 60 gives 0 to 60 and
        // 61 to 100.
        second = std::make_unique<TAtlasPackNode>(Offset(left, c + 1), top, right, bottom);
    } else {
        first = std::make_unique<TAtlasPackNode>(left, top, right, Offset(top, c));
        second = std::make_unique<TAtlasPackNode>(left, Offset(top, c + 1), right, bottom);
    }
    return TCut::Split;
}

TAtlasPackNode* TAtlasPackNode::Insert(TImageInfo* img) {
    const uint32_t iw = img->Width();
    const uint32_t ih = img->Height();
    const uint32_t L = std::max(iw, ih);
    // Subtrees still to try, nearest last; an explicit stack keeps deep trees
    // off the call stack.
    std::vector<TAtlasPackNode*> pending{this};
    while (!pending.empty()) {
        TAtlasPackNode* node = pending.back();
        pending.pop_back();
        for (;;) {
            const uint32_t nw = node->Width();
            const uint32_t nh = node->Height();
            const bool fits = img->noRotate ? iw <= nw && ih <= nh : L <= nw || L <= nh;
            if (!fits) break;
            if (node->first) {
                pending.push_back(node->second.get());
                pending.push_back(node->first.get());
                break;
            }
            if (node->image) break;
            const TCut cut = node->PlaceOrSplit(img);
            if (cut == TCut::Placed) return node;
            if (cut == TCut::Refused) break;
            // The cuts stay in the tree even if this image is refused further down; later images
            // find the pieces as free leaves.
            node = node->first.get();
        }
    }
    return nullptr;
}

void TAtlasPackNode::CollectImages(std::vector<TImageInfo*>& images) const {
    std::vector<const TAtlasPackNode*> pending{this};
    while (!pending.empty()) {
        const TAtlasPackNode* node = pending.back();
        pending.pop_back();
        if (node->image) images.push_back(node->image);
        if (node->second) pending.push_back(node->second.get());
        if (node->first) pending.push_back(node->first.get());
    }
}

bool CompareAtlasImages(const TImageInfo* a, const TImageInfo* b) {
    const TSortKey ka = SortKeyOf(*a);
    const TSortKey kb = SortKeyOf(*b);
    if (ka.major != kb.major) return ka.major < kb.major;
    return ka.minor < kb.minor;
}

uint32_t PackAtlasRectangles(const TRect& page, std::vector<TImageInfo*>& images) {
    if (page.right < page.left || page.bottom < page.top) {
        LogLine(TString::Format("PackAtlasRectangles: bad page rect [%d,%d][%d,%d], nothing placed",
                                page.left, page.top, page.right, page.bottom));
        return 0;
    }

    std::vector<TImageInfo*> work;
    work.reserve(images.size());
    size_t nullCount = 0;
    for (TImageInfo* image : images) {
        if (image)
            work.push_back(image);
        else
            ++nullCount;
    }
    if (nullCount)
        LogLine(TString::Format("PackAtlasRectangles: %zu empty image entries left unplaced", nullCount));
    std::sort(work.begin(), work.end(), CompareAtlasImages);

    TAtlasPackNode root(page.left, page.top, page.right, page.bottom);
    std::vector<TImageInfo*> failures;
    // The sort is ascending, so walking it backwards inserts the largest keys first, while large
    // pieces are still free.
    for (auto it = work.rbegin(); it != work.rend(); ++it) {
        if (!root.Insert(*it)) failures.push_back(*it);
    }

    images.clear();
    root.CollectImages(images);
    // The count is also the boundary in the reordered list: the placed images come first, the
    // failures after them keep their old rectangle, and the nulls come last, so the list keeps its
    // length.
    const uint32_t placed = uint32_t(images.size());
    images.insert(images.end(), failures.begin(), failures.end());
    images.insert(images.end(), nullCount, nullptr);
    return placed;
}

} // namespace ZB50
