/*
 * Binds the script's Lua globals to one settings object and carries each call through to the
 * preferences store, the progress record, the display, the sound or the running scene. The
 * constructor binds the globals, opens the store and selects the stored player; the destructor
 * takes the globals out again. A change of player goes to the store first and then through
 * UserSelected, which reads volumes and progress back for whoever the store calls current. Writes
 * that belong together are held, or left uncommitted until the last of them, so they reach the
 * store as one change.
 */
#include "game/settings.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/sound/soundmanager.h"
#include "engine/telemetry/gamestate.h"
#include "engine/ui/button.h"
#include "engine/ui/liveinstancebinding.h"
#include "engine/ui/luabinding.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "game/namelabel.h"
#include "game/scene/nimbrelhiddenobjectgame.h"
#include "game/scene/pickableobject.h"
#include "game/timer.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxcmessageqf.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxiprefsdb.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <iterator>
#include <vector>

using namespace ZB50;

namespace {

// Bound through the live-instance helper: settings made to replace others
// (a test's) keep it when the old ones go.
TLiveInstanceBinding& NameLabelBinding() {
    static TLiveInstanceBinding binding("SetNameLabel");
    return binding;
}

constexpr int32_t kGlobals = -1;
constexpr int32_t kCurrentUser = -2;
// The same number as kGlobals: a lookup made with it as the player reads the global entries, so
// code that must not do that tests for it first.
constexpr int32_t kNoUser = -1;

constexpr int32_t kDefaultLevel = 750;
// Levels are stored as whole thousandths: the default 750 becomes a volume of 0.75.
constexpr float kLevelScale = 1000.0f;
constexpr int32_t kSoundEffectsGroup = 0;
constexpr int32_t kMusicGroup = 1;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kMultisampleCount = 0;

// The current player's number is itself a global entry; code that needs the actual number rather
// than kCurrentUser can read it here.
constexpr const char* kCurUserKey = "curuser";
constexpr const char* kFullScreenKey = "fullscreen";
constexpr const char* kLetterboxKey = "letterbox";
constexpr const char* kNameKey = "name";
constexpr const char* kSoundLevelKey = "soundlevel";
constexpr const char* kMusicLevelKey = "musiclevel";
constexpr const char* kSoundOffKey = "soundoff";
constexpr const char* kCasualModeKey = "casualMode";
constexpr const char* kTutorialModeKey = "tutorialMode";
constexpr const char* kJournalTasksKey = "journalTasks";
constexpr const char* kJournalPageKey = "journalPage";
constexpr const char* kFairyLightsKey = "fairyLightsOn";
constexpr const char* kClosingLinesKey = "closingLines";
constexpr const char* kClosingSceneKey = "closingScene";
constexpr const char* kClosingPopUpsKey = "closingPopUps";
constexpr const char* kClosingPlaceKey = "closingPlace";
// What a new game keeps of a player's entries: the profile, not the game.
constexpr const char* kProfileKeys[] = {kNameKey,     kSoundLevelKey, kMusicLevelKey,
                                        kSoundOffKey, kCasualModeKey, kFairyLightsKey};
constexpr const char* kSceneWindowName = "hiddenObjectGame";
constexpr const char* kJournalPageFormat = "journal/journal%d.lua";
constexpr const char* kMuteState = "mute";
constexpr const char* kCloseDownMessage = "closeDown";

// (value + 1) modulo 2, never negative.
int32_t Toggled(int32_t value) {
    // An even value gives 1 and an odd one 0. The sum is made in 64 bits so that the highest int32
    // does not overflow, and the added 2 lifts a negative remainder: -2 gives -1 % 2 = -1, then 1.
    return static_cast<int32_t>(((static_cast<int64_t>(value) + 1) % 2 + 2) % 2);
}

// A toggle button below the top modal window, or null.
TButton* TopModalButton(const char* name) {
    TWindowManager* windows = TWindowManager::GetInstance();
    TModalWindow* top = windows != nullptr ? windows->GetTopModal() : nullptr;
    if (top == nullptr) return nullptr;
    // A child of that name that is not a button gives null as well.
    return dynamic_cast<TButton*>(top->FindChild(name, kAnyDepth));
}

bool ShownPressed(TButton* button) {
    return button != nullptr && button->GetState() == kButtonPressed;
}

void SwitchOff(TButton* button) {
    if (button != nullptr) button->SetToggleState(false);
}

} // namespace

