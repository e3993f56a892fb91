#pragma once
// The window system's input and window-state notifications, in a record of our
// own so that code above port/ never sees SDL. The engine's window procedure
// turns these into its platform events.

#include <cstdint>

namespace port::os {

enum class WindowEventKind : std::uint8_t {
    Close,           // close box, window-manager close or the system's quit request
    Activation,      // keyboard focus gained or lost: `active`
    MouseButtonDown, // `button`, `clicks`, `x`, `y`
    MouseButtonUp,   // `button`, `x`, `y`
    MouseMove,       // `x`, `y`; `dx`, `dy` since the previous move (the only data in relative mode)
    MouseWheel,      // `wheelX`, `wheelY` in notches, positive = right / away from the user; `x`, `y`
    MouseLeave,      // pointer left the client area
    MouseEnter,      // pointer entered the client area
    KeyDown,         // key fields below; `repeat` for auto-repeat
    KeyUp,           // key fields below
    TextInput,       // `text`: UTF-8, one or more characters
    Resized,         // `width`, `height`: new client size in pixels
    Minimised,
    Restored,
    DisplayChanged, // a monitor was added or removed, or the window moved to another one
    Timer,          // `timerId`: a timer set with AppFramework::SetTimer fired
    Terminate,      // `signal`: a termination signal; the program is to end now, without asking
};

enum MouseButton : int {
    kMouseLeft = 1,
    kMouseMiddle = 2,
    kMouseRight = 3,
    kMouseExtra1 = 4,
    kMouseExtra2 = 5,
};

// Modifier bits of WindowEvent::modifiers (our own values, not the engine's).
enum KeyModifier : unsigned {
    kModShift = 0x01,
    kModCtrl = 0x02,
    kModAlt = 0x04,
    kModGui = 0x08,
    kModNumLock = 0x10,
    kModCapsLock = 0x20,
};

inline constexpr int kTextInputCapacity = 32; // bytes including the terminating zero

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::Close;
    unsigned modifiers = 0; // KeyModifier bits held when the event happened
    int x = 0, y = 0;       // pointer position in client pixels
    int dx = 0, dy = 0;     // MouseMove: motion since the previous move
    int button = 0;         // MouseButton
    int clicks = 0;         // 1 single, 2 double click
    int wheelX = 0, wheelY = 0;
    // Keys: the SDL key code (layout-dependent) and scan code (position) as plain
    // numbers, plus the Windows virtual-key code and extended-key flag they stand for.
    std::int32_t keycode = 0;
    int scancode = 0;
    int virtualKey = 0;
    bool extended = false;
    bool repeat = false;
    bool active = false;                // Activation
    int width = 0, height = 0;          // Resized
    unsigned timerId = 0;               // Timer
    int signal = 0;                     // Terminate
    char text[kTextInputCapacity] = {}; // TextInput, zero-terminated
};

} // namespace port::os
