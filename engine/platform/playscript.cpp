/*
 * Turns text into play actions and play options. ParsePlayScript splits a script into lines and
 * hands each one that is neither blank nor a comment to ParseLine, which reads a frame number and
 * a verb and then the words that verb needs, using ParseInt and the name tables. ParsePlayOptions
 * walks the program's arguments once, keeps the switches it knows and gathers the rest for the
 * engine. Both stop at the first mistake and return false with a message; what was stored before
 * it stays in the output.
 */
#include "engine/platform/playscript.h"

#include "port/os/eventinjector.h"
#include "port/os/keymap.h"

#include <cctype>
#include <sstream>

namespace ZB50 {
namespace {

namespace os = port::os;

// Serves both tables below; in kWindowActions the virtualKey field holds an os::WindowAction value
// instead of a key, which ParseLine copies into windowAction.
struct NamedKey {
    const char* name;
    int virtualKey;
};

// Names must be lower case: VirtualKeyByName compares them exactly, and ParseLine lowers the
// script's word first.
const NamedKey kNamedKeys[] = {
    {"enter", os::kVkReturn},   {"escape", os::kVkEscape}, {"tab", os::kVkTab},
    {"backspace", os::kVkBack}, {"space", os::kVkSpace},   {"insert", os::kVkInsert},
    {"delete", os::kVkDelete},  {"home", os::kVkHome},     {"end", os::kVkEnd},
    {"pageup", os::kVkPrior},   {"pagedown", os::kVkNext}, {"left", os::kVkLeft},
    {"right", os::kVkRight},    {"up", os::kVkUp},         {"down", os::kVkDown},
    {"shift", os::kVkShift},    {"ctrl", os::kVkControl},  {"alt", os::kVkMenu},
};

const NamedKey kWindowActions[] = {
    {"close", int(os::WindowAction::Close)},
    {"focus-in", int(os::WindowAction::FocusGained)},
    {"focus-out", int(os::WindowAction::FocusLost)},
    {"minimise", int(os::WindowAction::Minimised)},
    {"restore", int(os::WindowAction::Restored)},
    {"pointer-in", int(os::WindowAction::PointerEntered)},
    {"pointer-out", int(os::WindowAction::PointerLeft)},
};

std::string Lower(std::string text) {
    // The cast matters for bytes above 127: where char is signed they are negative, and
    // std::tolower is undefined for those.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool ParseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    std::size_t used = 0;
    try {
        // Base 0 follows the prefix: "0x10" is 16 and "010" is octal 8. Text that is no number, or
        // a number too large for int, throws and gives false.
        value = std::stoi(text, &used, 0);
    } catch (...) {
        return false;
    }
    // The whole word must be used up: "12ab" stops after 2 of 4 characters and is refused, though
    // value has already become 12.
    return used == text.size();
}

// 0 means an unknown name, so the button constants must all differ from 0 for ParseLine's test to
// work.
int ButtonByName(const std::string& name) {
    if (name == "left") return os::kMouseLeft;
    if (name == "middle") return os::kMouseMiddle;
    if (name == "right") return os::kMouseRight;
    if (name == "x1") return os::kMouseExtra1;
    if (name == "x2") return os::kMouseExtra2;
    return 0;
}

bool ParseLine(const std::string& line, TPlayAction& action, std::string& reason) {
    std::istringstream in(line);
    std::string frame, verb;
    in >> frame >> verb;
    if (!ParseInt(frame, action.frame) || action.frame < 0) {
        reason = "a frame number comes first";
        return false;
    }
    verb = Lower(verb);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    // A missing word and a malformed one fail alike. Words past those a verb asks for are ignored:
    // "5 move 10 20 30" moves to 10, 20.
    auto number = [&](std::size_t i, int& value) { return i < words.size() && ParseInt(words[i], value); };

    if (verb == "move") {
        action.kind = TPlayActionKind::Move;
        // The comma expression stores the reason and then returns false; the same form ends most
        // failing branches below.
        if (!number(0, action.x) || !number(1, action.y)) return reason = "move needs x and y", false;
        return true;
    }
    if (verb == "down" || verb == "up" || verb == "click") {
        action.kind = verb == "down" ? TPlayActionKind::Down
                      : verb == "up" ? TPlayActionKind::Up
                                     : TPlayActionKind::Click;
        if (!number(0, action.x) || !number(1, action.y)) return reason = verb + " needs x and y", false;
        if (words.size() > 2 && (action.button = ButtonByName(Lower(words[2]))) == 0)
            return reason = "unknown button " + words[2], false;
        return true;
    }
    if (verb == "wheel") {
        action.kind = TPlayActionKind::Wheel;
        if (!number(0, action.amount) || !number(1, action.x) || !number(2, action.y))
            return reason = "wheel needs notches, x and y", false;
        return true;
    }
    if (verb == "key") {
        action.kind = TPlayActionKind::Key;
        if (words.empty() || (action.virtualKey = VirtualKeyByName(Lower(words[0]))) == 0)
            return reason = "unknown key", false;
        // A full press is the default, and the last of down, up and press wins. "3 key tab shift
        // down" ends with press false, down true and the Shift bit set, so Inject sends only the
        // key-down.
        action.press = true;
        // The keypad gives digits only with Num Lock on.
        if (action.virtualKey >= os::kVkNumpad0 && action.virtualKey <= os::kVkNumpad0 + 9)
            action.modifiers |= os::kModNumLock;
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string word = Lower(words[i]);
            if (word == "down" || word == "up") {
                action.press = false;
                action.down = word == "down";
            } else if (word == "press") {
                action.press = true;
            } else if (word == "shift") {
                action.modifiers |= os::kModShift;
            } else if (word == "ctrl") {
                action.modifiers |= os::kModCtrl;
            } else if (word == "alt") {
                action.modifiers |= os::kModAlt;
            } else {
                return reason = "unknown key word " + words[i], false;
            }
        }
        return true;
    }
    if (verb == "text") {
        action.kind = TPlayActionKind::Text;
        const std::size_t start = line.find("text") + 4;
        // Cut from the raw line instead of the split words, so blanks inside the text survive. In
        // "5 text Hi  you" start is 6, the one separator there is skipped, and "Hi  you" is kept
        // with both spaces.
        action.text = start < line.size() ? line.substr(start + 1) : std::string();
        if (action.text.empty()) return reason = "text needs some text", false;
        return true;
    }
    if (verb == "quit") {
        action.kind = TPlayActionKind::Quit;
        // The exit code is optional, but a first word that is no number is an error instead of
        // being ignored.
        if (!words.empty() && !number(0, action.amount)) return reason = "quit takes an exit code", false;
        return true;
    }
    for (const NamedKey& w : kWindowActions)
        if (verb == w.name) {
            action.kind = TPlayActionKind::Window;
            action.windowAction = w.virtualKey;
            return true;
        }
    reason = "unknown event " + verb;
    return false;
}

} // namespace

