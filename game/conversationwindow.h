#pragma once

// The dialogue window "Dialogue": plays a conversation line by line. Each
// line is the string-table text "<name>c<speaker>m<line>" of one of the 25
// numbered characters; the window shows it in the layout's "convTxt", the
// speaker's portrait in "convMugShotImg", and plays the line's speech one
// tick later. When no further line exists it runs the continuation its
// starter handed over and takes itself out of the tree, which hands input
// back to the scene.
//
// The Lua global "conversationAdvance" steps the newest live dialogue window.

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

    static constexpr int32_t kSpeakerCount = 25;
    static constexpr int32_t kWidth = 1024;
    static constexpr int32_t kHeight = 768;
    // The enabled bit of the text window.
    static constexpr uint32_t kTextEnabled = 0x100;

    CConversationWindow();
    ~CConversationWindow() override;
    CConversationWindow(const CConversationWindow&) = delete;
    CConversationWindow& operator=(const CConversationWindow&) = delete;

    // Starts the named conversation at line 1; the previous continuation is
    // deleted without running, the new one (may be null) is kept. The speaker
    // search goes on from the current speaker.
    void Begin(const ZB50::TString& name, FncContinue* next);
    // Shows the next line, or ends the conversation.
    void conversationAdvance();

    void postChildrenInitHandle(hxIWindowStyle& style) override;
    // Starts the queued speech.
    bool timerHandle() override;

    void StopSpeech();
    static ZB50::TString SpeechPath(const ZB50::TString& key);
    // Whether the string table holds a first line of the conversation.
    static bool HasLines(const ZB50::TString& name);
    void QueueSpeech(const ZB50::TString& key);

    FncContinue* continuation = nullptr;
    ZB50::TString playingSpeech;
    ZB50::TString pendingSpeech;
    ZB50::TString conversationName = "dialogue";
    int32_t speaker = 1;
    int32_t lineNumber = 0;
    const int32_t speakerCount = kSpeakerCount;

private:
    // Runs the continuation once (taken out first) and leaves the tree.
    void EndConversation();

    // Counts Begin calls, so an end can tell a conversation begun inside it.
    uint32_t mBegun = 0;
};

// The dialogue window below the root screen, loaded by "scripts/dialogue.lua"
// into the context (the root screen when null) when there is none; null when
// the layout makes none.
CConversationWindow* FindOrLoadDialogueWindow(ZB50::TWindow* context);

// Begins the conversation in the found or loaded dialogue window. Without one
// it logs an error and runs the continuation at once, so the level goes on;
// the continuation is deleted either way once done with. False without a
// dialogue window.
bool StartConversation(ZB50::TWindow* context, const ZB50::TString& name,
                       CConversationWindow::FncContinue* next);
