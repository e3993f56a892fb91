#pragma once

// The options of a program run by the play driver (playdriver.h): the engine
// test host, the game, or a test that runs either inside its own process;
// and the script of input events they are driven by. One event a line, "#"
// starts a comment:
//
//   <frame> move <x> <y>
//   <frame> down|up|click <x> <y> [left|middle|right|x1|x2]
//   <frame> wheel <notches> <x> <y>
//   <frame> key <name> [down|up|press] [shift] [ctrl] [alt]
//   <frame> text <UTF-8 text to the end of the line>
//   <frame> close | focus-in | focus-out | minimise | restore | pointer-in | pointer-out
//   <frame> quit [exit code]
//
// Events of frame N are put into the window system's queue when frame N is
// about to be updated (frames count from 0). Key names: a to z, 0 to 9,
// f1 to f24, numpad0 to numpad9, enter, escape, tab, backspace, space,
// insert, delete, home, end, pageup, pagedown, left, right, up, down, shift,
// ctrl, alt, or a virtual-key number.

#include <cstdint>
#include <string>
#include <vector>

namespace ZB50 {

enum class TPlayActionKind { Move, Down, Up, Click, Wheel, Key, Text, Window, Quit };

struct TPlayAction {
    int frame = 0;
    TPlayActionKind kind = TPlayActionKind::Move;
    int x = 0, y = 0;
    int button = 1; // port::os::MouseButton
    int amount = 0; // wheel notches, quit exit code
    int virtualKey = 0;
    bool down = true;       // keys
    bool press = false;     // keys: down then up
    unsigned modifiers = 0; // port::os::KeyModifier bits
    int windowAction = 0;   // port::os::WindowAction
    std::string text;
};

// Parses a script; false with "line N: reason" in error for the first bad line.
bool ParsePlayScript(const std::string& text, std::vector<TPlayAction>& actions, std::string& error);
// The virtual-key code of a key name (see above); 0 when unknown.
int VirtualKeyByName(const std::string& name);

// The back buffer after the frame was drawn; an empty path keeps the image in
// memory for the caller (TPlayDriver::GetScreenshot).
struct TScreenshotRequest {
    int frame = 0;
    std::string path;
};

struct TPlayOptions {
    std::string assetFolder;
    bool headless = false;
    // Headless: the engine time every frame lasts.
    double frameSeconds = 1.0 / 60.0;
    int frames = 0; // 0: run until quit
    bool seedGiven = false;
    std::uint32_t seed = 0;
    std::string eventsFile;
    std::vector<TPlayAction> events; // injected besides those of eventsFile
    std::vector<TScreenshotRequest> screenshots;
    bool refuseInit = false;
    bool traceEvents = false;      // prints every platform event the game gets
    std::string engineCommandLine; // everything the driver does not take itself
};

// Reads the arguments (without the program name); false with a message in
// error. --help gives false with the usage text, which names the program.
// Without an asset folder argument the default one is taken; with neither
// the arguments are refused.
bool ParsePlayOptions(const std::vector<std::string>& args, TPlayOptions& options, std::string& error,
                      const std::string& program, const std::string& defaultAssetFolder = std::string());
std::string PlayUsage(const std::string& program);

} // namespace ZB50
