#include "game/newinventoryshow.h"

#include "game/timer.h"

CNewInventoryShow::CNewInventoryShow(hxCWindowQF* owner_) : owner(owner_) {}

void CNewInventoryShow::QueueItem(const std::vector<hxCInventoryObject*>& items) {
    if (items.empty()) return;
    queue.insert(queue.end(), items.begin(), items.end());
    if (!open) {
        ShowPopup(true);
        ShowNextItem();
    }
}

void CNewInventoryShow::ShowPopup(bool show) {
    open = show;
}

void CNewInventoryShow::ShowNextItem() {
    if (CTimer* timer = FindTimerWindow()) displayStart = timer->elapsed;
}

void CNewInventoryShow::PopItem() {
    if (!queue.empty()) queue.pop_front();
}

bool CNewInventoryShow::Update() {
    CTimer* timer = FindTimerWindow();
    if (timer == nullptr || timer->elapsed - displayStart < kItemShowMs) return false;
    PopItem();
    if (queue.empty()) {
        ShowPopup(false);
        return true;
    }
    displayStart = timer->elapsed;
    ShowNextItem();
    return false;
}
