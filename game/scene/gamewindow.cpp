/*
 * Carries a level from its opening lines to the hand-over to the next one. initHandle reads the
 * level's style, drawHandle steps through the intro, and the end of the closing conversation, or a
 * way out, leads to CloseLevel, which fades to the next level or restarts the act when none is
 * named. Steps that wait for a conversation are continuation objects that check an alive token
 * before touching the window. beginPending, introRunning and levelCompleting hold the stage, and
 * LevelEndStore is called before the closing lines or the fade begin.
 */
#include "game/scene/gamewindow.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/sound/soundmanager.h"
#include "engine/ui/liveinstancebinding.h"
#include "engine/ui/message.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "game/fade.h"
#include "game/gamesettings.h"
#include "game/rewardwindow.h"
#include "game/scriptcall.h"
#include "game/settings.h"
#include "game/timer.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxcmessageqf.h"
#include "helix/hxcrendererqf.h"
#include "helix/hxgetters.h"
#include "helix/hxianimatedsprite.h"
#include "helix/hxianimatedtexture.h"
#include "helix/hxianimtask.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifxsprite.h"
#include "helix/hxiimage.h"
#include "helix/hximodalwindow.h"
#include "helix/hxiplatform.h"
#include "helix/hxiprefsdb.h"
#include "helix/hxirenderer.h"
#include "helix/hxisprite.h"
#include "helix/hxitexture.h"
#include "helix/hxitheoramoviewindow.h"
#include "helix/hxiwindowmanager.h"
#include "helix/hxiwindowstyle.h"

#include <algorithm>
#include <utility>

using namespace ZB50;

namespace {

constexpr const char* kLevelCompleteGlobal = "levelComplete";
constexpr const char* kCloseDownMessage = "closeDown";
constexpr const char* kNextLevelKeyFormat = "%sNextLev";
constexpr const char* kPreDialogueFormat = "%s-pre";
constexpr const char* kNumberedKeyFormat = "%s%d";

// Used as a style key, so the level data has to spell it the same way.
constexpr const char* kIncidentalKey = "incedentalSFX";
constexpr const char* kMinDelayKeyFormat = "%sminDelay";
constexpr const char* kDelayRangeKeyFormat = "%sdelayRange";
constexpr int32_t kDefaultIncidentalSeconds = 15;
constexpr const char* kAnimTexKey = "animTex";
constexpr const char* kParticleKey = "particle";
constexpr const char* kCutSceneKey = "cutScene";
// Keys without a number on the first one continue with 2.
constexpr int32_t kSecondNumberedKey = 2;

constexpr const char* kTitleWindow = "title";
constexpr const char* kTimerWindow = "Timer";
constexpr const char* kDialogueWindow = "Dialogue";
constexpr const char* kRewardWindow = "rewardScreen";
constexpr const char* kFadeWindow = "fadeLogic";
constexpr const char* kFadeModalName = "fadeDialog";
constexpr const char* kMovieWindow = "theoraMovieLogic";

constexpr const char* kTimerScript = "ReadFile('scripts/timer.lua')";
constexpr const char* kRewardScript = "ReadFile('fx/welldone/congratsDialogue.lua')";
constexpr const char* kFadeScript = "scripts/fade.lua";
constexpr const char* kSplashExtension = ".swf";
constexpr const char* kSplashStyle =
    "NoAbortStyle={ parent=DefaultStyle, disableAbort=true, translate=true, allowInput=true }";
constexpr const char* kSplashStyleSet = "SetDefaultStyle(NoAbortStyle)";
constexpr const char* kSplashFunction = "DisplaySplash";
constexpr double kSplashMilliseconds = 1000.0;
// The movie's modal is pushed and filled without waiting for it to close:
// the flow itself waits for the movie's end, and a wait for the modal's
// closing outside the user-interface coroutine would never return.
constexpr const char* kMovieModalFormat =
    "PushModal('scripts/theoramovie.lua') ReadFile('scripts/theoramovie.lua') DoFitToChildren()";

constexpr int32_t kTitleTop = 50;
constexpr int32_t kScreenWidth = 1024;
constexpr int32_t kScreenHeight = 768;
constexpr int32_t kOverlayTextureWidth = 4;
constexpr int32_t kOverlayTextureHeight = 3;
// The 4 by 3 overlay texture at this scale covers 1024 by 768, the size of the screen.
constexpr float kOverlayScale = 256.0f;
constexpr int32_t kOverlayOpaque = 255;
// 80 of 255 leaves the scene visible under about 31 percent black.
constexpr int32_t kRewardOverlayAlpha = 80;
constexpr int32_t kOrderFront = 1;
constexpr int32_t kMsPerSecond = 1000;
constexpr float kFullOpacity = 1.0f;

// One binding, built on first use and shared by all game windows. The constructor adds the window
// and the destructor has to remove it, or the binding would keep a dangling pointer.
TLiveInstanceBinding& LevelCompleteBinding() {
    static TLiveInstanceBinding binding(kLevelCompleteGlobal);
    return binding;
}

uint32_t Now() {
    return hxPlatformGet()->timeGet();
}

TWindow* Root() {
    TWindowManager* windows = TWindowManager::GetInstance();
    return windows != nullptr ? windows->GetRootWindow() : nullptr;
}

// The root screen's descendant of that name, or null.
TWindow* ScreenChild(const char* name) {
    TWindow* root = Root();
    return root != nullptr ? root->FindChild(name, kAnyDepth) : nullptr;
}

// The format comes first: kMinDelayKeyFormat with "incedentalSFX" gives "incedentalSFXminDelay".
TString Key(const char* format, const char* base) {
    return TString::Format(format, base);
}

TString NumberedKey(const char* base, int32_t n) {
    return TString::Format(kNumberedKeyFormat, base, n);
}

// The values of base, base2, base3, ... up to the first empty one.
std::vector<TString> ReadFirstUnnumbered(hxIWindowStyle& style, const char* base) {
    std::vector<TString> values;
    TString value = style.stringGet(base);
    // A gap ends the list: with base and base2 set and base3 empty, a base4 is not read.
    for (int32_t n = kSecondNumberedKey; !value.IsEmpty(); ++n) {
        values.push_back(value);
        value = style.stringGet(NumberedKey(base, n));
    }
    return values;
}

// Zero or a negative number of seconds falls back to 15.
int32_t DelayOrDefault(int32_t seconds) {
    return seconds > 0 ? seconds : kDefaultIncidentalSeconds;
}

} // namespace

