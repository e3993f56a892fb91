#include "helix/ttheoramoviewindow.h"

#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"

using namespace ZB50;

TTheoraMovieWindow::~TTheoraMovieWindow() = default;

void TTheoraMovieWindow::Init(TWindowStyle* style) {
    TVideoWindow::Init(style);
    if (TModalWindow* dialog = GetModalParent()) dialog->SetDefaultFocus(this);
}

void TTheoraMovieWindow::OnMovieEnd() {
    TWindow* dialog = GetParent();
    TWindowManager* manager = TWindowManager::GetInstance();
    if (dialog == nullptr || manager == nullptr) return;
    // A movie straight on the screen, or in a plain window, leaves it be.
    if (!dialog->IsKindOf(TModalWindow::GetClassId()) || dialog == manager->GetRootWindow()) return;
    if (TWindow* owner = dialog->GetParent()) owner->RemoveChild(dialog);
    manager->DoPopModal(dialog->GetDebugId());
    // Popping frees a dialog that was on the stack; one that was not is freed here.
    if (!manager->IsPendingDestroy(dialog)) manager->SafeDestroyWindow(dialog);
}
