/*
 * Runs an SDL window, an OpenGL device and the main loop behind the device, frame and message
 * callbacks that the game registers. Init has to succeed before CreateAppWindow, and a window has
 * to exist before CreateDevice; Run then turns SDL events into WindowEvents for the message
 * callback and draws a frame when the queue is empty. A device moves between usable and lost: the
 * lost and reset callbacks bracket a change of mode, and the created and destroyed callbacks
 * bracket the life of the GL context. Nearly everything is kept in Impl, whose helpers are shared
 * by the public methods and the loop; just the flag that admits one running framework per process
 * lives outside it.
 */
#include "port/os/appframework.h"

#include "port/os/eventtranslation.h"
#include "port/os/framepacer.h"
#include "port/os/keymap.h"
#include "port/os/leakcheck.h"
#include "port/os/picturefit.h"
#include "port/os/termination.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <utility>

namespace port::os {
namespace {

// The same mask is given to SDL_InitSubSystem and SDL_QuitSubSystem. SDL counts references per
// subsystem, so the two calls must name the same set.
constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS;
constexpr int kColourBits = 8;
constexpr int kDepthBits = 24;
constexpr int kStencilBits = 8;
constexpr int kGlMajor = 2;
constexpr int kGlMinor = 1;

// Claimed by Init and given back by a failed Init or by the destructor of the instance that holds
// it.
std::atomic<bool> gFrameworkInitialised{false};

// Timer parameters travel in the callback's pointer (id, generation, repeat
// bit), so a callback racing with KillTimer never touches freed memory. The
// generation lets the loop drop ticks of a timer killed or set again since.
static_assert(sizeof(void*) >= 8, "timer parameters need a 64-bit pointer");
// 31 bits, because the lower half of the packed value also holds the repeat bit. After a shift
// right by one, the id starts at bit 31, just above this mask.
constexpr std::uintptr_t kGenerationMask = 0x7FFFFFFFu;

// Layout: id from bit 32 up, generation in bits 1 to 31, repeat in bit 0. Id 5, generation 3,
// repeating gives 0x500000007; TimerCallback reads back 7 >> 1 = 3 for the generation, 5 from the
// upper half and 1 from the lowest bit.
void* PackTimer(unsigned id, std::uint32_t generation, bool repeat) {
    return reinterpret_cast<void*>((static_cast<std::uintptr_t>(id) << 32) |
                                   ((generation & kGenerationMask) << 1) | (repeat ? 1u : 0u));
}

// SDL calls this on its timer thread, so it reads nothing but its arguments and pushes an event;
// the message callback runs later, from the loop.
Uint32 TimerCallback(Uint32 interval, void* param) {
    const auto packed = reinterpret_cast<std::uintptr_t>(param);
    SDL_Event event{};
    event.type = TimerEventType();
    event.user.code = static_cast<Sint32>(packed >> 32);
    event.user.data1 = reinterpret_cast<void*>((packed >> 1) & kGenerationMask);
    SDL_PushEvent(&event);
    // SDL schedules the timer again after the returned interval, and 0 ends it. A one-shot timer
    // is therefore already finished in SDL when its tick reaches the loop.
    return (packed & 1u) != 0 ? interval : 0;
}

// A surface over (or, with copy, owning a copy of) engine pixels.
SDL_Surface* SurfaceFromPixels(const PixelImage& image, bool copy) {
    // The pitch is counted in pixels, not bytes, so it can be compared with the width directly. An
    // image 30 wide with a pitch of 32 passes and becomes 128 bytes per row below.
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0 || image.pitch < image.width)
        return nullptr;
    const int pitchBytes = image.pitch * 4;
    // SDL borrows the pixels here and does not take them over, so without copy the caller's image
    // must outlive the surface. The const_cast is there because SDL's signature takes a plain
    // pointer.
    SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<void*>(image.pixels), image.width, image.height, 32, pitchBytes, SDL_PIXELFORMAT_BGRA32);
    if (view == nullptr || !copy) return view;
    SDL_Surface* owned = SDL_DuplicateSurface(view);
    SDL_FreeSurface(view);
    return owned;
}

// None goes with having no context. LossPending means that a loss was announced but the lost
// callback has not run yet; Lost means that it has run, or that the device is new, and that a
// reset is due.
enum class DeviceState { None, Usable, LossPending, Lost };

// A callback and the pointer handed back to it on every call. The pointer is stored as given and
// never freed here.
template <class Fn> struct Slot {
    Fn fn;
    void* context = nullptr;
};

// What the loop knows of a live timer. The generation is compared with the one in a queued tick to
// tell this timer from an earlier one with the same id.
struct TimerSlot {
    SDL_TimerID sdlId = 0;
    std::uint32_t generation = 0;
    bool repeat = false;
};

} // namespace

// The whole state of one framework. The pacer's lambdas capture this object's address, so it must
// stay where it was allocated; AppFramework holds it by pointer.
struct AppFramework::Impl {
    bool initialised = false;
    std::string lastError;

    Slot<DeviceAcceptableFn> deviceAcceptable;
    Slot<ModifyDeviceSettingsFn> modifyDeviceSettings;
    Slot<DeviceCreatedFn> deviceCreated;
    Slot<DeviceResetFn> deviceReset;
    Slot<DeviceLostFn> deviceLost;
    Slot<DeviceDestroyedFn> deviceDestroyed;
    Slot<FrameMoveFn> frameMove;
    Slot<FrameRenderFn> frameRender;
    Slot<MsgProcFn> msgProc;
    std::function<void()> deviceLostHook;
    std::function<void()> idleHook;
    std::function<bool()> presenter;
    std::function<double()> clock;
    std::function<void(unsigned)> sleeper;

