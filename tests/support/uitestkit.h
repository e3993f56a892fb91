/*
 * Lets a test drive the window manager without a real platform, renderer or script engine, and
 * then check what happened. The test feeds in events and sets the fake time by hand; the manager
 * calls the fakes and the probe windows, which answer as configured and record the call. Windows,
 * renderer and buttons of the fixture share one journal, so its order shows how their calls
 * interleaved. The fakes and the journal are held by pointer and must outlive the windows and
 * clocks that use them.
 */
#pragma once

// Fakes of the services around the window system, probe windows that write
// what happens to them into a journal, and a fixture with a root screen.

#include "engine/platform/log.h"
#include "engine/ui/message.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/task.h"
#include "engine/ui/uiservices.h"
#include "engine/ui/window.h"
#include "engine/ui/windowmanager.h"
#include "tests/support/logcapture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ZB50::uitest {

using Journal = std::vector<std::string>;
using test::LogCapture;

// A pausable clock over the fake engine time, with TClock's rules: paused
// and reading 0 until the first resume.
class FakeClock : public TTaskClock {
public:
    explicit FakeClock(const int32_t* now) : mNow(now) {}
    // Running time is the time since the first resume less all pauses. Started at 100, paused at
    // 150 and resumed at 180, the clock reads 50 at 180 and 60 at 190.
    int32_t GetTime() override { return mPaused ? mFrozen : mBase + *mNow - mPausedTotal - mStart; }
    // Returns whether the clock was already paused, so a nested caller can tell that the pause
    // isn't its own. The reading is taken before mPaused is set, as GetTime would otherwise return
    // the old frozen value.
    bool Pause() override {
        if (mPaused) return true;
        mFrozen = GetTime();
        mPaused = true;
        return false;
    }
    void Resume() override {
        if (!mPaused) return;
        mPaused = false;
        if (mStarted) {
            // With mPaused already cleared, GetTime runs on as if there had been no pause, so its
            // lead over the frozen reading is the length of the pause: 80 - 50 = 30 for a pause
            // from 150 to 180. Clearing the flag later would make this 0.
            mPausedTotal += GetTime() - mFrozen;
        } else {
            mStarted = true;
            mStart = *mNow;
            mBase = mFrozen = mPausedTotal = 0;
        }
    }
    bool IsPaused() const { return mPaused; }

private:
    const int32_t* mNow;
    bool mPaused = true;
    bool mStarted = false;
    int32_t mStart = 0;
    int32_t mBase = 0;
    int32_t mFrozen = 0;
    int32_t mPausedTotal = 0;
};

// Time stands still until the test changes now, and every clock made here reads that same field,
// so a clock must not be used after the platform is gone. Quit and OpenUrl only record their
// argument.
class FakePlatform : public TUiPlatform {
public:
    int32_t now = 0;
    int mouseMode = 0;
    bool deviceReady = true;
    std::vector<int> quits;
    std::vector<std::string> urls;
    int clearLoaded = 0;
    TTaskList tasks;

    int32_t GetTimer() override { return now; }
    std::shared_ptr<TTaskClock> CreateClock() override { return std::make_shared<FakeClock>(&now); }
    TTaskList* GetTaskList() override { return &tasks; }
    int GetMouseMode() override { return mouseMode; }
    bool IsRenderDeviceReady() override { return deviceReady; }
    void Quit(int exitCode) override { quits.push_back(exitCode); }
    void OpenUrl(const TString& url) override { urls.push_back(url.c_str()); }
    void ClearLoaded() override { ++clearLoaded; }
};

class FakeRenderer : public TUiRenderer {
public:
    explicit FakeRenderer(Journal* journal) : mJournal(journal) {}
    bool beginOk = true;
    int begins = 0;
    int ends = 0;
    // Both stacks start with the full screen, and the pops keep that last entry, so back() is
    // valid even after unbalanced pops.
    std::vector<TRect> viewports{TRect(0, 0, 1024, 768)};
    std::vector<TRect> clips{TRect(0, 0, 1024, 768)};
    std::vector<TRect> fills;