// ---- decorations -----------------------------------------------------------------------

void CGameWindow::SLayeredEffect::attach(const std::shared_ptr<hxISprite>&) {}
void CGameWindow::SLayeredEffect::detach(const std::shared_ptr<hxISprite>&) {}

// An effect whose sprite could not be made stays in the list and attaches nothing.
void CGameWindow::SLayeredAnimSprite::attach(const std::shared_ptr<hxISprite>& root) {
    if (root && sprite) root->childAdd(sprite);
}

void CGameWindow::SLayeredAnimSprite::detach(const std::shared_ptr<hxISprite>& root) {
    if (root && sprite) root->childRemove(sprite);
}

void CGameWindow::SLayeredParticle::attach(const std::shared_ptr<hxISprite>& root) {
    if (root && sprite) root->childAdd(sprite);
}

void CGameWindow::SLayeredParticle::detach(const std::shared_ptr<hxISprite>& root) {
    if (root && sprite) root->childRemove(sprite);
}

// ---- continuations ---------------------------------------------------------------------

CGameWindow::FncLevelBegin::FncLevelBegin(CGameWindow* window, bool afterLines)
    : mWindow(window), mAlive(window != nullptr ? window->GetAliveToken() : std::weak_ptr<const void>()),
      mAfterLines(afterLines) {}

// Runs when the opening conversation ends, or directly when there is no Dialogue window. mWindow
// is a plain pointer, so the token decides whether it may still be touched. It hides the title,
// lets the timer run, and reports the lines as read when the opening had any.
void CGameWindow::FncLevelBegin::operator()() {
    if (mWindow == nullptr || mAlive.expired()) return;
    if (TWindow* title = ScreenChild(kTitleWindow)) title->SetFlags(title->GetFlags() & ~kWindowVisible);
    if (CTimer* timer = KindCast<CTimer>(ScreenChild(kTimerWindow))) timer->stopped = false;
    mWindow->RefreshGui();
    if (mAfterLines) mWindow->LinesReadStore();
}

CGameWindow::FncLinesRead::FncLinesRead(CGameWindow* window)
    : mWindow(window), mAlive(window != nullptr ? window->GetAliveToken() : std::weak_ptr<const void>()) {}

void CGameWindow::FncLinesRead::operator()() {
    if (mWindow != nullptr && !mAlive.expired()) mWindow->LinesReadStore();
}

CGameWindow::FncLevelComplete::FncLevelComplete(CGameWindow* window)
    : mWindow(window), mAlive(window != nullptr ? window->GetAliveToken() : std::weak_ptr<const void>()) {}

// Both the closing conversation and the reward window get this as their last step, so either way
// ends in CloseLevel.
void CGameWindow::FncLevelComplete::operator()() {
    if (mWindow == nullptr || mAlive.expired()) return;
    mWindow->CloseLevel();
}

// ---- life ------------------------------------------------------------------------------

CGameWindow::CGameWindow() {
    LevelCompleteBinding().Add(this, &CGameWindow::CompleteLevelOnce);
}

CGameWindow::~CGameWindow() {
    LevelCompleteBinding().Remove(this);
    // BeginPlay started this sound by name, and it is stopped by the same name when the level
    // goes.
    if (!ambient.IsEmpty()) hxAudioManagerGet()->soundStop(ambient);
    for (const std::unique_ptr<SLayeredEffect>& effect : layeredEffects)
        effect->detach(effectRoot);
}