int VirtualKeyByName(const std::string& name) {
    // Virtual key codes of letters and digits equal their upper-case ASCII codes, so "a" and "A"
    // both give 65.
    if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])))
        return std::toupper(static_cast<unsigned char>(name[0]));
    // Must come before the numeric fallback at the end: "5" means the digit key, code 53, not
    // virtual key 5, which can be written "0x05".
    if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0]))) return name[0];
    for (const NamedKey& key : kNamedKeys)
        if (name == key.name) return key.virtualKey;
    int n = 0;
    // "f5" gives kVkF1 + 4. A lone "f" never gets here, as the letter test has already taken it.
    if (name.size() > 1 && name[0] == 'f' && ParseInt(name.substr(1), n) && n >= 1 && n <= 24)
        return os::kVkF1 + n - 1;
    if (name.rfind("numpad", 0) == 0 && ParseInt(name.substr(6), n) && n >= 0 && n <= 9)
        return os::kVkNumpad0 + n;
    // Any other key can be given by its raw code, 1 to 255: "0x2d" and "45" name the same key. 0
    // is left out because it means unknown.
    if (ParseInt(name, n) && n > 0 && n < 256) return n;
    return 0;
}

bool ParsePlayScript(const std::string& text, std::vector<TPlayAction>& actions, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        // A # starts a comment only as the first character after the indentation; later in a line
        // it is ordinary text.
        if (first == std::string::npos || line[first] == '#') continue;
        TPlayAction action;
        std::string reason;
        if (!ParseLine(line.substr(first), action, reason)) {
            // The number counts blank and comment lines too, so it matches what an editor shows.
            error = "line " + std::to_string(number) + ": " + reason;
            return false;
        }
        actions.push_back(action);
    }
    return true;
}

