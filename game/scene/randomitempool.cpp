/*
 * Groups objects by display name and keeps a random choice of the groups. Control runs from
 * poolFill to groupsPick, which takes the groups to keep out of the pool, switches off what is
 * left and empties it, so another pick needs a new fill.
 */
#include "game/scene/randomitempool.h"

#include "helix/hxgetters.h"
#include "helix/hxiplatform.h"

#include <algorithm>

bool hxCRandomItemPool::itemAdd(hxCPickableObject* object) {
    // A group gets its first object as it is opened, so front() has one to give, and that one
    // stands for the whole group's name.
    auto group =
        SameDisplayNameFind(groups.begin(), groups.end(), object,
                            [](const std::unique_ptr<hxCRandomItemGroup>& g) { return g->objects.front(); });
    if (group != groups.end()) {
        (*group)->objects.push_back(object);
        return false;
    }
    groups.push_back(std::make_unique<hxCRandomItemGroup>());
    groups.back()->objects.push_back(object);
    return true;
}

void hxCRandomItemPool::poolFill(TRange::const_iterator first, TRange::const_iterator last) {
    groups.clear();
    for (; first != last; ++first) {
        hxCPickableObject* object = *first;
        if (!object->isPlainGet() || !object->active) continue;
        if (object->found)
            object->active = false;
        else
            itemAdd(object);
    }
}

void hxCRandomItemPool::groupsPick(int32_t count) {
    if (groups.empty()) return;
    // Leaving the pool is what keeps a group: with five groups and a count of 2, two are taken out
    // and the other three are switched off below. A negative count keeps none.
    for (int32_t kept = 0; kept < std::max(count, 0) && !groups.empty(); ++kept)
        groupRemoveRandom();
    groupsDeactivate();
    groups.clear();
}

void hxCRandomItemPool::groupRemoveRandom() {
    hxIPlatform* platform = hxPlatformGet();
    if (groups.empty() || platform == nullptr) return;
    const uint32_t index = platform->randomGet() % static_cast<uint32_t>(groups.size());
    groups.erase(groups.begin() + index);
}

void hxCRandomItemPool::groupsDeactivate() {
    for (const auto& group : groups)
        for (hxCPickableObject* object : group->objects) {
            object->active = false;
            object->attached = false;
        }
}
