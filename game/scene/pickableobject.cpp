/*
 * Turns layer names into scene objects and carries those objects through attachment, picks, act
 * changes and saved text. The constructor splits the name first; records, journal keys and
 * entrance numbers then work on the shortened name. A pick enters at TryFind, passes the scene's
 * tutorial and ends in foundHandle, which sets found and may strike a journal task. The flags tie
 * the steps together: hitTest fails until layerAttach has set attached, and found or inactive
 * objects drop out of later steps. For close-ups, SubSceneEntranceCollect has to fill its two
 * lists before SubSceneExclude reads them.
 */
#include "game/scene/pickableobject.h"

#include "engine/platform/log.h"
#include "game/gamesettings.h"
#include "game/scene/actionobject.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/otherobjects.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/scene/tutorialmanager.h"
#include "game/scene/tutorialobject.h"
#include "game/settings.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "helix/hxidrawspec.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifile.h"
#include "helix/hxiplatform.h"
#include "helix/hxisprite.h"
#include "helix/hxistringtable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <typeinfo>

using ZB50::kFindReverse;
using ZB50::LogLine;
using ZB50::TString;

namespace {

constexpr char kFindSound[] = "audio/sfx/find.ogg";
// Searched for anywhere in a name, not only at its start, so a name that merely contains these
// letters is split as well.
constexpr char kActTag[] = "ACT";
// Follows the name's tail to form a string table label: "PCK-coin" gives "coinTask".
constexpr char kJournalTaskSuffix[] = "Task";
// Each struck task in the player's list ends so.
constexpr char kJournalTaskEnd[] = "-";

// Layers renamed since players saved, former name first.
struct SRenamedObject {
    const char* former;
    const char* name;
};
constexpr SRenamedObject kRenamedObjects[] = {
    // The garden's lucky coin became the clover locket, leaving the HUD's
    // charm coin the only coin.
    {"PCK-lucky_coin", "PCK-clover_locket"},
};

// The first struck task of the key at or after from: at the start or after
// a task's "-", so "coinTask-" is not found in "lucky_coinTask-".
int32_t TaskFind(const hxStr& tasks, const hxStr& key, int32_t from = 0) {
    // Steps on by one character after a rejected match, so a proper key further along is still
    // reached.
    for (int32_t at = tasks.Find(key, 0, from); at >= 0; at = tasks.Find(key, 0, at + 1))
        if (at == 0 || tasks.CharAt(at - 1) == kJournalTaskEnd[0]) return at;
    return -1;
}

// The key as it stands in the struck list, closing "-" included: "PCK-lucky_coin" gives
// "lucky_coinTask-".
hxStr TaskKeyGet(const char* layerName) {
    return NameTailGet(layerName) + kJournalTaskSuffix + kJournalTaskEnd;
}

// Every occurrence the finder gives becomes the new text. The result is
// built in one pass: an edit in place per occurrence would move the rest of
// a stored text, up to a megabyte, each time.
template <class Finder>
hxStr Renamed(const hxStr& text, const hxStr& former, const hxStr& name, Finder find) {
    // Text that already knows the new name is left whole; renaming on top of it would give two
    // records for one object.
    if (find(text, name, 0) >= 0) return text;
    std::string out;
    int32_t copied = 0;
    // Searches the unchanged source text, so the finder's look at the character before a match
    // sees the original neighbour. For "PCK-lucky_coin 1 1End " the match at 0 sets copied to 14,
    // and the tail " 1 1End " is appended after the loop.
    for (int32_t at = find(text, former, 0); at >= 0; at = find(text, former, at + former.Length())) {
        out += text.Mid(copied, at - copied).c_str();
        out += name.c_str();
        copied = at + former.Length();
    }
    // The former name is not empty, so a match always moves copied past 0; 0 here means nothing
    // was replaced.
    if (copied == 0) return text;
    out += text.Mid(copied, -1).c_str();
    return hxStr(out.data(), int32_t(out.size()));
}

// "ACT" followed by one or more decimal digits.
bool IsActName(const hxStr& text) {
    // Only decides whether the constructor logs a warning. "ACT12" passes; "ACT" alone and "ACT1a"
    // do not.
    const std::string s = text.c_str();
    if (s.size() <= 3 || s.compare(0, 3, kActTag) != 0) return false;
    return std::all_of(s.begin() + 3, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The string table's text for the label, or empty when it has none.
hxStr TableTextGet(const hxStr& label) {
    hxIPlatform* platform = hxPlatformGet();
    std::shared_ptr<hxIStringTable> table = platform != nullptr ? platform->stringTableGet() : nullptr;
    if (!table) return hxStr();
    hxStr text = table->stringGet(label);
    // The table answers an unknown label with a fixed missing text, which is turned into an empty
    // string so that callers can test for it.
    return text == table->missingTextGet() ? hxStr() : text;
}

// Without a scene the act is empty, and inActGet then accepts only objects that have no act group.
hxStr ScenesActGet(const hxCPickableObject* object) {
    return object->scene != nullptr ? object->scene->act : hxStr();
}

} // namespace

hxCPickableObject::hxCPickableObject(const hxStr& layerName, CPickableObjectGame* scene_, uint16_t subScene_)
    : scene(scene_), homePos(0.0f, 0.0f, 0.0f), subScene(subScene_), name(layerName) {
    // The leading "-" has to go before the act split below, which cuts at the first "-".
    // "-ACT1-PCK-coin" becomes inactive at the start, with act group "ACT1" and name "PCK-coin".
    if (name.CharAt(0) == '-') {
        name.Erase(0, 1);
        startsInactive = true;
        active = false;
    }
    if (name.Find(kActTag) >= 0) {
        const int32_t dash = name.FindChar('-');
        if (dash < 0) {
            // Nothing to split at: the name stays whole and belongs to every act.
            LogLine(TString::Format("Warning: layer \"%s\" holds \"ACT\" but no \"-\"; it belongs to no act",
                                    layerName.c_str()));
        } else {
            actGroup = name.Mid(0, dash);
            name = name.Mid(dash + 1, -1);
            // The split stands even when the group looks wrong; the warning is the only
            // consequence.
            if (!IsActName(actGroup))
                LogLine(TString::Format(
                    "Warning: layer \"%s\" holds \"ACT\" but \"%s\" is taken as its act group",
                    layerName.c_str(), actGroup.c_str()));
        }
    }
    // Looked up by the shortened name, so the same item in two acts shares one text. Without an
    // entry, "PCK-red_apple" shows as "red apple".
    displayName = TableTextGet(name);
    if (displayName.IsEmpty()) {
        displayName = NameTailGet(name);
        ReplaceAll(displayName, "_", " ");
    }
}

hxCPickableObject::~hxCPickableObject() = default;

bool hxCPickableObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("PCK-") >= 0;
}

// Copies values only: the sprite is neither hidden nor turned to match the new found and rotation.
void hxCPickableObject::stateCopy(const hxCPickableObject& other) {
    found = other.found;
    attached = other.attached;
    active = other.active;
    rotation = other.rotation;
}

// Undoes recordWrite. In "PCK-coin 1 0End " the name ends at 8, so active is read at 9 and found
// at 11. The object keeps its present flags when it has no record.
void hxCPickableObject::stateLoad(hxStr& text) {
    if (name.IsEmpty()) return;
    const int32_t p = StateTokenFind(text, name);
    if (p < 0) return;
    const int32_t q = p + name.Length();
    active = text.CharAt(q + 1) == '1';
    found = text.CharAt(q + 3) == '1';
    // Erasing stops right after "End" and leaves the space behind it, so the next record's name
    // still follows a space, as StateTokenFind requires.
    const int32_t e = text.Find("End", 0, p);
    // Without an "End" the rest of the text was this record.
    text.Erase(p, e < 0 ? -1 : e + 3 - p);
}

// stateLoad reads the two digits at fixed distances from the name, so their order and the single
// spaces must stay as they are.
void hxCPickableObject::stateSave(hxStr& text) {
    text += name;
    text += active ? " 1" : " 0";
    text += found ? " 1" : " 0";
}

// The attached test keeps an object that layerAttach has not put into play from taking clicks.
bool hxCPickableObject::hitTest(const hxPoint& point, int32_t alphaThreshold) {
    return sprite && !found && attached && sprite->hitTest(point, alphaThreshold);
}

// The act test applies only when both the act and the object's group are given. force lets a found
// object, or one without a sprite, through the last test, but not past the act, sub-scene or
// starts-inactive tests.
bool hxCPickableObject::layerAttach(const std::shared_ptr<hxISprite>& layer, bool force, const hxStr& act) {
    if (!act.IsEmpty() && !actGroup.IsEmpty() && act != actGroup) return false;
    if (!inCurrentSubSceneGet()) return false;
    if (!active && startsInactive) return false;
    if (!((sprite && !found) || force)) return false;
    if (sprite && layer) layer->childAdd(sprite);
    // An inactive object that did not start so can still be hung and return true, yet it is not
    // marked attached here.
    if (active) attached = true;
    return true;
}

bool hxCPickableObject::inListGet() {
    return true;
}

void hxCPickableObject::foundSoundPlay() {
    if (hxCAudioManagerQF* audio = hxAudioManagerGet()) audio->soundPlay(kFindSound, false, false, 0);
}

hxStr hxCPickableObject::displayNameGet() {
    return displayName;
}

bool hxCPickableObject::pendingGet() {
    return true;
}

bool hxCPickableObject::hintableGet() {
    return true;
}

// found is set before journalTaskAdd, because that call may report a state change to the scene,
// and the find has to be part of that state.
bool hxCPickableObject::foundHandle(const hxPoint&) {
    foundSoundPlay();
    if (sprite) sprite->visibleSet(false);
    found = true;
    journalTaskAdd();
    return true;
}

// Sub-scene 0 counts as current everywhere; another number needs a scene with an object list to
// compare against.
bool hxCPickableObject::inCurrentSubSceneGet() {
    if (subScene == 0) return true;
    return scene != nullptr && scene->objects && subScene == scene->objects->currentSubScene;
}

void hxCPickableObject::update() {}

void hxCPickableObject::postDraw() {}

void hxCPickableObject::spriteSet(std::shared_ptr<hxISprite> sprite_) {
    sprite = std::move(sprite_);
}

std::shared_ptr<hxITexture> hxCPickableObject::textureGet() {
    return sprite ? sprite->textureGet() : nullptr;
}

hxV3d hxCPickableObject::posGet() {
    return sprite ? sprite->posGet() : hxV3d();
}

void hxCPickableObject::scaleSet(float scale) {
    if (sprite) sprite->drawSpecGet()->scaleSet(scale, scale);
}

hxCColour hxCPickableObject::colourGet() {
    return sprite ? sprite->drawSpecGet()->colourGet() : hxCColour();
}

void hxCPickableObject::colourSet(const hxCColour& colour) {
    if (sprite) sprite->drawSpecGet()->colourSet(colour);
}

// Keeps repeated turns from drifting: four turns of 1.5707964 come to about 6.2831855 and wrap to
// about 0. Only a sum within the tolerance of a full turn is wrapped, and only once; 8.0 stays
// 8.0.
float hxCPickableObject::RotationTurned(float rotation, float angle) {
    rotation += angle;
    if (std::fabs(rotation - kFullTurn) < kFullTurnTolerance)
        rotation -= kFullTurn;
    else if (std::fabs(rotation + kFullTurn) <= kFullTurnTolerance)
        rotation += kFullTurn;
    return rotation;
}

// The stored rotation is the master value and the sprite is set from it, so an object without a
// sprite still keeps its angle.
void hxCPickableObject::rotateBy(float angle) {
    rotation = RotationTurned(rotation, angle);
    if (sprite) sprite->rotateSet(rotation);
}

// Compares x and y exactly and ignores z, so a sprite has to be put back on homePos itself, not
// just near it.
bool hxCPickableObject::atHomeGet() {
    if (!sprite) return false;
    const hxV3d at = sprite->posGet();
    return at.x == homePos.x && at.y == homePos.y;
}

bool hxCPickableObject::inActGet(const hxStr& act) const {
    return actGroup.IsEmpty() || actGroup == act;
}

// The tutorial is asked first, so a refused click leaves the object untouched: no sound, no found
// flag, no journal entry.
bool hxCPickableObject::TryFind(const hxPoint& point) {
    if (scene == nullptr || !scene->tutorial || !scene->tutorial->objectClickHandle(this)) return false;
    return foundHandle(point);
}

void hxCPickableObject::recordWrite(hxStr& text) {
    stateSave(text);
    text += "End ";
}

// Only items whose key has a string table text are journal tasks; others return without a change.
// The key is appended without a look for an earlier copy, so each call adds one.
void hxCPickableObject::journalTaskAdd() {
    const hxStr key = NameTailGet(name) + kJournalTaskSuffix;
    if (TableTextGet(key).IsEmpty()) return;
    TSettings* settings = game::GetGameSettings();
    if (settings == nullptr) return;
    // A scene that saves as it is played commits the struck task in the
    // find's own store: a task struck for an unstored find would outlive a
    // kill.
    const bool withScene = scene != nullptr && scene->hogSceneGet();
    settings->SetJournalTasks(settings->GetJournalTasks() + key + kJournalTaskEnd, !withScene);
    if (withScene) scene->StateChanged();
}

// Compares the exact type, because a dynamic_cast would also accept the derived classes.
bool hxCPickableObject::isPlainGet() const {
    return typeid(*this) == typeid(hxCPickableObject);
}

// Plain objects are only ever switched off here, so one deactivated earlier, for instance by
// SubSceneExclude, stays off. Other kinds are switched on first and then off again if pendingGet
// allows it, so a kind that answers false there stays active in every act.
void hxCPickableObject::actApply(const hxStr& act) {
    if (startsInactive) return;
    if (isPlainGet()) {
        if (!actGroup.IsEmpty() && actGroup != act) active = false;
        return;
    }
    active = true;
    if ((!inActGet(act) || found) && pendingGet()) active = false;
}

// ---- helpers on layer names -----------------------------------------------------

hxStr NameFieldGet(int32_t n, const hxStr& name) {
    const std::string s = name.c_str();
    size_t start = 0;
    for (int32_t field = 0;; ++field) {
        const size_t dash = s.find('-', start);
        // Stops at the wanted field or at the last one: field 1 of "A-B-C" is "B", and field 5 is
        // "C".
        if (field >= n || dash == std::string::npos)
            return hxStr(
                s.substr(start, dash == std::string::npos ? std::string::npos : dash - start).c_str());
        start = dash + 1;
    }
}

hxStr NameTailGet(const hxStr& name) {
    const int32_t dash = name.FindChar('-', kFindReverse);
    return dash < 0 ? name : hxStr(name.Mid(dash + 1, -1));
}

void ReplaceAll(hxStr& text, const hxStr& from, const hxStr& to) {
    // An empty pattern matches at every position, so the loop below would not end.
    if (from.IsEmpty()) return;
    const std::string pattern = from.c_str(), replacement = to.c_str();
    std::string s = text.c_str();
    // Continues behind the inserted text, so a replacement that contains the pattern is not
    // replaced again.
    for (size_t at = s.find(pattern); at != std::string::npos; at = s.find(pattern, at + replacement.size()))
        s.replace(at, pattern.size(), replacement);
    text = hxStr(s.c_str());
}

// Makes the same cut as the constructor, for a bare name: "ACT1-PCK-coin" becomes "PCK-coin".
void ActPrefixStrip(hxStr& name) {
    if (name.Find(kActTag) < 0) return;
    const int32_t dash = name.FindChar('-');
    if (dash >= 0) name.Erase(0, dash + 1);
}

hxStr SceneFolderGet(const CPickableObjectGame& scene) {
    const int32_t slash = scene.sceneFile.FindChar('/', kFindReverse);
    return slash < 0 ? scene.sceneFile : hxStr(scene.sceneFile.Mid(0, slash));
}

// Tests by opening the file; without an engine factory the answer is false.
bool AssetExists(const hxStr& fileName) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    std::shared_ptr<hxIFile> file = factory != nullptr ? factory->fileCreate() : nullptr;
    return file && file->open(fileName, 0);
}