// Makes a member callable from Lua under the given name. The name is kept as a pointer for the
// destructor, not copied, so it has to outlive this object, as a string literal does. Without a
// script nothing is bound or remembered.
template <class Obj, class R, class... A> void TSettings::Bind(const char* name, R (Obj::*member)(A...)) {
    lua_State* L = ScriptState();
    if (L == nullptr) return;
    BindMember(L, name, static_cast<Obj*>(this), member);
    mLuaGlobals.push_back(name);
}

TSettings::TSettings() : TSettings(nullptr) {}

TSettings::TSettings(std::shared_ptr<hxIPrefsDB> database) : mProgress(std::make_unique<TUserProgress>()) {
    BindLuaGlobals();
    NameLabelBinding().Add(this, &TSettings::SetNameLabel);
    // A store handed in is used as it is; the factory is asked only when there is none.
    if (database == nullptr) {
        if (hxIEngineFactory* factory = hxEngineFactoryGet()) database = factory->prefsDBCreate();
    }
    mPrefsDB = std::move(database);
    if (mPrefsDB == nullptr) return;
    const int32_t current = mPrefsDB->currentUserGet();
    const int32_t count = GetNumUsers();
    // A negative number passes this test too: with -1 stored, UserSelected just clears the items
    // and no player is chosen.
    if (current < count) {
        mPrefsDB->currentUserSet(current);
        UserSelected(current);
        return;
    }
    // A player number past the last (an earlier version's deletion killed
    // before its new choice was stored) names nobody: the game asks who is
    // playing rather than playing on as a player in no list.
    LogLine(FormatTyped("Warning: current player %d of %d players read as none", current, count));
    mPrefsDB->currentUserSet(kNoUser);
    // Committed at once, so the number past the end is not met again at the next start.
    mPrefsDB->commit();
    UserSelected(kNoUser);
}

