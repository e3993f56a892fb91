/*
 * Searches the manager's object list in stages, from the best kind of target to the weakest, and
 * presents the first match through hintShow. The history list lasts across searches and keeps
 * consecutive hints from repeating, while candidates and lastEntrance are rebuilt by each
 * targetFind. The pointers are borrowed from the manager, so history is first matched against the
 * current list, before a later stage reads through it. Showing a hint also restarts the wait in
 * the hint window, which locks the hint button again.
 */
#include "game/scene/hintfinder.h"

#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "game/scene/actionobject.h"
#include "game/scene/ephemeralsprite.h"
#include "game/scene/hints.h"
#include "game/scene/otherobjects.h"
#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifxsprite.h"
#include "helix/hxitexture.h"

#include <algorithm>
#include <cmath>

using namespace ZB50;

namespace {

struct TBox {
    float left, top, right, bottom;
};

// The position is taken as the centre of the texture. Halves are whole pixels, so a 101 wide
// texture at x 200 spans 150 to 250. Without a texture the box shrinks to the single point of the
// position.
TBox BoxGet(hxCPickableObject& object) {
    const hxV3d at = object.posGet();
    std::shared_ptr<hxITexture> texture = object.textureGet();
    const uint32_t w = texture ? static_cast<uint32_t>(texture->widthGet()) : 0;
    const uint32_t h = texture ? static_cast<uint32_t>(texture->heightGet()) : 0;
    const float halfW = static_cast<float>(w / 2), halfH = static_cast<float>(h / 2);
    return {at.x - halfW, at.y - halfH, at.x + halfW, at.y + halfH};
}

// Shared edges count as inside, so a mask exactly the size of an object still covers it.
bool Contains(const TBox& outer, const TBox& inner) {
    return outer.left <= inner.left && outer.right >= inner.right && outer.top <= inner.top &&
           outer.bottom >= inner.bottom;
}

bool IsMask(hxCPickableObject* object) {
    return dynamic_cast<hxCPrerequisteInventoryMaskObject*>(object) != nullptr ||
           dynamic_cast<hxCPrerequisteListMaskObject*>(object) != nullptr;
}

bool Listed(const std::vector<hxCPickableObject*>& list, const hxCPickableObject* object) {
    return std::find(list.begin(), list.end(), object) != list.end();
}

// False for null and for an object that is no entrance, so a false result alone does not prove an
// unused entrance.
bool UsedEntrance(hxCPickableObject* object) {
    auto* entrance = dynamic_cast<hxCActionObject*>(object);
    return entrance != nullptr && entrance->used;
}

} // namespace

hxCHintFinder::hxCHintFinder(hxCSceneObjectManager* objectManager_, std::shared_ptr<hxISprite> effectLayer,
                             std::shared_ptr<hxIClock> clock)
    : objectManager(objectManager_) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    std::shared_ptr<hxIFxSprite> sparkle =
        factory != nullptr ? factory->fxSpriteCreate(kSparkleScript, 0, hxPoint(0, 0)) : nullptr;
    // Made even when there is no factory and the sparkle is null, so hintShow has to test the
    // inner effect as well as this holder.
    effect = std::make_unique<CEphemeralSprite>(std::move(sparkle), std::move(effectLayer), std::move(clock));
    effect->life = kSparkleLifeMs;
}

// Defined here because the header only forward declares CEphemeralSprite, and the unique_ptr needs
// the complete type to delete it.
hxCHintFinder::~hxCHintFinder() = default;

void hxCHintFinder::reset() {
    history.clear();
    candidates.clear();
    lastEntrance = nullptr;
}

