/*
 * Turns window-system events into engine events and keeps the window, graphics device and cursor
 * in step with the game's size and mouse mode. The window procedure translates keys, buttons and
 * modifiers, and the resulting record goes to the game's event callback at once or waits in the
 * queue for a later delivery pass. Window creation stores the requested size, makes the device and
 * then reads back the real back buffer size, which the pointer centring depends on. After a device
 * reset the assets, span renderer and cursor are put back in a fixed order. Teardown can run
 * twice, because released parts are left null and tested.
 */
#include "engine/platform/platformdata.h"

#include "engine/core/containerfile.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/dxtexturedata.h"
#include "engine/graphics/image.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/rendererimpl.h"
#include "engine/graphics/texture.h"
#include "engine/graphics/textureatlas.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/clock.h"
#include "engine/platform/commandline.h"
#include "engine/platform/devicecallbacks.h"
#include "engine/platform/enginemain.h"
#include "engine/platform/format.h"
#include "engine/platform/hostwindow.h"
#include "engine/platform/loader.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/platform/stringtable.h"
#include "engine/sound/sound.h"
#include "engine/sound/soundmanager.h"
#include "engine/sound/soundmanagerdata.h"
#include "engine/telemetry/gamestate.h"
#include "engine/ui/button.h"
#include "engine/ui/rendererspanrenderer.h"
#include "engine/ui/imagewindows.h"
#include "engine/ui/qfminivecdraw.h"
#include "engine/ui/screen.h"
#include "engine/ui/scriptcode.h"
#include "engine/ui/task.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "port/os/appframework.h"
#include "port/os/dynlib.h"
#include "port/os/keymap.h"
#include "port/os/singleinstance.h"
#include "port/os/windowevent.h"

#ifndef ZB_PROGRAM_VERSION
#define ZB_PROGRAM_VERSION ""
#endif

