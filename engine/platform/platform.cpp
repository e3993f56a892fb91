/*
 * Ties the engine's services together behind one process-wide object and tears them down again.
 * The constructor publishes that object through a global pointer, connects callbacks for settings,
 * timer, renderer and image code, then wires the window manager, script, file system and string
 * tables. Later calls are mostly forwarded to the platform data and its application framework. The
 * destructor undoes the wiring in a fixed order, because the callbacks and the window manager hold
 * raw pointers into objects it frees. Free functions around the class create the data, choose the
 * working folders and assemble the machine report.
 */
#include "engine/platform/platform.h"

#include "engine/graphics/image.h"
#include "engine/graphics/imagefile.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/rendererimpl.h"
#include "engine/graphics/rendererhooks.h"
#include "engine/graphics/texture.h"
#include "engine/graphics/uirendereradapter.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/clock.h"
#include "engine/platform/commandline.h"
#include "engine/platform/file.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/format.h"
#include "engine/platform/loader.h"
#include "engine/platform/log.h"
#include "engine/platform/pathhelpers.h"
#include "engine/platform/random.h"
#include "engine/platform/settings.h"
#include "engine/platform/stringtable.h"
#include "engine/platform/taskclockadapter.h"
#include "engine/platform/xmlfile.h"
#include "engine/sound/oggdatasource.h"
#include "engine/sound/soundmanager.h"
#include "engine/telemetry/flashhost.h"
#include "engine/telemetry/computerid.h"
#include "engine/telemetry/gamestate.h"
#include "engine/telemetry/glimmerhandler.h"
#include "engine/telemetry/hostservices.h"
#include "engine/ui/qfminivecdraw.h"
#include "engine/ui/screen.h"
#include "engine/ui/silhouette.h"
#include "engine/ui/task.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "port/os/appframework.h"
#include "port/os/files.h"
#include "port/os/process.h"
#include "port/os/systeminfo.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>
#include <tinyxml.h>
#include <vector>

