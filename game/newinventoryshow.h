#pragma once

// The pop-up that presents newly collected inventory items one after
// another, each for a while of play time. One per hidden-object scene, made
// and deleted by the scene.
//
// This is the part the scenes rely on; the pop-up window and its flying
// sprite come with the pop-up's own work.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class hxCInventoryObject;
class hxCWindowQF;

class CNewInventoryShow {
public:
    // How long one item shows, in ms of play.
    static constexpr uint32_t kItemShowMs = 2500;

    explicit CNewInventoryShow(hxCWindowQF* owner);
    virtual ~CNewInventoryShow() = default;
    CNewInventoryShow(const CNewInventoryShow&) = delete;
    CNewInventoryShow& operator=(const CNewInventoryShow&) = delete;

    // Appends the objects, opens the pop-up and shows the first one.
    void QueueItem(const std::vector<hxCInventoryObject*>& items);
    void ShowPopup(bool show);
    // Shows the next queued item.
    void ShowNextItem();
    void PopItem();
    // Once per frame while open: true when the pop-up closed.
    bool Update();

    size_t queueLength() const { return queue.size(); }

    hxCWindowQF* owner;
    bool open = false;
    std::deque<hxCInventoryObject*> queue;
    // The "Timer" window's play time when the current item was shown.
    uint32_t displayStart = 0;
};