namespace ZB50 {
namespace {

namespace vk = port::os;

struct TKeyCodeEntry {
    int virtualKey;
    int code;
};

// TranslateKeyCode scans this from the top before it applies its range rules. Different keys may
// share a code: the keypad's plus and the main plus both give '+'. Insert becomes the paste key,
// which is why WindowProc filters it by the modifiers held.
const TKeyCodeEntry kKeyCodes[] = {
    {vk::kVkReturn, kKeyEnter},
    {vk::kVkEscape, kKeyEscape},
    {vk::kVkTab, kKeyTab},
    {vk::kVkBack, kKeyBackspace},
    {vk::kVkUp, kKeyUp},
    {vk::kVkDown, kKeyDown},
    {vk::kVkLeft, kKeyLeft},
    {vk::kVkRight, kKeyRight},
    {vk::kVkInsert, kKeyPaste},
    {vk::kVkPrior, kKeyPageUp},
    {vk::kVkNext, kKeyPageDown},
    {vk::kVkShift, kKeyShift},
    {vk::kVkControl, kKeyControl},
    {vk::kVkMenu, kKeyAlt},
    {vk::kVkDelete, kKeyDelete},
    {vk::kVkMultiply, '*'},
    {vk::kVkAdd, '+'},
    {vk::kVkSeparator, '\n'},
    {vk::kVkSubtract, '-'},
    {vk::kVkDecimal, '.'},
    {vk::kVkDivide, '/'},
    {vk::kVkOem1, ';'},
    {vk::kVkOemPlus, '+'},
    {vk::kVkOemComma, ','},
    {vk::kVkOemMinus, '-'},
    {vk::kVkOemPeriod, '.'},
    {vk::kVkOem2, '/'},
    {vk::kVkOem3, '`'},
    {vk::kVkOem4, '['},
    {vk::kVkOem5, '\\'},
    {vk::kVkOem6, ']'},
    {vk::kVkOem7, '\''},
};

constexpr int kFunctionKeys = 12;
constexpr int kNumpadDigits = 10;

// Rebuilds the mask bit by bit, since the framework's and the engine's flags are separate sets of
// constants. Alt is carried over only on request: WindowProc asks for it in its Alt branches,
// while ModifiersNow and text input leave it out.
int EngineModifiers(unsigned frameworkModifiers, bool withAlt) {
    int modifiers = 0;
    if (frameworkModifiers & port::os::kModShift) modifiers |= kModShift;
    if (frameworkModifiers & port::os::kModCtrl) modifiers |= kModCtrl;
    if (withAlt && (frameworkModifiers & port::os::kModAlt)) modifiers |= kModAlt;
    return modifiers;
}

} // namespace

// On an empty queue the caller's event is left untouched, so the result must be tested before the
// event is read.
bool EventQueue::Pop(TPlatformEvent& event) {
    if (mEvents.empty()) return false;
    event = mEvents.front();
    mEvents.pop_front();
    return true;
}

// The table wins over the ranges below it. After it come F1 to F12, the unused function keys and
// the keypad digits, so kVkNumpad0 + 7 gives '7'. What remains passes through unchanged: the
// Windows codes of letters and digits equal their ASCII capitals and digits, so the A key gives
// 65.
int TranslateKeyCode(int virtualKey) {
    for (const TKeyCodeEntry& entry : kKeyCodes)
        if (entry.virtualKey == virtualKey) return entry.code;
    if (virtualKey >= vk::kVkF1 && virtualKey < vk::kVkF1 + kFunctionKeys)
        return kKeyF1 + (virtualKey - vk::kVkF1);
    // F13 to F24 must be caught before the final return, or their raw numbers would pass for
    // characters: the Windows code of F13 is 0x7C, which is '|' in ASCII.
    if (virtualKey >= vk::kVkF1 + kFunctionKeys && virtualKey <= vk::kVkF24) return kKeyNone;
    if (virtualKey >= vk::kVkNumpad0 && virtualKey < vk::kVkNumpad0 + kNumpadDigits)
        return '0' + (virtualKey - vk::kVkNumpad0);
    return virtualKey;
}

// Works byte by byte and folds only ASCII capitals, so the bytes of a UTF-8 character stay as they
// are. For example, "C:\Games\Zest.exe" becomes "cgameszest.exe".
TString MakeProcessName(const TString& programPath) {
    std::string name;
    for (const char* p = programPath.c_str(); *p != '\0'; ++p) {
        char c = *p;
        if (c == '/' || c == '\\' || c == ':') continue;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        name += c;
    }
    return TString(name.c_str());
}

// ---- construction ---------------------------------------------------------------------

TPlatformData::TPlatformData(void* instance, const char* commandLine, int show, bool allowSecondInstance)
    : mFramework(std::make_unique<port::os::AppFramework>()),
      mInstanceLock(std::make_unique<port::os::SingleInstance>()), mInstance(instance),
      mCommandLine(commandLine != nullptr ? commandLine : ""), mShow(show) {
    mWindowManager = std::make_unique<TWindowManager>();
    // Must exist before the registrations below, which are handed a reference to it.
    mAssetManager = std::make_unique<TAssetManager>();
    // Asset kinds, atlas building and the image windows of buttons and sliders.
    RegisterTextureCreators(*mAssetManager);
    RegisterAnimatedTextureCreators(*mAssetManager);
    RegisterTextureAtlasBuilder();
    RegisterSoundAssets(*mAssetManager);
    RegisterScriptCodeAssets(*mAssetManager);
    RegisterContainerAssets(*mAssetManager);
    mWindowManager->SetButtons(TButton::GetUiButtons());
    InstallImageWindows();
    mStringTable = std::make_unique<TStringTable>();
    mTaskList = std::make_unique<TTaskList>();

    // These settings are read before the instance check, because the store's folder is worked out
    // from the game name and the program folder.
    mProgramFolder = GetSetting("programdir");
    mProgramFile = GetSetting("exepath");
    mStartupFolder = GetSetting("startupdir");

    mInternalName = GetSetting("internalname", kDefaultInternalName);
    mGameName = GetSetting("gamename", kDefaultGameName);

    mProcessName = MakeProcessName(port::ProgramPath().c_str());
    if (!allowSecondInstance) {
        // The lock guards the store, so it is taken in the folder the store
        // will be written to, whatever the environment says otherwise, and
        // named after that folder: a copy of the program under another file
        // name meets it too.
        const TCommandLine switches = ParseCommandLine(mCommandLine.c_str());
        const TString storeFolder = UserDataFolderFor(
            mCommandLine.c_str(), switches.hostWindowGiven || switches.axTest, mGameName, mProgramFolder);
        if (!mInstanceLock->Acquire(storeFolder.c_str(),
                                    port::os::InstanceNameForStore(storeFolder.c_str()))) {
            // This start ends with 0, after asking the holder to come to the front.
            mSecondInstance = true;
            // Both answers are copied out here so that the runner can ask for them through
            // RaisedFirstInstance and FirstInstanceEnding.
            mRaisedFirstInstance = mInstanceLock->ReachedHolder();
            mFirstInstanceEnding = mInstanceLock->HolderEnding();
            // Leaves the assets folder, data folders, start time and version at their defaults, so
            // callers test IsSecondInstance before they use any of those.
            return;
        }
    }

    // The program folder already ends with '/', so the name is appended directly: "/opt/game/"
    // gives "/opt/game/assets/".
    mAssetsFolder = mProgramFolder + "assets/";
    mStartTime = GetSystemMilliseconds();
    mTimeOffset = 0;
    // The data folders point at the program folder until SetDataFolders replaces them.
    mUserFolder = mCommonFolder = mDesktopFolder = mProgramFolder;
    mVersion = ZB_PROGRAM_VERSION;
}

// The order is spelled out because member destruction runs in reverse order of declaration, which
// would take the asset manager down before the window manager. Here the image windows are
// uninstalled first, then the windows go, and the asset manager goes last. Parts the platform has
// already deleted are null, and resetting them again does nothing.
TPlatformData::~TPlatformData() {
    Shutdown();
    TImageWindows::Install(nullptr);
    mWindowManager.reset();
    mTaskList.reset();
    mStringTable.reset();
    mAssetManager.reset();
}

bool TPlatformData::HoldsInstanceLock() const {
    return mInstanceLock && mInstanceLock->IsHeld();
}

std::string TPlatformData::InstanceLockWarning() const {
    return mInstanceLock ? mInstanceLock->Warning() : std::string();
}

// May run more than once, as the destructor calls it again: the pointers it clears are tested or
// harmless to reset. Afterwards mFramework is null, which is why the event and cursor methods test
// it. GetFramework and CreateAppWindow dereference it without a test and must not be called from
// then on.
void TPlatformData::Shutdown() {
    mCursorTexture.reset();
    mSystemCursor.reset();
    if (mInstanceLock) mInstanceLock->Release();
    if (mFramework) {
        mFramework->DestroyDevice();
        mFramework.reset();
    }
    // Comes before mDevice is dropped, because the span renderer draws on that device.
    ReleaseSpanRenderer();
    mDevice.reset();
}

void TPlatformData::SetGameCallbacks(TGameEventFn event, TGameDrawFn draw, TGameUpdateFn update,
                                     TGameShutdownFn shutdown) {
    mEventFn = std::move(event);
    mDrawFn = std::move(draw);
    mUpdateFn = std::move(update);
    mShutdownFn = std::move(shutdown);
}

// The scale is written in either case, but it applies only when the answer is true. ApplyMouseMode
// falls back to 1 otherwise.
bool TPlatformData::GetViewportScale(float& scale) const {
    scale = mViewportScale;
    return mEmbedded;
}

void TPlatformData::SetDataFolders(const TString& user, const TString& common, const TString& desktop) {
    mUserFolder = user;
    mCommonFolder = common;
    mDesktopFolder = desktop;
}

void TPlatformData::DeleteWindowManager() {
    mWindowManager.reset();
}
void TPlatformData::DeleteStringTable() {
    mStringTable.reset();
}
void TPlatformData::DeleteAssetManager() {
    mAssetManager.reset();
}

// Setting the same device again keeps the span renderer. With a different one, the old span
// renderer goes while mDevice still holds the device it draws on.
void TPlatformData::SetDevice(std::shared_ptr<port::gfx::Device> device) {
    // The span renderer draws on the device it was made for.
    if (device != mDevice) ReleaseSpanRenderer();
    mDevice = std::move(device);
}

void TPlatformData::AttachSpanRenderer() {
    if (!mDevice) return;
    // A fresh one after every reset: the texts' images it kept were the old device's.
    auto spans = std::make_unique<TRendererSpanRenderer>();
    // The drawer is pointed at the new renderer before the assignment below destroys the previous
    // one, so it is not left with a dangling pointer in between.
    TQfMiniVecDraw::GetInstance().SetSpanRenderer(spans.get());
    mSpanRenderer = std::move(spans);
}

void TPlatformData::ReleaseSpanRenderer() {
    if (!mSpanRenderer) return;
    // The drawer holds a plain pointer, so it is cleared before the object is destroyed.
    TQfMiniVecDraw::GetInstance().SetSpanRenderer(nullptr);
    mSpanRenderer.reset();
}

std::unique_ptr<TTextureData> TPlatformData::CreateDxTextureData() {
    // The namespace prefix is needed: without it the name would find this method itself and
    // recurse without end.
    return ZB50::CreateDxTextureData();
}

// ---- events -------------------------------------------------------------------------------

TPoint TPlatformData::GetPointerPosition() const {
    // The renderer's position is preferred. The framework's own is used only while no renderer
    // exists, and with neither the answer is 0, 0.
    if (TRendererImpl* impl = TRendererImpl::GetInstance()) return impl->GetCursorPosition();
    int x = 0, y = 0;
    if (mFramework) mFramework->GetPointerPosition(x, y);
    return TPoint(x, y);
}

// Alt is left out, matching the meaning of modifiers -1 in SendMouseEvent. Without a framework
// nothing counts as held.
int TPlatformData::ModifiersNow() const {
    return mFramework ? EngineModifiers(mFramework->GetModifiers(), false) : 0;
}

// Carries key, character, activation and close events as well as mouse ones. The modifiers and
// pointer position are filled in here, at the time of the call, so a queued event keeps the state
// of the moment it arose and not that of its delivery.
void TPlatformData::SendMouseEvent(int type, int code, int modifiers, int x, int y, bool queue) {
    TPlatformEvent event;
    event.type = type;
    event.code = code;
    event.modifiers = modifiers == -1 ? ModifiersNow() : modifiers;
    // The marker counts only when both coordinates carry it. Relative mouse mode passes offsets in
    // x and y instead, and these go through unchanged.
    if (x == kCurrentPointerPos && y == kCurrentPointerPos) {
        const TPoint p = GetPointerPosition();
        x = p.x;
        y = p.y;
    }
    event.x = x;
    event.y = y;
    if (queue) {
        mEventQueue.Push(event);
        return;
    }
    // A false answer from the dispatch ends the program with exit code 0. This holds for events
    // sent at once; DeliverQueuedEvents does not look at the answer.
    if (!DispatchPlatformEvent(mEventFn, event) && mFramework) mFramework->Quit(0);
}

void TPlatformData::SendKeyEvent(int virtualKey, bool down, int modifiers, bool queue) {
    SendMouseEvent(down ? kEventKeyDown : kEventKeyUp, TranslateKeyCode(virtualKey), modifiers,
                   kCurrentPointerPos, kCurrentPointerPos, queue);
}

void TPlatformData::SendCharacters(const char* utf8, int modifiers) {
    if (utf8 == nullptr) return;
    // Malformed characters send nothing.
    for (const char* p = utf8; *p != 0;) {
        bool malformed = false;
        // The loop has no step of its own and relies on NextUtf8Char to move p forward, for
        // malformed bytes too. One event is sent per code point, not per byte: "aé" is three bytes
        // but sends 97 and then 233.
        if (const int codePoint = NextUtf8Char(p, &malformed); codePoint > 0 && !malformed)
            SendMouseEvent(kEventChar, codePoint, modifiers, kCurrentPointerPos, kCurrentPointerPos, false);
    }
}

// Only a change of state counts. mActive starts out true, so a first activation sends nothing, and
// the call from RestoreDevice has no effect on a game that is already active.
void TPlatformData::OnActivate(bool active) {
    if (TPlatform::GetInstance() == nullptr || active == mActive) return;
    SendMouseEvent(kEventActivate, active ? 1 : 0, -1, kCurrentPointerPos, kCurrentPointerPos, true);
    mActive = active;
    UpdateMute();
}

void TPlatformData::UpdateMute() {
    // Both conditions are combined here, so unmuting in the background stays silent until the
    // window is active again, and activation does not undo a mute.
    if (TSoundManager* sound = TSoundManager::GetInstance()) sound->SetPaused(!mActive || mMuted);
}

void TPlatformData::SetMuted(bool muted) {
    mMuted = muted;
    UpdateMute();
}

void TPlatformData::DeliverQueuedEvents() {
    // Events queued while these are delivered wait for the next pass.
    for (std::size_t n = mEventQueue.Size(); n > 0; --n) {
        TPlatformEvent event;
        // A handler can reach the queue and clear it, in which case the count taken above is too
        // high.
        if (!mEventQueue.Pop(event)) break;
        DispatchPlatformEvent(mEventFn, event);
    }
}

void TPlatformData::DeliverHostMessages() {
    PollHostMessages([](uint32_t kind) {
        if (TGameState* hub = TGameState::Instance()) hub->SetStateInt("windowmessage", int(kind));
    });
}

void TPlatformData::OnIdleChecks(uint32_t nowMs) {
    // The unsigned difference stays right when the millisecond counter wraps: a last move at
    // 4294967291 and a current time of 5 give 10 ms. nowMs has to come from the same clock as
    // mLastMoveTime, which is GetSystemMilliseconds.
    if (mHoverRequested && nowMs - mLastMoveTime >= port::os::kDefaultHoverTimeMs) {
        // Asked again at once, so a pointer that stays put hovers again after another wait.
        mLastMoveTime = nowMs;
        SendMouseEvent(kEventHover, 0, -1, kCurrentPointerPos, kCurrentPointerPos, false);
    }
    // Taking the request also clears it, so one later start raises the window once.
    if (mInstanceLock && mInstanceLock->TakeRaiseRequest()) {
        LogLine("Another start of the program: bringing this window to the front.");
        if (mFramework) mFramework->RaiseWindow();
    }
}

// Key and text events use the modifiers stored in the event, while mouse events pass -1 and so use
// those held at the time of the call. Nothing is handled until the platform instance exists.
bool TPlatformData::WindowProc(const port::os::WindowEvent& event) {
    using port::os::WindowEventKind;
    if (TPlatform::GetInstance() == nullptr) return false;
    const unsigned held = event.modifiers;
    const int extended = event.extended ? kModExtended : 0;
    const bool alt = (held & port::os::kModAlt) != 0;
    switch (event.kind) {
    case WindowEventKind::Activation:
        OnActivate(event.active);
        return false;
    case WindowEventKind::Close:
        NotifyAllSoundBuffers();
        if (TWindowManager* windows = mWindowManager.get())
            if (auto* script = dynamic_cast<TWindowScript*>(windows->GetScript())) script->AbortMovie();
        // Queued, so the game answers the close in a delivery pass and not from inside the window
        // procedure.
        SendMouseEvent(kEventClose, 0, -1, kCurrentPointerPos, kCurrentPointerPos, true);
        return true;
    case WindowEventKind::Terminate:
        // At logout or shutdown nobody answers the close box's question and
        // the session kills what still runs: the game saves at once instead.
        LogLine(FormatTyped("Termination signal %d: the game ends as its Quit does, without asking.",
                            event.signal));
        NotifyAllSoundBuffers();
        // Sent at once, unlike the close event: the game's handler has to finish before Quit is
        // called below.
        SendMouseEvent(kEventTerminate, event.signal, -1, kCurrentPointerPos, kCurrentPointerPos, false);
        if (TPlatform* platform = TPlatform::GetInstance()) platform->Quit(0);
        return true;
    case WindowEventKind::DisplayChanged:
        // Reacts only when a windowed game can no longer run windowed on the changed display.
        if (TPlatform* platform = TPlatform::GetInstance())
            if (!platform->IsFullScreen() && !platform->CanRunWindowed()) platform->SetFullScreen(true);
        return false;
    case WindowEventKind::TextInput:
        SendCharacters(event.text, EngineModifiers(held, false) | extended);
        return false;
    case WindowEventKind::KeyDown:
        if (alt) {
            if (event.virtualKey == port::os::kVkReturn) {
                // Key repeats are swallowed, or holding Alt and Return would flip the mode back
                // and forth. An embedded game switches only when the command line carries
                // kSwitchPq.
                if (!event.repeat && (!mEmbedded || HasSwitch(GetCommandLine(), kSwitchPq))) {
                    TPlatform* platform = TPlatform::GetInstance();
                    platform->SetFullScreen(!platform->IsFullScreen());
                    // The mode is read again after the switch, so the event reports the state
                    // actually reached and not the one asked for.
                    SendMouseEvent(kEventFullScreen, platform->IsFullScreen() ? 1 : 0, -1, kCurrentPointerPos,
                                   kCurrentPointerPos, true);
                }
                return true;
            }
            if (event.virtualKey == port::os::kVkF1) {
                if (!event.repeat && TRendererImpl::GetInstance() != nullptr)
                    TRenderer::GetInstance()->ToggleStats();
                return true;
            }
            SendKeyEvent(event.virtualKey, true, EngineModifiers(held, true) | extended, false);
            return false;
        }
        // Insert translates to the paste key, so without Alt its press counts only with Shift held
        // and Ctrl not held. Plain Insert and Ctrl with Insert send no key-down.
        if (event.virtualKey == port::os::kVkInsert &&
            (held & (port::os::kModShift | port::os::kModCtrl)) != port::os::kModShift)
            return false;
        SendKeyEvent(event.virtualKey, true, EngineModifiers(held, false) | extended, false);
        return false;
    case WindowEventKind::KeyUp:
        if (alt) {
            // Mirrors the key-down branch, so the game does not get the release of a combination
            // whose press was kept from it.
            if (event.virtualKey == port::os::kVkReturn || event.virtualKey == port::os::kVkF1) return true;
            SendKeyEvent(event.virtualKey, false, EngineModifiers(held, true) | extended, false);
            return false;
        }
        // Keys stay unhandled, so the framework's own hot keys (Pause) still see them.
        SendKeyEvent(event.virtualKey, false, EngineModifiers(held, false) | extended, false);
        return false;
    case WindowEventKind::MouseMove:
        // In relative mode the event carries the distance from the centre, and the pointer is then
        // put back there. With the centre at 400, 300 and the pointer at 407, 298 the game gets 7,
        // -2. A move event caused by the warp itself measures 0, 0 and sends nothing, which keeps
        // the warps from feeding each other.
        if (mMouseMode == kMouseModeRelative) {
            const TPoint p = GetPointerPosition();
            const int dx = p.x - mCentre.x, dy = p.y - mCentre.y;
            if (dx != 0 || dy != 0) {
                SendMouseEvent(kEventMove, 0, -1, dx, dy, false);
                if (mFramework) mFramework->WarpPointer(mCursorCentre.x, mCursorCentre.y);
            }
        } else {
            SendMouseEvent(kEventMove, 0, -1, kCurrentPointerPos, kCurrentPointerPos, false);
        }
        // Arms the hover check in OnIdleChecks, and the new time below restarts its wait with
        // every move.
        mHoverRequested = mLeaveRequested = true;
        mLastMoveTime = GetSystemMilliseconds();
        return false;
    case WindowEventKind::MouseButtonDown:
        switch (event.button) {
        case port::os::kMouseLeft:
            // Capture keeps mouse events coming while the pointer is dragged outside the window,
            // so the release is seen here too.
            mFramework->CaptureMouse(true);
            SendMouseEvent(kEventLeftDown, 0, -1, kCurrentPointerPos, kCurrentPointerPos, false);
            break;
        case port::os::kMouseRight:
            mFramework->CaptureMouse(true);
            SendMouseEvent(kEventButton, kButtonRightDown, -1, kCurrentPointerPos, kCurrentPointerPos, false);
            break;
        case port::os::kMouseMiddle:
            // A middle double click sends nothing.
            if (event.clicks >= 2) break;
            mFramework->CaptureMouse(true);
            SendMouseEvent(kEventButton, kButtonMiddleDown, -1, kCurrentPointerPos, kCurrentPointerPos,
                           false);
            break;
        case port::os::kMouseExtra1:
        case port::os::kMouseExtra2:
            mFramework->CaptureMouse(true);
            SendMouseEvent(kEventButton,
                           event.button == port::os::kMouseExtra1 ? kButtonExtra1Down : kButtonExtra2Down, -1,
                           kCurrentPointerPos, kCurrentPointerPos, false);
            break;
        default:
            break;
        }
        return false;
    case WindowEventKind::MouseButtonUp:
        switch (event.button) {
        case port::os::kMouseLeft:
            mFramework->CaptureMouse(false);
            SendMouseEvent(kEventLeftUp, 0, -1, kCurrentPointerPos, kCurrentPointerPos, false);
            break;
        case port::os::kMouseRight:
            mFramework->CaptureMouse(false);
            SendMouseEvent(kEventButton, kButtonRightUp, -1, kCurrentPointerPos, kCurrentPointerPos, false);
            break;
        case port::os::kMouseMiddle:
            mFramework->CaptureMouse(false);
            SendMouseEvent(kEventButton, kButtonMiddleUp, -1, kCurrentPointerPos, kCurrentPointerPos, false);
            break;
        default:
            break;
        }
        return false;
    case WindowEventKind::MouseWheel:
        // Only the direction counts: a wheelY of 3 sends one forward event, not three. Purely
        // horizontal scrolling sends nothing.
        if (event.wheelY != 0)
            SendMouseEvent(kEventButton, event.wheelY > 0 ? kWheelForward : kWheelBackward, -1,
                           kCurrentPointerPos, kCurrentPointerPos, false);
        return false;
    case WindowEventKind::MouseLeave:
        // In relative mode the pointer is pulled back to the centre, and the leave event carries
        // 0, 0, because positions mean offsets there.
        if (mMouseMode == kMouseModeRelative) {
            const TPoint p = GetPointerPosition();
            if ((p.x != mCentre.x || p.y != mCentre.y) && mFramework)
                mFramework->WarpPointer(mCursorCentre.x, mCursorCentre.y);
            SendMouseEvent(kEventLeave, 0, -1, 0, 0, true);
        } else {
            SendMouseEvent(kEventLeave, 0, -1, kCurrentPointerPos, kCurrentPointerPos, false);
        }
        // Stops OnIdleChecks from reporting a hover for a pointer that has left; the next move
        // arms it again.
        mHoverRequested = mLeaveRequested = false;
        return false;
    default:
        return false;
    }
}

// ---- display ----------------------------------------------------------------------------

void TPlatformData::SetRequestedSize(int width, int height) {
    // The back buffer is taken to match until CreateAppWindow reads the real one, so
    // GetHalfClientSize answers 0, 0 in the meantime.
    mRequestedWidth = mBackBufferWidth = width;
    mRequestedHeight = mBackBufferHeight = height;
}

bool TPlatformData::WindowFitsDesktop(int width, int height) {
    int desktopWidth = 0, desktopHeight = 0;
    // Without a desktop to measure there is nothing a window could overflow.
    if (!mFramework || !mFramework->GetDesktopSize(desktopWidth, desktopHeight)) return true;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!mFramework->GetWindowBorders(top, left, bottom, right)) top = left = bottom = right = 0;
    // The comparison is strict. A desktop 1920 wide with borders of 8 on both sides leaves 1904,
    // so a width of 1903 fits and 1904 does not.
    return desktopWidth - (left + right) > width && desktopHeight - (top + bottom) > height;
}