    SDL_Window* window = nullptr;
    // Compared with a requested count to decide whether the window can be kept. It may be lower
    // than settings.multisampleCount after a fallback to no multisampling.
    int windowSamples = 0; // sample count the window's surface was made with
    std::string title;
    SDL_Surface* icon = nullptr; // owned copy, kept for window re-creation
    SDL_GLContext context = nullptr;
    DeviceState state = DeviceState::None;
    DeviceSettings settings;
    BackBufferDesc desc;
    // Above zero while a device callback runs; CreateAppWindow and CreateDevice then refuse. A
    // count rather than a flag, so that nested guards unwind properly.
    int callbackDepth = 0;

    std::atomic<bool> quitRequested{false};
    std::atomic<int> exitCode{0};
    bool inMainLoop = false;
    // Ticks handled since the last frame or other event; Run uses it to force a frame when ticks
    // keep the queue from running empty.
    int timerEventsInRow = 0;
    std::map<unsigned, TimerSlot> timers;
    std::uint32_t timerGeneration = 0;

    bool active = true;
    bool minimised = false;
    bool timePaused = false;
    bool renderingPaused = false;
    // False until a frame has read the current clock, so that the first frame has a step of 0
    // instead of a jump from lastClock's old value.
    bool haveClock = false;
    double lastClock = 0.0;
    // The sum of the frame steps in seconds, not the wall time: it stands still while time is
    // paused.
    double appTime = 0.0;
    bool pacing = true;
    bool tickFrames = true;
    bool swapIntervalTaken = false; // the driver accepted the swap interval vertical sync asks for
    // The lambdas look up clock and sleeper at the time of the call, so replacements given to
    // SetClock and SetSleeper reach the pacer too.
    FramePacer pacer{[this] { return clock(); }, [this](unsigned ms) { sleeper(ms); }};

    bool altEnterHotkey = true;
    bool pauseHotkey = true;
    bool showCursorInFullScreen = true;
    bool clipCursorInFullScreen = false;
    bool shortcutsInFullScreen = false;
    bool shortcutsInWindow = true;

    bool cursorShown = true;
    SDL_Cursor* cursor = nullptr;
    int pointerX = 0, pointerY = 0;
    unsigned modifiers = 0;

    bool Fail(std::string message) {
        lastError = std::move(message);
        return false;
    }
    bool FailSdl(const char* what) { return Fail(std::string(what) + ": " + SDL_GetError()); }

    // Device callbacks run with this guard so that they cannot re-enter device creation.
    template <class F> auto Guarded(F&& f) {
        // The destructor lowers the count, so it is restored even when the callback throws. The
        // frame and message callbacks are called without this guard and may therefore change the
        // device.
        struct Depth {
            int& depth;
            explicit Depth(int& d) : depth(d) { ++depth; }
            ~Depth() { --depth; }
        } guard(callbackDepth);
        return f();
    }

    void CallLost() {
        if (deviceLost.fn) Guarded([&] { deviceLost.fn(deviceLost.context); });
    }
    void CallDestroyed() {
        if (deviceDestroyed.fn) Guarded([&] { deviceDestroyed.fn(deviceDestroyed.context); });
    }
    // A missing reset callback counts as success; otherwise a program without one could never get
    // a usable device.
    bool CallReset() {
        return !deviceReset.fn || Guarded([&] { return deviceReset.fn(desc, deviceReset.context); });
    }