// This hook and the three after it are empty here; the flow calls them at fixed points: this one
// from FncLevelBegin, RefreshScene from RestartAct, ResetCursor from PauseTimer and UpdateObjects
// from StartLevel.
void CGameWindow::RefreshGui() {}
void CGameWindow::RefreshScene() {}
void CGameWindow::ResetCursor() {}
void CGameWindow::UpdateObjects() {}
void CGameWindow::LevelEndStore() {
    // A level without saved state (the match-three, left by its Go on)
    // stores where play goes on as it ends, in one commit: a kill during its
    // closing lines goes on there, never back to the board, and plays them
    // first over the board as it was left.
    ClosingLinesPend(false);
    // Has to follow ClosingLinesPend, because it stores nothing unless closing lines are pending.
    ClosingPlaceStore(hxStr(), kDefaultAct, 0, hxStr());
    if (!nextLevelName.IsEmpty())
        WriteNextLevelProgress(nextLevelName);
    else if (CSettings* settings = game::GetGameSettings())
        settings->GetPrefsDB()->commit();
}

// Stores what is to be shown behind the closing lines: the picture, the pop-ups, and a place text
// made of script, level, act, sub-scene and board state. Without a levelScript the place is empty,
// but the picture and the pop-ups are stored all the same.
void CGameWindow::ClosingPlaceStore(const hxStr& picture, const TString& act, int32_t subScene,
                                    const hxStr& popUps) {
    CSettings* settings = game::GetGameSettings();
    if (settings == nullptr || settings->GetClosingLines().IsEmpty()) return;
    const hxStr place = levelScript.IsEmpty() ? hxStr()
                                              : TSettings::ClosingPlaceText(
                                                    {levelScript, levelName, act, subScene, BoardStateGet()});
    settings->SetClosingScene(picture, place, popUps);
}

void CGameWindow::BackdropBoardShow(const TString&) {}

TString CGameWindow::ClosingLinesName() {
    return levelName;
}

void CGameWindow::ClosingLinesPend(bool commit) {
    CSettings* settings = game::GetGameSettings();
    // A level left by a way out has no closing lines to play, so CloseLevelTo sets leftByWayOut
    // before it stores anything.
    if (settings == nullptr || leftByWayOut) return;
    const TString name = ClosingLinesName();
    if (CConversationWindow::HasLines(name)) settings->SetClosingLines(name, commit);
}

// Returns while the conversation is still running; the level closes later, when the dialogue calls
// FncLevelComplete.
void CGameWindow::CompleteLevel() {
    CConversationWindow* dialogue = GetDialogueWindow();
    if (dialogue == nullptr) {
        // Without a dialogue the level still closes.
        LogLine(FormatTyped("ERROR: no Dialogue window for the closing conversation of %s", levelName));
        CloseLevel();
        return;
    }
    dialogue->Begin(ClosingLinesName(), new FncLevelComplete(this));
}

void CGameWindow::LinesReadStore() {}

// False tells StartLevel to go on with the cut scenes or the fade; true would make it drop the
// queued cut scenes.
bool CGameWindow::BeginLevel() {
    CConversationWindow* dialogue = GetDialogueWindow();
    if (dialogue == nullptr) {
        LogLine(FormatTyped("ERROR: no Dialogue window for the opening conversation of %s", levelName));
        // Called on the spot, so the title goes and the timer runs just as after a conversation;
        // false because no lines were read.
        FncLevelBegin(this, false)();
        return false;
    }
    // A level named attic opens with the lines of attic-pre.
    const TString name = TString::Format(kPreDialogueFormat, levelName.c_str());
    dialogue->Begin(name, new FncLevelBegin(this, CConversationWindow::HasLines(name)));
    return false;
}

// Only queues the names under cutScene, cutScene2 and so on; StartLevel plays the first and
// drawHandle the others, one at a time.
void CGameWindow::PlayCutScene(hxIWindowStyle& style) {
    for (const TString& name : ReadFirstUnnumbered(style, kCutSceneKey))
        cutScenes.push_back(name);
}

// ---- hooks -----------------------------------------------------------------------------

