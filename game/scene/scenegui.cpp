/*
 * Finds windows by name below the root window; a missing manager, root or window gives null, as
 * does a window that does not implement the interface.
 */
#include "game/scene/scenegui.h"

#include "engine/ui/screen.h"
#include "engine/ui/window.h"
#include "engine/ui/windowmanager.h"

ZB50::TWindow* ScreenDescendantFind(const char* name) {
    ZB50::TWindowManager* manager = ZB50::TWindowManager::GetInstance();
    ZB50::TWindow* root = manager != nullptr ? manager->GetRootWindow() : nullptr;
    return root != nullptr ? root->FindChild(name, ZB50::kAnyDepth) : nullptr;
}

hxISceneGui* hxISceneGui::Find() {
    return dynamic_cast<hxISceneGui*>(ScreenDescendantFind(kWindowName));
}