    // SDL keeps these attributes globally and reads them when a window or context is made, so they
    // must be set before either. The reset first clears whatever was left by an earlier request.
    void SetGlAttributes(int samples) {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kGlMajor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kGlMinor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, kColourBits);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, kColourBits);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, kColourBits);
        // No destination alpha: a window with an alpha channel turns see-through
        // under a compositor wherever blending leaves alpha below one.
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, kDepthBits);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, kStencilBits);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 0 ? samples : 0);
    }

    // The window is made hidden and stays so until CreateDevice or RaiseWindow shows it. Sizes
    // below 1 are raised to 1, and the default position leaves the placing to the window system.
    SDL_Window* MakeWindow(int x, int y, int width, int height, int samples) {
        SetGlAttributes(samples);
        const int px = x == kDefaultPosition ? SDL_WINDOWPOS_UNDEFINED : x;
        const int py = y == kDefaultPosition ? SDL_WINDOWPOS_UNDEFINED : y;
        SDL_Window* made = SDL_CreateWindow(title.c_str(), px, py, std::max(1, width), std::max(1, height),
                                            SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        KeepGraphicsDriverLoaded(); // the GL library is loaded with the first window
        return made;
    }

    // A new window for another multisample count, in the old one's place; the
    // count falls back to none when the display refuses it.
    bool RecreateWindow(int samples) {
        // The size comes from settings, which CreateDevice has already replaced with the new
        // request. The position is read only from a visible window; a hidden one is placed anew.
        int x = kDefaultPosition, y = kDefaultPosition, w = settings.width, h = settings.height;
        const bool shown = (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0;
        if (shown) SDL_GetWindowPosition(window, &x, &y);
        // No context may be alive on the window here. CreateDevice tears the device down first,
        // and MakeContext comes here only without a context.
        SDL_DestroyWindow(window);
        window = MakeWindow(x, y, w, h, samples);
        windowSamples = samples;
        if (window == nullptr && samples > 0) {
            window = MakeWindow(x, y, w, h, 0);
            windowSamples = 0;
        }
        if (window == nullptr) return FailSdl("SDL_CreateWindow");
        // The icon belongs to the destroyed window, so the kept copy is set again on the new one.
        if (icon != nullptr) SDL_SetWindowIcon(window, icon);
        return true;
    }

    // The multisample format is settled when the window is made, so another count needs another
    // window first. If the context is then refused with samples, a second window without them gets
    // one more try.
    bool MakeContext(int samples) {
        if (samples != windowSamples && !RecreateWindow(samples)) return false;
        // Uses windowSamples rather than the argument, because RecreateWindow may have fallen back
        // to 0 and the context must match the window that really exists.
        SetGlAttributes(windowSamples);
        context = SDL_GL_CreateContext(window);
        if (context == nullptr && windowSamples > 0) {
            if (!RecreateWindow(0)) return false;
            context = SDL_GL_CreateContext(window);
        }
        if (context == nullptr) return FailSdl("SDL_GL_CreateContext");
        SDL_GL_MakeCurrent(window, context);
        KeepGraphicsDriverLoaded();
        return true;
    }

    // Runs no callbacks, which is why a refused creation can use it directly; TearDownDevice is
    // the way that notifies. It does no harm without a context.
    void DeleteContext() {
        if (context != nullptr) {
            SDL_GL_MakeCurrent(window, nullptr);
            SDL_GL_DeleteContext(context);
            context = nullptr;
        }
        state = DeviceState::None;
    }

    // Two settings must agree in full screen: with cursorShown true and showCursorInFullScreen
    // false, the cursor is visible in a window and hidden in full screen. Without a device the
    // window counts as windowed.
    void ApplyCursorVisibility() {
        const bool fullScreen = context != nullptr && !settings.windowed;
        const bool show = cursorShown && (!fullScreen || showCursorInFullScreen);
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    }

    void ApplyGrabs() {
        if (window == nullptr) return;
        const bool fullScreen = context != nullptr && !settings.windowed;
        SDL_SetWindowGrab(window, fullScreen && clipCursorInFullScreen ? SDL_TRUE : SDL_FALSE);
        const bool allowShortcuts = fullScreen ? shortcutsInFullScreen : shortcutsInWindow;
        // The keyboard grab is the reverse of the setting: while grabbed, system shortcuts such as
        // Alt+Tab go to the game instead of the desktop. By default this holds in full screen and
        // not in a window.
        SDL_SetWindowKeyboardGrab(window, allowShortcuts ? SDL_FALSE : SDL_TRUE);
    }

    void ApplyDisplayMode() {
        if (settings.windowed) {
            // Full screen is left before the size is set, so that the size applies to the ordinary
            // window.
            SDL_SetWindowFullscreen(window, 0);
            SDL_SetWindowSize(window, settings.width, settings.height);
        } else {
            // This kind of full screen keeps the desktop's resolution. The picture can stay 800 by
            // 600 on a larger surface, hence the separate drawable size in desc and the pointer
            // mapping through Fit.
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        ApplySwapInterval(); // a display without swap control keeps its own
        ApplyGrabs();
        ApplyCursorVisibility();
    }

    // Needs a current context. The result tells whether the display accepted the setting, on or
    // off, while swapIntervalTaken is true just when vertical sync was asked for and accepted.
    bool ApplySwapInterval() {
        const bool taken = SDL_GL_SetSwapInterval(settings.vsync ? 1 : 0) == 0;
        swapIntervalTaken = settings.vsync && taken;
        pacer.Restart(); // whatever the display did before says nothing now
        return taken;
    }

    // Width and height are the picture size that was asked for; the bit depths and samples are
    // read back from the current context, since the driver may grant something other than the
    // request.
    void FillDesc() {
        desc.width = settings.width;
        desc.height = settings.height;
        desc.windowed = settings.windowed;
        MeasureDrawable();
        SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &desc.redBits);
        SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &desc.greenBits);
        SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &desc.blueBits);
        SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &desc.alphaBits);
        SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &desc.depthBits);
        SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &desc.stencilBits);
        int buffers = 0, samples = 0;
        SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers);
        SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
        desc.multisampleCount = buffers > 0 ? samples : 0;
    }

    // The window's surface as it is, not as it was asked to be: a window
    // manager may grow a full-screen window late, or never.
    void MeasureDrawable() {
        int width = 0, height = 0;
        MeasureFrameSurface(window, width, height);
        // A surface that measures 0 in a direction takes the picture's size there, so that the
        // mapping never works with an empty surface.
        desc.drawableWidth = width > 0 ? width : settings.width;
        desc.drawableHeight = height > 0 ? height : settings.height;
    }

    // SDL reports a failure as a negative index; that and a missing window both fall back to
    // display 0.
    int DisplayIndex() const {
        const int index = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
        return index < 0 ? 0 : index;
    }

    // Lost (when not yet told), then reset; a failed reset is undone with another
    // lost and retried at the next render step.
    bool Recover() {
        // A device already in Lost skips this: its owner has either been told or, for a new
        // device, has nothing to release yet. After SimulateDeviceLoss the order is LossPending,
        // lost callback, reset callback, Usable.
        if (state == DeviceState::Usable || state == DeviceState::LossPending) {
            state = DeviceState::Lost;
            CallLost();
        }
        if (CallReset()) {
            state = DeviceState::Usable;
            return true;
        }
        // The state stays Lost, so the next RenderStep tries again. This extra call lets the owner
        // drop whatever the failed reset had already made.
        CallLost();
        return Fail("device reset failed");
    }

    // The owner hears lost before destroyed, and lost is left out if it was already told. Without
    // a context nothing happens, so repeated calls are harmless.
    void TearDownDevice() {
        if (context == nullptr) return;
        if (state == DeviceState::Usable || state == DeviceState::LossPending) CallLost();
        CallDestroyed();
        DeleteContext();
    }

    void RenderStep() {
        // Sleeping keeps the loop from spinning at full speed when there is little to draw. It
        // does not end the step: a minimised or inactive window still moves and draws frames, just
        // more slowly.
        if (context == nullptr || state != DeviceState::Usable || renderingPaused || minimised || !active)
            sleeper(kIdleSleepMs);
        if (context == nullptr) return;
        if (state != DeviceState::Usable && !Recover()) return;

        // Pointer events until the next frame map through the picture as this frame shows it.
        MeasureDrawable();
        const double now = clock();
        if (!haveClock) {
            lastClock = now;
            haveClock = true;
        }
        // A clock that went backwards gives a step of 0, never a negative one. lastClock moves on
        // even while time is paused, so after a pause of 5 seconds the next step covers one frame
        // and not the 5 seconds.
        const double step = timePaused || now < lastClock ? 0.0 : now - lastClock;
        lastClock = now;
        appTime += step;
        const auto elapsed = static_cast<float>(step);

        if (frameMove.fn) frameMove.fn(appTime, elapsed, frameMove.context);
        // Frame move may have changed or lost the display.
        if (context == nullptr || state != DeviceState::Usable || renderingPaused) return;
        if (frameRender.fn) frameRender.fn(appTime, elapsed, frameRender.context);
        // The render callback may have shut the device down, and the window with it, so nothing
        // below may run without a context.
        if (context == nullptr) return;
        // A presenter that returns true has shown the frame itself; with none set, or when it
        // returns false, the buffers are swapped here.
        if (!(presenter && presenter())) SDL_GL_SwapWindow(window);
        // An unpaced frame restarts the pacer, so that turning pacing on later does not start from
        // an outdated frame time.
        if (Paced())
            pacer.AfterSwap(RefreshHz(), swapIntervalTaken);
        else
            pacer.Restart();
    }

    bool Paced() const { return pacing && settings.vsync && context != nullptr; }

    // The rate the window's display reports; 0 when it reports none.
    int RefreshHz() const {
        SDL_DisplayMode mode;
        return SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 0;
    }

    // Runs before the message callback, so a callback that asks for the pointer, modifiers or
    // activity already gets the values of the event it is handling.
    void TrackState(const WindowEvent& event) {
        switch (event.kind) {
        case WindowEventKind::KeyDown:
        case WindowEventKind::KeyUp:
            modifiers = event.modifiers;
            break;
        case WindowEventKind::MouseMove:
        case WindowEventKind::MouseButtonDown:
        case WindowEventKind::MouseButtonUp:
        case WindowEventKind::MouseWheel:
            pointerX = event.x;
            pointerY = event.y;
            break;
        case WindowEventKind::Activation:
            active = event.active;
            break;
        case WindowEventKind::Minimised:
            minimised = true;
            break;
        case WindowEventKind::Restored:
            minimised = false;
            break;
        case WindowEventKind::Resized:
            if (context != nullptr) MeasureDrawable();
            break;
        case WindowEventKind::Timer: {
            // A one-shot timer is forgotten before the message callback sees its tick. The
            // callback may then set the same id again without the new timer being erased
            // afterwards.
            const auto found = timers.find(event.timerId);
            if (found != timers.end() && !found->second.repeat) timers.erase(found);
            break;
        }
        default:
            break;
        }
    }

    // What the loop's frame rule sees of an event: a tick, anything else, or
    // nothing at all (a tick of a timer that no longer exists).
    enum class Handled { Other, Timer, Nothing };

    // If timer 7 is set as generation 3, a tick is queued, and the timer is set again as
    // generation 4, the queued tick carries 3, differs from the slot and is dropped. A killed
    // timer has no slot, with the same result.
    bool IsStaleTick(const SDL_Event& sdlEvent, unsigned id) const {
        const auto generation = reinterpret_cast<std::uintptr_t>(sdlEvent.user.data1);
        if (generation == 0) return false;
        const auto found = timers.find(id);
        return found == timers.end() || found->second.generation != generation;
    }

    // The order matters: stale ticks go first, pointer positions are mapped, the state is tracked,
    // and then the message callback decides. An event that has no translation still counts as
    // Other, so it ends a row of ticks.
    Handled HandleEvent(AppFramework& self, const SDL_Event& sdlEvent) {
        WindowEvent event;
        if (!TranslateSdlEvent(sdlEvent, event)) return Handled::Other;
        if (event.kind == WindowEventKind::Timer && IsStaleTick(sdlEvent, event.timerId))
            return Handled::Nothing;
        // Key events bring their own modifiers; other events get those of the last key event.
        if (event.kind != WindowEventKind::KeyDown && event.kind != WindowEventKind::KeyUp)
            event.modifiers = modifiers;
        // Changes window coordinates to picture coordinates in place, before TrackState stores
        // them, so GetPointerPosition and the callback agree.
        if (IsPointerEvent(event.kind)) Fit().ToPicture(event.x, event.y, event.x, event.y);
        TrackState(event);
        const bool handled = msgProc.fn && msgProc.fn(event, msgProc.context);
        // The hotkeys act only on a key press that the callback left unhandled, and not on
        // auto-repeat; holding Alt+Enter would otherwise keep switching between window and full
        // screen.
        if (!handled && event.kind == WindowEventKind::KeyDown && !event.repeat) {
            if (altEnterHotkey && event.virtualKey == kVkReturn && (event.modifiers & kModAlt) != 0)
                self.ToggleFullScreen();
            else if (pauseHotkey && event.virtualKey == kVkPause)
                timePaused = !timePaused;
        }
        // Sent even when the callback handled the key press or a hotkey used it, and for repeats
        // too, so a held Backspace keeps deleting.
        if (event.kind == WindowEventKind::KeyDown) SendControlCharacter(event);
        return event.kind == WindowEventKind::Timer ? Handled::Timer : Handled::Other;
    }

    // A termination signal: the message callback may save and end the loop
    // itself; unhandled, the loop ends with 0.
    void Terminate(int signal) {
        WindowEvent event;
        event.kind = WindowEventKind::Terminate;
        event.signal = signal;
        event.modifiers = modifiers;
        event.x = pointerX;
        event.y = pointerY;
        const bool handled = msgProc.fn && msgProc.fn(event, msgProc.context);
        if (!handled) {
            exitCode = 0;
            quitRequested = true;
        }
    }

    // The window system's text input carries no control characters, yet a
    // Windows keyboard types them (Backspace, Enter, Escape, Ctrl with a
    // letter) and the engine takes its edits and dialog keys from them: each
    // follows its key press at once, as a character message would.
    void SendControlCharacter(const WindowEvent& key) {
        // A result of 0 means that this key types no control character, and nothing is sent.
        const int character = ControlCharacter(key.virtualKey, key.modifiers);
        if (character == 0 || !msgProc.fn) return;
        WindowEvent text;
        text.kind = WindowEventKind::TextInput;
        text.modifiers = key.modifiers;
        text.extended = key.extended; // a character message carries its key's flags
        text.x = pointerX;
        text.y = pointerY;
        text.text[0] = static_cast<char>(character);
        msgProc.fn(text, msgProc.context);
    }

    static bool IsPointerEvent(WindowEventKind kind) {
        return kind == WindowEventKind::MouseMove || kind == WindowEventKind::MouseButtonDown ||
               kind == WindowEventKind::MouseButtonUp || kind == WindowEventKind::MouseWheel;
    }

    // The picture on the window's surface; the identity without a device.
    PictureFit Fit() const {
        if (context == nullptr) return {};
        return PictureFit(desc.width, desc.height, desc.drawableWidth, desc.drawableHeight);
    }

    // Ticks already in the queue remain there, but with the map empty IsStaleTick recognises them.
    void KillAllTimers() {
        for (const auto& [id, slot] : timers)
            SDL_RemoveTimer(slot.sdlId);
        timers.clear();
    }

    // Frees in order of dependence: the context goes before its window, and the default cursor is
    // set before the custom one is freed. It calls no device callbacks; an owner that needs them
    // calls DestroyDevice or Shutdown first.
    void Release() {
        KillAllTimers();
        DeleteContext();
        if (cursor != nullptr) {
            SDL_SetCursor(SDL_GetDefaultCursor());
            SDL_FreeCursor(cursor);
            cursor = nullptr;
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
            window = nullptr;
        }
        if (icon != nullptr) {
            SDL_FreeSurface(icon);
            icon = nullptr;
        }
    }
};

