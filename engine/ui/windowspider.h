#pragma once

// Visitors for walks over a window's children (TWindow::Walk). A walk visits
// only direct children; a spider that wants the whole subtree walks each
// visited window's children itself.

#include <cstdint>

namespace ZB50 {

class TModalWindow;
class TWindow;
class TWindowManager;

class TWindowSpider {
public:
    virtual ~TWindowSpider() = default;
    // True goes on to the next child, false ends the walk.
    virtual bool Visit(TWindow* window) = 0;
};

// Detaches each child from its owner and queues it for destruction.
class ChildrenDelete : public TWindowSpider {
public:
    ChildrenDelete(TWindow* owner, TWindowManager* manager) : mOwner(owner), mManager(manager) {}
    bool Visit(TWindow* window) override;

private:
    TWindow* mOwner;
    TWindowManager* mManager;
};

// The largest right and bottom edge among the children, starting from the
// owner's own size.
class GetLargest : public TWindowSpider {
public:
    GetLargest(int32_t width, int32_t height) : mWidth(width), mHeight(height) {}
    bool Visit(TWindow* window) override;
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }

private:
    int32_t mWidth;
    int32_t mHeight;
};

// Tells every window of a subtree that the modal window tracks that the
// pointer left it.
class TLeaveSpider : public TWindowSpider {
public:
    explicit TLeaveSpider(TModalWindow* modal) : mModal(modal) {}
    bool Visit(TWindow* window) override;

private:
    TModalWindow* mModal;
};

// OnModalPopped for a whole subtree, children before their parent.
class TModalPoppedSpider : public TWindowSpider {
public:
    bool Visit(TWindow* window) override;
};

// Sets each window's flags to flags AND mask, optionally through the subtree.
class TWindowClearFlags : public TWindowSpider {
public:
    TWindowClearFlags(uint32_t mask, bool recurse) : mMask(mask), mRecurse(recurse) {}
    bool Visit(TWindow* window) override;

private:
    uint32_t mMask;
    bool mRecurse;
};

} // namespace ZB50