void CGameWindow::initHandle(hxIWindowStyle& style) {
    // Whatever a level script builds behind closing lines is shown only,
    // the scene of another level (a damaged place) too, until it is refused.
    if (CSettings* settings = game::GetGameSettings(); settings != nullptr && settings->backdropPlace != nullptr)
        backdrop = true;
    else if (settings != nullptr)
        levelScript = settings->GetCompletedLevelName();
    levelName = style.stringGet("levelName");
    nextLevelName = style.stringGet(Key(kNextLevelKeyFormat, kDefaultAct));
    timeLimit = style.intGet("time");
    music = style.stringGet("music");
    ambient = style.stringGet("ambient");
    noFade = style.intGet("noFade") == 1;
    ReadIncidentalSounds(style);

    hxIEngineFactory* factory = hxEngineFactoryGet();
    // Serves as a parent for the decorations: drawHandle draws this one sprite, and attach hangs
    // the others under it.
    effectRoot = factory->spriteFromTextureCreate(factory->textureCreate(2, 2), 0);
    ReadDecorations(style);

    animationStart(0, hxIAnimTask::eREPEAT_FROM_NOW);
    // A backdrop is held still by the scene lock, and its level never
    // begins: no opening lines, no timer.
    beginPending = introRunning = !backdrop;
    // Set from the start for a backdrop, so CompleteLevelOnce and CloseLevelTo return at once and
    // it can neither end nor store progress through them.
    levelCompleting = backdrop;
    if (TModalWindow* modal = GetModalParent()) modal->SetDefaultFocus(this);
}

void CGameWindow::ReadIncidentalSounds(hxIWindowStyle& style) {
    std::vector<TString> sounds = ReadFirstUnnumbered(style, kIncidentalKey);
    // The two delays fall back separately: a minimum of 5 with a range of 0 gives 5 and 15.
    const int32_t minSeconds = DelayOrDefault(style.intGet(Key(kMinDelayKeyFormat, kIncidentalKey)));
    const int32_t rangeSeconds = DelayOrDefault(style.intGet(Key(kDelayRangeKeyFormat, kIncidentalKey)));
    // Without sounds the group stays null, and timerHandle skips the countdown.
    if (!sounds.empty())
        incidentalSounds = std::make_unique<CIncedentalSFXGroup>(minSeconds, rangeSeconds, sounds);
}

// Reads animTex0, animTex1 and so on, then particle0, particle1 and so on, each up to the first
// empty name, so the numbers must run without a gap. Nothing is attached here; ApplyLayeredEffects
// does that by sub-scene and act.
void CGameWindow::ReadDecorations(hxIWindowStyle& style) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    // The decorations run on the clock of this window's own task, so they share its time.
    std::shared_ptr<hxIAnimTask> task = animTaskGet();
    std::shared_ptr<hxIClock> clock = task ? task->clockGet() : nullptr;

    for (int32_t n = 0;; ++n) {
        const TString key = NumberedKey(kAnimTexKey, n);
        const TString name = style.stringGet(key);
        if (name.IsEmpty()) break;
        auto effect = std::make_unique<SLayeredAnimSprite>();
        effect->sprite = factory->animatedSpriteCreate(0);
        if (effect->sprite) {
            effect->sprite->posSet(hxV3d(static_cast<float>(style.numberGet(key + "X")),
                                         static_cast<float>(style.numberGet(key + "Y")), 1.0f));
            effect->sprite->textureSet(factory->animatedTextureCreate(name));
            effect->sprite->clockSet(clock);
            effect->sprite->animationPlay();
        }
        effect->subScene = style.stringGet(key + "Scn");
        effect->acts = style.stringGet(key + "Act");
        layeredEffects.push_back(std::move(effect));
    }
    for (int32_t n = 0;; ++n) {
        const TString key = NumberedKey(kParticleKey, n);
        const TString name = style.stringGet(key);
        if (name.IsEmpty()) break;
        auto effect = std::make_unique<SLayeredParticle>();
        effect->sprite = factory->fxSpriteCreate(name, 0, hxPoint(0, 0));
        if (effect->sprite) {
            if (std::shared_ptr<hxIFxAnimTask> fxTask = effect->sprite->animTaskGet()) fxTask->start(clock);
            effect->sprite->posSet(hxV3d(static_cast<float>(style.intGet(key + "X")),
                                         static_cast<float>(style.intGet(key + "Y")), 1.0f));
        }
        // Particles name their sub-scene with the suffix SubScn, where the animations use Scn.
        effect->subScene = style.stringGet(key + "SubScn");
        effect->acts = style.stringGet(key + "Act");
        layeredEffects.push_back(std::move(effect));
    }
}

void CGameWindow::postChildrenInitHandle(hxIWindowStyle& style) {
    // A backdrop queues no cut scenes and gets no black cover, since it has to be seen at once;
    // the timer window is loaded either way.
    if (!backdrop) PlayCutScene(style);
    LoadTimerWindow();
    // Black from the start, so the scene does not show before the intro; StartLevel or BeginPlay
    // takes it off.
    if (!backdrop) SetFadeOverlay(kOverlayOpaque);
}