hxStr StringTableTextGet(const hxStr& key) {
    hxIPlatform* platform = hxPlatformGet();
    std::shared_ptr<hxIStringTable> table = platform != nullptr ? platform->stringTableGet() : nullptr;
    return table ? table->stringGet(key) : hxStr();
}

// For "PCK-key" in "PCK-key2 1 0End PCK-key 1 0End " the match at 0 is refused because "2" follows
// it, and 16 is returned.
int32_t StateTokenFind(const hxStr& text, const hxStr& token, int32_t from) {
    if (token.IsEmpty()) return -1;
    const int32_t length = text.Length();
    const int32_t tokenLength = token.Length();
    for (int32_t at = text.Find(token, 0, from); at >= 0; at = text.Find(token, 0, at + 1)) {
        const bool startOk = at == 0 || text.CharAt(at - 1) == ' ';
        const bool endOk = at + tokenLength >= length || text.CharAt(at + tokenLength) == ' ';
        if (startOk && endOk) return at;
    }
    return -1;
}

// Each table row works on the result of the row before, so the order of rows matters if one row's
// new name is another's former name.
hxStr RenamedObjectsApply(const hxStr& stateText) {
    hxStr text = stateText;
    for (const SRenamedObject& renamed : kRenamedObjects)
        text =
            Renamed(text, renamed.former, renamed.name, [](const hxStr& t, const hxStr& token, int32_t from) {
                return StateTokenFind(t, token, from);
            });
    return text;
}