// Gives the margin on one side between the game's picture and the back buffer, not half of the
// client area. A 1440 by 1080 game on a 1920 by 1080 back buffer gives 240, 0. If the back buffer
// is smaller in either direction, both margins are 0.
TPoint TPlatformData::GetHalfClientSize() const {
    const int dx = (mBackBufferWidth - mRequestedWidth) / 2, dy = (mBackBufferHeight - mRequestedHeight) / 2;
    if (dx < 0 || dy < 0) return TPoint(0, 0);
    return TPoint(dx, dy);
}

// Serves the first start and later changes of size or mode: the window is made once, the device on
// each call that gets that far. The answer is true only when a device was created.
bool TPlatformData::CreateAppWindow(int width, int height, bool fullScreen, bool letterbox,
                                    int multisampleCount) {
    port::os::AppFramework& framework = *mFramework;
    // A window that would not fit the desktop becomes full screen, whatever the caller asked for.
    if (!fullScreen && !WindowFitsDesktop(width, height)) fullScreen = true;
    SetRequestedSize(width, height);
    mLetterbox = letterbox;

    // The back buffer has the game's size unless a full-screen letterbox is wanted and the desktop
    // can be measured.
    int backWidth = width, backHeight = height;
    int desktopWidth = 0, desktopHeight = 0;
    if (fullScreen && letterbox && framework.GetDesktopSize(desktopWidth, desktopHeight))
        ComputeLetterboxBackBuffer(desktopWidth, desktopHeight, width, height, backWidth, backHeight);

    if (!framework.HasWindow()) {
        port::os::WindowParams params;
        params.title = GetSetting("windowtitle", kDefaultWindowTitle).c_str();
        params.width = backWidth;
        params.height = backHeight;
        if (!framework.IsInitialised() && !framework.Init()) {
            LogLine(FormatTyped("ERROR: no window system: %s", framework.GetLastError().c_str()));
            framework.Quit(-1);
            return false;
        }
        if (!framework.CreateAppWindow(params)) {
            LogLine(
                FormatTyped("ERROR: the main window was not created: %s", framework.GetLastError().c_str()));
            framework.Quit(-1);
            return false;
        }
        // The cooperative level is tied to a window, so this waits until one exists. No mixer is
        // fine, but a mixer that refuses ends the call before a device is made.
        if (const auto mixer = GetDirectSound()) {
            const port::AudioResult r = mixer->SetCooperativeLevel(&framework, port::DSSCL_PRIORITY);
            if (r != port::DS_OK) {
                LogSoundError(r, "platformdata.cpp", __LINE__);
                return false;
            }
        }
    }

    TRendererImpl* impl = TRendererImpl::GetInstance();
    // The renderer is given the game's own size, not that of a letterboxed back buffer, both
    // before and after the device is created.
    if (impl != nullptr) impl->SetScreenSize(width, height);
    port::os::DeviceSettings settings;
    settings.width = backWidth;
    settings.height = backHeight;
    settings.windowed = !fullScreen;
    // Full screen always waits for vertical sync; in a window the setting decides.
    settings.vsync = fullScreen || GetSettingBool("vsyncwinmode");
    bool created = false;
    CreateDeviceWithFallback(
        multisampleCount,
        [&](int type, int& obtained) {
            settings.multisampleCount = type;
            const bool ok = framework.CreateDevice(settings);
            // Reports the sample count the back buffer really has, which may differ from the one
            // requested, and 0 when creation failed.
            obtained = ok ? framework.GetBackBufferDesc().multisampleCount : 0;
            return ok;
        },
        created);
    if (!created) LogLine(FormatTyped("ERROR: no graphics device: %s", framework.GetLastError().c_str()));
    if (impl != nullptr) impl->SetScreenSize(width, height);
    // The real size replaces the assumed one before the mouse mode is applied below, since the
    // pointer's centre includes the letterbox margin.
    if (framework.HasDevice()) {
        mBackBufferWidth = framework.GetBackBufferDesc().width;
        mBackBufferHeight = framework.GetBackBufferDesc().height;
    }
    framework.SetTimer(kFrameTimerId, kFrameTimerIntervalMs);
    // Applied again even though the mode is unchanged: a relative mode's centre depends on the new
    // sizes, and the pointer has to be moved to it.
    const int mode = mMouseMode;
    mMouseMode = kMouseModeNormal;
    ApplyMouseMode(mode);
    return created;
}