AppFramework::AppFramework() : impl_(std::make_unique<Impl>()) {
    // The counter divided by its frequency gives seconds, the unit that the frame callbacks
    // receive.
    impl_->clock = [] {
        return static_cast<double>(SDL_GetPerformanceCounter()) /
               static_cast<double>(SDL_GetPerformanceFrequency());
    };
    impl_->sleeper = [](unsigned ms) { SDL_Delay(ms); };
}

// An instance that never initialised must not touch SDL or the process flag, which may belong to
// another one. The flag is released last, once SDL has been shut down for this instance.
AppFramework::~AppFramework() {
    if (!impl_->initialised) return;
    RemoveTerminationHandlers();
    impl_->Release();
    SDL_QuitSubSystem(kSubsystems);
    gFrameworkInitialised = false;
}

// A repeated call on a running instance succeeds without doing anything. The hints are set before
// SDL starts, because SDL looks at the signal hint while it initialises.
bool AppFramework::Init() {
    Impl& s = *impl_;
    if (s.initialised) return true;
    // The exchange tests and claims in one step, so of two instances starting together just one
    // goes on.
    if (gFrameworkInitialised.exchange(true)) return s.Fail("another AppFramework is running");
    // Closing the window must only ask the game; it never ends the program by itself.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // SDL would turn a termination signal into its quit event, which asks
    // like the close box: the loop takes the signals itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(kSubsystems) != 0) {
        gFrameworkInitialised = false;
        return s.FailSdl("SDL_InitSubSystem");
    }
    InstallTerminationHandlers();
    // Makes the first call here, before SetTimer can start a timer whose thread would need the
    // event type.
    TimerEventType();
    s.initialised = true;
    return true;
}

