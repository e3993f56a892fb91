#pragma once

// A named, typed notification that windows, buttons, dialogs and scripts post
// to the window manager; it is delivered after the current event, starting
// at its window (none: the message handlers, then the focus window or the
// top modal window).

#include "engine/platform/classid.h"
#include "engine/platform/tstring.h"

#include <cstdint>

namespace ZB50 {

class TWindow;

// Message types; the prelude gives scripts the same names.
constexpr int32_t kGeneric = 0;
constexpr int32_t kCloseWindow = 1;
constexpr int32_t kDefaultAction = 2;
constexpr int32_t kButtonPress = 3;
constexpr int32_t kPressAnyKey = 4;
constexpr int32_t kQuitNow = 5;
constexpr int32_t kModalClosed = 6;
constexpr int32_t kTextEditChanged = 7;
constexpr int32_t kCommandOnly = 8;
constexpr int32_t kSliderValChanged = 9;
constexpr int32_t kSliderMouseUp = 10;
constexpr int32_t kSliderPageUp = 11;
constexpr int32_t kSliderPageDown = 12;
constexpr int32_t kLowMemoryWarning = 13;
constexpr int32_t kUserMessageBase = 1000;

class TMessage {
public:
    explicit TMessage(int32_t type = kGeneric, const TString& name = TString(), TWindow* window = nullptr);
    TMessage(const TMessage&) = delete;
    TMessage& operator=(const TMessage&) = delete;

    // Creator: type 0, empty name, no window. Its address is the class id.
    static TMessage* Create();
    ZB_ROOT_CLASS_IDENTITY(TMessage)
    virtual ~TMessage();

    int32_t GetType() const { return mType; }
    void SetType(int32_t type) { mType = type; }
    const TString& GetName() const { return mName; }
    void SetName(const TString& name) { mName = name; }
    // Not owned; the window manager clears it when the window is destroyed
    // while the message waits in the queue.
    TWindow* GetWindow() const { return mWindow; }
    void SetWindow(TWindow* window) { mWindow = window; }

private:
    int32_t mType;
    TString mName;
    TWindow* mWindow;
};

} // namespace ZB50
