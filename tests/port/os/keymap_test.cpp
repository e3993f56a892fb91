/*
 * Checks two translations of key presses with tables of cases: an SDL keycode and scancode become
 * a Windows virtual key with an extended flag, and a virtual key with modifiers becomes the
 * control character it types. Num lock and the modifiers are passed in as arguments, so the rows
 * need no window and no real keyboard state. The two steps are tested apart: the second table
 * starts from virtual keys and does not use the first one's results.
 */
#include "port/os/keymap.h"
#include "port/os/windowevent.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

namespace port::os {
namespace {

// One row: the SDL side of a key press and the num lock state, then the virtual key code and flag
// expected for it.
struct KeyCase {
    const char* name;
    SDL_Keycode keycode;
    SDL_Scancode scancode;
    // Decides what the keypad's digits and point mean: keypad 5 gives kVkNumpad0 + 5 with it on
    // and kVkClear with it off.
    bool numLock;
    // Letters and digits use their uppercase ASCII value, as Windows does; 0 is expected for a key
    // that has no virtual key.
    int vk;
    // Tells apart keys that share a code. Enter and keypad Enter both give kVkReturn, and only the
    // keypad's is extended; with Home it is the other way round, as keypad 7 without num lock
    // gives kVkHome unextended.
    bool extended;
};

TEST(KeyMap, MapsSdlKeysToWindowsVirtualKeys) {
    // Both F12 and F13 are listed because SDL's scancodes jump between them, from 69 to 104, while
    // the Windows codes run on: F13 must still come out as kVkF1 + 12.
    const KeyCase cases[] = {
        {"letter", SDLK_q, SDL_SCANCODE_Q, false, 'Q', false},
        // A layout that swaps letters (AZERTY's A sits on the Q position) follows the layout.
        {"layout letter", SDLK_a, SDL_SCANCODE_Q, false, 'A', false},
        // A letter position that types no Latin letter still gives its position's letter.
        {"non-latin letter", 0x0439, SDL_SCANCODE_Q, false, 'Q', false},
        {"top-row digit", SDLK_7, SDL_SCANCODE_7, false, '7', false},
        {"top-row zero", SDLK_0, SDL_SCANCODE_0, false, '0', false},
        {"enter", SDLK_RETURN, SDL_SCANCODE_RETURN, false, kVkReturn, false},
        {"keypad enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, false, kVkReturn, true},
        {"escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false, kVkEscape, false},
        {"backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, false, kVkBack, false},
        {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, false, kVkSpace, false},
        {"home", SDLK_HOME, SDL_SCANCODE_HOME, false, kVkHome, true},
        {"end", SDLK_END, SDL_SCANCODE_END, false, kVkEnd, true},
        {"insert", SDLK_INSERT, SDL_SCANCODE_INSERT, false, kVkInsert, true},
        {"delete", SDLK_DELETE, SDL_SCANCODE_DELETE, false, kVkDelete, true},
        {"page up", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, false, kVkPrior, true},
        {"up", SDLK_UP, SDL_SCANCODE_UP, false, kVkUp, true},
        {"left", SDLK_LEFT, SDL_SCANCODE_LEFT, false, kVkLeft, true},
        {"f1", SDLK_F1, SDL_SCANCODE_F1, false, kVkF1, false},
        {"f12", SDLK_F12, SDL_SCANCODE_F12, false, kVkF1 + 11, false},
        {"f13", SDLK_F13, SDL_SCANCODE_F13, false, kVkF1 + 12, false},
        {"f24", SDLK_F24, SDL_SCANCODE_F24, false, kVkF24, false},
        {"left shift", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, false, kVkShift, false},
        {"right ctrl", SDLK_RCTRL, SDL_SCANCODE_RCTRL, false, kVkControl, true},
        {"left alt", SDLK_LALT, SDL_SCANCODE_LALT, false, kVkMenu, false},
        {"right alt", SDLK_RALT, SDL_SCANCODE_RALT, false, kVkMenu, true},
        {"pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, false, kVkPause, false},
        {"keypad 5 num lock", SDLK_KP_5, SDL_SCANCODE_KP_5, true, kVkNumpad0 + 5, false},
        {"keypad 0 num lock", SDLK_KP_0, SDL_SCANCODE_KP_0, true, kVkNumpad0, false},
        {"keypad 7 no num lock", SDLK_KP_7, SDL_SCANCODE_KP_7, false, kVkHome, false},
        {"keypad 5 no num lock", SDLK_KP_5, SDL_SCANCODE_KP_5, false, kVkClear, false},
        {"keypad point num lock", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, true, kVkDecimal, false},
        {"keypad point no num lock", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, false, kVkDelete, false},
        {"keypad divide", SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, true, kVkDivide, true},
        {"keypad multiply", SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, true, kVkMultiply, false},
        {"keypad minus", SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, true, kVkSubtract, false},
        {"keypad plus", SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, true, kVkAdd, false},
        {"semicolon", SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, false, kVkOem1, false},
        {"equals", SDLK_EQUALS, SDL_SCANCODE_EQUALS, false, kVkOemPlus, false},
        {"comma", SDLK_COMMA, SDL_SCANCODE_COMMA, false, kVkOemComma, false},
        {"minus", SDLK_MINUS, SDL_SCANCODE_MINUS, false, kVkOemMinus, false},
        {"period", SDLK_PERIOD, SDL_SCANCODE_PERIOD, false, kVkOemPeriod, false},
        {"slash", SDLK_SLASH, SDL_SCANCODE_SLASH, false, kVkOem2, false},
        {"grave", SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, false, kVkOem3, false},
        {"left bracket", SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, false, kVkOem4, false},
        {"backslash", SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, false, kVkOem5, false},
        {"right bracket", SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, false, kVkOem6, false},
        {"apostrophe", SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, false, kVkOem7, false},
        {"unknown", SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, false, 0, false},
    };
    for (const KeyCase& c : cases) {
        // Names the row in a failure; the EXPECT checks do not stop the loop, so one run reports
        // every row that is wrong.
        SCOPED_TRACE(c.name);
        const VirtualKey vk = MapSdlKey(c.keycode, c.scancode, c.numLock);
        EXPECT_EQ(vk.code, c.vk);
        EXPECT_EQ(vk.extended, c.extended);
    }
}

// The characters a key press types beyond the window system's text input.
TEST(KeyMap, ControlKeysTypeTheCharactersOfAWindowsKeyboard) {
    struct Case {
        const char* name;
        int vk;
        unsigned modifiers;
        // For Ctrl with a letter this is the letter's place in the alphabet: Z is kVkA + 25 and
        // gives 26, with Shift held as well. 0 means that no character is expected from this
        // function.
        int character;
    };
    // Ctrl has no single rule across these keys: it turns Backspace from 8 into 127 and Enter from
    // 13 into 10, but silences Tab. Alt wins over Ctrl, so Ctrl+A gives 1 and Ctrl+Alt+A gives 0.
    const Case cases[] = {
        {"backspace", kVkBack, 0, 8},
        {"shift backspace", kVkBack, kModShift, 8},
        {"ctrl backspace", kVkBack, kModCtrl, 0x7F},
        {"tab", kVkTab, 0, 9},
        {"ctrl tab", kVkTab, kModCtrl, 0},
        {"enter", kVkReturn, 0, 13},
        {"ctrl enter", kVkReturn, kModCtrl, 10},
        {"escape", kVkEscape, 0, 27},
        {"ctrl a", kVkA, kModCtrl, 1},
        {"ctrl shift z", kVkA + 25, kModCtrl | kModShift, 26},
        {"ctrl left bracket", kVkOem4, kModCtrl, 27},
        {"ctrl right bracket", kVkOem6, kModCtrl, 29},
        // System keys type system characters, which nobody reads.
        {"alt backspace", kVkBack, kModAlt, 0},
        {"alt escape", kVkEscape, kModAlt, 0},
        {"ctrl alt a", kVkA, kModCtrl | kModAlt, 0},
        // Printable keys come as text input; keys without a character type nothing.
        {"a", kVkA, 0, 0},
        {"ctrl digit", kVk0 + 1, kModCtrl, 0},
        {"home", kVkHome, 0, 0},
        {"delete", kVkDelete, 0, 0},
        {"left", kVkLeft, 0, 0},
        {"f1", kVkF1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ControlCharacter(c.vk, c.modifiers), c.character);
    }
}

} // namespace
} // namespace port::os
