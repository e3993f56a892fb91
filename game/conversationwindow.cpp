/*
 * Plays a conversation out of the string table, one numbered line per step. StartConversation
 * finds or loads the dialogue window and calls Begin, which resets the line counter and takes the
 * first step through conversationAdvance. Each step stops the running speech, looks for the next
 * line among the characters, shows its text and portrait and queues its speech, which timerHandle
 * starts. When no character has the next line, EndConversation runs the continuation and then
 * removes the window, unless the continuation began another conversation in it.
 */
#include "game/conversationwindow.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/ui/liveinstancebinding.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "game/gamestrings.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxiimage.h"
#include "helix/hxistringtable.h"
#include "helix/hxitext.h"

#include <memory>

using namespace ZB50;

namespace {

constexpr const char* kAdvanceGlobal = "conversationAdvance";
constexpr const char* kDialogueName = "Dialogue";
constexpr const char* kDialogueScript = "ReadFile('scripts/dialogue.lua')";
constexpr const char* kTextName = "convTxt";
constexpr const char* kPortraitName = "convMugShotImg";
constexpr const char* kLineKeyFormat = "%sc%dm%d";
constexpr const char* kPortraitFormat = "conversation/character%d";
constexpr const char* kSpeechFolder = "audio/speech/";
constexpr float kPortraitScale = 1.0f;
constexpr int32_t kSpeechGroup = 0;

// One binding shared by all dialogue windows, made on first use; the constructor adds a window to
// it and the destructor must take it out again, or the Lua global could reach a dead window.
TLiveInstanceBinding& AdvanceBinding() {
    static TLiveInstanceBinding binding(kAdvanceGlobal);
    return binding;
}

TWindow* Root() {
    TWindowManager* windows = TWindowManager::GetInstance();
    return windows != nullptr ? windows->GetRootWindow() : nullptr;
}

CConversationWindow* FindDialogueWindow() {
    TWindow* root = Root();
    return root != nullptr ? KindCast<CConversationWindow>(root->FindChild(kDialogueName, kAnyDepth))
                           : nullptr;
}

} // namespace

CConversationWindow::CConversationWindow() {
    AdvanceBinding().Add(this, &CConversationWindow::conversationAdvance);
    SetSize(kWidth, kHeight);
}

CConversationWindow::~CConversationWindow() {
    AdvanceBinding().Remove(this);
    delete continuation;
}

void CConversationWindow::Begin(const TString& name, FncContinue* next) {
    ++mBegun;
    conversationName = name;
    lineNumber = 0;
    // The field gets the new pointer before the old object is deleted, so a destructor that looks
    // back here does not find a dying continuation. Passing the same pointer again keeps it.
    FncContinue* previous = continuation;
    continuation = next;
    if (previous != next) delete previous;
    conversationAdvance();
}

void CConversationWindow::conversationAdvance() {
    StopSpeech();
    // Text and portrait are siblings of this window, not its children, so both are looked up
    // through the parent.
    std::shared_ptr<hxCWindowQF> parent = parentGet();
    std::shared_ptr<hxCWindowQF> textWindow = parent ? parent->childGet(kTextName) : nullptr;
    std::shared_ptr<hxCWindowQF> portraitWindow = parent ? parent->childGet(kPortraitName) : nullptr;
    std::shared_ptr<hxIText> text = textWindow ? textWindow->hxTextFromWindow() : nullptr;
    std::shared_ptr<hxIImage> portrait = portraitWindow ? portraitWindow->hxImageFromWindow() : nullptr;
    if (!text || text->engineWindowGet() == nullptr || !portrait || portrait->engineWindowGet() == nullptr) {
        // The conversation cannot show; end it so the level goes on.
        LogLine(FormatTyped(
            "ERROR: dialogue %s has no text window \"convTxt\" or image window \"convMugShotImg\"",
            conversationName));
        EndConversation();
        return;
    }
    text->flagsSet(text->flagsGet() | kTextEnabled);
    ++lineNumber;

    std::shared_ptr<hxIStringTable> strings = GameStringTable();
    // The table answers an unknown key with this text, so comparing with it is how a line is found
    // to be absent.
    const hxStr missing = strings->missingTextGet();
    TString key = TString::Format(kLineKeyFormat, conversationName.c_str(), speaker, lineNumber);
    hxStr line = strings->stringGet(key);
    if (line == missing) {
        // The search goes once round the characters, starting after the current one: from speaker
        // 2 it tries 3 to 25, then 1, and gives up on reaching 2 again. A speaker with several
        // lines in a row is found without searching.
        const int32_t first = speaker;
        for (;;) {
            speaker = speaker == speakerCount ? 1 : speaker + 1;
            if (speaker == first) {
                // The window may be gone after this call, so nothing of it may be touched before
                // returning.
                EndConversation();
                return;
            }
            key = TString::Format(kLineKeyFormat, conversationName.c_str(), speaker, lineNumber);
            line = strings->stringGet(key);
            if (line != missing) break;
        }
    }
    text->textSet(line);
    portrait->textureSet(hxEngineFactoryGet()->textureLoad(TString::Format(kPortraitFormat, speaker)),
                         kPortraitScale);
    QueueSpeech(key);
}

