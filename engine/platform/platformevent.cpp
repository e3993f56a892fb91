/*
 * Turns an engine key code into a name, trying a fixed table first, then the F1 to F12 range, and
 * last the character itself.
 */
#include "engine/platform/platformevent.h"

namespace ZB50 {

namespace {

struct TKeyName {
    int code;
    const char* name;
};

constexpr TKeyName kKeyNames[] = {
    {kKeyEnter, "Enter"},
    {kKeyEscape, "Escape"},
    {kKeyTab, "Tab"},
    {kKeyBackspace, "Backspace"},
    {kKeyUp, "Up"},
    {kKeyDown, "Down"},
    {kKeyLeft, "Left"},
    {kKeyRight, "Right"},
    {kKeyPaste, "Paste"},
    {kKeyPageUp, "PageUp"},
    {kKeyPageDown, "PageDown"},
    {kKeyShift, "ShiftKey"},
    {kKeyControl, "ControlKey"},
    {kKeyAlt, "AltKey"},
    {kKeyDelete, "Delete"},
};

} // namespace

TString EngineKeyName(int code) {
    for (const TKeyName& k : kKeyNames)
        if (k.code == code) return TString(k.name);
    // The range starts at -100, so code -96 gives -96 + 100 + 1 = 5, "F5".
    if (code >= kKeyF1 && code <= kKeyF12) return TString::Format("F%d", code - kKeyF1 + 1);
    // Code 0 and codes that are no Unicode character give the empty text.
    return TString(code);
}

} // namespace ZB50
