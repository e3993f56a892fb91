#pragma once

// The scene's pool for random list items: the plain list objects of a
// sub-scene grouped by display text, from which a number of groups is kept
// and the rest switched off. The pool does not own the objects.

#include "game/scene/pickableobject.h"

#include <deque>
#include <memory>
#include <vector>

// Objects of one display text.
class hxCRandomItemGroup {
public:
    std::deque<hxCPickableObject*> objects;
};

class hxCRandomItemPool {
public:
    using TRange = std::deque<hxCPickableObject*>;

    // Into the group of its display text, or a new group at the end; true
    // when a group was opened.
    bool itemAdd(hxCPickableObject* object);
    // Empties the pool, then takes the active plain objects of the range:
    // found ones are switched off, the others pooled.
    void poolFill(TRange::const_iterator first, TRange::const_iterator last);
    // Keeps count random groups (all of them when there are fewer) and
    // switches off the objects of every other group; empties the pool.
    void groupsPick(int32_t count);
    // One random group leaves the pool; its objects stay as they are.
    void groupRemoveRandom();
    // Every pooled object loses active and attached.
    void groupsDeactivate();
    void clear() { groups.clear(); }
    size_t groupCountGet() const { return groups.size(); }

    std::vector<std::unique_ptr<hxCRandomItemGroup>> groups;
};
