#include "game/newinventoryshow.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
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
#include "helix/hxitext.h"
#include "helix/hxiwindowmanager.h"

using namespace ZB50;

namespace {

constexpr const char* kEffectScript = "fx/inventory.lua";
constexpr const char* kPopupScript = "ReadFile('scripts/inventoryPopUp.lua')";
constexpr const char* kPopupName = "inventoryPopUp";
constexpr const char* kSceneName = "hiddenObjectGame";
constexpr const char* kDescriptionName = "description";
constexpr const char* kImageName = "image";
constexpr const char* kBackgroundName = "backgroundimage";
constexpr const char* kItemTextFormat = "inventory-%s";
constexpr const char* kGeneralTextFormat = "inventory%d";
constexpr float kFlightDepth = 1.0f;
constexpr float kIconScale = 1.0f;

std::shared_ptr<hxCWindowQF> Screen() {
    return std::make_shared<hxCWindowQF>(
        hxWindowManagerGet()->screenGet() ? hxWindowManagerGet()->screenGet()->engineWindowGet() : nullptr);
}

bool Alive(const std::shared_ptr<hxCWindowQF>& window) {
    return window && window->engineWindowGet() != nullptr;
}

} // namespace

CNewInventoryShow::CNewInventoryShow(hxCWindowQF* owner_) : owner(owner_) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    effectCarrier = factory->spriteCreate();
    std::shared_ptr<hxIClock> clock;
    if (owner != nullptr)
        if (std::shared_ptr<hxIAnimTask> task = owner->animTaskGet()) clock = task->clockGet();
    flyingEffect = std::make_unique<CEphemeralMovingSprite>(
        factory->fxSpriteCreate(kEffectScript, 0, hxPoint(0, 0)), effectCarrier, clock);
}

CNewInventoryShow::~CNewInventoryShow() {
    queue.clear();
    flyingEffect.reset();
}

uint32_t CNewInventoryShow::PlayTime() {
    if (CTimer* timer = FindTimerWindow()) return timer->elapsed;
    return hxPlatformGet()->timeGet();
}

void CNewInventoryShow::QueueItem(const std::vector<hxCInventoryObject*>& items) {
    if (items.empty()) return;
    for (hxCInventoryObject* item : items)
        if (item != nullptr) queue.push_back(item);
    // A batch while the pop-up shows joins its queue.
    if (open || queue.empty()) return;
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
        mWindow = std::move(window);
        return;
    }
    // Closing takes away the window the opening made, with everything the
    // layout put in it.
    std::shared_ptr<hxIWindowBase> popup;
    if (mWindow && mWindow->engineWindowGet() != nullptr)
        popup = mWindow;
    else
        popup = Screen()->childGet(kPopupName);
    mWindow.reset();
    description.reset();
    image.reset();
    background.reset();
    if (!popup || popup->engineWindowGet() == nullptr) return;
    if (std::shared_ptr<hxCWindowQF> parent = popup->parentGet()) parent->childOrphan(popup);
    windows->windowDestroy(popup);
}

void CNewInventoryShow::ShowNextItem() {
    if (queue.empty()) return;
    hxCInventoryObject* item = queue.front();
    if (description)
        if (std::shared_ptr<hxIText> text = description->hxTextFromWindow())
            text->textSet(ItemDescription(ItemName(*item)));
    if (image) {
        if (std::shared_ptr<hxIImage> picture = image->hxImageFromWindow()) {
            hxStr icon;
            item->iconPathGet(icon);
            picture->textureSet(hxEngineFactoryGet()->textureLoad(icon), kIconScale);
        }
    }
    PopItem();
    flyingEffect->Start(flightStart);
    flyingEffect->target =
        hxV3d(static_cast<float>(flightEnd.x), static_cast<float>(flightEnd.y), kFlightDepth);
    flyingEffect->lastUpdateTime = hxPlatformGet()->timeGet();
}

void CNewInventoryShow::PopItem() {
    if (!queue.empty()) queue.pop_front();
}

bool CNewInventoryShow::Update() {
    if (open) {
        const uint32_t now = PlayTime();
        if (now - displayStart >= kItemShowMs) {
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
    if (own != missing) return own;
    const int32_t n = static_cast<int32_t>(hxPlatformGet()->randomGet() % kGeneralTexts) + 1;
    return strings->stringGet(TString::Format(kGeneralTextFormat, n));
}
