/*
 * Supplies the class identity and the default hooks of game windows: input and message hooks
 * answer false, init and draw hooks do nothing, so a game class overrides just what it needs.
 */
#include "helix/hxiwindow.h"

#include "helix/hxcmessageqf.h"

// Makes nothing; classIdGet needs only its address, as the class id.
hxIWindow* hxIWindow::Create() {
    return nullptr;
}

ZB50::TClassId hxIWindow::classIdGet() {
    return ZB50::MakeClassId(&hxIWindow::Create);
}

hxStr hxIWindow::classNameGet() const {
    return "hxIWindow";
}

// Unmatched ids go on to the base; an override must do likewise, or ancestor ids stop matching.
bool hxIWindow::isKindOf(ZB50::TClassId id) const {
    return id == classIdGet() || hxIWindowBase::isKindOf(id);
}

void hxIWindow::mouseTrackingSet(bool) {}

bool hxIWindow::mouseLeaveHandle() {
    return false;
}

bool hxIWindow::mouseMoveHandle(const hxPoint&) {
    return false;
}

bool hxIWindow::messageHandle(std::shared_ptr<hxCMessageQF>) {
    return false;
}

bool hxIWindow::mouseButtonHandle(const hxPoint&, uint32_t) {
    return false;
}

bool hxIWindow::mouseUpHandle(const hxPoint&) {
    return false;
}

bool hxIWindow::mouseDownHandle(const hxPoint&) {
    return false;
}

bool hxIWindow::keyDownHandle(uint32_t) {
    return false;
}

bool hxIWindow::keyUpHandle(uint32_t) {
    return false;
}

bool hxIWindow::charHandle(hxStr) {
    return false;
}

// Unlike the input hooks, this one answers true by default.
bool hxIWindow::timerHandle() {
    return true;
}

void hxIWindow::initHandle(hxIWindowStyle&) {}

void hxIWindow::postChildrenInitHandle(hxIWindowStyle&) {}

void hxIWindow::drawHandle() {}

void hxIWindow::postDrawHandle() {}
