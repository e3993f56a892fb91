#pragma once

// Places image rectangles on one atlas page with a tree of page areas: every
// cut splits a leaf in two and leaves a one-pixel gap, so placed images never
// touch and filtering never bleeds from a neighbour.

#include "engine/platform/rect.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZB50 {

// One rectangle to place; derived records carry the payload.
class TImageInfo {
public:
    virtual ~TImageInfo() = default;

    // Right and bottom exclusive. (0, 0, width, height) before packing; the
    // packer moves it to its place on the page.
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    // Set when placed turned by 90 degrees; width and height are then exchanged.
    bool rotated = false;
    // The image must keep its orientation.
    bool noRotate = false;

    // Sizes as the packer compares them: unsigned, so a reversed rectangle is
    // huge and fits nowhere instead of fitting everywhere.
    uint32_t Width() const { return uint32_t(right) - uint32_t(left); }
    uint32_t Height() const { return uint32_t(bottom) - uint32_t(top); }
};

// One area of the page. Lives only during one PackAtlasRectangles call.
class TAtlasPackNode {
public:
    TAtlasPackNode(int32_t left_, int32_t top_, int32_t right_, int32_t bottom_)
        : left(left_), top(top_), right(right_), bottom(bottom_) {}
    // Frees the subtree without recursion, so a deep tree cannot exhaust the stack.
    ~TAtlasPackNode();
    TAtlasPackNode(const TAtlasPackNode&) = delete;
    TAtlasPackNode& operator=(const TAtlasPackNode&) = delete;

    // The node that took the image (its rectangle and rotated flag updated), or
    // null when no free area of this subtree holds it.
    TAtlasPackNode* Insert(TImageInfo* image);
    // Appends the placed images: a node's own, then its first subtree, then its second.
    void CollectImages(std::vector<TImageInfo*>& images) const;

    uint32_t Width() const { return uint32_t(right) - uint32_t(left); }
    uint32_t Height() const { return uint32_t(bottom) - uint32_t(top); }

    int32_t left, top, right, bottom;
    std::unique_ptr<TAtlasPackNode> first;  // null for a leaf
    std::unique_ptr<TAtlasPackNode> second; // null for a leaf; both or neither
    TImageInfo* image = nullptr;            // not owned

private:
    enum class TCut { Refused, Placed, Split };
    TCut PlaceOrSplit(TImageInfo* image);
};

// True when a sorts before b: by (longer side, shorter side), or by
// (height, width) for an image that may not turn.
bool CompareAtlasImages(const TImageInfo* a, const TImageInfo* b);

// Places as many images as fit in page, largest first, and answers how many.
// Afterwards images holds the placed ones first (tree order), then those that
// did not fit, in the order they failed; a failed image keeps its rectangle
// and flag. Null entries and a reversed page place nothing and are logged.
uint32_t PackAtlasRectangles(const TRect& page, std::vector<TImageInfo*>& images);

} // namespace ZB50
