#include "helix/ttheoramoviewindow.h"

#include "engine/ui/animtask.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

using namespace ZB50;

TTheoraMovieWindow::~TTheoraMovieWindow() = default;

void TTheoraMovieWindow::Init(TWindowStyle* style) {
    TVideoWindow::Init(style);
    if (TModalWindow* dialog = GetModalParent()) dialog->SetDefaultFocus(this);
    // A named movie that did not open ends at once, but not while the layout
    // that holds it is still being read.
    if (style != nullptr && IsFinished() && !style->GetString("moviename", TString()).IsEmpty()) {
        mCloseOnTimer = true;
        SetTimer(0, kTimerFromNow);
    }
}

bool TTheoraMovieWindow::OnTimer() {
    if (mCloseOnTimer) {
        mCloseOnTimer = false;
        CloseDialog();
        return false;
    }
    return TVideoWindow::OnTimer();
}

void TTheoraMovieWindow::OnMovieEnd() {
    CloseDialog();
}

void TTheoraMovieWindow::CloseDialog() {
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
