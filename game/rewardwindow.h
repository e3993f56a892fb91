#pragma once

// The reward screen (child "rewardScreen" of the screen, made by
// "fx/welldone/congratsDialogue.lua"): after a short pause it shows a burst
// of effects, a while later it hides itself and hands the level's
// congratulation conversation, with the continuation that ends the level, to
// the dialogue window.
//
// hxCRewardWindow is the framework part (timing and hand-over) and is never
// made by itself; CRewardWindow ("RewardScreen") adds the effects and the
// sound. The reward window owns its continuation until the hand-over.

#include "engine/platform/tstring.h"
#include "engine/ui/windowclass.h"
#include "game/conversationwindow.h"
#include "helix/hxcwindowqf.h"

#include <cstdint>
#include <memory>

class hxISprite;

class hxCRewardWindow : public hxCWindowQF {
public:
    // The class id; makes no window.
    static ZB50::TWindow* Create() { return nullptr; }
    ZB_CREATABLE_CLASS_IDENTITY(hxCRewardWindow, hxCWindowQF)

public:
    static constexpr uint32_t kDialogueDelayMs = 250;
    static constexpr uint32_t kVisibleFlag = 0x200;

    hxCRewardWindow() = default;
    ~hxCRewardWindow() override;
    hxCRewardWindow(const hxCRewardWindow&) = delete;
    hxCRewardWindow& operator=(const hxCRewardWindow&) = delete;

    // Keeps the conversation name and the continuation (owned; a previous one
    // is deleted without running) and starts the timing. The level window's
    // grandparent is the context for loading the dialogue; without it (or
    // once it is gone) the root screen is.
    void StartLevelComplete(const ZB50::TString& text, CConversationWindow::FncContinue* next,
                            ZB50::TWindow* levelWindow = nullptr);

    // From the start until the reward shows, and from then until the dialogue.
    virtual uint32_t ShowDelayGet() const { return 0; }
    virtual uint32_t DialogueDelayGet() const { return kDialogueDelayMs; }

    bool timerHandle() override;
    // Hides the window and begins the conversation with the continuation.
    void LoadDialogue();

    CConversationWindow::FncContinue* continuation = nullptr;
    ZB50::TWindow* levelWindow = nullptr;
    uint32_t showDelay = 0;
    uint32_t dialogueDelay = 0;
    uint32_t startTime = 0;
    // The conversation played in the dialogue window.
    ZB50::TString levelText;

private:
    std::weak_ptr<const void> mLevelAlive;
};

class CRewardWindow : public hxCRewardWindow {
    ZB_WINDOW_CLASS(CRewardWindow, hxCRewardWindow)

public:
    static constexpr uint32_t kShowDelayMs = 750;
    static constexpr uint32_t kRewardDialogueDelayMs = 4000;
    static constexpr float kCentreX = 512.0f;
    static constexpr float kCentreY = 384.0f;
    static constexpr float kDepth = 1.0f;
    static constexpr uint32_t kChoices = 3;

    CRewardWindow() = default;
    ~CRewardWindow() override;

    uint32_t ShowDelayGet() const override { return kShowDelayMs; }
    uint32_t DialogueDelayGet() const override { return kRewardDialogueDelayMs; }

    void postChildrenInitHandle(hxIWindowStyle& style) override;
    // Nothing until the show delay has passed.
    void drawHandle() override;

    void StartSparkles();
    void StartCongratsEffect();
    void PlayCongratulations();
    // Hangs the effect script's FX sprite, running on the window's clock,
    // under the reward sprite.
    virtual void AddEffect(const ZB50::TString& script);

    std::shared_ptr<hxISprite> rewardSprite;

protected:
    virtual void PlaySound(const ZB50::TString& file);
};
