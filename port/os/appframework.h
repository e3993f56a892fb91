#pragma once
// The window-and-device framework: one SDL2 window with an OpenGL 2.1
// compatibility context, the nine callbacks the engine installs, the main loop
// and its timer, the window's hot keys, and the pointer, cursor and clipboard
// services of the window system. Main thread only, except Quit.
//
// The main loop, each pass:
//   idle hook; a termination signal received since the last pass -> a Terminate
//   event to the message callback (unhandled: the loop ends with 0);
//   take one event from the queue;
//   queue empty                 -> render step;
//   event                       -> message callback, then the framework's own hot keys
//                                  unless the callback handled it;
//   second timer event in a row -> render step (any other event resets the count).
// The render step sleeps 50 ms first while the device is lost, rendering is paused,
// the window is minimised or inactive; it finishes a pending device recovery
// (lost, then reset), then calls frame move and frame render and swaps buffers;
// with vertical sync asked for, the frame pacer (port/os/framepacer.h) then
// sleeps out the rest of the refresh period unless the display set the rate.
//
// OpenGL never loses its context, so the framework acts the loss out wherever
// a Direct3D device would have been reset: every display change (full-screen
// switch, new size) calls device lost, applies the change and calls device
// reset; a change of the multisample count re-creates window and context
// (lost, destroyed, created, reset). SimulateDeviceLoss lets tests and the
// engine exercise the path on demand.

#include "port/os/framepacer.h"
#include "port/os/windowevent.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace port::os {

inline constexpr int kDefaultClientWidth = 640;
inline constexpr int kDefaultClientHeight = 480;
inline constexpr int kDefaultPosition = INT_MIN;       // let the window manager place the window
inline constexpr unsigned kIdleSleepMs = 50;           // per pass while lost, paused, minimised or inactive
inline constexpr unsigned kFrameTimerIntervalMs = 250; // the main window's timer
inline constexpr int kTimerEventsPerFrame = 2;         // timer events in a row that force a frame
inline constexpr unsigned kDefaultHoverTimeMs = 400;   // pointer rest before a hover is reported

// 32-bit pixels in the engine's layout: bytes blue, green, red, alpha; rows top
// to bottom; pitch counted in pixels.
struct PixelImage {
    const void* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

struct WindowParams {
    std::string title; // UTF-8
    PixelImage icon;   // optional
    int x = kDefaultPosition, y = kDefaultPosition;
    int width = kDefaultClientWidth, height = kDefaultClientHeight; // client size
};

// What the engine asks of the display.
struct DeviceSettings {
    int width = kDefaultClientWidth; // back buffer; the client size in a window
    int height = kDefaultClientHeight;
    bool windowed = true;     // false: full screen at the desktop's resolution
    int multisampleCount = 0; // samples per pixel asked for; 0 none
    bool vsync = true;        // swap on vertical retrace
};

// What the display gives.
struct BackBufferDesc {
    int width = 0, height = 0; // the picture size asked for (DeviceSettings)
    // Pixels of the window's GL surface as it is: in full screen the desktop once
    // something grew the window to it, else still the window's own size.
    // Measured again at every frame.
    int drawableWidth = 0, drawableHeight = 0;
    int redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
    int depthBits = 0, stencilBits = 0;
    int multisampleCount = 0; // samples per pixel obtained; 0 none
    bool windowed = true;
};

class AppFramework {
public:
    // The nine callbacks. Each is installed with a user context handed back on
    // every call. Device callbacks may not create or change the device.
    using DeviceAcceptableFn = std::function<bool(const BackBufferDesc&, void* userContext)>;
    using ModifyDeviceSettingsFn = std::function<bool(DeviceSettings&, void* userContext)>;
    using DeviceCreatedFn = std::function<bool(const BackBufferDesc&, void* userContext)>;
    using DeviceResetFn = std::function<bool(const BackBufferDesc&, void* userContext)>;
    using DeviceLostFn = std::function<void(void* userContext)>;
    using DeviceDestroyedFn = std::function<void(void* userContext)>;
    using FrameMoveFn = std::function<void(double time, float elapsedSeconds, void* userContext)>;
    using FrameRenderFn = std::function<void(double time, float elapsedSeconds, void* userContext)>;
    // Answers true when it handled the event: the framework's own hot keys are then skipped.
    using MsgProcFn = std::function<bool(const WindowEvent&, void* userContext)>;

    AppFramework();
    ~AppFramework(); // releases window and context without calling back; see DestroyDevice
    AppFramework(const AppFramework&) = delete;
    AppFramework& operator=(const AppFramework&) = delete;

    // Starts SDL's video, timer and event subsystems and takes the termination
    // signals (port/os/termination.h) until the framework goes. Only one
    // framework may be initialised at a time. False with GetLastError on failure.
    bool Init();
    bool IsInitialised() const;
    const std::string& GetLastError() const;

    void SetCallbackDeviceAcceptable(DeviceAcceptableFn fn, void* userContext = nullptr);
    void SetCallbackModifyDeviceSettings(ModifyDeviceSettingsFn fn, void* userContext = nullptr);
    void SetCallbackDeviceCreated(DeviceCreatedFn fn, void* userContext = nullptr);
    void SetCallbackDeviceReset(DeviceResetFn fn, void* userContext = nullptr);
    void SetCallbackDeviceLost(DeviceLostFn fn, void* userContext = nullptr);
    void SetCallbackDeviceDestroyed(DeviceDestroyedFn fn, void* userContext = nullptr);
    void SetCallbackFrameMove(FrameMoveFn fn, void* userContext = nullptr);
    void SetCallbackFrameRender(FrameRenderFn fn, void* userContext = nullptr);
    void SetCallbackMsgProc(MsgProcFn fn, void* userContext = nullptr);

