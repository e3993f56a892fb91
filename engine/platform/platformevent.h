#pragma once

// The platform event record that the window procedure builds from the
// system's mouse, key and window messages, with the engine's key codes.

#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

// Event types.
constexpr int kEventClose = 0;
constexpr int kEventLeftDown = 1;
constexpr int kEventButton = 2; // other buttons and the wheel; the code says which
constexpr int kEventLeftUp = 3;
constexpr int kEventMove = 4;
constexpr int kEventLeave = 5;
constexpr int kEventHover = 6;
constexpr int kEventKeyDown = 7;
constexpr int kEventKeyUp = 8;
constexpr int kEventChar = 9;
constexpr int kEventActivate = 12;
constexpr int kEventFullScreen = 13;
// A termination signal (code: its number): nobody may be there to answer a
// question, so the game saves as its Quit does; the main loop ends with 0
// once the event was delivered.
constexpr int kEventTerminate = 14;

// Codes of kEventButton.
constexpr int kButtonRightUp = 0;
constexpr int kButtonRightDown = 1;
constexpr int kButtonMiddleUp = 2;
constexpr int kButtonMiddleDown = 3;
constexpr int kButtonExtra1Down = 4;
constexpr int kButtonExtra2Down = 5;
constexpr int kWheelForward = 6;
constexpr int kWheelBackward = 7;

// Modifier bits.
constexpr int kModShift = 1;
constexpr int kModCtrl = 2;
constexpr int kModAlt = 4;
constexpr int kModExtended = 8;

// A sender's position meaning "where the pointer is now".
constexpr int kCurrentPointerPos = -10000;

// Engine key codes. Keys without a character are negative; the others keep
// their character code (letters upper case, digits, space, punctuation).
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeyUp = -128;
constexpr int kKeyDown = -127;
constexpr int kKeyLeft = -126;
constexpr int kKeyRight = -125;
constexpr int kKeyPaste = -124;
constexpr int kKeyPageUp = -123;
constexpr int kKeyPageDown = -122;
constexpr int kKeyShift = -121;
constexpr int kKeyControl = -120;
constexpr int kKeyAlt = -119;
constexpr int kKeyDelete = -1;
constexpr int kKeyF1 = -100; // F1 to F12 are -100 to -89
constexpr int kKeyF12 = -89;
constexpr int kKeyNone = 0; // F13 to F24

struct TPlatformEvent {
    int type = kEventClose;
    int code = 0;
    int x = 0;
    int y = 0;
    int modifiers = 0;
    std::shared_ptr<void> payload; // optional object carried with the event
};

// The name of an engine key code: the table's names ("Enter", "Up", "F5",
// "Delete", ...), the empty text for 0, otherwise the character whose code
// point is the code (nothing for codes that are no character).
TString EngineKeyName(int code);

} // namespace ZB50