bool AppFramework::IsInitialised() const {
    return impl_->initialised;
}
const std::string& AppFramework::GetLastError() const {
    return impl_->lastError;
}

// In this and the following setters, function and context are replaced together. An empty function
// removes the callback, and a step that could have been refused then counts as accepted.
void AppFramework::SetCallbackDeviceAcceptable(DeviceAcceptableFn fn, void* userContext) {
    impl_->deviceAcceptable = {std::move(fn), userContext};
}
void AppFramework::SetCallbackModifyDeviceSettings(ModifyDeviceSettingsFn fn, void* userContext) {
    impl_->modifyDeviceSettings = {std::move(fn), userContext};
}
void AppFramework::SetCallbackDeviceCreated(DeviceCreatedFn fn, void* userContext) {
    impl_->deviceCreated = {std::move(fn), userContext};
}
void AppFramework::SetCallbackDeviceReset(DeviceResetFn fn, void* userContext) {
    impl_->deviceReset = {std::move(fn), userContext};
}
void AppFramework::SetCallbackDeviceLost(DeviceLostFn fn, void* userContext) {
    impl_->deviceLost = {std::move(fn), userContext};
}
void AppFramework::SetCallbackDeviceDestroyed(DeviceDestroyedFn fn, void* userContext) {
    impl_->deviceDestroyed = {std::move(fn), userContext};
}
void AppFramework::SetCallbackFrameMove(FrameMoveFn fn, void* userContext) {
    impl_->frameMove = {std::move(fn), userContext};
}
void AppFramework::SetCallbackFrameRender(FrameRenderFn fn, void* userContext) {
    impl_->frameRender = {std::move(fn), userContext};
}
void AppFramework::SetCallbackMsgProc(MsgProcFn fn, void* userContext) {
    impl_->msgProc = {std::move(fn), userContext};
}

void AppFramework::SetDeviceLostHook(std::function<void()> hook) {
    impl_->deviceLostHook = std::move(hook);
}
// Called on every turn of the loop, before an event is taken, and so also while events are
// waiting.
void AppFramework::SetIdleHook(std::function<void()> hook) {
    impl_->idleHook = std::move(hook);
}
void AppFramework::SetPresenter(std::function<bool()> presenter) {
    impl_->presenter = std::move(presenter);
}