    // Called the moment a loss is noticed, before device lost runs (at the next render step).
    void SetDeviceLostHook(std::function<void()> hook);
    // Called before each look at the event queue.
    void SetIdleHook(std::function<void()> hook);
    // Shows the rendered frame in place of the plain buffer swap (the graphics
    // device scales a back buffer of another size onto the window); answering
    // false lets the framework swap itself.
    void SetPresenter(std::function<bool()> presenter);
    // Time source in seconds (default: the performance counter) and the sleep of
    // the render step (default: SDL_Delay); tests replace both.
    void SetClock(std::function<double()> secondsNow);
    void SetSleeper(std::function<void(unsigned milliseconds)> sleeper);
    // With vertical sync asked for, the render step paces its frames to the
    // display's refresh rate where the display does not (on by default; see
    // FramePacer). Runs that step their own frame clock turn it off.
    void SetFramePacing(bool on);
    // Two frame-timer ticks in a row draw a frame even while other events
    // wait (on by default), so a flood of input cannot hold the picture back.
    // The ticks come in real time: a run that steps its own frame clock and
    // injects its input frame by frame turns this off, or a slow frame lets a
    // forced one slip in before the events injected for the next.
    void SetTickFrames(bool on);

    // Window. Created once, hidden until the first device exists. Refused inside
    // a device callback.
    bool CreateAppWindow(const WindowParams& params);
    bool HasWindow() const;
    std::uint32_t GetWindowId() const; // 0 without a window
    void SetTitle(std::string_view utf8);
    bool SetIcon(const PixelImage& image);
    void RaiseWindow(); // shows, restores and brings the window to the front
    // Takes the window off the screen (leaving full screen first); window and
    // device stay until they are destroyed.
    void HideWindow();
    void GetClientSize(int& width, int& height) const;
    bool GetDesktopSize(int& width, int& height) const;
    // Frame sizes the window manager adds around the client area; false when unknown.
    bool GetWindowBorders(int& top, int& left, int& bottom, int& right) const;

    // Device: the GL context and the display mode. Calls modify device settings,
    // then either changes the display in place (lost, change, reset) or makes a
    // new context (device acceptable, device created, device reset), re-creating
    // the window when the multisample count changes. A sample count the display
    // cannot give falls back to none. False with GetLastError on failure.
    bool CreateDevice(const DeviceSettings& settings);
    // Calls device lost and device destroyed, then deletes the context.
    void DestroyDevice();
    bool HasDevice() const;
    bool IsDeviceLost() const;
    const DeviceSettings& GetDeviceSettings() const;
    const BackBufferDesc& GetBackBufferDesc() const;
    bool IsWindowed() const;
    bool ToggleFullScreen();
    bool SetVsync(bool on);
    // Marks the device lost; the next render step calls device lost and device reset.
    void SimulateDeviceLoss();
    bool IsInsideDeviceCallback() const;

    // Main loop. Run returns the exit code given to Quit; the loop ends at the
    // next pass. Quit before Run makes Run return at once. Thread-safe.
    int Run();
    void Quit(int exitCode);
    // Orderly end: destroys device and window, then quits with the code.
    void Shutdown(int exitCode);
    bool IsInMainLoop() const;
    int GetExitCode() const;

    void Pause(bool pauseTime, bool pauseRendering); // paused time gives frames an elapsed time of 0
    bool IsTimePaused() const;
    bool IsRenderingPaused() const;
    bool IsActive() const;
    bool IsMinimised() const;
    // The framework's hot keys: Alt+Enter toggles full screen, Pause toggles the
    // time pause (both on by default). Escape never quits.
    void SetHotkeyHandling(bool altEnterTogglesFullScreen, bool pauseTogglesTimePause);
    // Cursor shown and confined to the window in full screen (defaults: shown, not confined).
    void SetCursorSettings(bool showInFullScreen, bool clipInFullScreen);
    // Whether the desktop's own shortcut keys stay available (defaults: not in full
    // screen, yes in a window); refused ones are taken by grabbing the keyboard.
    void SetShortcutKeySettings(bool allowWhenFullScreen, bool allowWhenWindowed);

    // Timers post Timer events carrying their id. Setting an id again replaces it.
    bool SetTimer(unsigned id, unsigned intervalMs, bool repeat = true);
    void KillTimer(unsigned id);

    // Pointer and keyboard state as of the last event handled. Pointer positions, in
    // events too, are back-buffer pixels: where the picture is scaled onto a larger
    // surface (full screen), window positions are mapped back through PictureFit.
    void GetPointerPosition(int& x, int& y) const;
    unsigned GetModifiers() const;
    bool CaptureMouse(bool on);
    bool SetRelativeMouseMode(bool on);
    void WarpPointer(int x, int y); // back-buffer pixels
    void ShowCursor(bool show);
    bool IsCursorShown() const;
    // A colour cursor from engine pixels; false (cursor unchanged) when the display has no cursors.
    bool SetColorCursor(const PixelImage& image, int hotX, int hotY);
    // The window system's arrow, in place of any colour cursor (ours or the device's).
    void SetDefaultCursor();

    bool SetClipboardText(std::string_view utf8);
    std::string GetClipboardText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace port::os