// Each draw takes at most one step of the intro: StartLevel first, then the queued cut scenes one
// by one, then the wait for the last movie, then BeginPlay. The order of the tests matters,
// because introRunning is set during all of these steps.
void CGameWindow::drawHandle() {
    if (beginPending) {
        StartLevel();
    } else if (!cutScenes.empty()) {
        // The previous cut scene has ended once its modal is gone.
        TWindowManager* windows = TWindowManager::GetInstance();
        if (windows != nullptr && windows->GetTopModal() == GetModalParent()) PlayCutSceneFile();
    } else if (introRunning) {
        TWindow* movieWindow = ScreenChild(kMovieWindow);
        auto* movie = dynamic_cast<hxITheoraMovieWindow*>(movieWindow);
        // With no movie window there is nothing to wait for: the last cut scene was a splash,
        // there was none, or its movie is gone.
        if (movie == nullptr) {
            BeginPlay();
        } else if (movie->finishedGet()) {
            // The finished movie leaves its modal open. It is closed by a posted message, so the
            // window tree does not change in the middle of this draw.
            CloseModalLater(movieWindow->GetParent());
            BeginPlay();
        }
    }
    if (effectRoot) {
        hxEnd2dIfBegun block;
        block.begun = hxRendererGet()->begin2d();
        effectRoot->draw();
    }
}

bool CGameWindow::timerHandle() {
    if (introRunning) return true;
    const uint32_t now = Now();
    if (incidentalSounds) {
        // Counts down in milliseconds by the time since the last tick. From 300 with ticks 200
        // apart it goes to 100, then to -100, which plays a sound and sets a new delay; the
        // overshoot is not carried over.
        incidentalSounds->countdown -= static_cast<int32_t>(now - lastTickTime);
        if (incidentalSounds->countdown <= 0) {
            incidentalSounds->play();
            incidentalSounds->countdown = incidentalSounds->delayNext();
        }
    }
    hxWindowManagerGet()->invalidate();
    lastTickTime = now;
    return true;
}

// closeDown is what CloseLevel sends through the top modal; any other message is left unhandled.
bool CGameWindow::messageHandle(std::shared_ptr<hxCMessageQF> message) {
    if (!message || message->nameGet() != TString(kCloseDownMessage)) return false;
    OnCloseDown();
    return true;
}

bool CGameWindow::mouseMoveHandle(const hxPoint&) {
    return false;
}
bool CGameWindow::mouseUpHandle(const hxPoint&) {
    return false;
}
bool CGameWindow::mouseDownHandle(const hxPoint&) {
    return false;
}
bool CGameWindow::keyDownHandle(uint32_t) {
    return false;
}

// ---- level flow ------------------------------------------------------------------------

void CGameWindow::StartLevel() {
    // The title is centred near the top: on a screen 1024 wide, one 400 wide starts at 312.
    if (TWindow* title = ScreenChild(kTitleWindow)) {
        int32_t width = 0;
        hxPlatformGet()->screenInfoGet(&width, nullptr, nullptr);
        // When the platform gives no usable width, the root window's is taken instead.
        if (width <= 0 && Root() != nullptr) width = Root()->GetWidth();
        // A title wider than the screen starts at its left edge.
        title->MoveTo(std::max(0, (width - title->GetWidth()) / 2), kTitleTop);
    }
    UpdateObjects();
    if (BeginLevel()) {
        cutScenes.clear();
        RemoveFadeOverlay();
    } else if (!cutScenes.empty()) {
        if (TSoundManager* sound = TSoundManager::GetInstance()) {
            CSettings* settings = game::GetGameSettings();
            sound->SetVolume(settings != nullptr && settings->IsSoundOff() != 0 ? 0.0f : 1.0f);
        }
        // Silenced before the cut scene starts, so that no earlier sound plays over it.
        hxAudioManagerGet()->soundsStop(false);
        PlayCutSceneFile();
        // Cleared so the next draw moves on to the remaining cut scenes or the movie instead of
        // starting the level again.
        beginPending = false;
    } else {
        RemoveFadeOverlay();
        // The black overlay gives way to a fade that starts at full black.
        StartFade(true, false);
        beginPending = false;
    }
}

// Clearing introRunning is what lets timerHandle count and OnCloseDown store progress from here
// on.
void CGameWindow::BeginPlay() {
    introRunning = false;
    if (!music.IsEmpty()) hxAudioManagerGet()->musicPlay(music);
    if (!ambient.IsEmpty()) hxAudioManagerGet()->soundPlay(ambient, true, false, kAudioGroupEffects);
    RemoveFadeOverlay();
    // Taken now, or the first tick would charge the whole intro to the incidental sound countdown.
    lastTickTime = Now();
    levelRestarted = false;
}

// The flag is set before anything else, so a second call while the closing lines play is ignored.
// RestartAct clears it for the next round.
void CGameWindow::CompleteLevelOnce() {
    if (levelCompleting) return;
    levelCompleting = true;
    LevelEndStore();
    CompleteLevel();
}