// An empty function is ignored, since the clock is called without a check. The new clock may count
// from another origin, so the next frame has a step of 0, while the application time carries on
// from its present value.
void AppFramework::SetClock(std::function<double()> secondsNow) {
    if (secondsNow) {
        impl_->clock = std::move(secondsNow);
        impl_->haveClock = false;
        impl_->pacer.Restart();
    }
}

void AppFramework::SetSleeper(std::function<void(unsigned)> sleeper) {
    if (sleeper) impl_->sleeper = std::move(sleeper);
}

void AppFramework::SetFramePacing(bool on) {
    impl_->pacing = on;
}

// When off, ticks no longer force frames, and a frame is drawn just when the event queue is empty.
void AppFramework::SetTickFrames(bool on) {
    impl_->tickFrames = on;
}

// A second call leaves the existing window as it is and reports success, whatever the parameters
// say. The window has no samples yet; CreateDevice replaces it if the device wants some.
bool AppFramework::CreateAppWindow(const WindowParams& params) {
    Impl& s = *impl_;
    if (!s.initialised) return s.Fail("framework not initialised");
    if (s.callbackDepth > 0) return s.Fail("window creation inside a device callback");
    if (s.window != nullptr) return true;
    s.title = params.title;
    s.settings.width = std::max(1, params.width);
    s.settings.height = std::max(1, params.height);
    s.window = s.MakeWindow(params.x, params.y, s.settings.width, s.settings.height, 0);
    s.windowSamples = 0;
    if (s.window == nullptr) return s.FailSdl("SDL_CreateWindow");
    // The result is not passed on: a bad icon leaves its message in the last error but does not
    // fail the window.
    if (params.icon.pixels != nullptr) SetIcon(params.icon);
    return true;
}

bool AppFramework::HasWindow() const {
    return impl_->window != nullptr;
}
// SDL numbers its windows from 1, so 0 can stand for no window.
std::uint32_t AppFramework::GetWindowId() const {
    return impl_->window != nullptr ? SDL_GetWindowID(impl_->window) : 0;
}

// The text is kept as well, because a window made again for another sample count takes its title
// from there.
void AppFramework::SetTitle(std::string_view utf8) {
    impl_->title.assign(utf8);
    if (impl_->window != nullptr) SDL_SetWindowTitle(impl_->window, impl_->title.c_str());
}

// The new copy is made before the old icon is freed, so a bad image leaves the present icon in
// place.
bool AppFramework::SetIcon(const PixelImage& image) {
    Impl& s = *impl_;
    SDL_Surface* copy = SurfaceFromPixels(image, true);
    if (copy == nullptr) return s.Fail("bad icon image");
    if (s.icon != nullptr) SDL_FreeSurface(s.icon);
    s.icon = copy;
    if (s.window != nullptr) SDL_SetWindowIcon(s.window, s.icon);
    return true;
}

void AppFramework::RaiseWindow() {
    SDL_Window* window = impl_->window;
    if (window == nullptr) return;
    SDL_ShowWindow(window);
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0) SDL_RestoreWindow(window);
    SDL_RaiseWindow(window);
}

void AppFramework::HideWindow() {
    if (impl_->window != nullptr) SDL_HideWindow(impl_->window);
}

// This is the window's size in screen units, which can differ from both the picture and the
// drawable surface.
void AppFramework::GetClientSize(int& width, int& height) const {
    width = height = 0;
    if (impl_->window != nullptr) SDL_GetWindowSize(impl_->window, &width, &height);
}

bool AppFramework::GetDesktopSize(int& width, int& height) const {
    if (impl_->initialised && HasDrawableSizeOverride()) {
        GetDrawableSize(impl_->window, width, height); // a faked display
        return true;
    }
    SDL_DisplayMode mode;
    // On failure the caller's width and height are left untouched.
    if (!impl_->initialised || SDL_GetDesktopDisplayMode(impl_->DisplayIndex(), &mode) != 0) return false;
    width = mode.w;
    height = mode.h;
    return true;
}

bool AppFramework::GetWindowBorders(int& top, int& left, int& bottom, int& right) const {
    return impl_->window != nullptr &&
           SDL_GetWindowBordersSize(impl_->window, &top, &left, &bottom, &right) == 0;
}

// Works on a copy of the request that the modify callback may change. A failed reset at the end
// returns false but keeps the device, which RenderStep goes on trying to reset.
bool AppFramework::CreateDevice(const DeviceSettings& requested) {
    Impl& s = *impl_;
    if (s.window == nullptr) return s.Fail("no window");
    if (s.callbackDepth > 0) return s.Fail("device change inside a device callback");
    DeviceSettings wanted = requested;
    wanted.width = std::max(1, wanted.width);
    wanted.height = std::max(1, wanted.height);
    wanted.multisampleCount = std::max(0, wanted.multisampleCount);
    // Asked before anything is changed, so a refusal leaves the present device and settings as
    // they were.
    if (s.modifyDeviceSettings.fn &&
        !s.Guarded([&] { return s.modifyDeviceSettings.fn(wanted, s.modifyDeviceSettings.context); }))
        return s.Fail("device settings refused");

    // With a context on a window made with 0 samples and 0 wanted, a switch to full screen comes
    // here: the context and its resources survive, and the owner gets lost and reset instead of
    // destroyed and created.
    if (s.context != nullptr && wanted.multisampleCount == s.windowSamples) {
        // Same surface: change the mode in place, with the loss a reset would bring.
        if (s.state == DeviceState::Usable || s.state == DeviceState::LossPending) {
            s.state = DeviceState::Lost;
            s.CallLost();
        }
        s.settings = wanted;
        s.ApplyDisplayMode();
        s.FillDesc();
        return s.Recover();
    }

    s.TearDownDevice();
    // Must be stored before MakeContext, because a window made there takes its size from settings.
    s.settings = wanted;
    if (!s.MakeContext(wanted.multisampleCount)) return false;
    s.ApplyDisplayMode();
    s.FillDesc();
    if (s.deviceAcceptable.fn &&
        !s.Guarded([&] { return s.deviceAcceptable.fn(s.desc, s.deviceAcceptable.context); })) {
        // Here and after a refused creation the context goes without the lost or destroyed
        // callback, since the owner never accepted this device.
        s.DeleteContext();
        return s.Fail("device not acceptable");
    }
    if (s.deviceCreated.fn &&
        !s.Guarded([&] { return s.deviceCreated.fn(s.desc, s.deviceCreated.context); })) {
        s.DeleteContext();
        return s.Fail("device creation refused");
    }
    // With this state Recover leaves out the lost callback and goes straight to the first reset.
    s.state = DeviceState::Lost; // created, not yet reset
    // Shown only now, so that a refused device does not flash a newly made window on the screen.
    SDL_ShowWindow(s.window);
    return s.Recover();
}