bool TPlatformData::RestoreDevice(const port::os::BackBufferDesc&) {
    if (TLoader* loader = GetLoader()) loader->SetRequeue();
    TRendererImpl* impl = TRendererImpl::GetInstance();
    if (impl != nullptr) impl->HandleDeviceEvent(kDeviceReset);
    TRendererData* renderer = TRendererData::GetInstance();
    // Held until the cursor is set again, so other threads that take this mutex wait while the
    // assets are rebuilt. It is unlocked by hand, so a return added in between would leave it
    // locked.
    if (renderer != nullptr) renderer->GetMutex().Lock();
    OnActivate(true);
    // The formats are chosen before RestoreAll, because the textures are rebuilt for this device
    // there.
    if (mDevice) SelectTextureFormats(*mDevice);
    if (mAssetManager) mAssetManager->RestoreAll();
    if (TPlatform* platform = TPlatform::GetInstance()) platform->GetDeviceResetTaskList().Run(kPhaseUpdate);
    if (impl != nullptr) {
        impl->HandleDeviceEvent(kDeviceRestored);
        TRenderer::GetInstance()->SetOption("initcache", "1");
    }
    // Spans light whole pixels on this device: no line offsets to measure.
    AttachSpanRenderer();
    // Applies the remembered cursor and hot spot again for the restored device; if none was set
    // yet, this brings in the system cursor.
    SetCursor(mCursorTexture, mCursorHotX, mCursorHotY);
    if (renderer != nullptr) renderer->GetMutex().Unlock();
    return true;
}