void CConversationWindow::EndConversation() {
    // Taken out first: a Begin or a step from inside the continuation, or
    // any later one, neither runs it again nor deletes it while it runs.
    std::unique_ptr<FncContinue> next(continuation);
    continuation = nullptr;
    // The continuation may destroy this window. The token is taken before it runs and tested first
    // afterwards, so mBegun is read only while the window still lives.
    std::weak_ptr<const void> alive = GetAliveToken();
    const uint32_t begun = mBegun;
    if (next) (*next)();
    // A conversation begun from inside the continuation plays on here.
    if (alive.expired() || mBegun != begun) return;
    TWindow* parent = GetParent();
    TWindowManager* windows = TWindowManager::GetInstance();
    if (parent == nullptr || windows == nullptr) return;
    // Once out of the tree the window is no longer found by name, so the next StartConversation
    // loads a fresh one.
    parent->RemoveChild(this);
    windows->SafeDestroyWindow(this);
}

void CConversationWindow::postChildrenInitHandle(hxIWindowStyle&) {
    animationStart(0, hxIAnimTask::eREPEAT_FROM_NOW);
}

bool CConversationWindow::timerHandle() {
    if (pendingSpeech.IsEmpty()) return true;
    StopSpeech();
    hxAudioManagerGet()->soundPlay(pendingSpeech, false, true, kSpeechGroup);
    playingSpeech = pendingSpeech;
    // Emptied so that later ticks do not start the same speech again.
    pendingSpeech = TString();
    return true;
}

void CConversationWindow::StopSpeech() {
    if (playingSpeech.IsEmpty()) return;
    hxCAudioManagerQF* audio = hxAudioManagerGet();
    if (!audio->soundPlayingGet(playingSpeech)) return;
    audio->soundStop(playingSpeech);
    playingSpeech = TString();
}

bool CConversationWindow::HasLines(const TString& name) {
    std::shared_ptr<hxIStringTable> strings = GameStringTable();
    if (!strings || name.IsEmpty()) return false;
    const hxStr missing = strings->missingTextGet();
    for (int32_t speaker = 1; speaker <= kSpeakerCount; ++speaker)
        if (strings->stringGet(TString::Format(kLineKeyFormat, name.c_str(), speaker, 1)) != missing) return true;
    return false;
}

TString CConversationWindow::SpeechPath(const TString& key) {
    return TString(kSpeechFolder) + key;
}

void CConversationWindow::QueueSpeech(const TString& key) {
    pendingSpeech = SpeechPath(key);
}

CConversationWindow* FindOrLoadDialogueWindow(TWindow* context) {
    if (CConversationWindow* dialogue = FindDialogueWindow()) return dialogue;
    TWindowManager* windows = TWindowManager::GetInstance();
    if (windows == nullptr) return nullptr;
    if (context == nullptr) context = windows->GetRootWindow();
    if (context == nullptr) return nullptr;
    windows->DoLuaString(context, kDialogueScript);
    // The script's result is only known from the tree, so the search under the root is simply
    // repeated.
    return FindDialogueWindow();
}

bool StartConversation(TWindow* context, const TString& name, CConversationWindow::FncContinue* next) {
    CConversationWindow* dialogue = FindOrLoadDialogueWindow(context);
    if (dialogue == nullptr) {
        LogLine(FormatTyped("ERROR: no Dialogue window for the conversation %s", name));
        std::unique_ptr<CConversationWindow::FncContinue> owned(next);
        if (owned) (*owned)();
        return false;
    }
    // A conversation without lines ends inside Begin, so the continuation may already have run
    // when this returns true.
    dialogue->Begin(name, next);
    return true;
}
