#pragma once

// The window of a scene made of pickable objects: the base of the
// hidden-object scene and of the mini-games. It owns the scene's objects
// through its object manager, the sprite their sprites hang on, the random
// pool of list items and the tutorial gate, and knows the act of the level.

#include "engine/graphics/texture.h"
#include "engine/ui/task.h"
#include "game/scene/gamewindow.h"
#include "helix/hxstr.h"
#include "helix/hxvalues.h"

#include <cstdint>
#include <map>
#include <memory>

class hxCPickableObject;
class hxCRandomItemPool;
class hxCSceneObjectManager;
class hxCTutorialManager;
class hxISprite;
class hxIWindowStyle;

class CPickableObjectGame : public CGameWindow {
    ZB_CLASS_IDENTITY(CPickableObjectGame, CGameWindow)

public:
    // Rebuilds the scene after the graphics device was reset: its textures
    // are gone. Registered with the platform's device-reset tasks.
    class CTextureListener : public ZB50::TTask {
    public:
        explicit CTextureListener(CPickableObjectGame* scene) : scene(scene) {}
        bool IsReady(int phase) override;
        bool Run() override;
        CPickableObjectGame* scene;
    };

    // Saves the scene's changed state from every frame's update, whichever
    // window is on top: the scene's own timer runs only while its level is
    // the top modal window, and its draw hook not under an opaque one.
    class CStateSaver : public ZB50::TTask {
    public:
        explicit CStateSaver(CPickableObjectGame* scene) : scene(scene) {}
        bool IsReady(int phase) override;
        bool Run() override;
        CPickableObjectGame* scene;
    };

    CPickableObjectGame();
    ~CPickableObjectGame() override;

    // ---- operations the scenes built on this one override
    virtual bool IsDialogueOpen();
    virtual bool IsBusy();
    // A part of the act (a close-up) has just had its last find.
    virtual bool PartDone();
    virtual void DrawOverlays();
    // The new-item pop-ups due and not yet shown, one "icon\tname" a line:
    // stored with an act's end for a Continue after a kill.
    virtual hxStr DuePopUpsGet();
    virtual void SaveExtraState(hxStr& text);
    virtual void LoadExtraState(const hxStr& text);
    virtual void EnterSubScene(int32_t n);
    // Re-creates the objects (LoadScene) and clears rebuildRequested.
    virtual void RebuildScene();
    virtual bool OnSecondaryClick();
    virtual void OnObjectReleased(hxCPickableObject* object, const hxPoint& point);
    virtual void OnReleasedNowhere();
    virtual void OnObjectFound(hxCPickableObject* object, const hxPoint& point);
    virtual void OnMissedClick(const hxPoint& point);
    virtual bool PickAt(const hxPoint& point);
    virtual bool ReleaseAt(const hxPoint& point);
    // True for the hidden-object scene: it has item lists per sub-scene and
    // keeps loose close-up items out of the main list.
    virtual bool hogSceneGet() const { return false; }

    // ---- hooks
    void initHandle(hxIWindowStyle& style) override;
    void postChildrenInitHandle(hxIWindowStyle& style) override;
    void drawHandle() override;
    bool timerHandle() override;
    bool mouseDownHandle(const hxPoint& point) override;
    bool mouseUpHandle(const hxPoint& point) override;
    bool mouseButtonHandle(const hxPoint& point, uint32_t payload) override;
    bool keyDownHandle(uint32_t key) override;

    // ---- level flow
    void RefreshScene() override;
    void UpdateObjects() override;
    void CompleteLevel() override;
    // The level's name in the first act, "<level>-<act>" in the others.
    ZB50::TString ClosingLinesName() override;
    void LevelEndStore() override;
    // The act's (or close-up's) opening lines are read: the saved state
    // marks the act and close-up visited.
    void LinesReadStore() override;
    bool BeginLevel() override;
    void PlayCutScene(hxIWindowStyle& style) override;

    // ---- loading
    void SceneFileSet(hxIWindowStyle& style);
    hxStr SplitFolderGet() const;
    void ReadSceneLayers();
    void LoadScene(bool withPositions, bool force, bool byPlace);
    void ReadJournalPageUnlock(hxIWindowStyle& style);
    void ReadNextLevels(hxIWindowStyle& style);
    void ReadRandomObjectCount(hxIWindowStyle& style);

    // ---- acts and sub-scenes
    void ShowSubScene(int32_t n);
    void SwitchSubScene(int32_t n);
    void SaveAndRefreshGui();
    void ApplyAct();
    void AttachLayers(bool force);
    // The picture the image window the scene sits in shows (the main
    // background, see AttachLayers), or none: drawing it again costs a
    // screenful of pixels and shows nothing new.
    ZB50::TTexturePtr HolderTexture();
    void FillRandomPool();
    void SelectActFromSavedState();
    void SelectAct(hxIWindowStyle& style);
    bool ActSuffixMatches(const hxStr& text) const;
    int32_t ActDistance(const hxStr& name) const;