hxStr RenamedTasksApply(const hxStr& tasks) {
    hxStr text = tasks;
    for (const SRenamedObject& renamed : kRenamedObjects)
        text = Renamed(text, TaskKeyGet(renamed.former), TaskKeyGet(renamed.name),
                       [](const hxStr& t, const hxStr& key, int32_t from) { return TaskFind(t, key, from); });
    return text;
}

// Matches the key as plain text, even inside a longer word, unlike StateTokenFind. From "PCK-coin
// 1 0End " the key "PCK-coin " yields "1 0". Without the key, value is left as it was.
bool RecordValueGet(const hxStr& text, int32_t from, const hxStr& key, hxStr& value) {
    const int32_t at = text.Find(key, 0, from);
    if (at < 0) return false;
    const int32_t start = at + key.Length();
    const int32_t end = text.Find("End", 0, start);
    value = text.Mid(start, end < 0 ? -1 : end - start);
    return true;
}

// ---- helpers of the scene-object list -----------------------------------------

bool ObjectPendingTest(hxCPickableObject* object, bool hogSubScene, int32_t) {
    // These kinds never hold a sub-scene open, whatever their flags say.
    if (dynamic_cast<hxCSceneObject*>(object) || dynamic_cast<hxCTutorialObject*>(object) ||
        dynamic_cast<hxCHOGToggleObject*>(object) || dynamic_cast<hxCMessageObject*>(object) ||
        dynamic_cast<hxCRestoredInventoryObject*>(object))
        return false;
    if (!object->inActGet(ScenesActGet(object))) return false;
    // Has to come before the general rule: an entrance is judged by leadsBackGet and found, not by
    // hintableGet.
    if (auto* entrance = dynamic_cast<hxCActionObject*>(object))
        return !entrance->leadsBackGet() && !object->found;
    // Loose plain items count only where there is a hidden-object list to find them from.
    if (object->isPlainGet() && !hogSubScene) return false;
    return !object->hintableGet() || !object->found;
}