    bool BeginDraw() override {
        ++begins;
        // A refused begin is still counted, so a test can compare begins with ends after setting
        // beginOk to false.
        return beginOk;
    }
    bool EndDraw(int) override {
        ++ends;
        return true;
    }
    void ClearDepth(float) override {}
    void PushViewport(const TRect& v) override { viewports.push_back(v); }
    void PopViewport() override {
        if (viewports.size() > 1) viewports.pop_back();
    }
    TRect GetViewport() override { return viewports.back(); }
    void PushClipRect(const TRect& c) override { clips.push_back(c); }
    void PopClipRect() override {
        if (clips.size() > 1) clips.pop_back();
    }
    TRect GetClipRect() override { return clips.back(); }
    void FillRect(const TRect& r, const TColor&) override {
        fills.push_back(r);
        // Goes into the same list as the windows' "draw" entries, so a test can check whether a
        // fill came before or after a window.
        if (mJournal) mJournal->push_back("fill");
    }

private:
    Journal* mJournal;
};

// Keeps the messages the scripts would get (name and type) and deletes them.
class FakeScript : public TUiScript {
public:
    std::vector<std::string> messages;
    std::vector<int32_t> types;
    std::vector<TWindow*> parents;
    int resumes = 0;

    void ResetParentStack(TWindow* w) override {
        parents.clear();
        if (w) parents.push_back(w);
    }
    void PushParent(TWindow* w) override { parents.push_back(w); }
    void PopWindow() override {
        // The bottom parent stays, however many pops follow; only ResetParentStack with null
        // empties the stack.
        if (parents.size() > 1) parents.pop_back();
    }
    bool OnScriptMessage(TMessage* m, TLuaFunction*) override {
        if (m) {
            messages.push_back(m->GetName().c_str());
            types.push_back(m->GetType());
        }
        // The script side owns the message it is given, so name and type are copied out first and
        // the caller must not touch it afterwards. Deleting null does nothing.
        delete m;
        return true;
    }
    int Resume(int) override {
        ++resumes;
        return 0;
    }
    bool RunFile(const TString&) override { return true; }
    bool DoLuaString(const TString&) override { return true; }
    void RegisterWindowClass(const TString&, TWindowCreator) override {}
};

// A window that notes every operation into the journal as "name:what" and
// handles the event types it is told to.
class Probe : public TWindow {
public:
    Probe(Journal* journal, const char* name, TRect rect, uint32_t extraFlags = 0) : mJournal(journal) {
        SetName(name);
        MoveTo(rect.left, rect.top);
        SetSize(rect.right - rect.left, rect.bottom - rect.top);
        // Adds to the flags the base constructor set instead of replacing them.
        SetFlagsDirect(GetFlags() | extraFlags);
    }
    ~Probe() override {
        // Lets a test see the destruction without touching the dead window; the bool pointed to
        // must outlive the probe.
        if (deleted) *deleted = true;
    }

    std::set<int> handles;              // event types answered true
    std::function<void(Probe*)> onDown; // runs inside OnMouseDown
    std::function<bool(TMessage*)> onMessage;
    bool* deleted = nullptr;
    TPoint last;
    int timerFirings = 0;
    int stopTimerAfter = -1;

    bool OnMouseDown(const TPoint& p) override {
        // The hook runs before the entry is made, so whatever it logs comes ahead of "down". It
        // must leave the probe alive, as Note still uses its members.
        if (onDown) onDown(this);
        return Note("down", p, kEventLeftDown);
    }
    bool OnMouseButton(const TPoint& p, int code) override {
        // The code appears only in the entry, such as "button2"; one kEventButton in handles
        // answers for all codes.
        return Note("button" + std::to_string(code), p, kEventButton);
    }
    bool OnMouseUp(const TPoint& p) override { return Note("up", p, kEventLeftUp); }
    bool OnMouseMove(const TPoint& p) override { return Note("move", p, kEventMove); }
    bool OnMouseLeave() override {
        Add("leave");
        return false;
    }
    bool OnChar(const TString& c) override {
        Add(std::string("char ") + c.c_str());
        return handles.count(kEventChar) != 0;
    }
    bool OnKeyDown(uint8_t key, int) override {
        // The key is logged as a signed byte, so codes from 128 up come out negative: 200 is noted
        // as "key -56".
        Add("key " + std::to_string(static_cast<int8_t>(key)));
        return handles.count(kEventKeyDown) != 0;
    }
    bool OnMessage(TMessage* m) override {
        Add(std::string("message ") + m->GetName().c_str());
        return onMessage ? onMessage(m) : false;
    }
    void OnGainFocus(TWindow*) override { Add("focus"); }
    void OnModalPopped() override { Add("popped"); }
    void Draw() override { Add("draw"); }
    bool OnTimer() override {
        ++timerFirings;
        // A negative limit answers true forever. With a limit of 3 the answers are true, true,
        // false, the third firing being counted before the test.
        return stopTimerAfter < 0 || timerFirings < stopTimerAfter;
    }