    // ---- the saved state text
    // The act had something to find and has nothing left: its completion is
    // due or running, and the saved state names the next act.
    bool ActDone();
    hxStr StatePrefix();
    void SaveState();
    void LoadState();
    hxStr SavedStateGet() const;
    bool HasSavedSubScene();
    hxStr SubSceneKey() const;
    void ApplyCombinedNames(bool keep, const hxStr& key, const hxStr& value);
    // The whole text SaveState stores, given the section stored so far.
    hxStr StateTextMake(const hxStr& oldSection);

    // ---- saving as the scene is played
    // A click changed the scene (a find, an item taken or used, a lock
    // opened): stored at once, in one commit, before the find's animation
    // plays, so what the player did outlives a kill a moment later. The
    // find that ends an act stores where play goes on with it.
    void ClickStore();
    // The scene changed without a click of its own (an object found once
    // its effects end): its state is written from a frame soon after, so a
    // burst of such changes costs one write. Until then the store's
    // commits are held: another's commit (the tutorial's, the score
    // table's) waits for the scene's save instead of writing half of it.
    void StateChanged();
    // From every frame's update (CStateSaver): the changed state once it
    // has waited kStateSaveDelayMs of the engine clock, a finished act's
    // with where play goes on. A completing level stored its end as it
    // began. The saves of a change of sub-scene or act leave it waiting:
    // they store no HUD counts.
    void StateSaveIfDue();
    // Stores the scene now, in one commit. At an act's end (actEnds) a level
    // the act leads out of is stored as left for the next one, so Continue
    // goes on there; a scene without saved state (a mini-game) stores only
    // that.
    void StoreNow(bool actEnds);
    // With an act's end whose closing lines are stored: the scene's or
    // puzzle's place, its picture and the pop-ups still due, for a Continue
    // after a kill.
    void ClosingSceneStore(bool actEnds);
    // The save of a changed state; the game's scene adds its HUD's counts.
    virtual void PlayStateSave();
    static constexpr uint32_t kStateSaveDelayMs = 1000;

    // The top-most object hit at the point, or null; nothing while the
    // level completes. Backgrounds and tutorial spots never take a click.
    hxCPickableObject* FindObjectAt(const hxPoint& point);
    // The object's sprite leaves the scene's layer.
    void DetachObject(hxCPickableObject* object);
    // After a successful pick the hint wait starts again.
    void StampHintTimer();

    hxStr act{"ACT1"};
    std::unique_ptr<hxCTutorialManager> tutorial;
    std::unique_ptr<hxCSceneObjectManager> objects;
    int32_t journalPage = 0;
    bool reactivatePlainItems = false;
    bool randomPending = false;
    bool actVisited = true;
    std::unique_ptr<hxCRandomItemPool> randomPool;
    std::unique_ptr<CTextureListener> textureListener;
    bool rebuildRequested = false;
    hxStr sceneFile;
    // The parent of the sprites of the objects on screen.
    std::shared_ptr<hxISprite> sceneRoot;
    int32_t randomObjectCount = 0;
    std::map<int32_t, hxStr> nextLevelByAct;
    // The sub-scene on screen: where a Continue after a kill shows the act's
    // closing lines.
    int32_t shownSubScene = 0;

private:
    void TextureListenerRemove();
    void StateSaverRemove();
    void CommitsHold();
    // The scene's save is written (or the scene goes): held commits go on.
    void CommitsRelease();
    bool mCommitsHeld = false;
    std::unique_ptr<CStateSaver> mStateSaver;
    // A changed state waits for its save; since when (engine milliseconds).
    bool mStateDirty = false;
    uint32_t mStateDirtySince = 0;
    // The input event whose press this scene last took; the scene tracks
    // the mouse, so a press it leaves unhandled comes back once more.
    uint32_t mPressSerial = 0;
};

// The scene-state text's pieces; writer and reader agree on them.
namespace scenestate {
constexpr char kSectionStart[] = "subScenesStart ";
constexpr char kActEnd[] = "subScenesActEnd ";
constexpr char kRunEnd[] = "subScenesRunEnd ";
constexpr char kActPrefix[] = "ACT";
// The section with the act's block holding the key (added when missing).
hxStr SectionAdd(const hxStr& old, const hxStr& act, const hxStr& key);
// The stored section of a saved text: "subScenesStart " up to and with the
// first "subScenesRunEnd " after it; empty without one.
hxStr SectionGet(const hxStr& text);
// Whether the act has a block in the section (actFound) and its block holds
// the key.
bool SectionHas(const hxStr& section, const hxStr& act, const hxStr& key, bool& actFound);
// The act a saved text resumes: the prefix's number, or the number after
// "c" or "h" plus one ("h" sets reactivate). 0 without a number.
int32_t ActNumberFromText(const hxStr& text, bool& reactivate);
// The decimal number of an act name from its first digit (0 without).
int32_t ActNumberGet(const hxStr& act);
} // namespace scenestate

// The alpha a click must reach on an object's sprite.
constexpr int32_t kPickAlphaThreshold = 1;
