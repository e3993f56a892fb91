/*
 * Keeps one list of children per layer beside the base class's own child list, and switches layers
 * by changing visibility flags rather than by adding or removing windows. The current layer also
 * decides which lists AddChild fills, so code that builds a layer selects it first and adds its
 * children afterwards.
 */
#include "engine/ui/layeredwindow.h"

#include "engine/ui/listops.h"
#include "engine/ui/windowmanager.h"

namespace ZB50 {

TLayeredWindow::TLayeredWindow(uint32_t layerCount)
    : mCount(layerCount), mLayers(new TQfLinkList<TWindow*>[layerCount]) {}

TLayeredWindow::~TLayeredWindow() = default;

bool TLayeredWindow::AddChild(TWindow* child, bool activate) {
    if (!TWindow::AddChild(child, activate)) return false;
    for (uint32_t i = 0; i < mCount; ++i) {
        if (mCurrent != kAllLayers && static_cast<uint32_t>(mCurrent) != i) continue;
        if (!ListContains<TWindow*>(mLayers[i], child)) mLayers[i].PushFront(child);
    }
    return true;
}

bool TLayeredWindow::RemoveChild(TWindow* child) {
    TWindow::RemoveChild(child);
    bool held = false;
    // ListErase stands left of the || so that it still runs for the later layers once one has held
    // the child.
    for (uint32_t i = 0; i < mCount; ++i)
        held = ListErase<TWindow*>(mLayers[i], child) || held;
    return held;
}

bool TLayeredWindow::IsInLayer(TWindow* child, int32_t layer) const {
    if (layer < 0 || static_cast<uint32_t>(layer) >= mCount) return false;
    return ListContains<TWindow*>(mLayers[layer], child);
}

void TLayeredWindow::SelectLayer(int32_t index) {
    if (index < kAllLayers || (index >= 0 && static_cast<uint32_t>(index) >= mCount)) return;
    // A new window starts at layer 0, so SelectLayer(0) on it returns here and changes no flags.
    if (index == mCurrent) return;
    mCurrent = index;
    TWindowClearFlags hide(~kWindowVisible, false);
    Walk(&hide, false);
    uint32_t shown = index == kAllLayers ? 0 : static_cast<uint32_t>(index);
    if (shown < mCount) {
        for (TWindow* w : ListToVector<TWindow*>(mLayers[shown]))
            w->SetFlags(w->GetFlags() | kWindowVisible);
    }
    if (TWindowManager* m = TWindowManager::GetInstance()) m->Invalidate();
}

} // namespace ZB50