void TPlatformData::SetCursor(const TTextureRef& texture, int hotX, int hotY) {
    TTextureRef cursor = texture;
    if (!cursor) {
        // Loaded once and then kept. If the load fails or yields something other than a texture,
        // the pointer stays null and the framework's default cursor is used below.
        if (!mSystemCursor && mAssetManager)
            mSystemCursor = std::dynamic_pointer_cast<TTextureHandle>(
                mAssetManager->LoadAsset(kSystemCursorAsset, true, true));
        cursor = mSystemCursor;
        // The caller's hot spot belonged to its own picture, so it is replaced together with the
        // texture.
        hotX = hotY = kSystemCursorHotSpot;
    }
    mCursorTexture = cursor;
    mCursorHotX = hotX;
    mCursorHotY = hotY;
    if (cursor) {
        if (TRendererImpl* impl = TRendererImpl::GetInstance()) impl->SetCursorTexture(cursor, hotX, hotY);
    } else if (mFramework) {
        mFramework->SetDefaultCursor();
    }
    if (mDevice) mDevice->ShowCursor(mCursorShown);
}

// Normal mode only stores the value. Relative mode also works out the centre twice, in game
// coordinates for measuring moves and in client pixels for warping the pointer, and then moves the
// pointer there.
void TPlatformData::ApplyMouseMode(int mode) {
    mMouseMode = mode;
    if (mode != kMouseModeRelative) return;
    int halfWidth = mRequestedWidth / 2, halfHeight = mRequestedHeight / 2;
    if (mWindowManager != nullptr)
        if (TScreen* root = mWindowManager->GetRootWindow()) {
            // The root window's size takes precedence over the requested one.
            const TRect rect = root->GetRect();
            halfWidth = (rect.right - rect.left) / 2;
            halfHeight = (rect.bottom - rect.top) / 2;
        }
    float scale = 1.0f;
    // Outside embedding the scale does not apply, and a zero scale would divide by zero below.
    if (!GetViewportScale(scale) || scale <= 0.0f) scale = 1.0f;
    // Goes to whole client pixels and back, so the centre is the game coordinate of a pixel the
    // pointer can really be on. With a half width of 401 and a scale of 0.5, 200.5 is cut to 200
    // and comes back as 400; keeping 401 would make a resting pointer look moved.
    mCentre = TPoint(int(float(int(float(halfWidth) * scale)) / scale),
                     int(float(int(float(halfHeight) * scale)) / scale));
    const TPoint offset = GetHalfClientSize();
    // The margin is added before scaling, because the pixel centre counts from the window's
    // corner. A 1440 by 1080 game on a 1920 by 1080 back buffer at scale 1 gives 720 + 240 and 540
    // + 0, which is 960, 540.
    mCursorCentre =
        TPoint(int(float(halfWidth + offset.x) * scale), int(float(halfHeight + offset.y) * scale));
    if (mFramework) mFramework->WarpPointer(mCursorCentre.x, mCursorCentre.y);
}

} // namespace ZB50