    void Add(const std::string& what) {
        if (mJournal) mJournal->push_back(std::string(GetName().c_str()) + ":" + what);
    }

private:
    bool Note(const std::string& what, const TPoint& p, int type) {
        last = p;
        Add(what);
        return handles.count(type) != 0;
    }

    Journal* mJournal;
};

// A modal window that notes its operations the same way.
class ProbeModal : public TModalWindow {
public:
    ProbeModal(Journal* journal, const char* name, TRect rect) : mJournal(journal) {
        SetName(name);
        MoveTo(rect.left, rect.top);
        SetSize(rect.right - rect.left, rect.bottom - rect.top);
    }
    bool OnMouseDown(const TPoint& p) override {
        // Noted before the base class acts, so entries caused by the modal handling follow this
        // one. The base result is passed on, which keeps the real modal behaviour under test.
        Add("down");
        return TModalWindow::OnMouseDown(p);
    }
    bool OnMessage(TMessage* m) override {
        Add(std::string("message ") + m->GetName().c_str());
        return TModalWindow::OnMessage(m);
    }
    void Draw() override { Add("draw"); }
    void Add(const std::string& what) {
        if (mJournal) mJournal->push_back(std::string(GetName().c_str()) + ":" + what);
    }

private:
    Journal* mJournal;
};

// A button stand-in for the button hooks.
class FakeButton : public Probe {
public:
    using Probe::Probe;
};

class FakeButtons : public TUiButtons {
public:
    explicit FakeButtons(Journal* journal) : mJournal(journal) {}
    bool pressAnswer = true;
    // Goes by the dynamic type: a plain Probe is no button, a FakeButton is, and null gives false.
    bool IsButton(TWindow* w) override { return dynamic_cast<FakeButton*>(w) != nullptr; }
    bool SendPress(TWindow* b) override {
        mJournal->push_back(std::string(b->GetName().c_str()) + ":press");
        return pressAnswer;
    }
    void DoAction(TWindow* b) override { mJournal->push_back(std::string(b->GetName().c_str()) + ":action"); }

private:
    Journal* mJournal;
};

// Only the type is required; arguments left out are set to 0.
inline TPlatformEvent Event(int type, int x = 0, int y = 0, int code = 0, int modifiers = 0) {
    TPlatformEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    e.code = code;
    e.modifiers = modifiers;
    return e;
}

// A manager with fakes and a 1024x768 root screen.
class UiFixture : public ::testing::Test {
protected:
    // The services are set before the root window, so they are in place when the manager receives
    // it. Only the journal's address is taken here.
    UiFixture() : renderer(&journal), buttons(&journal) {
        manager.SetPlatform(&platform);
        manager.SetRenderer(&renderer);
        manager.SetWindowScript(&script);
        manager.SetButtons(&buttons);
        root = new TScreen();
        manager.SetRootWindow(root);
    }
    // Runs before any member is destroyed, so windows going down still find the journal and the
    // fakes alive. The fixture itself never deletes root or the probes.
    ~UiFixture() override { manager.DestroyAllWindows(); }

    // Adds a probe under the parent (front-most) and returns it.
    Probe* AddProbe(TWindow* parent, const char* name, TRect rect, uint32_t flags = 0) {
        auto* p = new Probe(&journal, name, rect, flags);
        parent->AddChild(p, true);
        return p;
    }

    // Matches a whole entry such as "name:down", wherever and however often it occurs; a check of
    // order has to read the journal itself.
    bool Saw(const std::string& entry) const {
        for (const std::string& e : journal)
            if (e == entry) return true;
        return false;
    }

    // Members are destroyed in reverse order, so the manager goes before the fakes it points to,
    // and the journal goes last.
    Journal journal;
    FakePlatform platform;
    FakeRenderer renderer;
    FakeScript script;
    FakeButtons buttons;
    TWindowManager manager;
    TScreen* root = nullptr;
};

} // namespace ZB50::uitest
