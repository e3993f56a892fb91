#pragma once

// The platform's implementation over the window-and-device framework: it owns
// the framework, the window manager, the asset manager, the string table, the
// frame task list, the deferred event queue, the cursor, the paths, the
// display state and the game's callbacks. TPlatform is the facade the rest of
// the engine calls; the window procedure and the device set-up live here.

#include "engine/graphics/texturehandle.h"
#include "engine/platform/platformevent.h"
#include "engine/platform/rect.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace port::gfx {
class Device;
}
namespace port::os {
class AppFramework;
class SingleInstance;
struct BackBufferDesc;
struct WindowEvent;
} // namespace port::os

namespace ZB50 {

class TAssetManager;
class TTextureData;
class TSpanRenderer;
class TStringTable;
class TTaskList;
class TWindowManager;
class TWindowScript;

// The game's callbacks, as the runner hands them over.
using TGameInitFn = std::function<bool(const char* commandLine)>;
using TGameEventFn = std::function<bool(const TPlatformEvent& event)>;
using TGameDrawFn = std::function<void()>;
using TGameUpdateFn = std::function<void(float elapsedSeconds)>;
using TGameShutdownFn = std::function<void()>;

constexpr int kMouseModeNormal = 0;
constexpr int kMouseModeRelative = 1;
constexpr uint32_t kTimerResolutionMs = 1;
constexpr char kDefaultInternalName[] = "ZestboxGame";
constexpr char kDefaultGameName[] = "Zestbox Application";
constexpr char kDefaultWindowTitle[] = "Zestbox Application";
constexpr char kSystemCursorName[] = "__systemcursor__.png";
constexpr char kSystemCursorAsset[] = "__systemcursor__.png?alpha";
constexpr int kSystemCursorHotSpot = 1;
constexpr unsigned kFrameTimerId = 0;

// The deferred event queue: records wait here for the next idle pass or frame move.
class EventQueue {
public:
    void Push(const TPlatformEvent& event) { mEvents.push_back(event); }
    bool Pop(TPlatformEvent& event);
    std::size_t Size() const { return mEvents.size(); }
    bool IsEmpty() const { return mEvents.empty(); }
    void Clear() { mEvents.clear(); }

private:
    std::deque<TPlatformEvent> mEvents;
};

// The engine key code of a Windows virtual-key code.
int TranslateKeyCode(int virtualKey);

// The process name the single-instance lock and the window class derive from:
// the program's real path, ASCII lower-cased, without '/', '\' and ':'.
TString MakeProcessName(const TString& programPath);

class TPlatformData {
public:
    // Without allowSecondInstance a start that finds another instance on the
    // same user data folder asks it to come to the front and IsSecondInstance
    // answers true: the runner then exits with 0.
    TPlatformData(void* instance, const char* commandLine, int show, bool allowSecondInstance);
    ~TPlatformData();
    TPlatformData(const TPlatformData&) = delete;
    TPlatformData& operator=(const TPlatformData&) = delete;

    bool IsSecondInstance() const { return mSecondInstance; }
    // For a second instance: whether the running one answered that it was
    // asked to come to the front.
    bool RaisedFirstInstance() const { return mRaisedFirstInstance; }
    // For a second instance that had no answer: whether the lock's holder
    // was being taken down (or gone) rather than running.
    bool FirstInstanceEnding() const { return mFirstInstanceEnding; }
    // False when a second start was allowed or no guard of the store could be
    // had (a second start is then not prevented).
    bool HoldsInstanceLock() const;
    // A line for the player when the lock's private folder could not be had
    // (see port::os::SingleInstance::Warning); empty otherwise.
    std::string InstanceLockWarning() const;
    port::os::AppFramework& GetFramework() { return *mFramework; }
    const char* GetCommandLine() const { return mCommandLine.c_str(); }
    int GetShowCommand() const { return mShow; }