namespace ZB50 {
namespace {

// Set by the constructor and cleared partway through the destructor. Callbacks that can run
// outside that span test it for null first.
TPlatform* gPlatform = nullptr;

// The machine report the collector writes and the specs read back.
constexpr const char* kSpecsReportFile = "user:dxdiag.xml";

// The built-in arrow cursor, tip at (1, 1).
const unsigned char kSystemCursorPng[] = {
#include "engine/platform/systemcursor.inc"
};

// The platform as the window system sees it.
class TPlatformUi final : public TUiPlatform {
public:
    explicit TPlatformUi(TPlatform& platform) : mPlatform(platform) {}
    // The unsigned count becomes signed here, so past 2147483647 ms, about 24.8 days, the value is
    // negative. Compare times by their difference, not by size.
    int32_t GetTimer() override { return int32_t(mPlatform.GetTimer()); }
    std::shared_ptr<TTaskClock> CreateClock() override {
        return std::make_shared<TTaskClockAdapter>(ZB50::CreateClock());
    }
    TTaskList* GetTaskList() override { return mPlatform.GetTaskList(); }
    int GetMouseMode() override { return mPlatform.GetMouseMode(); }
    bool IsRenderDeviceReady() override { return mPlatform.IsRenderDeviceReady(); }
    void Quit(int exitCode) override { mPlatform.Quit(exitCode); }
    void OpenUrl(const TString& url) override { mPlatform.OpenUrl(url); }
    void ClearLoaded() override {
        if (TAssetManager* assets = mPlatform.GetAssetManager()) assets->ClearLoaded();
    }
    TString ClipboardToString() override { return mPlatform.ClipboardToString(); }
    // Without a string table the label itself is returned, so the window still has a text to show.
    TString TranslateLabel(const TString& label) override {
        TStringTable* strings = mPlatform.GetStringTable();
        return strings != nullptr ? strings->GetString(label) : label;
    }
    // The platform's data pointer goes null in its destructor before this adapter is freed, so the
    // data is tested here and a zero point stands in for it.
    TPoint GetHalfClientSize() override {
        TPlatformData* data = mPlatform.GetData();
        return data != nullptr ? data->GetHalfClientSize() : TPoint();
    }
    // The scale is set to 1.0 even when false is returned for missing data, so the caller is not
    // left with an unset value.
    bool GetViewportScale(float& scale) override {
        TPlatformData* data = mPlatform.GetData();
        if (data != nullptr) return data->GetViewportScale(scale);
        scale = 1.0f;
        return false;
    }

private:
    TPlatform& mPlatform;
};

// What the window script's Lua functions reach of the platform: the clipboard
// and the Flash host here, everything else (labels, images, buttons, sounds)
// as the defaults do.
class TPlatformScriptServices final : public TScriptServices {
public:
    bool StringToClipboard(const TString& text) override {
        TPlatform* platform = TPlatform::GetInstance();
        return platform != nullptr && platform->StringToClipboard(text);
    }
    TScriptMovieHost* CreateMovieHost() override { return CreateFlashMovieHost(); }
};

// Several hooks capture the raw data pointer, so they must not outlive the data: the destructor
// replaces the whole hook table directly after deleting it. The hooks that go through gPlatform
// test it instead and fall back to a neutral answer.
void InstallRendererHooks(TPlatformData* data) {
    TRendererHooks& hooks = RendererHooks();
    hooks.getTimer = [] { return gPlatform != nullptr ? gPlatform->GetTimer() : 0u; };
    hooks.getViewportScale = [data](float& scale) { return data->GetViewportScale(scale); };
    hooks.setViewportScale = [data](float scale) { data->SetViewportScale(scale); };
    hooks.getLetterboxOffset = [data] { return data->GetHalfClientSize(); };
    hooks.isDisplayMultisampled = [] {
        int samples = 0;
        if (gPlatform != nullptr) gPlatform->GetDisplayInfo(nullptr, nullptr, nullptr, nullptr, &samples);
        // GetDisplayInfo reports 0 for sample counts other than 2, 4 and 6, so such a display
        // counts as not multisampled.
        return samples > 0;
    };
    hooks.getRootWindowSize = [data](int& width, int& height) {
        TWindowManager* windows = data->GetWindowManager();
        TScreen* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
        // On false the width and height are left as the caller had them.
        if (root == nullptr) return false;
        const TRect rect = root->GetRect();
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
        return true;
    };
    hooks.getCursorPosition = [data] {
        int x = 0, y = 0;
        data->GetFramework().GetPointerPosition(x, y);
        return TPoint(x, y);
    };
    hooks.onDxError = [] {
        if (gPlatform != nullptr) gPlatform->OnDxError();
    };
}

// Removes one slash at most and keeps a lone "/", since cutting that would turn the root folder
// into an empty path: "/a/" becomes "/a" and "/" stays.
TString WithoutTrailingSlash(TString folder) {
    const int32_t length = folder.ByteLength();
    if (length > 1 && folder.c_str()[length - 1] == '/') folder = TString(folder.c_str(), length - 1);
    return folder;
}

// LinkEndChild passes ownership to the parent, so nodes made with new are freed with the document
// and must not be deleted here.
void AddTextElement(TiXmlElement& parent, const char* name, const std::string& text) {
    auto* element = new TiXmlElement(name);
    element->LinkEndChild(new TiXmlText(text.c_str()));
    parent.LinkEndChild(element);
}

// The collector that stands in for the system tool: "user:dxdiag.xml" in the
// report's shape, from the kernel, /proc and the GL strings. The folder a
// caller names is not used: the report is read back from the user folder
// only, and a settings value must not choose where files are written.
void WriteSpecsReport() {
    const port::os::SystemInfo info = port::os::CollectSystemInfo();
    TiXmlDocument document;
    auto* root = new TiXmlElement("DxDiag");
    document.LinkEndChild(root);
    auto* system = new TiXmlElement("SystemInformation");
    root->LinkEndChild(system);
    AddTextElement(*system, "MachineName", info.machineName);
    AddTextElement(*system, "OperatingSystem", info.operatingSystem);
    // A count of 8 appends " (8 CPUs)" to the name. A count of zero or less appends nothing.
    AddTextElement(*system, "Processor",
                   info.processor + (info.processorCount > 0
                                         ? " (" + std::to_string(info.processorCount) + " CPUs)"
                                         : std::string()));
    // Whole mebibytes, rounded down: 8589934592 bytes gives "8192MB RAM".
    AddTextElement(*system, "Memory", std::to_string(info.memoryBytes / (1024u * 1024u)) + "MB RAM");
    auto* displays = new TiXmlElement("DisplayDevices");
    root->LinkEndChild(displays);
    auto* display = new TiXmlElement("DisplayDevice");
    displays->LinkEndChild(display);
    // Without a renderer device the DisplayDevice element stays empty, and CopyReportElements
    // later skips the names it does not find there.
    if (TRendererImpl* impl = TRendererImpl::GetInstance(); impl != nullptr && impl->GetDevice() != nullptr) {
        const port::gfx::Caps& caps = impl->GetDevice()->GetCaps();
        AddTextElement(*display, "CardName", caps.adapterDescription);
        AddTextElement(*display, "DriverVersion", caps.driverVersion);
    }
    const std::string where = GetUserFolder().c_str();
    // Written whole each time, so never through a link or into a file with
    // another name: either would cut a file elsewhere.
    std::FILE* out = where.empty() ? nullptr : port::OpenRegularStream(where + "/dxdiag.xml", "wb", true);
    if (out == nullptr) {
        LogLine(FormatTyped("ERROR: the machine report was not written to %s", where.c_str()));
        return;
    }
    const TString text = XmlDocumentToString(document);
    const bool written = std::fwrite(text.c_str(), 1, static_cast<size_t>(text.ByteLength()), out) ==
                         static_cast<size_t>(text.ByteLength());
    // fclose stands first in the condition so the stream is closed even after a short write. Its
    // result matters as well, because buffered bytes may reach the disk only at that point and
    // fail there.
    if (std::fclose(out) != 0 || !written)
        LogLine(FormatTyped("ERROR: the machine report was not written to %s", where.c_str()));
}

// These settings act as commands: writing one runs its reaction. "collectspecs" writes the report
// file and "getspecs" reads it back into the setting "specs", so the first has to run before the
// second for the machine details to be current. The viewport reaction holds the raw data pointer,
// which is why the destructor switches platform settings off before it deletes the data.
void InstallSettingReactions(TPlatformData* data) {
    SetPlatformSettingReaction("viewportscale",
                               [data](const TString& value) { data->SetViewportScale(value.ToFloat()); });
    SetPlatformSettingReaction("collectspecs", [](const TString&) { WriteSpecsReport(); });
    SetPlatformSettingReaction("getspecs", [](const TString&) { SetSetting("specs", CollectDxSpecs()); });
    SetPlatformSettingReaction("collectdxspecs", [](const TString&) {
        if (TRendererImpl* impl = TRendererImpl::GetInstance()) impl->EnableResourceQuery(true);
    });
    SetPlatformSettingReaction("stopdxspecs", [](const TString&) {
        if (TRendererImpl* impl = TRendererImpl::GetInstance()) impl->EnableResourceQuery(false);
    });
    SetPlatformSettingReaction("dumpdxspecs", [](const TString&) {
        if (TRendererImpl* impl = TRendererImpl::GetInstance()) impl->ReadResourceQuery();
    });
}

// Copies child elements into attributes of the same name. The list ends at a null pointer, which a
// new list must keep. A missing section or child adds nothing, while a child that is present
// without text is recorded as "none".
void CopyReportElements(TiXmlElement& specs, const TiXmlElement* section, const char* const* names) {
    if (section == nullptr) return;
    for (const char* const* name = names; *name != nullptr; ++name) {
        const TiXmlElement* element = section->FirstChildElement(*name);
        if (element == nullptr) continue;
        const char* text = element->GetText();
        specs.SetAttribute(*name, text != nullptr ? text : "none");
    }
}

} // namespace

// ---- the facade ---------------------------------------------------------------------

TPlatform::TPlatform(TPlatformData* data) : mData(data) {
    mDeviceResetTasks = std::make_unique<TTaskList>();
    UpdateCheatMode();
    // Published before the callbacks below are installed, since they find the platform through
    // this pointer.
    gPlatform = this;
    InstallSettingReactions(mData);
    SetPlatformSettingsActive(true);
    // Once the platform is gone the source falls back to the raw system clock, which does not
    // subtract the start time as GetTimer does.
    SetEngineTimerSource(
        [] { return gPlatform != nullptr ? gPlatform->GetTimer() : GetSystemMilliseconds(); });
    InstallRendererHooks(mData);
    SetImageDisplaySource([](int& width, int& height) {
        if (gPlatform == nullptr) return false;
        gPlatform->GetDisplayInfo(&width, &height, nullptr, nullptr, nullptr);
        // A size that is zero or negative in either direction is reported as no display.
        return width > 0 && height > 0;
    });

    SetSetting("memorymax", FormatTyped("%d", kMemoryMax));
    SetSetting("virtualvram", FormatTyped("%d", kVirtualVram));
    const TCommandLine switches = ParseCommandLine(mData->GetCommandLine());
    if (switches.urlGiven) SetSetting("downloadurl", switches.downloadUrl);
    if (switches.stringTest) SetSetting("stringtest", "1");

    SeedRandomFromGuids(EngineRandom());

    // The window manager and the script receive plain pointers to these objects, which stay owned
    // here. They must therefore live until the destructor has deleted the window manager and the
    // script.
    mUiPlatform = std::make_unique<TPlatformUi>(*this);
    mUiRenderer = std::make_unique<TUiRendererAdapter>();
    mScriptServices = std::make_unique<TPlatformScriptServices>();
    mScript = std::make_unique<TWindowScript>();
    mScript->SetServices(mScriptServices.get());
    mScript->SetStringTable(mData->GetStringTable());
    // The data may have no window manager, in which case the script and adapters exist but are not
    // attached to one.
    if (TWindowManager* windows = mData->GetWindowManager()) {
        windows->SetPlatform(mUiPlatform.get());
        windows->SetRenderer(mUiRenderer.get());
        windows->SetWindowScript(mScript.get());
    }

    SetSetting("computerid", MakeComputerId());
    // The folders are handed over before InitFileSystem runs further down.
    SetPlatformPaths(mData->GetUserDataFolder(), mData->GetCommonDataFolder(), mData->GetDesktopFolder());

    const bool glimmer = GetSettingBool("glimmer");
    if (glimmer) SetGlimmerManifest(true);
    // The || stops at its first true operand, so the settings request is posted only when
    // "glimmer" is off. Whichever condition holds, one handler is added, provided a game state
    // exists.
    if (glimmer || PostSettingsRequest(false))
        if (TGameState* hub = TGameState::Instance()) hub->AddHandler(new TGlimmerHandler());

    InitFileSystem();
    // Comes after InitFileSystem because it asks the file system whether a cursor file is already
    // there.
    EnsureSystemCursor();

    if (TStringTable* strings = mData->GetStringTable()) {
        // The window manager's script flag is raised only when the start-up tables report success.
        // Otherwise it is left as it was.
        if (LoadStartupStringTables(*strings))
            if (TWindowManager* windows = mData->GetWindowManager()) windows->SetScriptFlag(true);
    }

    SetSetting("buildtag", mData->GetInternalName());
    LogLine(FormatTyped("%s, version %s.", mData->GetGameName(), mData->GetVersion()));
    SetSetting("gamename", mData->GetGameName());
    SetSetting("version", mData->GetVersion());

    RegisterOggDataSource();
    if (TAssetManager* assets = mData->GetAssetManager()) assets->ClearLoaded();
    if (GetSettingBool("noflipcenter")) TTexture::SetNoFlipCenter();
}

// The order matters throughout. Users go before what they use: windows before the script and
// adapters, the loader before the renderer and asset manager, and the data only after the global
// pointer is cleared. When changing a step, check which raw pointers are still held at that
// moment.
TPlatform::~TPlatform() {
    TSilhouette::FreeScratch();
    mData->DeleteWindowManager();
    // The task list hands the script back; it is this object's to delete.
    mData->GetTaskList().Remove(mScript.get());
    // Freed only after the task list has let go of it, so the list holds no pointer to a deleted
    // task. The services it was given are released later, near the end.
    mScript.reset();
    mData->ReleaseSpanRenderer();
    TQfMiniVecDraw::DeleteInstance();
    if (TLoader* loader = GetLoader()) {
        // The stop request comes before Join, which waits for the loader to finish. Completed work
        // is cleared after that, when the loader no longer adds to it.
        loader->RequestStop();
        loader->Join();
        loader->ClearCompleted();
    }
    TRenderer::DestroyInstance();
    delete TSoundManager::GetInstance();

    SetPlatformSettingsActive(false);
    // From here GetInstance returns null and the callbacks take their fallback paths, so they
    // cannot reach the data while it is being deleted.
    gPlatform = nullptr;
    mData->DeleteStringTable();
    mData->DeleteAssetManager();
    mData->Shutdown();
    delete mData;
    mData = nullptr;
    // The old hooks captured the data pointer that was just deleted. Assigning an empty table
    // drops them all together.
    RendererHooks() = TRendererHooks();
    SetImageDisplaySource({});
    SetEngineTimerSource({});

    // Sent while the settings still exist, as the next call clears them.
    SendExitTelemetry();
    ClearSettings();
    // Pictures decoded ahead are known by their names in this file system.
    DropImagesDecodedAhead();
    ClearPathMap();
    mDeviceResetTasks.reset();
    mScriptServices.reset();
    mUiRenderer.reset();
    mUiPlatform.reset();
}

TPlatform* TPlatform::GetInstance() {
    return gPlatform;
}

// This getter and the three after it return null once the destructor has deleted the data. The
// task functions below them have no such test and need a live platform.
TWindowManager* TPlatform::GetWindowManager() const {
    return mData != nullptr ? mData->GetWindowManager() : nullptr;
}
TStringTable* TPlatform::GetStringTable() const {
    return mData != nullptr ? mData->GetStringTable() : nullptr;
}
TAssetManager* TPlatform::GetAssetManager() const {
    return mData != nullptr ? mData->GetAssetManager() : nullptr;
}
TTaskList* TPlatform::GetTaskList() const {
    return mData != nullptr ? &mData->GetTaskList() : nullptr;
}

void TPlatform::AddTask(TTask* task) {
    mData->GetTaskList().Add(task);
}
bool TPlatform::RemoveTask(TTask* task) {
    return mData->GetTaskList().Remove(task);
}
void TPlatform::AddDeviceResetTask(TTask* task) {
    mDeviceResetTasks->Add(task);
}
bool TPlatform::RemoveDeviceResetTask(TTask* task) {
    return mDeviceResetTasks->Remove(task);
}

// Milliseconds since the start, shifted by the time offset and with portal hold time taken out. A
// system time of 50000, offset 0, start 20000 and hold 5000 gives 25000. The result is kept modulo
// 2^32, so it rolls over after about 49.7 days.
uint32_t TPlatform::GetTimer() const {
    return GetSystemMilliseconds() + mData->GetTimeOffset() - mData->GetStartTime() - GetPortalHoldTime();
}

void TPlatform::Sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void TPlatform::Quit(int exitCode) {
    mData->GetFramework().Quit(exitCode);
}

void TPlatform::OnDxError() {
    mData->OnDxError();
}

// Creates the manager on first use. The pointer is not kept here: the destructor fetches the
// object through GetInstance and deletes it. The result is true on both paths, so it does not tell
// whether a new one was made.
bool TPlatform::CheckSoundManager() {
    if (TSoundManager::GetInstance() == nullptr) new TSoundManager();
    return true;
}

// An existing device is not enough: the renderer must also report it as valid before drawing code
// may rely on it.
bool TPlatform::IsRenderDeviceReady() const {
    TRendererImpl* impl = TRendererImpl::GetInstance();
    return impl != nullptr && impl->GetDevice() != nullptr && impl->IsDeviceValid();
}

TGuid TPlatform::CreateGuid() {
    return ZB50::CreateGuid();
}

TString TPlatform::GetKeyName(int code) {
    return EngineKeyName(code);
}

// ---- display ------------------------------------------------------------------------

bool TPlatform::InitDisplay(int width, int height, bool fullScreen, bool letterbox, int multisampleCount) {
    // The loader is told to requeue before the window and device are set up again.
    if (TLoader* loader = GetLoader()) loader->SetRequeue();
    TWindowManager* windows = mData->GetWindowManager();
    // A root window is made only when none exists. Calling again for another mode keeps the
    // present root and does not resize it here.
    if (windows != nullptr && windows->GetRootWindow() == nullptr) {
        auto* root = new TScreen();
        windows->SetRootWindow(root);
        root->SetSize(width, height);
    }
    mData->CreateAppWindow(width, height, fullScreen, letterbox, multisampleCount);
    TRenderer* renderer = TRenderer::GetInstance();
    renderer->SetOption("initcache", "1");
    renderer->SetOption("width", FormatTyped("%d", width));
    renderer->SetOption("height", FormatTyped("%d", height));
    // Popping first replaces the base clip rectangle with one of the new size, so repeated calls
    // do not pile up rectangles on the stack.
    renderer->PopClipRect();
    renderer->PushClipRect(TRect(0, 0, width, height));
    return mData->GetFramework().HasDevice();
}

// Asking for the current mode succeeds without touching the display. A switch rebuilds it through
// InitDisplay at the requested size with the stored letterbox choice and a multisample count of 0.
// The return value says that the switch was carried out, not that a device resulted;
// IsRenderDeviceReady answers that.
bool TPlatform::SetFullScreen(bool on) {
    bool fullScreen = false;
    GetDisplayInfo(nullptr, nullptr, &fullScreen, nullptr, nullptr);
    if (fullScreen == on) return true;
    const int width = mData->GetRequestedWidth(), height = mData->GetRequestedHeight();
    if (on) {
        InitDisplay(width, height, true, mData->GetLetterbox(), 0);
        return true;
    }
    // Tested before anything changes, so a refusal leaves the full-screen display as it is.
    if (!mData->WindowFitsDesktop(width, height)) return false;
    mData->SetRequestedSize(width, height);
    InitDisplay(width, height, false, mData->GetLetterbox(), 0);
    return true;
}

// The kSwitchPq switch makes this false whatever the framework says, and so does a missing device.
// SetFullScreen, SetLetterbox and GetDisplayInfo all take their answer from here.
bool TPlatform::IsFullScreen() const {
    if (HasSwitch(mData->GetCommandLine(), kSwitchPq)) return false;
    const port::os::AppFramework& framework = mData->GetFramework();
    return framework.HasDevice() && !framework.IsWindowed();
}

bool TPlatform::CanRunWindowed() {
    return mData->WindowFitsDesktop(mData->GetRequestedWidth(), mData->GetRequestedHeight());
}

// The choice is stored in both modes, but the display is rebuilt only in full screen. In a window
// it takes effect when SetFullScreen next passes the stored value to InitDisplay.
bool TPlatform::SetLetterbox(bool on) {
    mData->SetLetterbox(on);
    if (IsFullScreen()) InitDisplay(mData->GetRequestedWidth(), mData->GetRequestedHeight(), true, on, 0);
    return true;
}

bool TPlatform::GetLetterbox() const {
    return mData->GetLetterbox();
}

void TPlatform::GetDisplayInfo(int* width, int* height, bool* fullScreen, bool* letterbox,
                               int* multisample) const {
    if (width != nullptr) *width = mData->GetRequestedWidth();
    if (height != nullptr) *height = mData->GetRequestedHeight();
    if (fullScreen != nullptr) *fullScreen = IsFullScreen();
    if (letterbox != nullptr) *letterbox = mData->GetLetterbox();
    if (multisample != nullptr) {
        const port::os::AppFramework& framework = mData->GetFramework();
        // The requested size above comes from the stored data, whereas the sample count is read
        // from the real back buffer. A count of 4 is reported as 4, but 8 or a missing device as
        // 0.
        const int samples = framework.HasDevice() ? framework.GetBackBufferDesc().multisampleCount : 0;
        *multisample = samples == 2 || samples == 4 || samples == 6 ? samples : 0;
    }
}

// ---- cursor and mouse ----------------------------------------------------------------

void TPlatform::SetCursorTexture(const TTextureRef& texture, int hotX, int hotY) {
    // An unloaded texture is loaded before it is handed over; an empty reference is passed on as
    // it is.
    if (texture && !texture->IsLoaded()) texture->Load();
    mData->SetCursor(texture, hotX, hotY);
}

void TPlatform::ShowCursor(bool show) {
    // The stored flag decides whether there is work to do, so device and framework are changed
    // together and only on a real change.
    if (show == mData->IsCursorShown()) return;
    mData->SetCursorShown(show);
    if (const auto device = mData->GetDevice()) device->ShowCursor(show);
    mData->GetFramework().ShowCursor(show);
}

// Goes straight to the framework and leaves alone the flag that ShowCursor compares against.
void TPlatform::ShowSystemCursor() {
    mData->GetFramework().SetDefaultCursor();
    mData->GetFramework().ShowCursor(true);
}

void TPlatform::ReleaseMouseCapture() {
    mData->GetFramework().CaptureMouse(false);
}

void TPlatform::SetMouseMode(int mode) {
    // Applying a mode is skipped when it is already active, so callers may repeat the call freely.
    if (mode != mData->GetMouseMode()) mData->ApplyMouseMode(mode);
}

int TPlatform::GetMouseMode() const {
    return mData->GetMouseMode();
}

void TPlatform::SetDialogBoxMode(bool on) {
    mData->SetDialogBoxMode(on);
}

// ---- desktop services ----------------------------------------------------------------

bool TPlatform::StringToClipboard(const TString& text) {
    return mData->GetFramework().SetClipboardText(text.c_str());
}

TString TPlatform::ClipboardToString() {
    return TString(mData->GetFramework().GetClipboardText().c_str());
}

bool IsOpenableUrl(const TString& url) {
    static const char* const kSchemes[] = {"http://", "https://", "mailto:"};
    const char* text = url.c_str();
    for (const char* scheme : kSchemes) {
        const std::size_t length = std::strlen(scheme);
        std::size_t i = 0;
        while (i < length && text[i] != '\0' && (text[i] | 0x20) == scheme[i])
            ++i;
        if (i == length && text[length] != '\0') return true;
    }
    return false;
}

bool TPlatform::OpenUrl(const TString& url) {
    // The window system's OpenUrl arrives here too, so links from windows pass the same test.
    if (!IsOpenableUrl(url)) {
        LogLine(FormatTyped("Warning: not opening \"%s\": only http, https and mailto links open", url));
        return false;
    }
    // One argument, no shell: the link cannot become a command.
    return port::os::SpawnDetached("xdg-open", {url.c_str()});
}

TString TPlatform::FormatLocalTime(const TString& format) const {
    const std::tm local = GetLocalTime();
    // strftime returns 0 both for a buffer that is too small and for an empty result. An empty
    // format is answered here so that it does not run through all the retries.
    if (format.IsEmpty()) return TString();
    // The capacity doubles from 100 up to 51200, the last value within 65536, and each try
    // allocates four bytes per unit: 400 bytes first, 204800 last. A format that yields no text,
    // or too much for the last buffer, ends with an empty string.
    for (int capacity = kLocalTimeStartChars; capacity <= kLocalTimeMaxChars; capacity *= 2) {
        std::vector<char> buffer(std::size_t(capacity) * 4);
        const std::size_t written = std::strftime(buffer.data(), buffer.size(), format.c_str(), &local);
        if (written > 0) return TString(buffer.data(), int32_t(written));
    }
    return TString();
}

// ---- free functions -------------------------------------------------------------------

uint32_t RandSeedFor(uint32_t milliseconds) {
    return uint32_t(milliseconds * 8627u) % 104729u;
}

TPlatformData* CreatePlatformData(void* instance, const char* commandLine, int show,
                                  bool allowSecondInstance) {
    // Seeded before the data is constructed, so rand() calls made during construction already use
    // this seed. The caller owns the result until a TPlatform takes it over and later deletes it.
    std::srand(RandSeedFor(GetSystemMilliseconds()));
    return new TPlatformData(instance, commandLine, show, allowSecondInstance);
}

// The destructor clears the pointer itself, so a second call deletes null and does nothing.
void ReleasePlatform() {
    delete gPlatform;
}

TString UserDataFolderFor(const char* commandLine, bool embedded, const TString& gameName,
                          const TString& programFolder) {
    if (embedded && !HasSwitch(commandLine, kSwitchPq)) return programFolder;
    char buffer[4096];
    // GetUserDataFolder returns -1 on failure and a positive size when the buffer is too small.
    // Comparing with 0 turns both into an empty result.
    return GetUserDataFolder(false, gameName, buffer, int(sizeof buffer)) == 0 ? TString(buffer) : TString();
}

// Settles the folders first and only then changes the current directory, and publishes the final
// choices as settings at the end.
void SetWorkingDirectories(TPlatformData* data, const TString& gameName) {
    const char* commandLine = data->GetCommandLine();
    const TString user =
        UserDataFolderFor(commandLine, data->IsEmbedded(), gameName, data->GetProgramFolder());
    TString common, desktop;
    // The exact opposite of the condition in UserDataFolderFor. Change both together, or the user
    // folder and the other two would follow different rules.
    if (!data->IsEmbedded() || HasSwitch(commandLine, kSwitchPq)) {
        char buffer[4096];
        if (GetUserDataFolder(true, gameName, buffer, int(sizeof buffer)) == 0) common = buffer;
        // A common or desktop folder that cannot be had falls back to the user folder, which may
        // itself be empty.
        if (common.IsEmpty()) common = user;
        if (GetSpecialFolder(buffer, int(sizeof buffer)) == 0) desktop = buffer;
        if (desktop.IsEmpty()) desktop = user;
    } else {
        common = desktop = data->GetProgramFolder();
    }
    // User and common folders are stored without their trailing slash, while the desktop folder
    // keeps it. Code that appends a file name has to allow for that difference.
    data->SetDataFolders(WithoutTrailingSlash(user), WithoutTrailingSlash(common), desktop);

    const TCommandLine switches = ParseCommandLine(commandLine);
    if (switches.workingDirGiven) {
        LogLine(FormatTyped("Switching current directory to: %s", switches.workingDir));
        std::error_code error;
        // With the error_code overload a folder that cannot be entered raises no exception. The
        // current directory then stays as it was and start-up goes on.
        std::filesystem::current_path(switches.workingDir.c_str(), error);
    }
    SetSetting("userdata", data->GetUserDataFolder());
    SetSetting("commondata", data->GetCommonDataFolder());
    SetSetting("workingdir", data->GetAssetsFolder());
}

// Merges two sources into the attributes of a single element: the capabilities of the live device,
// and the report file if one can be read. Either may be missing, and the document is still
// returned with what the other gave.
TString CollectDxSpecs() {
    TiXmlDocument document;
    auto* specs = new TiXmlElement("specs");
    document.LinkEndChild(specs);
    TRendererImpl* impl = TRendererImpl::GetInstance();
    if (impl != nullptr && impl->GetDevice() != nullptr) {
        const port::gfx::Caps& caps = impl->GetDevice()->GetCaps();
        specs->SetAttribute("MaxTextureSize",
                            FormatTyped("%dx%d", caps.maxTextureWidth, caps.maxTextureHeight).c_str());
        specs->SetAttribute("PixelShaderMask", FormatTyped("%x", caps.pixelShaderVersion).c_str());
        specs->SetAttribute("VertexShaderMask", FormatTyped("%x", caps.vertexShaderVersion).c_str());
        specs->SetAttribute("MaxSimultaneousTextures",
                            FormatTyped("%d", caps.maxSimultaneousTextures).c_str());
        specs->SetAttribute("MaxPrimitiveCount", FormatTyped("%d", int(caps.maxPrimitiveCount)).c_str());
        const std::pair<const char*, uint32_t> bitSets[] = {
            {"StretchRectFilterCaps", caps.stretchRectFilterCaps},
            {"TextureAddressCaps", caps.textureAddressCaps},
            {"PrimitiveMiscCaps", caps.primitiveMiscCaps},
            {"RasterCaps", caps.rasterCaps},
            {"DevCaps", caps.devCaps},
            {"FVFCaps", caps.fvfCaps}};
        // The bit sets are written in hexadecimal without a prefix, so 255 appears as "ff".
        for (const auto& [name, bits] : bitSets)
            specs->SetAttribute(name, FormatTyped("%x", bits).c_str());
    } else {
        specs->SetAttribute("NoDX9", "DirectX 9 lib not found or couldn't load");
    }

    std::string report;
    // A report that is absent, cannot be parsed or has another root element adds nothing, and the
    // device attributes above remain.
    if (ReadXmlFile(kSpecsReportFile, report, kXmlMaxBytes)) {
        TiXmlDocument diag;
        if (ParseXmlText(diag, std::move(report), kSpecsReportFile)) {
            const TiXmlElement* root = diag.RootElement();
            if (root != nullptr && std::strcmp(root->Value(), "DxDiag") == 0) {
                static const char* const kSystem[] = {
                    "MachineName", "OperatingSystem", "Language",       "PageFile",
                    "Processor",   "Memory",          "DirectXVersion", nullptr};
                static const char* const kDisplay[] = {
                    "CardName",      "Manufacturer", "ChipType",         "DACType",       "DeviceKey",
                    "DisplayMemory", "CurrentMode",  "MonitorMaxRes",    "DriverVersion", "DriverDate",
                    "DriverSize",    "DDIVersion",   "DeviceIdentifier", "VendorID",      "DeviceID",
                    "Revision",      nullptr};
                static const char* const kSound[] = {"Description", "HardwareID",     "DriverDate",
                                                     "DriverSize",  "DriverProvider", "PrimaryBuffers",
                                                     nullptr};
                // Only the first display and the first sound device are copied. WriteSpecsReport
                // fills just some of these names and writes no sound section, so the others appear
                // only if the file holds them.
                CopyReportElements(*specs, root->FirstChildElement("SystemInformation"), kSystem);
                const TiXmlElement* displays = root->FirstChildElement("DisplayDevices");
                CopyReportElements(*specs, displays ? displays->FirstChildElement("DisplayDevice") : nullptr,
                                   kDisplay);
                const TiXmlElement* sound = root->FirstChildElement("DirectSound");
                const TiXmlElement* devices = sound ? sound->FirstChildElement("SoundDevices") : nullptr;
                CopyReportElements(*specs, devices ? devices->FirstChildElement("SoundDevice") : nullptr,
                                   kSound);
            }
        }
    }
    return XmlDocumentToString(document);
}

bool CommandLineHasPq() {
    const TPlatform* platform = TPlatform::GetInstance();
    return platform != nullptr && HasSwitch(platform->GetData()->GetCommandLine(), kSwitchPq);
}

void EnsureSystemCursor() {
    if (FileExists(kSystemCursorName)) return;
    // The file is registered straight from the built-in array, which has static storage and so
    // stays valid for the whole run. sizeof gives its full byte count because this is an array and
    // not a pointer.
    RegisterMemoryFile(kSystemCursorName, kSystemCursorPng, uint32_t(sizeof kSystemCursorPng));
}

void SleepShort() {
    TPlatform::Sleep(kShortSleepMs);
}

} // namespace ZB50
