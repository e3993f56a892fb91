#pragma once

// The base of every window that plays a level: the hidden-object scenes and
// the mini-games. A Lua layout makes it by its class name with a style
// table; the window reads its level settings from that style once, owns the
// level's music, ambient loop, incidental sounds, decorations and cut
// scenes, and drives one fixed flow:
//
//   fade in from black, play the queued cut scenes, start the music, play
//   the opening dialogue, show the title and start the level timer; when the
//   level is complete, play the closing dialogue and fade out to the next
//   level (or start the level's next act in place).
//
// Deferred steps are continuations handed to the dialogue or reward window;
// they hold the window's liveness token, so one that runs after the window
// died does nothing. Companion windows ("Timer", "Dialogue", "title",
// "rewardScreen", "fadeLogic", "theoraMovieLogic") are found by name when
// needed, and a step whose window is missing is skipped.
//
// The Lua global "levelComplete" completes the newest live game window.

#include "engine/platform/tstring.h"
#include "engine/ui/windowclass.h"
#include "game/conversationwindow.h"
#include "game/scene/incedentalsfxgroup.h"
#include "helix/hxcwindowqf.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class CFade;
class CTimer;
class hxIAnimatedSprite;
class hxIFxSprite;
class hxIImage;
class hxISprite;

class CGameWindow : public hxCWindowQF {
    ZB_CLASS_IDENTITY(CGameWindow, hxCWindowQF)

public:
    // The act a level begins in, and the only one of a level without acts.
    static constexpr const char* kDefaultAct = "ACT1";
    // A decoration shown only in one sub-scene (empty: all) and in the acts
    // its list names (empty: all).
    struct SLayeredEffect {
        virtual ~SLayeredEffect() = default;
        virtual void attach(const std::shared_ptr<hxISprite>& root);
        virtual void detach(const std::shared_ptr<hxISprite>& root);

        ZB50::TString subScene;
        ZB50::TString acts;
    };
    struct SLayeredAnimSprite : SLayeredEffect {
        void attach(const std::shared_ptr<hxISprite>& root) override;
        void detach(const std::shared_ptr<hxISprite>& root) override;

        std::shared_ptr<hxIAnimatedSprite> sprite;
    };
    struct SLayeredParticle : SLayeredEffect {
        void attach(const std::shared_ptr<hxISprite>& root) override;
        void detach(const std::shared_ptr<hxISprite>& root) override;

        std::shared_ptr<hxIFxSprite> sprite;
    };

    // Run when the opening dialogue ends: hides the title, starts the timer
    // and stores the lines read; run directly (afterLines false) when there
    // were none to play.
    class FncLevelBegin : public CConversationWindow::FncContinue {
    public:
        explicit FncLevelBegin(CGameWindow* window, bool afterLines = true);
        void operator()() override;

    private:
        CGameWindow* mWindow;
        std::weak_ptr<const void> mAlive;
        bool mAfterLines;
    };
    // Run when a conversation in the level ends that plays once (a
    // close-up's first visit): stores that its lines were read.
    class FncLinesRead : public CConversationWindow::FncContinue {
    public:
        explicit FncLinesRead(CGameWindow* window);
        void operator()() override;

    private:
        CGameWindow* mWindow;
        std::weak_ptr<const void> mAlive;
    };
    // Run when the closing dialogue (or the reward screen) ends: closes the level.
    class FncLevelComplete : public CConversationWindow::FncContinue {
    public:
        explicit FncLevelComplete(CGameWindow* window);
        void operator()() override;

    private:
        CGameWindow* mWindow;
        std::weak_ptr<const void> mAlive;
    };

    CGameWindow();
    ~CGameWindow() override;
    CGameWindow(const CGameWindow&) = delete;
    CGameWindow& operator=(const CGameWindow&) = delete;

    // Steps the scene classes fill in.
    virtual void RefreshGui();
    virtual void RefreshScene();
    virtual void ResetCursor();
    // Re-checks the level's objects before the level begins.
    virtual void UpdateObjects();
    // Plays the closing dialogue; the level closes after it.
    virtual void CompleteLevel();
    // The conversation that closes the act, as CompleteLevel plays it.
    virtual ZB50::TString ClosingLinesName();
    // Starts the opening dialogue; true when the level has begun without
    // further fading.
    virtual bool BeginLevel();
    // Reads the level's cut-scene names into the queue.
    virtual void PlayCutScene(hxIWindowStyle& style);
    // Stores the level's end as it begins to complete, before its closing
    // dialogue, reward screen and fade, any of which a kill may cut short.
    virtual void LevelEndStore();
    // Lines that play once were read to their end: stored at once, in one
    // commit, so a kill a moment later does not play them again.
    virtual void LinesReadStore();
    // A board its level does not build again as it was left (the
    // match-three's pieces), as one line of text; empty for the others.
    virtual ZB50::TString BoardStateGet() { return {}; }
    // Built again behind continued closing lines: shows the board as the
    // act's end left it, from the text BoardStateGet gave then (empty in a
    // store that kept none).
    virtual void BackdropBoardShow(const ZB50::TString& board);