    // --- Callbacks
    void SetGameCallbacks(TGameEventFn event, TGameDrawFn draw, TGameUpdateFn update,
                          TGameShutdownFn shutdown);
    const TGameEventFn& GetEventCallback() const { return mEventFn; }
    const TGameDrawFn& GetDrawCallback() const { return mDrawFn; }
    const TGameUpdateFn& GetUpdateCallback() const { return mUpdateFn; }
    const TGameShutdownFn& GetShutdownCallback() const { return mShutdownFn; }

    // --- Switch state
    bool IsEmbedded() const { return mEmbedded; }
    void SetEmbedded(bool on) { mEmbedded = on; }
    bool IsEmbeddedTest() const { return mEmbeddedTest; }
    void SetEmbeddedTest(bool on) { mEmbeddedTest = on; }
    uint64_t GetHostWindow() const { return mHostWindow; }
    void SetHostWindow(uint64_t window) { mHostWindow = window; }
    // True while embedded, with the scale.
    bool GetViewportScale(float& scale) const;
    void SetViewportScale(float scale) { mViewportScale = scale; }

    // --- Paths (program folder and assets folder end with '/', data folders do not)
    const TString& GetAssetsFolder() const { return mAssetsFolder; }
    const TString& GetProgramFolder() const { return mProgramFolder; }
    const TString& GetProgramFile() const { return mProgramFile; }
    const TString& GetStartupFolder() const { return mStartupFolder; }
    const TString& GetUserDataFolder() const { return mUserFolder; }
    const TString& GetCommonDataFolder() const { return mCommonFolder; }
    const TString& GetDesktopFolder() const { return mDesktopFolder; }
    void SetDataFolders(const TString& user, const TString& common, const TString& desktop);
    const TString& GetGameName() const { return mGameName; }
    const TString& GetVersion() const { return mVersion; }
    const TString& GetInternalName() const { return mInternalName; }
    const TString& GetProcessName() const { return mProcessName; }

    // --- Time
    uint32_t GetStartTime() const { return mStartTime; }
    uint32_t GetTimeOffset() const { return mTimeOffset; }

    // --- Owned services
    TWindowManager* GetWindowManager() const { return mWindowManager.get(); }
    TAssetManager* GetAssetManager() const { return mAssetManager.get(); }
    TStringTable* GetStringTable() const { return mStringTable.get(); }
    TTaskList& GetTaskList() { return *mTaskList; }
    EventQueue& GetEventQueue() { return mEventQueue; }
    // The platform's teardown takes these apart in its own order.
    void DeleteWindowManager();
    void DeleteStringTable();
    void DeleteAssetManager();

    // --- Window procedure and events
    // Answers true when the event was handled (the framework's own hot keys are then skipped).
    bool WindowProc(const port::os::WindowEvent& event);
    // modifiers -1: Ctrl and Shift as held now.
    void SendMouseEvent(int type, int code, int modifiers, int x, int y, bool queue);
    void SendKeyEvent(int virtualKey, bool down, int modifiers, bool queue);
    void OnActivate(bool active);
    bool IsActive() const { return mActive; }
    void UpdateMute();
    void SetMuted(bool muted);
    bool IsMuted() const { return mMuted; }
    void DeliverQueuedEvents();
    // The host window's notifications, handed on as "windowmessage" as the
    // window procedure would; once a frame.
    void DeliverHostMessages();
    // Idle work of our own: the hover the window system does not report and
    // raise requests of later starts.
    void OnIdleChecks(uint32_t nowMs);

    // --- Display
    bool CreateAppWindow(int width, int height, bool fullScreen, bool letterbox, int multisampleCount);
    bool RestoreDevice(const port::os::BackBufferDesc& desc);
    void SetDialogBoxMode(bool on) { mDialogBoxMode = on; }
    bool IsDialogBoxMode() const { return mDialogBoxMode; }
    bool WindowFitsDesktop(int width, int height);
    TPoint GetHalfClientSize() const;
    int GetRequestedWidth() const { return mRequestedWidth; }
    int GetRequestedHeight() const { return mRequestedHeight; }
    void SetRequestedSize(int width, int height);
    int GetBackBufferWidth() const { return mBackBufferWidth; }
    int GetBackBufferHeight() const { return mBackBufferHeight; }
    bool GetLetterbox() const { return mLetterbox; }
    void SetLetterbox(bool on) { mLetterbox = on; }
    void OnDxError() {}
    // The platform's device texture storage.
    std::unique_ptr<TTextureData> CreateDxTextureData();