// nextLevelName and leftByWayOut are set before LevelEndStore, which depends on both: the name is
// what gets stored as progress, and the flag keeps closing lines from being queued. An empty name
// makes CloseLevel restart the act.
void CGameWindow::CloseLevelTo(const TString& next) {
    if (levelCompleting) return;
    levelCompleting = true;
    leftByWayOut = true;
    nextLevelName = next;
    // A way out taken ends the act: where it leads is stored before the
    // fade, as a last find's level end is.
    LevelEndStore();
    CloseLevel();
}

// Sets the flags back to where initHandle leaves them for a played level, so the next draw runs
// StartLevel and the opening again. levelRestarted stays set until BeginPlay.
void CGameWindow::RestartAct() {
    levelCompleting = false;
    leftByWayOut = false;
    beginPending = true;
    introRunning = true;
    RefreshScene();
    levelRestarted = true;
}

void CGameWindow::CloseLevel() {
    // The act's closing lines, if any, have played.
    if (CSettings* settings = game::GetGameSettings()) settings->ClosingLinesRead();
    TWindowManager* windows = TWindowManager::GetInstance();
    // Sent before the branch below, since OnCloseDown reads levelCompleting and RestartAct would
    // already have cleared it.
    if (TModalWindow* top = windows != nullptr ? windows->GetTopModal() : nullptr)
        TWindow::SendMessageUp(top, new hxCMessageQF(kCloseDownMessage));
    // Without a next level the same act is played again.
    if (!nextLevelName.IsEmpty()) {
        StopTimer();
        StartFade(false, true);
    } else {
        RestartAct();
    }
}

// Stores the next level as progress when this one is really being finished: a reward is showing,
// or a Dialogue window exists while the level completes. A close during the intro or in the middle
// of play writes nothing, so the player comes back to this level.
void CGameWindow::OnCloseDown() {
    if (nextLevelName.IsEmpty() || introRunning) return;
    // A reward window stays in the tree, hidden, once it has handed over to
    // its dialogue: an earlier act's reward says nothing of this act, and a
    // player who leaves the second act must come back to it, not after it.
    auto* reward = KindCast<hxCRewardWindow>(ScreenChild(kRewardWindow));
    const bool rewarding = reward != nullptr && reward->IsShown();
    const bool dialogue = ScreenChild(kDialogueWindow) != nullptr;
    if (rewarding || (dialogue && levelCompleting)) WriteNextLevelProgress(nextLevelName);
}

void CGameWindow::WriteNextLevelProgress(const TString& level) {
    if (CSettings* settings = game::GetGameSettings()) settings->WriteUserProgress(level);
}

// Dims the scene under the closing lines when a reward follows, to the same strength
// ShowRewardScreen uses.
void CGameWindow::ClosingLinesDim() {
    if (ClosesWithReward()) SetFadeOverlay(kRewardOverlayAlpha);
}

// A played level uses the window two above it, as Grandparent does; a backdrop uses its own modal.
TWindow* CGameWindow::SheetHost() {
    if (backdrop) return GetModalParent();
    TWindow* holder = GetParent();
    return holder != nullptr ? holder->GetParent() : nullptr;
}

// Uses the reward window already in the tree, or dims the scene, runs the script in the top modal
// and looks the window up again by name. The level closes when the reward window calls
// FncLevelComplete.
void CGameWindow::ShowRewardScreen(const TString& name) {
    auto* reward = KindCast<hxCRewardWindow>(ScreenChild(kRewardWindow));
    if (reward == nullptr) {
        SetFadeOverlay(kRewardOverlayAlpha);
        TWindowManager* windows = TWindowManager::GetInstance();
        if (windows != nullptr) windows->DoLuaString(windows->GetTopModal(), kRewardScript);
        reward = KindCast<hxCRewardWindow>(ScreenChild(kRewardWindow));
    }
    if (reward == nullptr) {
        // Without a reward screen the level still closes.
        LogLine(FormatTyped("ERROR: no rewardScreen window for %s", name));
        CloseLevel();
        return;
    }
    reward->StartLevelComplete(name, new FncLevelComplete(this), this);
}

CFade* CGameWindow::OpenFade() {
    std::shared_ptr<hxIModalWindow> modal = hxEngineFactoryGet()->modalWindowCreate();
    if (!modal) return nullptr;
    modal->nameSet(kFadeModalName);
    hxIWindowManager* windows = hxWindowManagerGet();
    // Run before the push, so the modal already has its windows when it goes on top.
    windows->scriptFileRun(modal, kFadeScript);
    windows->modalPush(modal);
    TWindow* engine = modal->engineWindowGet();
    // Null when the script made no window of that name and type; StartFade then logs it and does
    // nothing.
    return engine != nullptr ? KindCast<CFade>(engine->FindChild(kFadeWindow, kAnyDepth)) : nullptr;
}

