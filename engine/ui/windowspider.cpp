/*
 * Carries out one operation per visitor on the children a walk hands over: detach and destroy,
 * measure, notify or mask flags. Each Visit here returns true, so none of them ends a walk early.
 */
#include "engine/ui/windowspider.h"

#include "engine/ui/modalwindow.h"
#include "engine/ui/window.h"
#include "engine/ui/windowmanager.h"

#include <algorithm>

namespace ZB50 {

bool ChildrenDelete::Visit(TWindow* window) {
    mOwner->RemoveChild(window);
    if (mManager != nullptr)
        mManager->SafeDestroyWindow(window);
    else
        delete window; // no manager, so no event in progress either
    return true;
}

bool GetLargest::Visit(TWindow* window) {
    mWidth = std::max(mWidth, window->GetRect().right);
    mHeight = std::max(mHeight, window->GetRect().bottom);
    return true;
}

bool TLeaveSpider::Visit(TWindow* window) {
    // An untracked window gets no call, yet its children are still walked, since a tracked one may
    // lie below.
    if (mModal->IsTracked(window)) window->OnMouseLeave();
    window->Walk(this, false);
    return true;
}

bool TModalPoppedSpider::Visit(TWindow* window) {
    TModalPoppedSpider children;
    window->Walk(&children, false);
    window->OnModalPopped();
    return true;
}

bool TWindowClearFlags::Visit(TWindow* window) {
    window->SetFlags(window->GetFlags() & mMask);
    if (mRecurse) window->Walk(this, false);
    return true;
}

} // namespace ZB50
