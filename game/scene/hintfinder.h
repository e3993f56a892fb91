#pragma once

// Chooses what a hint points at and shows it. In order of preference: an
// object that can be clicked now, else an entrance to a sub-scene with work
// left behind it that was not used yet, else something pointed at before,
// else, with nothing left to find, the open way on to another level.
// Every object pointed at is remembered so that consecutive hints move on.
// The chosen object gets a sparkle and the hint sound, and the hint window's
// wait starts again. When nothing at all is left to point at, noHints is set
// for the scene to report.

#include <cstdint>
#include <memory>
#include <vector>

class CEphemeralSprite;
class hxCPickableObject;
class hxCSceneObjectManager;
class hxIClock;
class hxISprite;

class hxCHintFinder {
public:
    static constexpr uint16_t kSparkleLifeMs = 5000;
    static constexpr const char* kSparkleScript = "fx/hints/hint.lua";
    static constexpr const char* kHintSound = "audio/sfx/hint.ogg";
    static constexpr const char* kHintsWindowName = "Hints";

    // The sparkle hangs in the effect layer and runs on the clock (the
    // scene window's task clock). Neither the manager nor its objects are
    // owned.
    hxCHintFinder(hxCSceneObjectManager* objectManager, std::shared_ptr<hxISprite> effectLayer,
                  std::shared_ptr<hxIClock> clock);
    ~hxCHintFinder();
    hxCHintFinder(const hxCHintFinder&) = delete;
    hxCHintFinder& operator=(const hxCHintFinder&) = delete;

    // One search; true when a hint was shown, false (and noHints set) when
    // there was nothing to point at.
    bool targetFind();
    // Sparkle, sound and a new wait for the target.
    void hintShow(hxCPickableObject* target);
    // Forgets every object pointed at: after a change of sub-scene, and
    // after a rebuild, which replaces the objects.
    void reset();

    // Not found and still in play: worth pointing at again.
    bool StillToFind(const hxCPickableObject* object) const;
    // An attached, unfound mask's box holds the object's.
    bool Masked(hxCPickableObject* object) const;

    bool noHints = false;
    hxCSceneObjectManager* objectManager = nullptr;
    // The last entrance the latest search looked at; not owned.
    hxCPickableObject* lastEntrance = nullptr;
    // Entrances the latest search looked at that were not pointed at before.
    std::vector<hxCPickableObject*> candidates;
    // Every object pointed at, oldest first.
    std::vector<hxCPickableObject*> history;
    std::unique_ptr<CEphemeralSprite> effect;
};
