#pragma once

// The pop-up that presents newly collected inventory items one after
// another, each for 2500 ms of level play time, while a small effect flies
// from the pop-up to the inventory bar. One per hidden-object scene, made and
// deleted by the scene, which queues the items, calls Update every frame and
// draws the effect carrier in its overlay pass. While the pop-up window
// "inventoryPopUp" exists the scene ignores clicks; its Close button ends
// the current item early.

#include "engine/platform/tstring.h"
#include "helix/hxstr.h"
#include "helix/hxvalues.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace ZB50 {
class TLiveInstanceBinding;
}
class CEphemeralMovingSprite;
class hxCInventoryObject;
class hxCPickableObject;
class hxCWindowQF;
class hxISprite;
class hxIWindow;

class CNewInventoryShow {
public:
    // How long one item shows, in ms of play.
    static constexpr uint32_t kItemShowMs = 2500;
    static constexpr int32_t kWidth = 1024;
    static constexpr int32_t kHeight = 768;
    static constexpr int32_t kGeneralTexts = 4;

    explicit CNewInventoryShow(hxCWindowQF* owner);
    virtual ~CNewInventoryShow();
    CNewInventoryShow(const CNewInventoryShow&) = delete;
    CNewInventoryShow& operator=(const CNewInventoryShow&) = delete;

    // Appends the objects; a closed pop-up opens and shows the first at once,
    // an open one shows them after its current items. An empty batch does
    // nothing.
    void QueueItem(const std::vector<hxCInventoryObject*>& items);
    void ShowPopup(bool show);
    // Shows the oldest queued item and sends the effect flying.
    void ShowNextItem();
    void PopItem();
    // Once per frame: true on the frame that closes the pop-up.
    bool Update();
    // The pop-up's Close button (the Lua global NewItemPopUpClose): the
    // next frame shows the next item, or closes the pop-up after the last.
    void Close();

    // Fills a pop-up laid out by its script: the text, and the icon's
    // picture fitted into the frame.
    static void Fill(const std::shared_ptr<hxCWindowQF>& description, const std::shared_ptr<hxCWindowQF>& image,
                     const std::shared_ptr<hxCWindowQF>& frame, const hxStr& icon, const ZB50::TString& text);
    static constexpr const char* kPopupScript = "ReadFile('scripts/inventoryPopUp.lua')";
    static constexpr const char* kCloseGlobal = "NewItemPopUpClose";
    // The Close button's global, bound to the newest pop-up shown (another
    // window showing the pop-up joins it).
    static ZB50::TLiveInstanceBinding& CloseBinding();

    // The layer name less its tag and, when another "-" follows, one more prefix.
    static ZB50::TString ItemName(const hxCPickableObject& item);
    // The item's own text, else one of the general ones.
    static ZB50::TString ItemDescription(const ZB50::TString& shortName);

    size_t queueLength() const { return queue.size(); }

    hxCWindowQF* owner;
    hxPoint flightStart{420, 300};
    hxPoint flightEnd{350, 760};
    std::shared_ptr<hxISprite> effectCarrier;
    std::unique_ptr<CEphemeralMovingSprite> flyingEffect;
    bool open = false;
    std::deque<hxCInventoryObject*> queue;
    // The play time when the current item was shown.
    uint32_t displayStart = 0;
    std::shared_ptr<hxCWindowQF> description;
    std::shared_ptr<hxCWindowQF> image;
    std::shared_ptr<hxCWindowQF> background;
    // The frame the item's picture is fitted into, centred.
    std::shared_ptr<hxCWindowQF> frame;
    // Close was pressed: the current item is done.
    bool closeRequested = false;
    // The picture fills the frame but for this margin on every side.
    static constexpr int32_t kFrameMargin = 12;

private:
    // The "Timer" window's play time; the engine clock without one, so the
    // pop-up still closes.
    static uint32_t PlayTime();

    std::shared_ptr<hxIWindow> mWindow;
};
