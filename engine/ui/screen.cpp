/*
 * Builds the base screen window and paints its background over the renderer's whole viewport.
 */
#include "engine/ui/screen.h"

#include "engine/ui/windowmanager.h"

namespace ZB50 {

TScreen::TScreen() {
    // Or-ing onto GetFlags keeps the bits the base constructors set.
    SetFlagsDirect(GetFlags() | kWindowOpaque | kWindowMarked);
    SetName("_screen_");
}

TScreen::~TScreen() = default;

void TScreen::Draw() {
    TWindowManager* m = TWindowManager::GetInstance();
    if (m == nullptr || mNoFill) return;
    if (!mAlwaysFill && m->GetTopModal() != this) return;
    if (TUiRenderer* renderer = m->GetRenderer()) renderer->FillRect(renderer->GetViewport(), mFillColor);
}

} // namespace ZB50
