/*
 * Works collected items off a queue, one at a time, in a pop-up window laid out by a script.
 * QueueItem fills the queue and, if the pop-up is closed, opens it and shows the front item; from
 * then on Update compares the play time with displayStart and either shows the next item or closes
 * the window. An item leaves the queue as it is shown, so an empty queue in Update means that the
 * last one has had its turn. Close only raises a flag, which Update acts on.
 */
#include "game/newinventoryshow.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/ui/liveinstancebinding.h"
#include "game/gamestrings.h"
#include "game/scene/ephemeralsprite.h"
#include "game/scene/inventoryobject.h"
#include "game/timer.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxgetters.h"
#include "helix/hxianimtask.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifxsprite.h"
#include "helix/hxiimage.h"
#include "helix/hximodalwindow.h"
#include "helix/hxiplatform.h"
#include "helix/hxisprite.h"
#include "helix/hxistringtable.h"
#include "helix/hxitexture.h"
#include "helix/hxitext.h"
#include "helix/hxiwindowmanager.h"

#include <algorithm>

using namespace ZB50;

namespace {

constexpr const char* kEffectScript = "fx/inventory.lua";
constexpr const char* kPopupName = "inventoryPopUp";
constexpr const char* kSceneName = "hiddenObjectGame";
constexpr const char* kDescriptionName = "description";
constexpr const char* kImageName = "image";
constexpr const char* kBackgroundName = "backgroundimage";
constexpr const char* kFrameName = "frame";
constexpr const char* kItemTextFormat = "inventory-%s";
constexpr const char* kGeneralTextFormat = "inventory%d";
constexpr float kFlightDepth = 1.0f;
constexpr float kIconScale = 1.0f;

std::shared_ptr<hxCWindowQF> Screen() {
    return std::make_shared<hxCWindowQF>(
        hxWindowManagerGet()->screenGet() ? hxWindowManagerGet()->screenGet()->engineWindowGet() : nullptr);
}

// A wrapper can exist without an engine window, as the one Screen() returns when there is no
// screen, so both are tested.
bool Alive(const std::shared_ptr<hxCWindowQF>& window) {
    return window && window->engineWindowGet() != nullptr;
}

} // namespace

// Built on first use and shared by all instances, so it exists before the first constructor adds
// itself.
TLiveInstanceBinding& CNewInventoryShow::CloseBinding() {
    static TLiveInstanceBinding binding(kCloseGlobal);
    return binding;
}

CNewInventoryShow::CNewInventoryShow(hxCWindowQF* owner_) : owner(owner_) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    effectCarrier = factory->spriteCreate();
    // The clock stays null without an owner or when the owner has no animation task; the effect is
    // made either way.
    std::shared_ptr<hxIClock> clock;
    if (owner != nullptr)
        if (std::shared_ptr<hxIAnimTask> task = owner->animTaskGet()) clock = task->clockGet();
    flyingEffect = std::make_unique<CEphemeralMovingSprite>(
        factory->fxSpriteCreate(kEffectScript, 0, hxPoint(0, 0)), effectCarrier, clock);
    CloseBinding().Add(this, &CNewInventoryShow::Close);
}

CNewInventoryShow::~CNewInventoryShow() {
    // Leaves the binding first, so that the script's global cannot reach an object being torn
    // down.
    CloseBinding().Remove(this);
    queue.clear();
    flyingEffect.reset();
}

uint32_t CNewInventoryShow::PlayTime() {
    if (CTimer* timer = FindTimerWindow()) return timer->elapsed;
    return hxPlatformGet()->timeGet();
}

// The queue keeps bare pointers that ShowNextItem reads later, so each object must outlive its
// wait: the third of three items is read about 5000 ms after the first. Null entries are dropped;
// an object queued twice shows twice.
void CNewInventoryShow::QueueItem(const std::vector<hxCInventoryObject*>& items) {
    if (items.empty()) return;
    for (hxCInventoryObject* item : items)
        if (item != nullptr) queue.push_back(item);
    // A batch while the pop-up shows joins its queue.
    if (open || queue.empty()) return;
    // The window comes first, because ShowNextItem fills the parts that ShowPopup looks up.
    ShowPopup(true);
    displayStart = PlayTime();
    ShowNextItem();
}

void CNewInventoryShow::ShowPopup(bool show) {
    open = show;
    hxIWindowManager* windows = hxWindowManagerGet();
    if (show) {
        // One pop-up window at a time.
        if (mWindow && mWindow->engineWindowGet() != nullptr) return;
        std::shared_ptr<hxIWindow> window = hxEngineFactoryGet()->windowCreate();
        // Without a window, open stays true and the parts stay null: Fill skips them and Update
        // still works the queue off.
        if (!window) return;
        windows->luaStringRun(window, kPopupScript);
        window->sizeSet(kWidth, kHeight);
        std::shared_ptr<hxCWindowQF> screen = Screen();
        std::shared_ptr<hxCWindowQF> scene = screen->childGet(kSceneName);
        if (!Alive(scene)) {
            LogLine(FormatTyped("ERROR: no %s window for the new-item pop-up; it goes on the screen",
                                kSceneName));
            scene = screen;
        }
        scene->childAdopt(window);
        auto view = std::make_shared<hxCWindowQF>(window->engineWindowGet());
        description = view->childGet(kDescriptionName);
        image = view->childGet(kImageName);
        background = view->childGet(kBackgroundName);
        frame = view->childGet(kFrameName);
        mWindow = std::move(window);
        return;
    }
    // Closing takes away the window the opening made, with everything the
    // layout put in it.
    std::shared_ptr<hxIWindowBase> popup;
    // The window is held in popup before the members let go of it, as it is still needed for the
    // orphaning and destruction below. With no live mWindow, the pop-up is looked up by name from
    // the screen.
    if (mWindow && mWindow->engineWindowGet() != nullptr)
        popup = mWindow;
    else
        popup = Screen()->childGet(kPopupName);
    mWindow.reset();
    description.reset();
    image.reset();
    background.reset();
    frame.reset();
    // A press still pending here would cut short the first item of the next batch.
    closeRequested = false;
    if (!popup || popup->engineWindowGet() == nullptr) return;
    if (std::shared_ptr<hxCWindowQF> parent = popup->parentGet()) parent->childOrphan(popup);
    windows->windowDestroy(popup);
}