std::string PlayUsage(const std::string& program) {
    return "usage: " + program +
           " <asset folder> [options] [engine switches...]\n"
           "  --headless            off-screen video, silent audio, a fixed 60 Hz frame clock\n"
           "  --frames N            quit with exit code 0 after N frames were drawn\n"
           "  --seed N              a fixed random seed\n"
           "  --events FILE         inject the input events of FILE (see engine/platform/playscript.h)\n"
           "  --screenshot N:FILE   save the back buffer after frame N as a PNG (repeatable)\n"
           "  --trace-events        print every platform event the game callbacks get\n"
           "  --refuse-init         the init callback refuses to start (tests the runner)\n"
           "Everything else (--multiple, options=key=value&...) goes to the engine's command line.\n";
}

bool ParsePlayOptions(const std::vector<std::string>& args, TPlayOptions& options, std::string& error,
                      const std::string& program, const std::string& defaultAssetFolder) {
    // Moves i onto the value, so the loop does not read it again as an argument. Whatever follows
    // is taken, even another switch: "--frames --headless" fails because "--headless" is no count.
    auto needValue = [&](std::size_t& i, std::string& value) {
        if (i + 1 >= args.size()) {
            error = args[i] + " needs a value";
            return false;
        }
        value = args[++i];
        return true;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        int n = 0;
        // Help takes the failure path: the usage text travels in error, and TPlayDriver::Main
        // prints it and returns kPlayExitBadArguments.
        if (arg == "--help" || arg == "-h") {
            error = PlayUsage(program);
            return false;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--trace-events") {
            options.traceEvents = true;
        } else if (arg == "--refuse-init") {
            options.refuseInit = true;
        } else if (arg == "--frames") {
            if (!needValue(i, value)) return false;
            if (!ParseInt(value, n) || n < 0) return error = "--frames needs a count", false;
            options.frames = n;
        } else if (arg == "--seed") {
            if (!needValue(i, value)) return false;
            try {
                options.seed = std::uint32_t(std::stoul(value, nullptr, 0));
            } catch (...) {
                return error = "--seed needs a number", false;
            }
            // A flag of its own is needed because 0 is a valid seed and cannot stand for "none
            // given".
            options.seedGiven = true;
        } else if (arg == "--events") {
            if (!needValue(i, options.eventsFile)) return false;
        } else if (arg == "--screenshot") {
            if (!needValue(i, value)) return false;
            // Only the first colon splits, so "10:out/a:b.png" means frame 10 and the path
            // "out/a:b.png".
            const std::size_t colon = value.find(':');
            TScreenshotRequest shot;
            if (colon == std::string::npos || !ParseInt(value.substr(0, colon), shot.frame) ||
                shot.frame < 0 || colon + 1 == value.size())
                return error = "--screenshot needs FRAME:FILE", false;
            shot.path = value.substr(colon + 1);
            options.screenshots.push_back(shot);
        } else if (options.assetFolder.empty() && arg.rfind("-", 0) != 0 &&
                   arg.find('=') == std::string::npos) {
            // The first argument that neither starts with "-" nor holds "=" is the folder; a
            // second one like it goes to the engine.
            options.assetFolder = arg;
        } else {
            if (!options.engineCommandLine.empty()) options.engineCommandLine += ' ';
            options.engineCommandLine += arg;
        }
    }
    // The default only fills a gap, so a folder named on the command line wins over the program's
    // own.
    if (options.assetFolder.empty()) options.assetFolder = defaultAssetFolder;
    if (options.assetFolder.empty()) return error = "no asset folder given\n" + PlayUsage(program), false;
    return true;
}

} // namespace ZB50