    // --- The graphics device of the current context (made when the framework asks for acceptance)
    std::shared_ptr<port::gfx::Device> GetDevice() const { return mDevice; }
    void SetDevice(std::shared_ptr<port::gfx::Device> device);
    // Gives the vector-font drawer a span renderer on the current device
    // (after each device reset) and takes it back (device change, teardown).
    void AttachSpanRenderer();
    void ReleaseSpanRenderer();
    TSpanRenderer* GetSpanRenderer() const { return mSpanRenderer.get(); }

    // --- Cursor and mouse
    void SetCursor(const TTextureRef& texture, int hotX, int hotY);
    const TTextureRef& GetCursorTexture() const { return mCursorTexture; }
    int GetCursorHotX() const { return mCursorHotX; }
    int GetCursorHotY() const { return mCursorHotY; }
    bool IsCursorShown() const { return mCursorShown; }
    void SetCursorShown(bool shown) { mCursorShown = shown; }
    int GetMouseMode() const { return mMouseMode; }
    void ApplyMouseMode(int mode);
    TPoint GetGameCentre() const { return mCentre; }
    TPoint GetPointerPosition() const;

    // Shut-down of the platform data's own parts: timer resolution, cursors,
    // single-instance lock, device and window.
    void Shutdown();

private:
    void SendCharacters(const char* utf8, int modifiers);
    int ModifiersNow() const;

    std::unique_ptr<port::os::AppFramework> mFramework;
    std::unique_ptr<port::os::SingleInstance> mInstanceLock;
    bool mSecondInstance = false;
    bool mRaisedFirstInstance = false;
    bool mFirstInstanceEnding = false;
    void* mInstance = nullptr;
    std::string mCommandLine;
    int mShow = 0;

    bool mEmbedded = false;
    bool mEmbeddedTest = false;
    uint64_t mHostWindow = 0;
    float mViewportScale = 1.0f;

    bool mCursorShown = true;
    TTextureRef mCursorTexture;
    int mCursorHotX = 0, mCursorHotY = 0;
    TTextureRef mSystemCursor;

    bool mActive = true;
    bool mMuted = false;
    bool mHoverRequested = false;
    bool mLeaveRequested = false;
    uint32_t mLastMoveTime = 0;

    TString mAssetsFolder, mProgramFolder, mProgramFile, mUserFolder, mCommonFolder, mDesktopFolder,
        mSystemFolder, mStartupFolder;
    uint32_t mStartTime = 0;
    uint32_t mTimeOffset = 0;

    std::unique_ptr<TWindowManager> mWindowManager;
    std::unique_ptr<TAssetManager> mAssetManager;
    std::unique_ptr<TStringTable> mStringTable;

    int mMouseMode = kMouseModeNormal;
    TPoint mCentre;       // game coordinates
    TPoint mCursorCentre; // client pixels

    bool mLetterbox = false;
    int mRequestedWidth = 0, mRequestedHeight = 0;
    int mBackBufferWidth = 0, mBackBufferHeight = 0;
    bool mDialogBoxMode = false;

    std::unique_ptr<TTaskList> mTaskList;
    TGameDrawFn mDrawFn;
    TGameUpdateFn mUpdateFn;
    TGameEventFn mEventFn;
    TGameShutdownFn mShutdownFn;
    EventQueue mEventQueue;

    TString mGameName, mVersion, mInternalName, mProcessName;
    int mScreenWidth = 0, mScreenHeight = 0;
    std::shared_ptr<port::gfx::Device> mDevice;
    std::unique_ptr<TSpanRenderer> mSpanRenderer; // draws on mDevice
};

} // namespace ZB50