    // Hooks.
    bool messageHandle(std::shared_ptr<hxCMessageQF> message) override;
    bool timerHandle() override;
    void initHandle(hxIWindowStyle& style) override;
    void postChildrenInitHandle(hxIWindowStyle& style) override;
    void drawHandle() override;
    bool mouseMoveHandle(const hxPoint& point) override;
    bool mouseUpHandle(const hxPoint& point) override;
    bool mouseDownHandle(const hxPoint& point) override;
    bool keyDownHandle(uint32_t key) override;

    // Completes the level once; later calls do nothing.
    void CompleteLevelOnce();
    // Closes the level towards the given next level, once.
    void CloseLevelTo(const ZB50::TString& next);
    // Starts the level's next act in this window.
    void RestartAct();
    void CloseLevel();
    // The reward screen in place of a closing dialogue.
    void ShowRewardScreen(const ZB50::TString& name);
    // Whether the level's act ends with the reward screen, which leaves the
    // scene dimmed behind the closing lines.
    virtual bool ClosesWithReward() { return false; }
    // The scene as the closing lines find it: dimmed as the reward screen
    // leaves it, when it has one.
    void ClosingLinesDim();
    // The window a sheet over the scene (a hint, a tutorial note) goes
    // into: the one holding the scene's holder, the level's modal in play,
    // where it comes after the lines' dialogue. A backdrop's holder stands
    // in the closing lines' place, under their dialogue: its sheets go to
    // the lines' modal, over the dialogue, as they stand in play.
    ZB50::TWindow* SheetHost();
    void StartFade(bool fadeIn, bool toNext);
    // A full-screen black overlay of the alpha (0..255) in front of the screen.
    void SetFadeOverlay(int32_t alpha);
    void RemoveFadeOverlay();
    void LoadTimerWindow();
    void StopTimer();
    CTimer* GetTimerWindow();
    // Loads the dialogue window when there is none; null when it cannot.
    CConversationWindow* GetDialogueWindow();
    // Shows the decorations of the sub-scene and act, hides the others.
    void ApplyLayeredEffects(const ZB50::TString& subScene, const ZB50::TString& act);
    // An empty list matches every act; "ACT1" only ACT1; "ACT1-ACT2-" both.
    static bool ActListMatches(const ZB50::TString& list, const ZB50::TString& act);
    void PlayCutSceneFile();
    // Stops the level timer's play time and shows its pause overlay.
    void PauseTimer();
    void OnCloseDown();

    // Set when a finished act hands over to the next act in this window.
    bool levelRestarted = false;
    // Until play begins: the timer hook idles, "closeDown" records nothing.
    bool introRunning = false;
    // The next draw starts the level.
    bool beginPending = false;
    ZB50::TString levelName;
    ZB50::TString nextLevelName;
    // Cut-scene files still to play, front first.
    std::deque<ZB50::TString> cutScenes;
    std::shared_ptr<hxIImage> fadeOverlay;
    // Engine ms of the last timer tick or of the start of play.
    uint32_t lastTickTime = 0;
    std::unique_ptr<CIncedentalSFXGroup> incidentalSounds;
    bool noFade = false;
    ZB50::TString music;
    ZB50::TString ambient;
    // Seconds.
    int32_t timeLimit = 0;
    // The parent of every decoration, drawn each frame.
    std::shared_ptr<hxISprite> effectRoot;
    // The scene lock: set once the level starts to complete.
    bool levelCompleting = false;
    // Set when the level is left by a way out, which plays no closing lines.
    bool leftByWayOut = false;
    // Built again, as the player left it, behind an act's closing lines
    // continued after a kill: shown only, never played, never stored.
    bool backdrop = false;
    // The script that built the level, as play goes on there; empty when
    // built as a backdrop.
    hxStr levelScript;
    std::vector<std::unique_ptr<SLayeredEffect>> layeredEffects;

protected:
    // With the act's end: its closing lines, when it has any and a way out
    // does not skip them, are stored as still to be read. The act end's
    // commit carries them (commit: the end has no write that commits), so a
    // kill before they show plays them on Continue.
    void ClosingLinesPend(bool commit);
    // The progress write of "closeDown"; the settings object's by default.
    virtual void WriteNextLevelProgress(const ZB50::TString& level);
    // With the act's end, beside its closing lines and uncommitted: the
    // picture and the place a Continue after a kill shows behind them (the
    // level built again as left, its act and close-up), and the new-item
    // pop-ups still due.
    void ClosingPlaceStore(const hxStr& picture, const ZB50::TString& act, int32_t subScene, const hxStr& popUps);

private:
    void StartLevel();
    void BeginPlay();
    void ReadIncidentalSounds(hxIWindowStyle& style);
    void ReadDecorations(hxIWindowStyle& style);
    // The grandparent (the screen the level lives on); null without one.
    ZB50::TWindow* Grandparent() const;
    CFade* OpenFade();
    // Closes a modal window (and those above it) after the current pass,
    // never while the window tree is being drawn.
    void CloseModalLater(ZB50::TWindow* modal);
};