// Has three ways to go: in from black, out without a fade when the level sets noFade, or out
// through Reset with the next level's name, which is empty when toNext is false. noFade has no
// effect on fading in.
void CGameWindow::StartFade(bool fadeIn, bool toNext) {
    CFade* fade = OpenFade();
    if (fade == nullptr) {
        LogLine(FormatTyped("ERROR: %s made no fadeLogic window", TString(kFadeScript)));
        return;
    }
    if (fadeIn) {
        fade->SetTimer(CFade::kTickMs, 1);
        fade->level = CFade::kFullLevel;
        fade->direction = true;
        if (fade->overlay) fade->overlay->alphaSet(kFullOpacity);
    } else if (noFade) {
        hxIRenderer* renderer = hxRendererGet();
        // An open draw is ended before the close-down and begun again after it, so the close-down
        // runs outside the draw and the caller finds the renderer as it left it.
        const bool drawing = renderer->drawingGet();
        if (drawing) renderer->drawEnd();
        // Set before CloseDown, which takes no argument to name the level.
        fade->target = nextLevelName;
        fade->CloseDown();
        hxAudioManagerGet()->soundsStop(true);
        if (drawing) renderer->drawBegin();
    } else if (toNext) {
        fade->Reset(nextLevelName);
    } else {
        fade->Reset(TString());
    }
}

void CGameWindow::CloseModalLater(TWindow* modal) {
    TWindowManager* windows = TWindowManager::GetInstance();
    // Refuses null, the root window and a modal already waiting to be destroyed, so callers can
    // pass a parent they have not tested.
    if (windows == nullptr || modal == nullptr || modal == Root() || windows->IsPendingDestroy(modal)) return;
    // Delivered in the next update pass, which pops the modal down to it and
    // destroys it; one that closed itself meanwhile is not closed again.
    windows->PostMessage(new TMessage(kCloseWindow, modal->GetDebugId(), modal));
}

// The window two levels up is treated as the screen: the overlay, the timer and the dialogue are
// placed there.
TWindow* CGameWindow::Grandparent() const {
    TWindow* parent = GetParent();
    return parent != nullptr ? parent->GetParent() : nullptr;
}

// Replaces the overlay instead of stacking: alpha 80 after 255 leaves one overlay at 80. Without a
// grandparent window nothing changes, and an overlay already up stays.
void CGameWindow::SetFadeOverlay(int32_t alpha) {
    TWindow* screen = Grandparent();
    if (screen == nullptr) return;
    RemoveFadeOverlay();
    hxIEngineFactory* factory = hxEngineFactoryGet();
    std::shared_ptr<hxIImage> image = factory->imageCreate();
    if (!image) return;
    image->posSet(0, 0);
    image->sizeSet(kScreenWidth, kScreenHeight);

    hxIRenderer* renderer = hxRendererGet();
    const bool drawing = renderer->drawingGet();
    // The texture is created and filled outside a running draw, which is begun again afterwards
    // only if it was open before.
    if (drawing) renderer->drawEnd();
    image->textureSet(factory->textureCreate(kOverlayTextureWidth, kOverlayTextureHeight), kOverlayScale);
    if (std::shared_ptr<hxITexture> texture = image->textureGet()) {
        uint32_t* pixels = nullptr;
        uint32_t pitch = 0;
        if (texture->lockTex(&pixels, &pitch) && pixels != nullptr) {
            // Alpha goes in the top byte and the colour stays 0: 80 gives 0x50000000 and 255 gives
            // 0xFF000000. The clamp keeps an alpha out of range from spoiling the shift.
            const uint32_t black = static_cast<uint32_t>(std::clamp(alpha, 0, kOverlayOpaque)) << 24;
            // pitch is used as a row length in pixels, since it indexes a uint32_t pointer.
            for (int32_t y = 0; y < kOverlayTextureHeight; ++y)
                for (int32_t x = 0; x < kOverlayTextureWidth; ++x)
                    pixels[y * pitch + x] = black;
            texture->unlockTex();
        }
    }
    if (drawing) renderer->drawBegin();

    hxCWindowQF(screen).childAdopt(image);
    image->zOrderChange(kOrderFront);
    fadeOverlay = std::move(image);
}

void CGameWindow::RemoveFadeOverlay() {
    if (!fadeOverlay) return;
    // The local pointer keeps the overlay alive while it is taken down, and the member is already
    // empty by then, so a nested call would find nothing to remove.
    std::shared_ptr<hxIImage> overlay = std::move(fadeOverlay);
    fadeOverlay.reset();
    if (std::shared_ptr<hxCWindowQF> parent = overlay->parentGet()) parent->childOrphan(overlay);
    hxWindowManagerGet()->windowDestroy(overlay);
}

