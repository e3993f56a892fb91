#pragma once

// A window that owns one level of the modal stack: the dialog, menu or
// screen that currently takes the input. It carries what belongs to its
// level: a clock that pauses while another level lies on top, the task list
// of its windows' timers and animations, the windows that want to hear when
// the pointer leaves them, a default focus window, the opaque windows that
// cover it, and hot keys bound to its buttons.

#include "engine/platform/qflist.h"
#include "engine/ui/task.h"
#include "engine/ui/uiservices.h"
#include "engine/ui/window.h"

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace ZB50 {

class TModalWindow : public TWindow {
public:
    TModalWindow();
    ~TModalWindow() override;

    ZB_CLASS_IDENTITY(TModalWindow, TWindow)

    // Resumes the clock.
    bool Activate() override;
    void PostChildrenInit(TWindowStyle* style) override;
    // Pops the named window on kCloseWindow; opens "http=" links.
    bool OnMessage(TMessage* message) override;
    bool OnMouseDown(const TPoint& point) override;
    // Enter and Escape press the default and cancel buttons, or send a
    // kDefaultAction message up from the focus window.
    bool OnChar(const TString& character) override;
    // Hot keys.
    bool OnKeyDown(uint8_t key, int modifiers) override;
    // Passes the focus on to the default focus window.
    void OnGainFocus(TWindow* previous) override;
    // Maps the key text to the button name; an empty name removes the key.
    virtual void SetHotKey(const TString& keyText, const TString& buttonName);

    // Windows told when the pointer leaves them.
    void AddTracked(TWindow* window);
    void RemoveTracked(TWindow* window);
    bool IsTracked(TWindow* window) const;
    bool HasTracked() const { return !mTracking.IsEmpty(); }
    std::vector<TWindow*> GetTrackedSnapshot() const;
    // Set when a window leaves the tracking list; the event routing reads it.
    bool IsTrackingChanged() const { return mTrackingChanged; }
    void ClearTrackingChanged() { mTrackingChanged = false; }

    void AddTask(TTask* task) { mTasks.Add(task); }
    void RunTasks(int phase) { mTasks.Run(phase); }
    void ClearTasks() { mTasks.Clear(); }
    TTaskList& GetTaskList() { return mTasks; }
    const std::shared_ptr<TTaskClock>& GetClock() const { return mClock; }

    void SetDefaultFocus(TWindow* window);
    TWindow* GetDefaultFocus() const { return mDefaultFocus; }

    // Records whether an opaque window covers this one completely; the
    // opaque flag then says whether any does.
    void SetCover(TWindow* window, bool covers);
    bool IsCoveredBy(TWindow* window) const { return mCover.count(window) != 0; }
    // Drops a window that is going away from the tracking list and the
    // cover set (touching the flags only when it was covering).
    void ForgetWindow(TWindow* window);

    void PressHotKeyButton(const TString& buttonName);
    // The button of a canonical hot-key text, empty when none.
    TString GetHotKeyButton(const TString& canonical) const;

private:
    struct TByteLess {
        bool operator()(const TString& a, const TString& b) const {
            return std::strcmp(a.c_str(), b.c_str()) < 0;
        }
    };

    TQfLinkList<TWindow*> mTracking;
    bool mTrackingChanged = false;
    TTaskList mTasks;
    TWindow* mDefaultFocus = nullptr;
    std::set<TWindow*> mCover;
    std::shared_ptr<TTaskClock> mClock;
    std::map<TString, TString, TByteLess> mHotKeys;
};

// The canonical form of a hot-key text: lower-case modifiers in the order
// "shift-", "ctrl-", "alt-", then a single key character in upper case or a
// key name in lower case; or "@" and the key, meaning any modifiers.
TString NormalizeHotKey(const TString& text);

} // namespace ZB50