void AppFramework::DestroyDevice() {
    impl_->TearDownDevice();
}
bool AppFramework::HasDevice() const {
    return impl_->context != nullptr;
}
bool AppFramework::IsDeviceLost() const {
    return impl_->context != nullptr && impl_->state != DeviceState::Usable;
}
const DeviceSettings& AppFramework::GetDeviceSettings() const {
    return impl_->settings;
}
const BackBufferDesc& AppFramework::GetBackBufferDesc() const {
    return impl_->desc;
}
// Without a device the answer is true, whatever mode the stored settings name.
bool AppFramework::IsWindowed() const {
    return impl_->context == nullptr || impl_->settings.windowed;
}

// Keeps the picture size and goes through CreateDevice, so the modify callback may refuse it and
// it fails inside a device callback.
bool AppFramework::ToggleFullScreen() {
    if (impl_->context == nullptr) return impl_->Fail("no device");
    DeviceSettings next = impl_->settings;
    next.windowed = !next.windowed;
    return CreateDevice(next);
}

// The wish is stored even without a device and takes effect when one is created; the call then
// returns false. No reset is needed for this change.
bool AppFramework::SetVsync(bool on) {
    impl_->settings.vsync = on;
    return impl_->context != nullptr && impl_->ApplySwapInterval();
}

// Marks the loss and tells the hook at once; the lost and reset callbacks follow at the next
// RenderStep. A device that is already lost is left alone.
void AppFramework::SimulateDeviceLoss() {
    Impl& s = *impl_;
    if (s.context == nullptr || s.state != DeviceState::Usable) return;
    s.state = DeviceState::LossPending;
    if (s.deviceLostHook) s.deviceLostHook();
}

bool AppFramework::IsInsideDeviceCallback() const {
    return impl_->callbackDepth > 0;
}

// Returns -1 when called from inside itself or before Init. Otherwise it returns the code from
// Quit or, for an unhandled termination signal, 0.
int AppFramework::Run() {
    Impl& s = *impl_;
    if (s.inMainLoop || !s.initialised) return -1;
    s.inMainLoop = true;
    s.timerEventsInRow = 0;
    while (!s.quitRequested) {
        if (s.idleHook) s.idleHook();
        // Signals are picked up here, between events, so the message callback handles them as
        // ordinary code on the loop's thread.
        if (const int signal = TakeTerminationSignal(); signal != 0) s.Terminate(signal);
        if (s.quitRequested) break;
        SDL_Event event;
        // Waiting events are handled one per turn, and a frame is drawn when none are left.
        if (SDL_PollEvent(&event) == 0) {
            s.RenderStep();
            s.timerEventsInRow = 0;
            continue;
        }
        const Impl::Handled handled = s.HandleEvent(*this, event);
        // A fast timer could keep the queue from ever running empty, so kTimerEventsPerFrame ticks
        // in a row bring a frame of their own. Any other event starts the count again; a stale
        // tick neither adds to it nor clears it.
        if (handled == Impl::Handled::Other) {
            s.timerEventsInRow = 0;
        } else if (handled == Impl::Handled::Timer && s.tickFrames &&
                   ++s.timerEventsInRow >= kTimerEventsPerFrame) {
            s.timerEventsInRow = 0;
            if (!s.quitRequested) s.RenderStep();
        }
    }
    // Cleared so that Run can be called again. The exit code stays for GetExitCode.
    s.quitRequested = false;
    s.inMainLoop = false;
    return s.exitCode;
}

// Only leaves a request: the current callback runs to its end, and Run stops at its next check.
// The code is stored before the flag that makes Run return it.
void AppFramework::Quit(int exitCode) {
    impl_->exitCode = exitCode;
    impl_->quitRequested = true;
}

// The device goes first, with its callbacks, because its context needs the window. A frame
// callback may call this, since RenderStep looks for the context again after each one; icon,
// cursor and timers stay until the destructor.
void AppFramework::Shutdown(int exitCode) {
    impl_->TearDownDevice();
    if (impl_->window != nullptr) {
        SDL_DestroyWindow(impl_->window);
        impl_->window = nullptr;
    }
    Quit(exitCode);
}

bool AppFramework::IsInMainLoop() const {
    return impl_->inMainLoop;
}
int AppFramework::GetExitCode() const {
    return impl_->exitCode;
}

// The two are independent. With time paused, frames are still moved and drawn but with a step of
// 0; with rendering paused, frame move still runs while drawing and swapping are left out.
void AppFramework::Pause(bool pauseTime, bool pauseRendering) {
    impl_->timePaused = pauseTime;
    impl_->renderingPaused = pauseRendering;
}
bool AppFramework::IsTimePaused() const {
    return impl_->timePaused;
}
bool AppFramework::IsRenderingPaused() const {
    return impl_->renderingPaused;
}
bool AppFramework::IsActive() const {
    return impl_->active;
}
bool AppFramework::IsMinimised() const {
    return impl_->minimised;
}

