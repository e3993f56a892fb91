#pragma once

// The dialogue window "Dialogue": plays a conversation line by line and,
// when it ends, runs the continuation its starter handed over.
//
// This is the part the level flow relies on; the lines, portraits and speech
// come with the dialogue's own screen work.

#include "engine/platform/tstring.h"
#include "engine/ui/windowclass.h"
#include "helix/hxcwindowqf.h"

#include <cstdint>

class CConversationWindow : public hxCWindowQF {
    ZB_WINDOW_CLASS(CConversationWindow, hxCWindowQF)

public:
    // What runs when a conversation ends; whoever holds it owns it.
    class FncContinue {
    public:
        virtual ~FncContinue() = default;
        virtual void operator()() {}
    };

    CConversationWindow() = default;
    ~CConversationWindow() override;
    CConversationWindow(const CConversationWindow&) = delete;
    CConversationWindow& operator=(const CConversationWindow&) = delete;

    // Starts the named conversation; the previous continuation is deleted
    // without running, the new one (may be null) is kept.
    void Begin(const ZB50::TString& name, FncContinue* next);
    // Shows the next line.
    void conversationAdvance();

    FncContinue* continuation = nullptr;
    ZB50::TString conversationName = "dialogue";
    int32_t lineNumber = 0;
};
