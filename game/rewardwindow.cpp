/*
 * Runs the reward screen on one start time: timerHandle waits out showDelay, then dialogueDelay,
 * after which LoadDialogue passes the conversation on. StartLevelComplete must come first, since
 * it sets the delays, the start time and the continuation. The effects are built separately in
 * postChildrenInitHandle as children of one sprite, which drawHandle holds back while showDelay is
 * not zero.
 */
#include "game/rewardwindow.h"

#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "helix/hxianimtask.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifxsprite.h"
#include "helix/hxiplatform.h"
#include "helix/hxirenderer.h"
#include "helix/hxisprite.h"

using namespace ZB50;

namespace {

constexpr const char* kSparkles[] = {"fx/welldone/redsparkles.lua", "fx/welldone/greensparkles.lua",
                                     "fx/welldone/bluesparkles.lua"};
constexpr const char* kCongratsFormat = "fx/welldone/congrats%d.lua";
constexpr const char* kCongratsSecondFormat = "fx/welldone/congrats%db.lua";
constexpr const char* kCongratsSoundFormat = "audio/sfx/congratulations%d.ogg";
constexpr int32_t kSoundGroup = 0;

uint32_t Now() {
    return hxPlatformGet()->timeGet();
}

// 1 to choices.
int32_t DrawNumber(uint32_t choices) {
    // The remainder runs from 0 to choices - 1: a random 7 with 3 choices leaves 1 and gives 2.
    // choices must not be zero.
    return static_cast<int32_t>(hxPlatformGet()->randomGet() % choices) + 1;
}

} // namespace

hxCRewardWindow::~hxCRewardWindow() {
    delete continuation;
}

void hxCRewardWindow::StartLevelComplete(const TString& text, CConversationWindow::FncContinue* next,
                                         TWindow* level) {
    levelText = text;
    CConversationWindow::FncContinue* previous = continuation;
    continuation = next;
    // Passing the stored pointer again must not delete it, as it is still in use.
    if (previous != next) delete previous;
    levelWindow = level;
    // The raw pointer cannot tell whether the level window still exists, so this token is kept
    // beside it.
    mLevelAlive = level != nullptr ? level->GetAliveToken() : std::weak_ptr<const void>();
    startTime = Now();
    animationStart(0, hxIAnimTask::eREPEAT_FROM_NOW);
    dialogueDelay = DialogueDelayGet();
    showDelay = ShowDelayGet();
}

bool hxCRewardWindow::timerHandle() {
    const uint32_t now = Now();
    // Zero marks the pause as over. If a 750 ms pause is seen to end at 760, startTime moves there
    // and a 4000 ms dialogue delay ends no earlier than 4760. Unsigned subtraction stays right
    // when the counter wraps.
    if (showDelay != 0 && now - startTime >= showDelay) {
        showDelay = 0;
        startTime = now;
    }
    if (showDelay != 0 || now - startTime < dialogueDelay) return true;
    LoadDialogue();
    return false;
}

void hxCRewardWindow::LoadDialogue() {
    flagsSet(flagsGet() & ~kVisibleFlag);
    TWindow* context = nullptr;
    if (levelWindow != nullptr && !mLevelAlive.expired() && levelWindow->GetParent() != nullptr)
        context = levelWindow->GetParent()->GetParent();
    CConversationWindow::FncContinue* next = continuation;
    // Ownership leaves with next; a pointer left here would be deleted again by the destructor.
    continuation = nullptr;
    // Without a dialogue window the starter runs the continuation itself.
    StartConversation(context, levelText, next);
}

CRewardWindow::~CRewardWindow() = default;

void CRewardWindow::postChildrenInitHandle(hxIWindowStyle&) {
    // The sprite has to exist before the effects start, because AddEffect drops an effect that has
    // no parent.
    rewardSprite = hxEngineFactoryGet()->spriteCreate();
    if (rewardSprite) rewardSprite->posSet(hxV3d(kCentreX, kCentreY, kDepth));
    StartSparkles();
    StartCongratsEffect();
    PlayCongratulations();
}

void CRewardWindow::drawHandle() {
    if (showDelay != 0 || !rewardSprite) return;
    hxIRenderer* renderer = hxRendererGet();
    const bool began = renderer->begin2d();
    rewardSprite->draw();
    if (began) renderer->end2d();
}

void CRewardWindow::StartSparkles() {
    AddEffect(kSparkles[DrawNumber(kChoices) - 1]);
}

void CRewardWindow::StartCongratsEffect() {
    // One draw serves both scripts, so congrats2 is paired with congrats2b; the sound draws its
    // own number.
    const int32_t n = DrawNumber(kChoices);
    AddEffect(TString::Format(kCongratsFormat, n));
    AddEffect(TString::Format(kCongratsSecondFormat, n));
}

void CRewardWindow::PlayCongratulations() {
    PlaySound(TString::Format(kCongratsSoundFormat, DrawNumber(kChoices)));
}

void CRewardWindow::AddEffect(const TString& script) {
    std::shared_ptr<hxIFxSprite> effect = hxEngineFactoryGet()->fxSpriteCreate(script, 0, hxPoint(0, 0));
    if (!effect || !rewardSprite) return;
    std::shared_ptr<hxIAnimTask> task = animTaskGet();
    if (std::shared_ptr<hxIFxAnimTask> fxTask = effect->animTaskGet())
        fxTask->start(task ? task->clockGet() : nullptr);
    effect->posSet(hxV3d(0.0f, 0.0f, kDepth));
    rewardSprite->childAdd(effect);
}

void CRewardWindow::PlaySound(const TString& file) {
    hxAudioManagerGet()->soundPlay(file, false, false, kSoundGroup);
}