void CNewInventoryShow::ShowNextItem() {
    if (queue.empty()) return;
    hxCInventoryObject* item = queue.front();
    hxStr icon;
    item->iconPathGet(icon);
    Fill(description, image, frame, icon, ItemDescription(ItemName(*item)));
    PopItem();
    flyingEffect->Start(flightStart);
    flyingEffect->target =
        hxV3d(static_cast<float>(flightEnd.x), static_cast<float>(flightEnd.y), kFlightDepth);
    // Stamped with the platform clock, whereas displayStart holds play time; the two values must
    // not be compared.
    flyingEffect->lastUpdateTime = hxPlatformGet()->timeGet();
}

// Works only on the parts it is given, so a pop-up shown by another window can use it too. A null
// description or image is skipped.
void CNewInventoryShow::Fill(const std::shared_ptr<hxCWindowQF>& description,
                             const std::shared_ptr<hxCWindowQF>& image, const std::shared_ptr<hxCWindowQF>& frame,
                             const hxStr& icon, const TString& text) {
    if (description)
        if (std::shared_ptr<hxIText> shown = description->hxTextFromWindow()) shown->textSet(text);
    if (image) {
        if (std::shared_ptr<hxIImage> picture = image->hxImageFromWindow()) {
            std::shared_ptr<hxITexture> texture = hxEngineFactoryGet()->textureLoad(icon);
            // The picture fills its frame, centred, whatever the icon's size.
            float scale = kIconScale;
            const int32_t w = texture ? texture->widthGet() : 0, h = texture ? texture->heightGet() : 0;
            const bool framed = Alive(frame) && w > 0 && h > 0;
            if (framed) {
                const int32_t room = std::min(frame->widthGet(), frame->heightGet()) - 2 * kFrameMargin;
                // The longer side decides the scale: a 200x160 frame leaves 160 - 24 = 136, so a
                // 68x40 icon is drawn at 136 / 68 = 2.
                scale = std::max(1.0f, static_cast<float>(room) / static_cast<float>(std::max(w, h)));
            }
            picture->textureSet(texture, scale);
            if (framed) {
                const hxPoint at = frame->posGet();
                // The image's size is read after textureSet, so the centring uses the size it has
                // with the new picture. With a frame at x 100, 200 wide, and an image 136 wide, x
                // becomes 100 + 64 / 2 = 132.
                image->posSet(at.x + (frame->widthGet() - image->widthGet()) / 2,
                              at.y + (frame->heightGet() - image->heightGet()) / 2);
            }
        }
    }
}

void CNewInventoryShow::PopItem() {
    if (!queue.empty()) queue.pop_front();
}

bool CNewInventoryShow::Update() {
    if (open) {
        const uint32_t now = PlayTime();
        // An item shown at 10000 stays at 12499 and is done at 12500. A press of Close takes the
        // same path as the time running out, so either way the next item gets its full time from
        // now.
        if (closeRequested || now - displayStart >= kItemShowMs) {
            closeRequested = false;
            if (queue.empty()) {
                ShowPopup(false);
                return true;
            }
            displayStart = now;
            ShowNextItem();
        }
    }
    flyingEffect->Update();
    return false;
}

void CNewInventoryShow::Close() {
    if (open) closeRequested = true;
}

// Cuts at the first two dashes at most: "a-key" and "a-b-key" both give "key", "a-b-old-key" gives
// "old-key", and a name without a dash is returned whole.
TString CNewInventoryShow::ItemName(const hxCPickableObject& item) {
    TString name = item.name;
    const int32_t dash = name.Find("-");
    if (dash < 0) return name;
    name = name.Mid(dash + 1, -1);
    const int32_t second = name.Find("-");
    return second < 0 ? name : name.Mid(second + 1, -1);
}

TString CNewInventoryShow::ItemDescription(const TString& shortName) {
    std::shared_ptr<hxIStringTable> strings = GameStringTable();
    const hxStr missing = strings->missingTextGet();
    const hxStr own = strings->stringGet(TString::Format(kItemTextFormat, shortName.c_str()));
    // The table answers an unknown key with its missing text, so that answer means the item has no
    // text of its own.
    if (own != missing) return own;
    // Picks 1 to 4: a random 7 gives 7 % 4 + 1 = 4, the key "inventory4". Each call draws anew, so
    // the same item may get another text next time.
    const int32_t n = static_cast<int32_t>(hxPlatformGet()->randomGet() % kGeneralTexts) + 1;
    return strings->stringGet(TString::Format(kGeneralTextFormat, n));
}
