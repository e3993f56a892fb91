#pragma once

// A window class of the framework or the game: one line in its body,
//
//   class CMapScreen : public TScreen {
//       ZB_WINDOW_CLASS(CMapScreen, TScreen)
//       ...
//
// gives `static TWindow* Create()` (a default-constructed window) and the
// class identity, and RegisterWindowClass<CMapScreen>(windows, "MapScreen")
// makes the window script build it by that name.

#include "engine/platform/classid.h"
#include "engine/platform/tstring.h"
#include "engine/ui/windowmanager.h"

#define ZB_WINDOW_CLASS(Class, Base)                                                                         \
public:                                                                                                      \
    static ::ZB50::TWindow* Create() {                                                                       \
        return new Class();                                                                                  \
    }                                                                                                        \
    ZB_CREATABLE_CLASS_IDENTITY(Class, Base)

namespace ZB50 {

template <class T> void RegisterWindowClass(TWindowManager& windows, const TString& luaName) {
    windows.RegisterWindowClass(luaName, &T::Create);
}

} // namespace ZB50
