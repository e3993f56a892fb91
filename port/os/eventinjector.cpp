/*
 * Builds SDL event records by hand and queues them, so that they travel through the same queue as
 * real input. Each method starts from a zeroed event and fills the fields of its event type before
 * Push queues it; VirtualKey first searches for a key and then goes through Key. Only the record
 * is made: SDL's own mouse, keyboard and window state stays as it was.
 */
#include "port/os/eventinjector.h"

#include "port/os/appframework.h"
#include "port/os/eventtranslation.h"
#include "port/os/keymap.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>

namespace port::os {
namespace {

// SDL_PushEvent answers 1 when the event was queued, 0 when a filter dropped it and a negative
// number on error, so true means it went into the queue.
bool Push(SDL_Event& event) {
    return SDL_PushEvent(&event) == 1;
}

} // namespace

bool EventInjector::MouseMove(int x, int y, int dx, int dy) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = framework_.GetWindowId();
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    return Push(event);
}

bool EventInjector::MouseButton(int button, bool down, int x, int y, int clicks) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = framework_.GetWindowId();
    event.button.button = static_cast<Uint8>(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = static_cast<Uint8>(clicks);
    event.button.x = x;
    event.button.y = y;
    return Push(event);
}

bool EventInjector::MouseWheel(int notchesY, int x, int y, int notchesX) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = framework_.GetWindowId();
    event.wheel.x = notchesX;
    event.wheel.y = notchesY;
    event.wheel.preciseX = static_cast<float>(notchesX);
    event.wheel.preciseY = static_cast<float>(notchesY);
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    event.wheel.mouseX = x;
    event.wheel.mouseY = y;
    return Push(event);
}

// Queues the key event alone; a test that also wants the character typed calls Text as well.
bool EventInjector::Key(std::int32_t sdlKeycode, int sdlScancode, bool down, unsigned modifiers,
                        bool repeat) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = framework_.GetWindowId();
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = sdlKeycode;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(sdlScancode);
    event.key.keysym.mod = SdlModFromModifiers(modifiers);
    return Push(event);
}

// Tries scancodes in ascending order, and the first whose mapping gives the code wins. Num Lock is
// taken from modifiers because Key writes the same bit into the event, and TranslateSdlEvent maps
// the key with that state again. False means that no key maps to the code or that the push failed.
bool EventInjector::VirtualKey(int virtualKey, bool down, unsigned modifiers) {
    const bool numLock = (modifiers & kModNumLock) != 0;
    for (int scancode = SDL_SCANCODE_UNKNOWN + 1; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const SDL_Keycode keycode = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
        if (MapSdlKey(keycode, scancode, numLock).code == virtualKey)
            return Key(keycode, scancode, down, modifiers);
    }
    return false;
}

bool EventInjector::Text(std::string_view utf8) {
    // One byte is kept for the terminating zero, which the zeroed event supplies. SDL2's field has
    // 32 bytes, so 31 are usable: 30 ASCII bytes and a three-byte character make one event of 30
    // bytes and one of 3.
    constexpr std::size_t kRoom = sizeof(SDL_TextInputEvent::text) - 1;
    while (!utf8.empty()) {
        std::size_t length = std::min(utf8.size(), kRoom);
        // Back up to a character boundary (continuation bytes are 10xxxxxx).
        while (length < utf8.size() && length > 0 &&
               (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80)
            --length;
        // Reached when bytes 1 to 31 are all continuation bytes, which is not valid UTF-8; cutting
        // anyway keeps the loop moving.
        if (length == 0) length = std::min(utf8.size(), kRoom);
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = framework_.GetWindowId();
        std::memcpy(event.text.text, utf8.data(), length);
        if (!Push(event)) return false;
        utf8.remove_prefix(length);
    }
    return true;
}

bool EventInjector::Window(WindowAction action) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = framework_.GetWindowId();
    switch (action) {
    case WindowAction::Close:
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        break;
    case WindowAction::FocusGained:
        event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        break;
    case WindowAction::FocusLost:
        event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        break;
    case WindowAction::Minimised:
        event.window.event = SDL_WINDOWEVENT_MINIMIZED;
        break;
    case WindowAction::Restored:
        event.window.event = SDL_WINDOWEVENT_RESTORED;
        break;
    case WindowAction::PointerEntered:
        event.window.event = SDL_WINDOWEVENT_ENTER;
        break;
    case WindowAction::PointerLeft:
        event.window.event = SDL_WINDOWEVENT_LEAVE;
        break;
    }
    return Push(event);
}

bool EventInjector::Timer(unsigned timerId) {
    SDL_Event event{};
    event.type = TimerEventType();
    // The id survives the signed field, as the translation casts it back to unsigned.
    event.user.code = static_cast<Sint32>(timerId);
    return Push(event);
}

} // namespace port::os