// The hxCActionObject test also leaves out classes derived from it, such as
// hxCNonListPickableObject.
bool PlayableTest(hxCPickableObject* object, bool unfoundOnly) {
    if (dynamic_cast<hxCRestoredInventoryObject*>(object) || dynamic_cast<hxCNavigationObject*>(object) ||
        dynamic_cast<hxCSceneObject*>(object) || dynamic_cast<hxCActionObject*>(object) ||
        dynamic_cast<hxCMessageObject*>(object))
        return false;
    return object->active && !(unfoundOnly && object->found);
}

namespace {
bool Contains(const std::vector<int32_t>& ids, int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}
void AddOnce(std::vector<int32_t>& ids, int32_t id) {
    if (!Contains(ids, id)) ids.push_back(id);
}
} // namespace

void SubSceneExclude(const std::vector<int32_t>& listSubScenes, const std::vector<int32_t>& entranceSubScenes,
                     hxCPickableObject* object) {
    if (dynamic_cast<hxCRestoredInventoryObject*>(object) || !object->active) return;
    // Only the loose items of a close-up without a list of its own leave
    // play; list sub-scenes, the main scene and every other class stay.
    if (!object->isPlainGet() || object->subScene < 1) return;
    const int32_t n = object->subScene;
    // With entrances {2, 3} and lists {3}, a plain item of sub-scene 2 is switched off. One in 3
    // stays, and so does one in 4, which has no entrance.
    if (Contains(entranceSubScenes, n) && !Contains(listSubScenes, n)) object->active = false;
}

