#pragma once

// The process-wide platform facade the engine and the game call. It owns the
// platform data and forwards to it; its constructor and destructor carry the
// engine's start-up and teardown of the services around it.

#include "engine/graphics/texturehandle.h"
#include "engine/platform/guid.h"
#include "engine/platform/platformdata.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

class TAssetManager;
class TStringTable;
class TTask;
class TTaskList;
class TUiPlatform;
class TScriptServices;
class TUiRenderer;
class TWindowManager;
class TWindowScript;

// Always written at start-up, whatever the settings file says.
constexpr int kMemoryMax = 536870912;
constexpr int kVirtualVram = 54525952;
constexpr uint32_t kShortSleepMs = 50;
constexpr int kLocalTimeStartChars = 100;
constexpr int kLocalTimeMaxChars = 1 << 16;

class TPlatform {
public:
    // Takes the platform data and becomes the singleton.
    explicit TPlatform(TPlatformData* data);
    ~TPlatform();
    TPlatform(const TPlatform&) = delete;
    TPlatform& operator=(const TPlatform&) = delete;

    static TPlatform* GetInstance();
    TPlatformData* GetData() const { return mData; }

    TWindowManager* GetWindowManager() const;
    TStringTable* GetStringTable() const;
    TAssetManager* GetAssetManager() const;
    TTaskList* GetTaskList() const;
    TWindowScript* GetWindowScript() const { return mScript.get(); }
    void AddTask(TTask* task);
    bool RemoveTask(TTask* task);
    void AddDeviceResetTask(TTask* task);
    bool RemoveDeviceResetTask(TTask* task);
    TTaskList& GetDeviceResetTaskList() { return *mDeviceResetTasks; }

    uint32_t GetTimer() const;
    static void Sleep(uint32_t milliseconds);
    void Quit(int exitCode);
    void OnDxError();
    bool CheckSoundManager();
    bool IsRenderDeviceReady() const;
    static TGuid CreateGuid();
    static TString GetKeyName(int code);

    // --- Display
    bool InitDisplay(int width, int height, bool fullScreen, bool letterbox, int multisampleCount);
    bool SetFullScreen(bool on);
    bool IsFullScreen() const;
    bool CanRunWindowed();
    bool SetLetterbox(bool on);
    bool GetLetterbox() const;
    // Each output may be null.
    void GetDisplayInfo(int* width, int* height, bool* fullScreen, bool* letterbox, int* multisample) const;

    // --- Cursor and mouse
    void SetCursorTexture(const TTextureRef& texture, int hotX, int hotY);
    void ShowCursor(bool show);
    // The window system's arrow, shown in place of the game's cursor.
    void ShowSystemCursor();
    void ReleaseMouseCapture();
    void SetMouseMode(int mode);
    int GetMouseMode() const;
    void SetDialogBoxMode(bool on);

    // --- Desktop services
    bool StringToClipboard(const TString& text);
    TString ClipboardToString();
    // Only http, https and mailto links are opened.
    bool OpenUrl(const TString& url);
    TString FormatLocalTime(const TString& format) const;

private:
    TPlatformData* mData = nullptr;
    std::unique_ptr<TTaskList> mDeviceResetTasks;
    std::unique_ptr<TWindowScript> mScript;
    std::unique_ptr<TUiPlatform> mUiPlatform;
    std::unique_ptr<TUiRenderer> mUiRenderer;
    std::unique_ptr<TScriptServices> mScriptServices;
};

// Seeds the C library's generator and makes the platform data (runner step 3).
TPlatformData* CreatePlatformData(void* instance, const char* commandLine, int show,
                                  bool allowSecondInstance);
void ReleasePlatform();
// True when the platform's command line holds "-pq=" (false before the platform exists).
bool CommandLineHasPq();
void SetWorkingDirectories(TPlatformData* data, const TString& gameName);
// The user data folder SetWorkingDirectories gives a game of this name, made
// when missing, with its trailing '/' (the program folder when embedded
// without "-pq="; empty when there is none): where the game's store lives.
TString UserDataFolderFor(const char* commandLine, bool embedded, const TString& gameName,
                          const TString& programFolder);
// The machine report as an XML document (root "specs").
TString CollectDxSpecs();
// Registers the built-in arrow cursor as "__systemcursor__.png" unless the file exists.
void EnsureSystemCursor();
void SleepShort();
// Links a URL may be opened with.
bool IsOpenableUrl(const TString& url);
// The rand() seed of the platform data's creation for a millisecond time.
uint32_t RandSeedFor(uint32_t milliseconds);

} // namespace ZB50
