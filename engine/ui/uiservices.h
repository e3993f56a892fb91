#pragma once

// What the window system needs from the services around it: the platform
// object, the renderer, the window script and the button class. Each is a
// small interface the real service implements (or adapts to) and that tests
// replace with fakes; the window manager holds one of each.

#include "engine/platform/color.h"
#include "engine/platform/rect.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

class TLuaFunction;
class TMessage;
class TScript;
class TTask;
class TTaskList;
class TWindow;

using TWindowCreator = TWindow* (*)();

// A pausable millisecond clock, as TClock is: a new one is paused and reads 0
// until resumed. Modal windows and timed tasks run on one.
class TTaskClock {
public:
    virtual ~TTaskClock() = default;
    virtual int32_t GetTime() = 0;
    // True when it was already paused.
    virtual bool Pause() = 0;
    virtual void Resume() = 0;
};

// The platform object's side.
class TUiPlatform {
public:
    virtual ~TUiPlatform() = default;
    // Engine time in ms (TPlatform::GetTimer); tasks without a clock use it.
    virtual int32_t GetTimer() = 0;
    // A new paused clock (CreateClock); null leaves the modal window without one.
    virtual std::shared_ptr<TTaskClock> CreateClock() = 0;
    // The platform's own task list, run by TWindowManager::Update and Draw.
    virtual TTaskList* GetTaskList() = 0;
    // 0 normal, 1 relative mouse mode (TPlatform::GetMouseMode).
    virtual int GetMouseMode() = 0;
    virtual bool IsRenderDeviceReady() = 0;
    // Ends the main loop with the exit code (TPlatform::Quit).
    virtual void Quit(int exitCode) = 0;
    // Opens a web address (TPlatform::OpenUrl); the window system passes only
    // http and https links.
    virtual void OpenUrl(const TString& url) = 0;
    // Drops the loader's completed loads (TAssetManager::ClearLoaded), done
    // at the start of every event.
    virtual void ClearLoaded() = 0;
    // The clipboard's text (TPlatform::ClipboardToString); empty without one.
    virtual TString ClipboardToString() { return TString(); }
    // A text window's label through the string tables (TStringTable::GetString);
    // unchanged without tables.
    virtual TString TranslateLabel(const TString& label) { return label; }
    // Where the game's screen sits in the window (TPlatformData::GetHalfClientSize).
    virtual TPoint GetHalfClientSize() { return TPoint(); }
    // TPlatformData::GetViewportScale: false while the screen is not scaled.
    virtual bool GetViewportScale(float& scale) {
        scale = 1.0f;
        return false;
    }
};

// The renderer's side (TRenderer). Rectangles are in game-window pixels.
class TUiRenderer {
public:
    virtual ~TUiRenderer() = default;
    virtual bool BeginDraw() = 0;
    virtual bool EndDraw(int flag) = 0;
    virtual void ClearDepth(float depth) = 0;
    virtual void PushViewport(const TRect& viewport) = 0;
    virtual void PopViewport() = 0;
    virtual TRect GetViewport() = 0;
    virtual void PushClipRect(const TRect& clip) = 0;
    virtual void PopClipRect() = 0;
    virtual TRect GetClipRect() = 0;
    // Fills on the screen (no target texture).
    virtual void FillRect(const TRect& rect, const TColor& color) = 0;
    // The 2D block around text drawing; renderers without one accept it.
    virtual bool Begin2d() { return true; }
    virtual void End2d() {}
    virtual bool IsInRenderTarget() { return false; }
};

// The window script's side (TWindowScript).
class TUiScript {
public:
    virtual ~TUiScript() = default;
    // Empties the parent stack and pushes the window (null: leaves it empty).
    virtual void ResetParentStack(TWindow* window) = 0;
    virtual void PushParent(TWindow* window) = 0;
    virtual void PopWindow() = 0;
    // Takes ownership of the message (and of the command); either may be null.
    virtual bool OnScriptMessage(TMessage* message, TLuaFunction* command) = 0;
    // Resumes the user-interface coroutine with that many values on the stack.
    virtual int Resume(int argCount) = 0;
    virtual bool RunFile(const TString& fileName) = 0;
    virtual bool DoLuaString(const TString& text) = 0;
    virtual void RegisterWindowClass(const TString& luaName, TWindowCreator creator) = 0;
    // The task that runs the coroutine in the platform's update phase; null
    // for a script without one.
    virtual TTask* GetTask() { return nullptr; }
    // The Lua script behind this side, for code that works on the script
    // itself (its globals, files); null when there is none.
    virtual TScript* GetLuaScript() { return nullptr; }
};

// The button class's side (TButton), which modal windows use for default,
// cancel and hot-key buttons.
class TUiButtons {
public:
    virtual ~TUiButtons() = default;
    virtual bool IsButton(TWindow* window) = 0;
    // TButton::SendPress: true when the press was taken.
    virtual bool SendPress(TWindow* button) = 0;
    // TButton::DoAction.
    virtual void DoAction(TWindow* button) = 0;
};

} // namespace ZB50