void AppFramework::SetHotkeyHandling(bool altEnterTogglesFullScreen, bool pauseTogglesTimePause) {
    impl_->altEnterHotkey = altEnterTogglesFullScreen;
    impl_->pauseHotkey = pauseTogglesTimePause;
}

void AppFramework::SetCursorSettings(bool showInFullScreen, bool clipInFullScreen) {
    impl_->showCursorInFullScreen = showInFullScreen;
    impl_->clipCursorInFullScreen = clipInFullScreen;
    // The cursor call needs SDL's video part, so before Init the values are just stored.
    if (impl_->initialised) {
        impl_->ApplyGrabs();
        impl_->ApplyCursorVisibility();
    }
}

void AppFramework::SetShortcutKeySettings(bool allowWhenFullScreen, bool allowWhenWindowed) {
    impl_->shortcutsInFullScreen = allowWhenFullScreen;
    impl_->shortcutsInWindow = allowWhenWindowed;
    impl_->ApplyGrabs();
}

bool AppFramework::SetTimer(unsigned id, unsigned intervalMs, bool repeat) {
    Impl& s = *impl_;
    if (!s.initialised) return s.Fail("framework not initialised");
    // An id names one timer at most, so setting it again replaces the earlier one.
    KillTimer(id);
    // Generation 0 marks ticks that no timer made (injected by tests); they always pass.
    s.timerGeneration = (s.timerGeneration & kGenerationMask) + 1;
    const SDL_TimerID sdlId =
        SDL_AddTimer(std::max(1u, intervalMs), TimerCallback, PackTimer(id, s.timerGeneration, repeat));
    if (sdlId == 0) return s.FailSdl("SDL_AddTimer");
    // The first tick may be queued before this line runs. When called on the loop's thread that
    // does not matter, as the tick is checked against the slot only when the loop handles it.
    s.timers[id] = {sdlId, s.timerGeneration, repeat};
    return true;
}

// A tick that is already queued cannot be called back; IsStaleTick drops it when it comes up.
void AppFramework::KillTimer(unsigned id) {
    const auto found = impl_->timers.find(id);
    if (found == impl_->timers.end()) return;
    SDL_RemoveTimer(found->second.sdlId);
    impl_->timers.erase(found);
}

// In picture coordinates, as of the last pointer event or WarpPointer call.
void AppFramework::GetPointerPosition(int& x, int& y) const {
    x = impl_->pointerX;
    y = impl_->pointerY;
}

unsigned AppFramework::GetModifiers() const {
    return impl_->modifiers;
}

bool AppFramework::CaptureMouse(bool on) {
    return impl_->initialised && SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE) == 0;
}

bool AppFramework::SetRelativeMouseMode(bool on) {
    return impl_->initialised && SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0;
}

// Takes picture coordinates, the reverse of the mapping in HandleEvent. The position is stored at
// once, so GetPointerPosition agrees before SDL's motion event arrives.
void AppFramework::WarpPointer(int x, int y) {
    if (impl_->window == nullptr) return;
    int windowX = x, windowY = y;
    impl_->Fit().ToDrawable(x, y, windowX, windowY);
    SDL_WarpMouseInWindow(impl_->window, windowX, windowY);
    impl_->pointerX = x;
    impl_->pointerY = y;
}

// The wish is remembered before Init as well, and is weighed against the full-screen setting
// whenever visibility is applied.
void AppFramework::ShowCursor(bool show) {
    impl_->cursorShown = show;
    if (impl_->initialised) impl_->ApplyCursorVisibility();
}

bool AppFramework::IsCursorShown() const {
    return impl_->cursorShown;
}

bool AppFramework::SetColorCursor(const PixelImage& image, int hotX, int hotY) {
    Impl& s = *impl_;
    if (!s.initialised) return s.Fail("framework not initialised");
    SDL_Surface* surface = SurfaceFromPixels(image, false);
    if (surface == nullptr) return s.Fail("bad cursor image");
    // The hot spot must lie inside the image: 40 on a cursor 32 wide becomes 31. SurfaceFromPixels
    // has already refused sizes below 1, so the clamp's upper bound is never negative.
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, std::clamp(hotX, 0, image.width - 1),
                                               std::clamp(hotY, 0, image.height - 1));
    SDL_FreeSurface(surface);
    if (cursor == nullptr) return s.FailSdl("SDL_CreateColorCursor");
    // The new cursor is put in use before the old one is freed, so SDL never shows a freed cursor.
    SDL_SetCursor(cursor);
    if (s.cursor != nullptr) SDL_FreeCursor(s.cursor);
    s.cursor = cursor;
    return true;
}

void AppFramework::SetDefaultCursor() {
    Impl& s = *impl_;
    if (!s.initialised) return;
    // Also replaces a colour cursor that the graphics device set.
    SDL_SetCursor(SDL_GetDefaultCursor());
    if (s.cursor == nullptr) return;
    SDL_FreeCursor(s.cursor);
    s.cursor = nullptr;
}

bool AppFramework::SetClipboardText(std::string_view utf8) {
    if (!impl_->initialised) return false;
    // A string_view need not end in a zero, which SDL's function requires, hence the copy.
    const std::string text(utf8);
    return SDL_SetClipboardText(text.c_str()) == 0;
}

std::string AppFramework::GetClipboardText() const {
    if (!impl_->initialised) return {};
    char* text = SDL_GetClipboardText();
    std::string result = text != nullptr ? text : "";
    // SDL allocated this text for the caller, so it must go back through SDL's own free once it
    // has been copied.
    SDL_free(text);
    return result;
}

} // namespace port::os
