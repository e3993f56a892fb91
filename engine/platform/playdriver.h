#pragma once

// Runs a program on the engine the way its tests drive it. The play options
// (playscript.h) give a frame count, a random seed, a script of input events
// and screenshots read back from the back buffer; a headless run gets the
// off-screen video and silent audio drivers, and every frame lasts exactly
// the options' frameSeconds of engine time, so a run repeats frame for frame.
//
// The engine test host and the game each make one driver with their own
// callbacks and hand it their command line; a test makes one the same way
// and runs the program inside its own process. One driver runs at a time:
// the engine's clocks and callbacks are process-wide.

#include "engine/platform/platformevent.h"
#include "engine/platform/playscript.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ZB50 {

// Main's exit codes of its own: bad arguments, and a run that ended well
// but lost a screenshot.
constexpr int kPlayExitBadArguments = 2;
constexpr int kPlayExitScreenshotFailed = 3;

// A back-buffer read-back: rows top down, pixels 0xAARRGGBB.
struct TScreenImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The program's part of a run: its name (which starts the driver's own
// output lines) and the game callbacks the engine calls.
struct TPlayProgram {
    std::string name;
    // An installed program finds "assets" beside itself: the asset folder
    // argument becomes optional.
    bool assetsBesideProgram = false;
    // After the settings pre-load, before the engine starts: the program's
    // own settings, which replace the settings file's.
    std::function<void()> settings;
    // After the driver's start-up (frame clock, seed, the engine's asset
    // creators); false refuses the start.
    std::function<bool(const char* commandLine)> init;
    std::function<bool(const TPlatformEvent& event)> event;
    // After the events due on this frame were put into the event queue.
    std::function<void(float elapsedSeconds)> update;
    // Before the frame's screenshots are taken.
    std::function<void()> draw;
    std::function<void()> shutdown;
    // After each frame was drawn and its screenshots taken, with the number
    // of frames drawn so far: a test looks, injects and quits from here.
    std::function<void(int framesDrawn)> frameDrawn;
    // The shipped program ends its process when the run ends (after the
    // driver's last line): the engine saves and reports what it must and
    // leaves the rest to the system. Tests, and sanitizer builds, run without
    // it, so their leak checks see the whole teardown.
    bool endProcessAfterRun = false;
};

class TPlayDriver {
public:
    explicit TPlayDriver(TPlayProgram program);
    TPlayDriver(const TPlayDriver&) = delete;
    TPlayDriver& operator=(const TPlayDriver&) = delete;

    // A program's whole main: reads its arguments (argv[0] is the program),
    // the event script, and runs. Bad arguments are printed and answer
    // kPlayExitBadArguments.
    int Main(int argc, char** argv);
    // One run of the engine: the engine's exit code, or
    // kPlayExitScreenshotFailed when the run ended with 0 but a screenshot
    // was not saved. The working folder is the asset root during the run
    // and restored after it.
    int Run(const TPlayOptions& options);

    // During a run.
    // Puts the event into the window system's queue now.
    void Inject(const TPlayAction& action);
    // The back buffer as it is; false with the reason in error.
    bool ReadScreen(TScreenImage& image, std::string& error) const;
    int GetFramesDrawn() const { return mFramesDrawn; }
    int GetFramesUpdated() const { return mFramesUpdated; }
    const TPlayOptions& GetOptions() const { return mOptions; }

    // After a run: the screenshots asked for without a path, by frame; null
    // for a frame that has none.
    const TScreenImage* GetScreenshot(int frame) const;

private:
    bool Init(const char* commandLine);
    bool Event(const TPlatformEvent& event);
    void Update(float elapsedSeconds);
    void Draw();
    void TakeScreenshots();

    TPlayProgram mProgram;
    TPlayOptions mOptions;
    std::vector<TPlayAction> mActions;
    size_t mNextAction = 0;
    int mFramesUpdated = 0;
    int mFramesDrawn = 0;
    uint64_t mClockTicks = 0;
    bool mScreenshotFailed = false;
    std::map<int, TScreenImage> mScreenshots;
};

// The folder the engine runs in for an asset folder argument: the folder
// named "assets" is its parent, a folder that holds "assets" is itself.
// False when it is neither.
bool FindPlayAssetRoot(const std::string& given, std::string& root);

} // namespace ZB50