void CGameWindow::LoadTimerWindow() {
    TWindow* screen = Grandparent();
    TWindowManager* windows = TWindowManager::GetInstance();
    if (screen == nullptr || windows == nullptr) return;
    windows->DoLuaString(screen, kTimerScript);
    CTimer* timer = KindCast<CTimer>(screen->FindChild(kTimerWindow, kAnyDepth));
    if (timer == nullptr) return;
    const uint32_t now = Now();
    // Seconds become milliseconds: 120 gives 120000. The limit is raised to 0 before the cast,
    // which would turn a negative one into a huge number.
    timer->timeLimit = static_cast<uint32_t>(std::max(timeLimit, 0)) * kMsPerSecond;
    timer->startTime = now;
    timer->lastTick = now;
    timer->elapsed = 0;
    // The timer is loaded stopped; FncLevelBegin lets it run once the opening conversation is
    // over.
    timer->stopped = true;
    timer->pauseStart = now;
    timer->animationStart(0, hxIAnimTask::eREPEAT_FROM_NOW);
}

void CGameWindow::StopTimer() {
    CTimer* timer = GetTimerWindow();
    TWindowManager* windows = TWindowManager::GetInstance();
    if (timer == nullptr || windows == nullptr) return;
    // Out of the tree at once; deleted after the current event.
    if (TWindow* parent = timer->GetParent()) parent->RemoveChild(timer);
    windows->SafeDestroyWindow(timer);
}

CTimer* CGameWindow::GetTimerWindow() {
    return FindTimerWindow();
}

CConversationWindow* CGameWindow::GetDialogueWindow() {
    // Without a screen above the level nothing is loaded: the step is skipped.
    TWindow* screen = Grandparent();
    CConversationWindow* dialogue = screen != nullptr
                                        ? FindOrLoadDialogueWindow(screen)
                                        : KindCast<CConversationWindow>(ScreenChild(kDialogueWindow));
    // A dialogue shows above the black screen.
    if (fadeOverlay) fadeOverlay->zOrderChange(kOrderFront);
    return dialogue;
}

void CGameWindow::PauseTimer() {
    ResetCursor();
    if (CTimer* timer = GetTimerWindow()) timer->Pause();
}

// Brings the attached decorations in line with a sub-scene and act. Both conditions must hold, and
// an empty sub-scene stands for all of them.
void CGameWindow::ApplyLayeredEffects(const TString& subScene, const TString& act) {
    for (const std::unique_ptr<SLayeredEffect>& effect : layeredEffects) {
        if (!effect->subScene.IsEmpty() && effect->subScene != subScene)
            effect->detach(effectRoot);
        else if (ActListMatches(effect->acts, act))
            effect->attach(effectRoot);
        else
            effect->detach(effectRoot);
    }
}

bool CGameWindow::ActListMatches(const TString& list, const TString& act) {
    // A decoration without an act list is shown in every act.
    if (list.IsEmpty()) return true;
    const std::string text = list.c_str();
    if (text.find('-') == std::string::npos) return list == act;
    // Each name followed by "-" is compared; what follows the last "-" is not.
    size_t start = 0;
    // The list "first-second-" matches both first and second, while "first-second" matches first
    // alone. Whole names are compared, so "fir" matches neither list.
    for (size_t dash = text.find('-'); dash != std::string::npos; dash = text.find('-', start)) {
        if (text.compare(start, dash - start, act.c_str()) == 0 &&
            dash - start == static_cast<size_t>(act.ByteLength()))
            return true;
        start = dash + 1;
    }
    return false;
}

// Plays one queued name, as a splash when it contains .swf and as a movie otherwise. The name
// leaves the queue before it is played, so one that fails is not tried again and the flow moves
// on.
void CGameWindow::PlayCutSceneFile() {
    if (cutScenes.empty()) return;
    const TString name = cutScenes.front();
    cutScenes.pop_front();
    TWindowManager* windows = TWindowManager::GetInstance();
    if (windows == nullptr) return;
    // Remembered so that a modal the splash leaves behind can be told from the one that was on top
    // before.
    TModalWindow* before = windows->GetTopModal();
    if (std::string(name.c_str()).find(kSplashExtension) != std::string::npos) {
        TUiScript* script = windows->GetScript();
        if (script == nullptr) return;
        // The style is defined and made the default before the splash is called, so windows it
        // creates can take it up.
        script->DoLuaString(kSplashStyle);
        script->DoLuaString(kSplashStyleSet);
        // The name comes from level data: a value for the script, never text
        // of its code.
        game::CallScriptFunction(kSplashFunction, {name, "", kSplashMilliseconds});
        // Without a Flash host the splash ends at once; a level it left
        // behind would hold the flow.
        TModalWindow* top = windows->GetTopModal();
        // Only a new modal directly under the former top one is closed; with the top unchanged
        // there is nothing to clear away.
        if (top != before && top != nullptr && top->GetParent() == before) CloseModalLater(top);
        return;
    }
    windows->DoLuaString(before, kMovieModalFormat);
    // The window can be looked up right away, because the script above does not wait for the modal
    // to close. If it is missing, no movie starts and drawHandle goes on.
    auto* movie = dynamic_cast<hxITheoraMovieWindow*>(ScreenChild(kMovieWindow));
    if (movie != nullptr) movie->movieStart(name, true);
}
