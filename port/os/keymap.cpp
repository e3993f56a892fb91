/*
 * Translates SDL key codes into Windows virtual keys, and virtual keys into the control characters
 * they type. MapSdlKey tries the letter the layout gives first, then ranges of physical positions,
 * then a table of single keys. ControlCharacter works on the same virtual key codes together with
 * the held modifiers. Both depend on their arguments and constant tables alone, so calls may come
 * in any order.
 */
#include "port/os/keymap.h"

#include "port/os/windowevent.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>

namespace port::os {
namespace {

// One physical key and its result. The extended flag separates keys that share a virtual key: the
// main Enter and the keypad Enter both give kVkReturn, and only the keypad's is extended.
struct ScanEntry {
    SDL_Scancode scancode;
    int vk;
    bool extended;
};

// Keys whose virtual key depends on position alone.
constexpr ScanEntry kScanTable[] = {
    {SDL_SCANCODE_RETURN, kVkReturn, false},
    {SDL_SCANCODE_ESCAPE, kVkEscape, false},
    {SDL_SCANCODE_BACKSPACE, kVkBack, false},
    {SDL_SCANCODE_TAB, kVkTab, false},
    {SDL_SCANCODE_SPACE, kVkSpace, false},
    {SDL_SCANCODE_MINUS, kVkOemMinus, false},
    {SDL_SCANCODE_EQUALS, kVkOemPlus, false},
    {SDL_SCANCODE_LEFTBRACKET, kVkOem4, false},
    {SDL_SCANCODE_RIGHTBRACKET, kVkOem6, false},
    {SDL_SCANCODE_BACKSLASH, kVkOem5, false},
    {SDL_SCANCODE_NONUSHASH, kVkOem5, false},
    {SDL_SCANCODE_SEMICOLON, kVkOem1, false},
    {SDL_SCANCODE_APOSTROPHE, kVkOem7, false},
    {SDL_SCANCODE_GRAVE, kVkOem3, false},
    {SDL_SCANCODE_COMMA, kVkOemComma, false},
    {SDL_SCANCODE_PERIOD, kVkOemPeriod, false},
    {SDL_SCANCODE_SLASH, kVkOem2, false},
    {SDL_SCANCODE_NONUSBACKSLASH, kVkOem102, false},
    {SDL_SCANCODE_CAPSLOCK, kVkCapital, false},
    {SDL_SCANCODE_PRINTSCREEN, kVkSnapshot, true},
    {SDL_SCANCODE_SCROLLLOCK, kVkScroll, false},
    {SDL_SCANCODE_PAUSE, kVkPause, false},
    {SDL_SCANCODE_INSERT, kVkInsert, true},
    {SDL_SCANCODE_HOME, kVkHome, true},
    {SDL_SCANCODE_PAGEUP, kVkPrior, true},
    {SDL_SCANCODE_DELETE, kVkDelete, true},
    {SDL_SCANCODE_END, kVkEnd, true},
    {SDL_SCANCODE_PAGEDOWN, kVkNext, true},
    {SDL_SCANCODE_RIGHT, kVkRight, true},
    {SDL_SCANCODE_LEFT, kVkLeft, true},
    {SDL_SCANCODE_DOWN, kVkDown, true},
    {SDL_SCANCODE_UP, kVkUp, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, kVkNumLock, true},
    {SDL_SCANCODE_KP_DIVIDE, kVkDivide, true},
    {SDL_SCANCODE_KP_MULTIPLY, kVkMultiply, false},
    {SDL_SCANCODE_KP_MINUS, kVkSubtract, false},
    {SDL_SCANCODE_KP_PLUS, kVkAdd, false},
    {SDL_SCANCODE_KP_ENTER, kVkReturn, true},
    {SDL_SCANCODE_KP_COMMA, kVkSeparator, false},
    {SDL_SCANCODE_APPLICATION, kVkApps, true},
    {SDL_SCANCODE_EXECUTE, kVkExecute, false},
    {SDL_SCANCODE_HELP, kVkHelp, false},
    {SDL_SCANCODE_SELECT, kVkSelect, false},
    {SDL_SCANCODE_MUTE, kVkVolumeMute, true},
    {SDL_SCANCODE_VOLUMEUP, kVkVolumeUp, true},
    {SDL_SCANCODE_VOLUMEDOWN, kVkVolumeDown, true},
    {SDL_SCANCODE_AUDIONEXT, kVkMediaNextTrack, true},
    {SDL_SCANCODE_AUDIOPREV, kVkMediaPrevTrack, true},
    {SDL_SCANCODE_AUDIOSTOP, kVkMediaStop, true},
    {SDL_SCANCODE_AUDIOPLAY, kVkMediaPlayPause, true},
    {SDL_SCANCODE_SLEEP, kVkSleep, false},
    {SDL_SCANCODE_LCTRL, kVkControl, false},
    {SDL_SCANCODE_LSHIFT, kVkShift, false},
    {SDL_SCANCODE_LALT, kVkMenu, false},
    {SDL_SCANCODE_LGUI, kVkLWin, true},
    {SDL_SCANCODE_RCTRL, kVkControl, true},
    {SDL_SCANCODE_RSHIFT, kVkShift, false},
    {SDL_SCANCODE_RALT, kVkMenu, true},
    {SDL_SCANCODE_RGUI, kVkRWin, true},
};

// Keypad keys 1..9, 0 and the decimal point without Num Lock act as the
// navigation block, but without the extended flag (that is how Windows tells them apart).
constexpr int kKeypadNavigation[] = {kVkEnd,   kVkDown, kVkNext, kVkLeft,  kVkClear,
                                     kVkRight, kVkHome, kVkUp,   kVkPrior, kVkInsert};

constexpr int kDeleteCharacter = 0x7F; // Ctrl+Backspace
constexpr int kEscapeCharacter = 0x1B;
constexpr int kLetters = 26;

} // namespace

// The range tests rely on consecutive scancodes and consecutive virtual keys, so an offset in one
// is an offset in the other.
VirtualKey MapSdlKey(std::int32_t sdlKeycode, int sdlScancode, bool numLock) {
    // Letters follow the layout: on a French keyboard the key in the Q position reports SDLK_a and
    // gives kVkA.
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return {kVkA + (sdlKeycode - SDLK_a), false};
    // Reached when the layout gives no Latin letter, as with Cyrillic: position decides, so the
    // key at C gives kVkA + 2.
    if (sdlScancode >= SDL_SCANCODE_A && sdlScancode <= SDL_SCANCODE_Z)
        return {kVkA + (sdlScancode - SDL_SCANCODE_A), false};
    // SDL orders the row 1 to 9 and then 0, while the virtual keys start at 0. Hence the added 1
    // (the 3 key: offset 2, kVk0 + 3) and the separate test for 0.
    if (sdlScancode >= SDL_SCANCODE_1 && sdlScancode <= SDL_SCANCODE_9)
        return {kVk0 + 1 + (sdlScancode - SDL_SCANCODE_1), false};
    if (sdlScancode == SDL_SCANCODE_0) return {kVk0, false};
    if (sdlScancode >= SDL_SCANCODE_F1 && sdlScancode <= SDL_SCANCODE_F12)
        return {kVkF1 + (sdlScancode - SDL_SCANCODE_F1), false};
    // SDL's scancodes for F13 and up do not directly follow F12, so they need their own range; F13
    // lands on kVkF1 + 12.
    if (sdlScancode >= SDL_SCANCODE_F13 && sdlScancode <= SDL_SCANCODE_F24)
        return {kVkF1 + 12 + (sdlScancode - SDL_SCANCODE_F13), false};
    if (sdlScancode >= SDL_SCANCODE_KP_1 && sdlScancode <= SDL_SCANCODE_KP_0) {
        const int index = sdlScancode - SDL_SCANCODE_KP_1; // 0..8 for 1..9, 9 for 0
        // Keypad 7 has index 6: kVkNumpad0 + 7 with Num Lock, kVkHome from the table without it.
        // Index 9 must wrap to 0.
        if (numLock) return {kVkNumpad0 + (index == 9 ? 0 : index + 1), false};
        return {kKeypadNavigation[index], false};
    }
    if (sdlScancode == SDL_SCANCODE_KP_PERIOD) return {numLock ? kVkDecimal : kVkDelete, false};
    for (const ScanEntry& entry : kScanTable) {
        if (entry.scancode == sdlScancode) return {entry.vk, entry.extended};
    }
    // No range or table row matched: the default VirtualKey is the answer for an unmapped key.
    return {};
}

// Returns 0 when the key types no control character. Alt rules out all of them, even with Ctrl
// held; Shift is not looked at, so Shift+Tab still gives a tab.
int ControlCharacter(int virtualKey, unsigned modifiers) {
    if ((modifiers & kModAlt) != 0) return 0;
    const bool ctrl = (modifiers & kModCtrl) != 0;
    // These keys come before the Ctrl test below because they type a character without Ctrl too.
    switch (virtualKey) {
    case kVkBack:
        return ctrl ? kDeleteCharacter : '\b';
    case kVkTab:
        return ctrl ? 0 : '\t';
    case kVkReturn:
        return ctrl ? '\n' : '\r';
    case kVkEscape:
        return kEscapeCharacter;
    default:
        break;
    }
    if (!ctrl) return 0;
    // Ctrl+A gives 1, Ctrl+C 3 and Ctrl+Z 26. Some match the keys above: Ctrl+H is 8 like
    // Backspace, Ctrl+M 13 like Enter.
    if (virtualKey >= kVkA && virtualKey < kVkA + kLetters) return 1 + (virtualKey - kVkA);
    // Ctrl with the left bracket, backslash and right bracket: Escape and the two after it.
    if (virtualKey == kVkOem4) return kEscapeCharacter;
    if (virtualKey == kVkOem5) return kEscapeCharacter + 1;
    if (virtualKey == kVkOem6) return kEscapeCharacter + 2;
    return 0;
}

} // namespace port::os