// The globals point at this object, so none may outlive it.
TSettings::~TSettings() {
    NameLabelBinding().Remove(this);
    lua_State* L = ScriptState();
    if (L == nullptr) return;
    for (const char* name : mLuaGlobals) {
        // Setting a global to nil removes it, so a script that still calls the name gets a Lua
        // error instead of reaching a destroyed object.
        lua_pushnil(L);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
}

lua_State* TSettings::ScriptState() {
    TWindowManager* windows = TWindowManager::GetInstance();
    // A script of another type than TScript counts as none, and callers then skip their Lua work.
    auto* script = windows != nullptr ? dynamic_cast<TScript*>(windows->GetScript()) : nullptr;
    return script != nullptr ? script->GetOwnState() : nullptr;
}

// SetNameLabel is not in this list because it goes through its own live-instance binding, and
// CSettings adds its own global once this part of the object is built.
void TSettings::BindLuaGlobals() {
    Bind("theoraMoviePlay", &TSettings::theoraMoviePlay);
    Bind("casualModeSet", &TSettings::casualModeSet);
    Bind("GetJournalPage", &TSettings::GetJournalPage);
    Bind("cheatModeEnabled", &TSettings::cheatModeEnabled);
    Bind("PauseTimer", &TSettings::PauseTimer);
    Bind("GetCompletedLevelName", &TSettings::GetCompletedLevelName);
    Bind("ToggleFullScreen", &TSettings::ToggleFullScreen);
    Bind("ToggleLetterbox", &TSettings::ToggleLetterbox);
    Bind("ToggleSoundMute", &TSettings::ToggleSoundMute);
    Bind("GetNumUsers", &TSettings::GetNumUsers);
    Bind("PlayersUnread", &TSettings::PlayersUnread);
    Bind("CreateNewUser", &TSettings::CreateNewUser);
    Bind("SetCurrentUser", &TSettings::SetCurrentUser);
    Bind("ChangeCurrentUserName", &TSettings::ChangeCurrentUserName);
    Bind("DeleteUser", &TSettings::DeleteUser);
    Bind("HasCurrentUser", &TSettings::HasCurrentUser);
    Bind("IsNameInUse", &TSettings::IsNameInUse);
    Bind("QuitToMainMenu", &TSettings::QuitToMainMenu);
    Bind("BeginNewGame", &TSettings::BeginNewGame);
    Bind("GetClosingLines", &TSettings::GetClosingLines);
}

// Expects the store to hold the new choice already, since both the volumes and the progress are
// read for the store's current player. The items are cleared before the test, so choosing nobody
// also drops the previous player's items.
void TSettings::UserSelected(int32_t user) {
    mProgress->ClearItems();
    if (user < 0) return;
    ApplyVolumes();
    SyncUserProgress();
}

// The new player's entries and the choice of them as current reach the store
// in one commit: a kill part way would leave a player nobody chose, without
// their sound levels.
void TSettings::AddUser(const hxStr& name) {
    // Players are numbered from 0, so the count before the first write is the new player's number:
    // with players 0 to 2 it is 3.
    const int32_t user = GetNumUsers();
    mPrefsDB->commitsHold();
    mPrefsDB->stringSet(kNameKey, name, user, true);
    int32_t sound = kDefaultLevel;
    int32_t music = kDefaultLevel;
    int32_t soundOff = 0;
    // A new player takes over the sound levels and the mute switch of the player current until
    // now. They must be read before the choice moves, because kCurrentUser follows it.
    if (mPrefsDB->currentUserGet() >= 0) {
        sound = mPrefsDB->intGet(kSoundLevelKey, kDefaultLevel, kCurrentUser);
        music = mPrefsDB->intGet(kMusicLevelKey, kDefaultLevel, kCurrentUser);
        soundOff = mPrefsDB->intGet(kSoundOffKey, 0, kCurrentUser);
    }
    mPrefsDB->intSet(kSoundLevelKey, sound, user, true);
    mPrefsDB->intSet(kMusicLevelKey, music, user, true);
    mPrefsDB->intSet(kSoundOffKey, soundOff, user, true);
    mPrefsDB->intSet(kCasualModeKey, mCasualMode ? 1 : 0, user, true);
    // The sound entries have to be written by now: SetCurrentUser applies the volumes from the
    // store.
    if (user < GetNumUsers()) SetCurrentUser(user);
    mPrefsDB->intSet(kTutorialModeKey, mCasualMode ? 1 : 0, kCurrentUser, true);
    mPrefsDB->commitsRelease();
}

// Runs the given text as Lua code in the window script; without a script nothing happens.
void TSettings::theoraMoviePlay(const TString& chunk) {
    TWindowManager* windows = TWindowManager::GetInstance();
    if (windows != nullptr && windows->GetScript() != nullptr) windows->GetScript()->DoLuaString(chunk);
}

// The flag takes effect with the next new player.
void TSettings::casualModeSet(int32_t mode) {
    mCasualMode = mode == 1;
    // Without a top modal window, or without these buttons in it, both pointers are null; the
    // helpers accept that and just the flag changes.
    TButton* expert = TopModalButton("expert");
    TButton* casual = TopModalButton("casual");
    if (mode != 0) {
        SwitchOff(expert);
        if (ShownPressed(casual)) SwitchOff(casual);
    } else {
        if (ShownPressed(casual)) SwitchOff(expert);
        SwitchOff(casual);
    }
}

TString TSettings::GetJournalPage() {
    // A player with no page stored gets page 0, \"journal/journal0.lua\"; a stored 3 gives
    // \"journal/journal3.lua\".
    mJournalPage = TString::Format(kJournalPageFormat, mPrefsDB->intGet(kJournalPageKey, 0, kCurrentUser));
    return mJournalPage;
}

// The level's play time and hint recharge stand still from now until the
// timer's next count, which folds the pause away.
void TSettings::PauseTimer() {
    TWindowManager* windows = TWindowManager::GetInstance();
    TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
    if (root == nullptr) return;
    // A hidden-object scene pauses through its own method; the timer window is asked directly only
    // when no such scene is found.
    if (auto* scene = KindCast<CHiddenObjectGame>(root->FindChild(kSceneWindowName, kAnyDepth))) {
        scene->PauseTimer();
        return;
    }
    if (CTimer* timer = FindTimerWindow()) timer->Pause();
}

TString TSettings::GetCompletedLevelName() {
    return mProgress->GetCurrentLevel();
}

bool TSettings::ToggleFullScreen() {
    TPlatform* platform = TPlatform::GetInstance();
    if (platform == nullptr) return false;
    const bool on = !platform->IsFullScreen();
    // The choice is stored after the platform has accepted it, so a refused switch leaves the
    // stored setting as it was.
    if (!platform->SetFullScreen(on)) return false;
    mPrefsDB->intSet(kFullScreenKey, on ? 1 : 0, kGlobals, true);
    return true;
}

bool TSettings::ToggleLetterbox() {
    TPlatform* platform = TPlatform::GetInstance();
    if (platform == nullptr) return false;
    const bool on = !platform->GetLetterbox();
    // Same order as for full screen: a refused change returns false and stores nothing.
    if (!platform->SetLetterbox(on)) return false;
    mPrefsDB->intSet(kLetterboxKey, on ? 1 : 0, kGlobals, true);
    return true;
}

void TSettings::ToggleSoundMute() {
    const int32_t user = mPrefsDB->intGet(kCurUserKey, kNoUser, kGlobals);
    const int32_t soundOff = Toggled(mPrefsDB->intGet(kSoundOffKey, 0, user));
    TGameState* hub = TGameState::Instance();
    // The hub is told before the volume is set, because the volume below follows the hub's
    // QueryMuteGame answer and not soundOff itself.
    if (hub != nullptr) hub->SetStateInt(kMuteState, soundOff);
    mPrefsDB->intSet(kSoundOffKey, soundOff, user, true);
    if (TSoundManager* sound = TSoundManager::GetInstance())
        sound->SetVolume(hub != nullptr && hub->QueryMuteGame() ? 0.0f : 1.0f);
}

bool TSettings::PlayersUnread() {
    return mPrefsDB->playersUnreadGet();
}

int32_t TSettings::GetNumUsers() {
    // Signed on purpose for the comparisons with player numbers: against an unsigned count, -1
    // would turn into a huge number and count as past the end.
    return static_cast<int32_t>(mPrefsDB->userCountGet());
}

// A negative number leaves no player selected.
void TSettings::SetCurrentUser(int32_t user) {
    // A number at or past the count changes nothing, not even the items; any negative one is
    // stored as -1.
    if (user >= GetNumUsers()) return;
    if (user < 0) user = kNoUser;
    // The store comes first, since UserSelected loads for the player the store names. No commit is
    // asked for here; a caller that needs one asks itself, as DeleteUser does.
    mPrefsDB->currentUserSet(user);
    UserSelected(user);
}

void TSettings::ChangeCurrentUserName(const TString& name) {
    mPrefsDB->stringSet(kNameKey, name, kCurrentUser, true);
}

// A number with no player deletes nothing (the store refuses it) but still
// moves the choice, as a real deletion does. The deletion and the new choice
// reach the store in one commit: a kill between two would leave the deleted
// player's number current.
void TSettings::DeleteUser(int32_t user) {
    mPrefsDB->commitsHold();
    // The deletion comes before the new choice so that GetNumUsers counts the players left.
    // Deleting 2 chooses 1; deleting 0 of three chooses the last of the two left, number 1;
    // deleting the only player gives 0 - 1 = -1, nobody.
    mPrefsDB->userDelete(user);
    mProgress->ClearItems();
    // Tested before subtracting: the script's number may be the lowest int.
    SetCurrentUser(user > 0 ? user - 1 : GetNumUsers() - 1);
    // SetCurrentUser asks for no commit, so it is asked for here, while the hold still covers both
    // changes.
    mPrefsDB->commit();
    mPrefsDB->commitsRelease();
}

bool TSettings::HasCurrentUser() {
    const int32_t current = mPrefsDB->currentUserGet();
    return current >= 0 && current < GetNumUsers();
}

void TSettings::SetNameLabel(const TString& window, const TString& name, const TString& label) {
    game::SetNameLabelByName(window, name, label);
}

// Names match byte for byte, case counted.
bool TSettings::IsNameInUse(const TString& name) {
    // The current player is checked like the others, so a player's own unchanged name counts as in
    // use. AddUser and ChangeCurrentUserName do not ask this themselves; a script that wants
    // unique names asks first.
    const int32_t count = GetNumUsers();
    for (int32_t user = 0; user < count; ++user) {
        if (std::strcmp(GetUserName(user).c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

// Works on the engine's modal stack: the framework hands out no modal
// windows yet.
void TSettings::QuitToMainMenu() {
    TWindowManager* windows = TWindowManager::GetInstance();
    if (windows == nullptr) return;
    // Each round closes the top modal window. The loop ends when there is none, when the top one
    // has no parent, or when its parent is the root window, so the lowest modal window stays open.
    for (;;) {
        TModalWindow* top = windows->GetTopModal();
        if (top == nullptr) return;
        TWindow* parent = top->GetParent();
        if (parent == nullptr) return;
        const TWindow* screen = windows->GetRootWindow();
        if (screen != nullptr && parent->GetDebugId() == screen->GetDebugId()) return;
        // Taken before the message goes out, so that the pop works by name and does not need the
        // window again.
        const TString id = top->GetDebugId();
        // The window hears of its closing while it is still on the stack; the pop comes after.
        TWindow::SendMessageUp(top, new hxCMessageQF(kCloseDownMessage));
        windows->DoPopModal(id);
        if (hxCAudioManagerQF* audio = hxAudioManagerGet()) audio->soundsStop(false);
    }
}

void TSettings::ApplyDisplaySettings() {
    // With nothing stored the game starts in full screen and without letterbox. Any stored value
    // other than 1 means off.
    const bool fullScreen = mPrefsDB->intGet(kFullScreenKey, 1, kGlobals) == 1;
    const bool letterbox = mPrefsDB->intGet(kLetterboxKey, 0, kGlobals) == 1;
    if (TPlatform* platform = TPlatform::GetInstance())
        platform->InitDisplay(kScreenWidth, kScreenHeight, fullScreen, letterbox, kMultisampleCount);
    ApplyVolumes();
}

void TSettings::OnFullScreenToggled() {
    TPlatform* platform = TPlatform::GetInstance();
    if (platform == nullptr) return;
    // Records the state the platform is already in; unlike ToggleFullScreen it switches nothing.
    mPrefsDB->intSet(kFullScreenKey, platform->IsFullScreen() ? 1 : 0, kGlobals, true);
}

void TSettings::ApplyVolumes() {
    TSoundManager* sound = TSoundManager::GetInstance();
    if (sound == nullptr) return;
    const int32_t effects = mPrefsDB->intGet(kSoundLevelKey, kDefaultLevel, kCurrentUser);
    const int32_t music = mPrefsDB->intGet(kMusicLevelKey, kDefaultLevel, kCurrentUser);
    const int32_t soundOff = mPrefsDB->intGet(kSoundOffKey, 0, kCurrentUser);
    // The two groups carry the levels, while the mute works through the overall volume. Muting
    // therefore leaves the group levels alone, and they hold again once the overall volume is back
    // at 1.
    sound->SetGroupVolume(kSoundEffectsGroup, static_cast<float>(effects) / kLevelScale);
    sound->SetGroupVolume(kMusicGroup, static_cast<float>(music) / kLevelScale);
    sound->SetVolume(soundOff == 0 ? 1.0f : 0.0f);
}

int32_t TSettings::IsSoundOff() {
    const int32_t user = mPrefsDB->intGet(kCurUserKey, kNoUser, kGlobals);
    // No player means sound on. The test also keeps the second lookup from reading a global entry,
    // as kNoUser and kGlobals are the same number.
    return user == kNoUser ? 0 : mPrefsDB->intGet(kSoundOffKey, 0, user);
}

hxStr TSettings::GetCurrentUserName() {
    return mPrefsDB->stringGet(kNameKey, "", kCurrentUser);
}

hxStr TSettings::GetUserName(int32_t user) {
    return mPrefsDB->stringGet(kNameKey, "", user);
}

void TSettings::SetJournalTasks(const hxStr& tasks, bool commit) {
    mPrefsDB->stringSet(kJournalTasksKey, tasks, kCurrentUser, commit);
}

// Tasks of objects renamed since the player struck them stay struck.
hxStr TSettings::GetJournalTasks() {
    // The renaming is applied to the text handed out at each read; nothing is written back to the
    // store here.
    return RenamedTasksApply(mPrefsDB->stringGet(kJournalTasksKey, "", kCurrentUser));
}

void TSettings::UnlockJournalPage(int32_t page) {
    // The stored page only rises: with 3 stored, unlocking 2 or 3 writes nothing and unlocking 4
    // stores 4. Coming back to an earlier page's trigger cannot take later pages away.
    if (mPrefsDB->intGet(kJournalPageKey, 0, kCurrentUser) < page)
        mPrefsDB->intSet(kJournalPageKey, page, kCurrentUser, true);
}

TString TSettings::GetClosingLines() {
    return mPrefsDB ? mPrefsDB->stringGet(kClosingLinesKey, "", kCurrentUser) : TString();
}

void TSettings::SetClosingLines(const hxStr& conversation, bool commit) {
    if (mPrefsDB) mPrefsDB->stringSet(kClosingLinesKey, conversation, kCurrentUser, commit);
}

void TSettings::ClosingLinesRead() {
    // With all four entries empty there is nothing to clear, and the commit is saved.
    if (GetClosingLines().IsEmpty() && GetClosingScene().IsEmpty() && GetClosingPopUps().IsEmpty() &&
        mPrefsDB->stringGet(kClosingPlaceKey, "", kCurrentUser).IsEmpty())
        return;
    // The scene's three entries are cleared without a commit and the lines last with one, so all
    // four go together. In the other order the scene's entries would wait for some later commit.
    SetClosingScene("", "", "");
    SetClosingLines("", true);
}

TString TSettings::GetClosingScene() {
    return mPrefsDB ? mPrefsDB->stringGet(kClosingSceneKey, "", kCurrentUser) : TString();
}

TString TSettings::GetClosingPopUps() {
    return mPrefsDB ? mPrefsDB->stringGet(kClosingPopUpsKey, "", kCurrentUser) : TString();
}

void TSettings::SetClosingScene(const hxStr& picture, const hxStr& place, const hxStr& popUps) {
    if (!mPrefsDB) return;
    mPrefsDB->stringSet(kClosingSceneKey, picture, kCurrentUser, false);
    mPrefsDB->stringSet(kClosingPlaceKey, place, kCurrentUser, false);
    mPrefsDB->stringSet(kClosingPopUpsKey, popUps, kCurrentUser, false);
}

TString TSettings::ClosingPlaceText(const ClosingPlace& place) {
    // One field a line, in the order GetClosingPlace reads them: script, level, act, close-up
    // number and, if there is one, the board. The line break is the separator, so a break inside
    // script, level or act would shift the fields after it.
    const TString text = FormatTyped("%s\n%s\n%s\n%d", place.script, place.level, place.act, place.subScene);
    // A board is one line: a board text with a line break is not stored.
    if (place.board.IsEmpty() || std::string(place.board.c_str()).find('\n') != std::string::npos) return text;
    return FormatTyped("%s\n%s", text, place.board);
}

bool TSettings::HasClosingPlace() {
    return mPrefsDB && !mPrefsDB->stringGet(kClosingPlaceKey, "", kCurrentUser).IsEmpty();
}

bool TSettings::GetClosingPlace(ClosingPlace& place) {
    const std::string text = mPrefsDB ? mPrefsDB->stringGet(kClosingPlaceKey, "", kCurrentUser).c_str() : "";
    std::vector<std::string> parts;
    // Cuts the text at its line breaks. The test with <= keeps an empty last field:
    // \"a\\nb\\nc\\n\" gives four parts, the fourth empty. Up to six parts are collected, one more
    // than a place can have, so that a text with too many lines shows as such below instead of
    // passing for a whole one.
    for (size_t at = 0; at <= text.size() && parts.size() <= 5;) {
        const size_t end = std::min(text.find('\n', at), text.size());
        parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // None stored (an earlier version's puzzle) says nothing.
    if (text.empty()) return false;
    // Logs the length of the damaged text, not its content, and returns false so that each check
    // can return it directly.
    auto damaged = [&] {
        LogLine(FormatTyped("Warning: the closing lines' scene is stored damaged (%d bytes); not built",
                            int(text.size())));
        return false;
    };
    // Four parts are a place without a board and five one with it; the script, the level and the
    // act must not be empty.
    if ((parts.size() != 4 && parts.size() != 5) || parts[0].empty() || parts[1].empty() || parts[2].empty())
        return damaged();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would make a
    // good number look damaged.
    errno = 0;
    const long subScene = std::strtol(parts[3].c_str(), &end, 10);
    // The whole part has to be a number: \"12x\" stops at the x. An empty part is tested
    // separately, because strtol reads it as 0 with nothing left over. Where long has 32 bits the
    // comparison with INT32_MAX cannot catch a number too large, but errno does.
    if (parts[3].empty() || *end != '\0' || errno != 0 || subScene < 0 || subScene > INT32_MAX) return damaged();
    // The caller's place is written only after every check has passed; a false return leaves it as
    // it was. Four parts set an empty board.
    place = {parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), int32_t(subScene),
             parts.size() == 5 ? parts[4].c_str() : ""};
    return true;
}

void TSettings::ClosingPopUpsShown() {
    // Clears just the pop-ups, and commits only if some were stored; the lines, picture and place
    // stay until ClosingLinesRead.
    if (mPrefsDB && !GetClosingPopUps().IsEmpty()) mPrefsDB->stringSet(kClosingPopUpsKey, "", kCurrentUser, true);
}

void TSettings::WriteUserProgress(const hxStr& level) {
    // The current player is asked for at each call here and in the methods below, so the progress
    // record works against whoever is chosen at that moment.
    mProgress->WriteCurrentLevel(*mPrefsDB, mPrefsDB->currentUserGet(), level);
}

void TSettings::StoreSceneState() {
    mProgress->Save(*mPrefsDB, mPrefsDB->currentUserGet());
}

void TSettings::ReloadProgressMaps() {
    mProgress->ResetItems(*mPrefsDB, mPrefsDB->currentUserGet());
}

void TSettings::SyncUserProgress() {
    mProgress->Load(*mPrefsDB, mPrefsDB->currentUserGet());
}

void TSettings::ReloadUserProgress() {
    // The completed flag is kept in this object and not in the progress record, so it has to be
    // reset beside it.
    mGameCompleted = false;
    mProgress->ResetAll(*mPrefsDB, mPrefsDB->currentUserGet());
}

void TSettings::BeginNewGame() {
    // Reset even when no player is chosen; everything after the next test needs one.
    mGameCompleted = false;
    const int32_t user = mPrefsDB->currentUserGet();
    if (user < 0) return;
    // A new player's tutorial follows the mode they were made in.
    const int32_t casual = mPrefsDB->intGet(kCasualModeKey, mCasualMode ? 1 : 0, user) == 1 ? 1 : 0;
    // The tutorial mode is not among the profile keys, so it is written after the clearing; before
    // it, the entry would be wiped again. The commit follows both, which keeps a cleared player
    // without a tutorial mode out of the store.
    mPrefsDB->userClear(user, std::vector<hxStr>(std::begin(kProfileKeys), std::end(kProfileKeys)));
    mPrefsDB->intSet(kTutorialModeKey, casual, user);
    mPrefsDB->commit();
    // Read again from the cleared entries, so that the record in memory does not carry the old
    // game's progress into the next save.
    mProgress->Load(*mPrefsDB, user);
}

CSettings::CSettings() : CSettings(nullptr) {}

CSettings::CSettings(std::shared_ptr<hxIPrefsDB> database) : TSettings(std::move(database)) {
    // The base constructor has finished here, so the object can be bound as a CSettings. The name
    // joins the same list as the others, and the base destructor removes it with them.
    Bind("ToggleFairyLights", &CSettings::ToggleFairyLights);
}

void CSettings::AddUserWithLights(const hxStr& name) {
    AddUser(name);
    // With no entry stored the switch counts as 0, so one toggle turns the lights on for a new
    // player.
    ToggleFairyLights();
}

// A running scene of the game shows the new state at once.
void CSettings::ToggleFairyLights() {
    const int32_t user = GetPrefsDB()->intGet(kCurUserKey, kNoUser, kGlobals);
    const int32_t lights = Toggled(GetPrefsDB()->intGet(kFairyLightsKey, 0, user));
    // Stored before the scene is looked for, so the choice counts whether or not a scene is
    // running.
    GetPrefsDB()->intSet(kFairyLightsKey, lights, user, true);
    TWindowManager* windows = TWindowManager::GetInstance();
    TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
    // The found scene is used only as a test that this game's own kind of scene is up; the lights
    // are set through a static method. In another scene, or in none, the new state is just stored.
    if (root != nullptr && KindCast<CNimbrelHiddenObjectGame>(root->FindChild(kSceneWindowName, kAnyDepth)))
        CNimbrelHiddenObjectGame::SetHiddenGuiLights(lights == 1);
}