bool hxCHintFinder::targetFind() {
    candidates.clear();
    lastEntrance = nullptr;
    if (objectManager == nullptr) {
        noHints = true;
        return false;
    }
    const hxCSceneObjectManager::TObjectList& objects = objectManager->objects;
    // Objects a rebuild replaced are gone from the list: forget them.
    std::erase_if(history, [&](hxCPickableObject* object) {
        // Only addresses are compared, so an entry whose object is already gone is dropped without
        // being read.
        return std::find(objects.begin(), objects.end(), object) == objects.end();
    });

    // Something to click now, not behind an unfound mask.
    hxCPickableObject* mask = nullptr;
    hxCPickableObject* target = nullptr;
    for (hxCPickableObject* object : objects) {
        if (!object->attached || object->found || !object->hintableGet() || Listed(history, object) ||
            !objectManager->inPlayGet(object))
            continue;
        if (dynamic_cast<hxCEmptySceneObject*>(object) != nullptr) continue;
        if (dynamic_cast<hxCPrerequisteInventoryMaskObject*>(object) != nullptr) {
            // Kept as a late fallback while the search goes on; with several such masks the last
            // one in list order remains.
            mask = object;
            continue;
        }
        if (!Masked(object)) {
            target = object;
            break;
        }
    }
    if (target != nullptr) {
        hintShow(target);
        history.push_back(target);
        return true;
    }

    // An entrance not pointed at before and not used yet.
    for (hxCPickableObject* object : objects) {
        auto* entrance = dynamic_cast<hxCActionObject*>(object);
        if (entrance == nullptr || !entrance->attached) continue;
        lastEntrance = entrance;
        if (entrance->leadsBackGet()) {
            lastEntrance = nullptr;
            continue;
        }
        if (Listed(history, entrance)) continue;
        // Used entrances passed on the way are collected too. With used A and B ahead of unused C,
        // all three enter history together with the hint on C.
        candidates.push_back(entrance);
        if (!entrance->used) {
            target = entrance;
            break;
        }
    }
    if (target != nullptr) {
        history.insert(history.end(), candidates.begin(), candidates.end());
        hintShow(target);
        return true;
    }

    // The last entrance looked at, though pointed at before, is still unused.
    if (lastEntrance != nullptr && !UsedEntrance(lastEntrance)) {
        history.insert(history.end(), candidates.begin(), candidates.end());
        hintShow(lastEntrance);
        return true;
    }

    // Only used entrances left: the last hint again when it was on
    // something else that is still to find, else the first of them.
    if (!candidates.empty()) {
        // An unused candidate would have ended the search above, so the candidates here are all
        // used. Repeating the last hint adds nothing to history; choosing the first candidate
        // does, so the next search moves on to the following one.
        hxCPickableObject* last = history.empty() ? nullptr : history.back();
        if (last != nullptr && !UsedEntrance(last) && StillToFind(last)) {
            hintShow(last);
        } else {
            history.push_back(candidates.front());
            hintShow(candidates.front());
        }
        return true;
    }

    // The last entrance looked at, once.
    if (lastEntrance != nullptr && !Listed(history, lastEntrance)) {
        history.push_back(lastEntrance);
        hintShow(lastEntrance);
        return true;
    }

    // The mask itself, once nothing behind it is left to point at.
    if (mask != nullptr) {
        hintShow(mask);
        // Remembered, so the next search passes over this mask and can reach the stages below.
        history.push_back(mask);
        return true;
    }

    // Start over from the oldest hint that is still to find; nothing left
    // to find at all is no hint.
    auto oldest =
        std::find_if(history.begin(), history.end(), [&](hxCPickableObject* o) { return StillToFind(o); });
    if (oldest != history.end()) {
        // Must come before the clear, because the iterator points into history. The object shown
        // is not remembered either, so the next search starts with an empty history.
        hintShow(*oldest);
        history.clear();
        return true;
    }
    history.clear();

    // Nothing left to find here: the way on, once no lock covers it.
    for (hxCPickableObject* object : objects) {
        if (dynamic_cast<hxCNavigationObject*>(object) == nullptr || !object->attached || !object->active ||
            object->found || !objectManager->inPlayGet(object) || Masked(object))
            continue;
        history.push_back(object);
        hintShow(object);
        return true;
    }

    // Neither a later successful search nor reset sets this back to false; that is left to the
    // code that reads it.
    noHints = true;
    return false;
}

// Needs a non-null objectManager, which targetFind has checked by then. The whole box must be
// covered by one mask: a 200 by 100 mask at (300, 300) spans x 200 to 400, so a 40 wide object at
// x 390 reaches 410 and does not count as masked.
bool hxCHintFinder::Masked(hxCPickableObject* object) const {
    const hxCSceneObjectManager::TObjectList& objects = objectManager->objects;
    const TBox box = BoxGet(*object);
    return std::any_of(objects.begin(), objects.end(), [&](hxCPickableObject* other) {
        return other != object && other->attached && !other->found && IsMask(other) &&
               Contains(BoxGet(*other), box);
    });
}

bool hxCHintFinder::StillToFind(const hxCPickableObject* object) const {
    return !object->found && objectManager != nullptr && objectManager->inPlayGet(object);
}

void hxCHintFinder::hintShow(hxCPickableObject* target) {
    if (!effect || target == nullptr) return;
    // One effect object serves every hint, so it is rewound before Start places it at the new
    // target.
    if (effect->effect) effect->effect->restart();
    const hxV3d at = target->posGet();
    effect->Start(hxPoint(static_cast<int32_t>(std::trunc(at.x)), static_cast<int32_t>(std::trunc(at.y))));
    if (hxCAudioManagerQF* audio = hxAudioManagerGet()) audio->soundPlay(kHintSound, false, false, 0);
    TWindowManager* windows = TWindowManager::GetInstance();
    TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
    if (auto* hints =
            root != nullptr ? KindCast<hxCHints>(root->FindChild(kHintsWindowName, kAnyDepth)) : nullptr)
        hints->rechargeStart();
}
