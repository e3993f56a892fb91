#pragma once
// Puts synthetic input into the framework's event queue, as the window system
// would, so tests can drive the main loop without a display or a user. Events
// are queued in call order behind anything already waiting.

#include "port/os/windowevent.h"

#include <cstdint>
#include <string_view>

namespace port::os {

class AppFramework;

// Window-state changes a test can fake.
enum class WindowAction { Close, FocusGained, FocusLost, Minimised, Restored, PointerEntered, PointerLeft };

class EventInjector {
public:
    explicit EventInjector(const AppFramework& framework) : framework_(framework) {}

    bool MouseMove(int x, int y, int dx = 0, int dy = 0);
    bool MouseButton(int button, bool down, int x, int y, int clicks = 1);
    bool MouseWheel(int notchesY, int x, int y, int notchesX = 0);
    // An SDL key by its SDL_Keycode and SDL_Scancode values; modifiers are KeyModifier bits.
    bool Key(std::int32_t sdlKeycode, int sdlScancode, bool down, unsigned modifiers = 0,
             bool repeat = false);
    // A key by the Windows virtual-key code it should produce (the first SDL key that maps to it).
    bool VirtualKey(int virtualKey, bool down, unsigned modifiers = 0);
    // UTF-8 text, split into as many text events as it needs, never inside a character.
    bool Text(std::string_view utf8);
    bool Window(WindowAction action);
    bool Timer(unsigned timerId);

private:
    const AppFramework& framework_;
};

} // namespace port::os
