#pragma once
// Windows virtual-key codes, which the engine's key translation is written
// against, and the one table that maps SDL keys onto them. Letters and digits
// use their ASCII upper-case codes ('A'..'Z', '0'..'9'), as on Windows.

#include <cstdint>

namespace port::os {

inline constexpr int kVkBack = 0x08;
inline constexpr int kVkTab = 0x09;
inline constexpr int kVkClear = 0x0C;
inline constexpr int kVkReturn = 0x0D;
inline constexpr int kVkShift = 0x10;
inline constexpr int kVkControl = 0x11;
inline constexpr int kVkMenu = 0x12; // Alt
inline constexpr int kVkPause = 0x13;
inline constexpr int kVkCapital = 0x14;
inline constexpr int kVkEscape = 0x1B;
inline constexpr int kVkSpace = 0x20;
inline constexpr int kVkPrior = 0x21; // Page Up
inline constexpr int kVkNext = 0x22;  // Page Down
inline constexpr int kVkEnd = 0x23;
inline constexpr int kVkHome = 0x24;
inline constexpr int kVkLeft = 0x25;
inline constexpr int kVkUp = 0x26;
inline constexpr int kVkRight = 0x27;
inline constexpr int kVkDown = 0x28;
inline constexpr int kVkSelect = 0x29;
inline constexpr int kVkExecute = 0x2B;
inline constexpr int kVkSnapshot = 0x2C; // Print Screen
inline constexpr int kVkInsert = 0x2D;
inline constexpr int kVkDelete = 0x2E;
inline constexpr int kVkHelp = 0x2F;
inline constexpr int kVk0 = 0x30;
inline constexpr int kVkA = 0x41;
inline constexpr int kVkLWin = 0x5B;
inline constexpr int kVkRWin = 0x5C;
inline constexpr int kVkApps = 0x5D;
inline constexpr int kVkSleep = 0x5F;
inline constexpr int kVkNumpad0 = 0x60;
inline constexpr int kVkMultiply = 0x6A;
inline constexpr int kVkAdd = 0x6B;
inline constexpr int kVkSeparator = 0x6C;
inline constexpr int kVkSubtract = 0x6D;
inline constexpr int kVkDecimal = 0x6E;
inline constexpr int kVkDivide = 0x6F;
inline constexpr int kVkF1 = 0x70; // F1..F24 are consecutive
inline constexpr int kVkF24 = 0x87;
inline constexpr int kVkNumLock = 0x90;
inline constexpr int kVkScroll = 0x91;
inline constexpr int kVkVolumeMute = 0xAD;
inline constexpr int kVkVolumeDown = 0xAE;
inline constexpr int kVkVolumeUp = 0xAF;
inline constexpr int kVkMediaNextTrack = 0xB0;
inline constexpr int kVkMediaPrevTrack = 0xB1;
inline constexpr int kVkMediaStop = 0xB2;
inline constexpr int kVkMediaPlayPause = 0xB3;
inline constexpr int kVkOem1 = 0xBA;      // ;:
inline constexpr int kVkOemPlus = 0xBB;   // =+
inline constexpr int kVkOemComma = 0xBC;  // ,<
inline constexpr int kVkOemMinus = 0xBD;  // -_
inline constexpr int kVkOemPeriod = 0xBE; // .>
inline constexpr int kVkOem2 = 0xBF;      // /?
inline constexpr int kVkOem3 = 0xC0;      // `~
inline constexpr int kVkOem4 = 0xDB;      // [{
inline constexpr int kVkOem5 = 0xDC;      // backslash |
inline constexpr int kVkOem6 = 0xDD;      // ]}
inline constexpr int kVkOem7 = 0xDE;      // '"
inline constexpr int kVkOem102 = 0xE2;    // the extra key of ISO keyboards

struct VirtualKey {
    int code = 0;          // 0: no Windows equivalent
    bool extended = false; // the key-message flag Windows sets for the grey keys and right-hand modifiers
};

// Maps an SDL key (its SDL_Keycode and SDL_Scancode values) to the virtual key
// a US-layout Windows keyboard reports for the same physical key. Letters follow
// the active layout; digits, punctuation and the keypad follow the position.
// Keypad keys give digits only with Num Lock on, the navigation keys otherwise.
VirtualKey MapSdlKey(std::int32_t sdlKeycode, int sdlScancode, bool numLock);

// The control character a US-layout Windows keyboard types with a key press
// (Backspace 8, Tab 9, Enter 13 or with Ctrl 10, Escape 27, Ctrl with a letter
// 1 to 26, ...), which the window system's text input never carries; 0 when
// the press types none, as with Alt held (that gives system characters).
// modifiers are KeyModifier bits.
int ControlCharacter(int virtualKey, unsigned modifiers);

} // namespace port::os