// Inactive entrances are skipped, so the active flags must be settled first. "SUBH2-door" puts 2
// into both lists.
void SubSceneEntranceCollect(hxCPickableObject* object, std::vector<int32_t>& entranceSubScenes,
                             std::vector<int32_t>& listSubScenes) {
    if (!dynamic_cast<hxCActionObject*>(object) || !object->active) return;
    const int32_t n = EntranceNumberGet(object->name);
    if (n < 0) return;
    AddOnce(entranceSubScenes, n);
    if (object->name.Find("SUBH") >= 0) AddOnce(listSubScenes, n);
}

// Expects the name without its act group: "ACT1-SUBH2-door" would give 1 instead of 2.
int32_t EntranceNumberGet(const hxStr& name) {
    const hxStr prefix = NameFieldGet(0, name);
    const std::string s = prefix.c_str();
    const size_t digit = s.find_first_of("0123456789");
    if (digit == std::string::npos) return -1;
    int64_t n = 0;
    // The limit is checked before each step, so n stays below 2^35 and cannot overflow 64 bits; a
    // number that is too large comes back as INT32_MAX.
    for (size_t i = digit; i < s.size() && s[i] >= '0' && s[i] <= '9' && n <= INT32_MAX; ++i)
        n = n * 10 + (s[i] - '0');
    return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}
