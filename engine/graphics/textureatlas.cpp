/*
 * Packs still images and animation frames onto shared page textures and publishes proxies that
 * draw them from there. AddSource fills two queues, Build closes them and requests the load, and
 * Process does the work under the data's mutex: BuildTextures turns the queues into records, then
 * PackPage runs until no record is left. One map owns the records while the packing list holds
 * bare pointers, so a record's list slot must be cleared when it is forgotten. Each finished page
 * keeps a copy of its pixels in memory, from which OnDeviceRestore refills it. The build looks for
 * a stop request between steps and then gives up with false.
 */
#include "engine/graphics/textureatlas.h"

#include "engine/graphics/imagefile.h"
#include "engine/graphics/texturedata.h"
#include "engine/platform/assetloader.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/assetnames.h"
#include "engine/platform/loader.h"
#include "engine/platform/log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>
#include <tuple>

namespace ZB50 {

namespace {

constexpr const char* kAnimationSourceOptions = "slow,alpha,proxyload,keepsurface";
// AddSource adds these to a still image's name and Publish takes them off again, so the proxy is
// not cached under a name that carries them.
constexpr const char* kTextureSourceOptions = "slow,proxyload";
constexpr int kPageRetryDelayMs = 1;

// The loader has been asked to stop: the build gives up at its next check.
bool Stopping() {
    TLoader* loader = GetLoader();
    return loader != nullptr && loader->IsStopRequested();
}

// Get and the destructor both build the key here; they must agree, or the destructor would not
// find the entry that Get added.
TString AutoName(const TTextureAtlas* atlas) {
    return TString::Format("atlas:%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(atlas)));
}

bool IsPowerOfTwo(int64_t v) {
    // Clearing the lowest set bit leaves 0 only for a single bit: 8 & 7 is 0, but 12 & 11 is 8.
    // Zero and negative values are ruled out first.
    return v > 0 && (v & (v - 1)) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// TTextureImageInfo

void TTextureImageInfo::Check() {
    // Clamps the area to read to the texture, so a source from 90 to 110 in an image 100 wide
    // becomes 90 to 100. The size used for packing (left to bottom) is not changed.
    if (!texture) return;
    const int w = texture->GetWidth();
    const int h = texture->GetHeight();
    if (sourceLeft >= 0 && sourceTop >= 0 && sourceRight <= w && sourceBottom <= h) return;
    LogLine(TString::Format("Bad TTextureInfo [%s] sourceRect[%d,%d][%d,%d] sourceTexture %d,%d",
                            name.c_str(), sourceLeft, sourceTop, sourceRight, sourceBottom, w, h));
    sourceLeft = std::max(sourceLeft, 0);
    sourceTop = std::max(sourceTop, 0);
    sourceRight = std::min(sourceRight, w);
    sourceBottom = std::min(sourceBottom, h);
}

// ---------------------------------------------------------------------------
// TTextureAtlasData

TTextureAtlasData::~TTextureAtlasData() {
    // Waits for a build that still holds the mutex. The packing list only points at the records,
    // so it is emptied before they are destroyed.
    TMutexLock lock(mutex);
    images.clear();
    ownedImages.clear();
    duplicates.clear();
    pageCopies.clear();
}

// Counts units only while the result stays below the total, so progress cannot look complete too
// early. With a total of 10, a margin of 3 and a step of 2, the last step is taken from 6 and ends
// at 8; Process sets the full total at the end.
void TTextureAtlasData::StepDone(int32_t margin, int32_t units) {
    // Only the building thread writes; readers see whole values.
    const int32_t done = doneUnits.load();
    if (done < totalUnits.load() - margin) doneUnits.store(done + units);
}

// The record's address is also its key in the map. The returned pointer is valid until Forget is
// called with it.
TTextureImageInfo* TTextureAtlasData::Adopt(std::unique_ptr<TTextureImageInfo> record) {
    TTextureImageInfo* raw = record.get();
    ownedImages.emplace(raw, std::move(record));
    return raw;
}

// Destroys the record. The caller must also drop the pointer from images, and any duplicates that
// refer to it.
void TTextureAtlasData::Forget(TImageInfo* record) {
    ownedImages.erase(record);
}

// Holds the mutex for the whole build, which is why OnDeviceLost does not wait for it. The packing
// loop ends because each successful PackPage either places at least one image or empties the list.
bool TTextureAtlasData::Process() {
    TMutexLock lock(mutex);
    bool ok = BuildTextures();
    while (ok && !images.empty()) {
        ok = PackPage();
        if (ok) StepDone(3, 2);
    }
    if (!ok) {
        LogLine("TTextureAtlasData::Process: Error! Aborting the build!");
        return false;
    }
    TAssetManager* manager = GetAssetManager();
    while (!animationQueue.empty()) {
        TAnimatedTexturePtr animation = std::move(animationQueue.front());
        animationQueue.pop_front();
        // The frames are now the proxies into the pages.
        animation->FindFrameProxies();
        // An animation with a companion goes back to the asset manager; the others, or all of them
        // without a manager, stay referenced by the atlas.
        if (animation->GetData().companion && manager != nullptr)
            manager->Release(animation);
        else
            keptAnimations.push_back(std::move(animation));
    }
    // StepDone stops short of the total, so only this line brings progress to 1.
    doneUnits.store(totalUnits.load());
    return true;
}

bool TTextureAtlasData::BuildTextures() {
    while (!textureQueue.empty()) {
        std::shared_ptr<TTexture> texture = std::move(textureQueue.front());
        textureQueue.pop_front();
        // A source that is not loaded yet is processed right here, and its state is set by hand
        // from the result. A failed one still gets a record; if its size is 0, SkipUnplaceable
        // drops it later.
        if (texture->GetLoadState() == kAssetNotLoaded)
            texture->SetLoadState(texture->Process() ? kAssetLoaded : kAssetFailed);
        auto record = std::make_unique<TTextureImageInfo>();
        // The source rectangle is not filled in: PackPage reads a sourceRight of 0 as the whole
        // image.
        record->right = texture->GetWidth();
        record->bottom = texture->GetHeight();
        record->noRotate = texture->IsNoRotate();
        record->name = texture->GetName();
        // Moved last, because the lines above still read through the pointer.
        record->texture = std::move(texture);
        images.push_back(Adopt(std::move(record)));
        if (Stopping()) {
            LogLine("TTextureAtlasData::BuildTextures: Aborting the build!");
            return false;
        }
    }

    TAssetManager* manager = GetAssetManager();
    for (const TAnimatedTexturePtr& animation : animationQueue) {
        if (animation->GetLoadState() == kAssetNotLoaded)
            animation->SetLoadState(animation->Process() ? kAssetLoaded : kAssetFailed);
        if (animation->GetLoadState() != kAssetLoaded) continue;
        // Frames an earlier atlas already published come without a sheet:
        // there is nothing left to place.
        const std::shared_ptr<TSurfaceTexture> sheet = animation->GetSheet();
        if (!sheet) continue;
        const int32_t count = animation->GetFrameCount();
        // AddSource counted the animation as one thing to place, so 8 frames add 7 more units.
        AddTotal(count - 1);
        const TString base = StripAssetOptions(animation->GetName());
        // Starts empty for each animation, since equal rectangles mean equal pixels only within
        // one sheet.
        std::map<std::tuple<int32_t, int32_t, int32_t, int32_t>, TTextureImageInfo*> firsts;
        for (int32_t f = 0; f < count; ++f) {
            // The frame rectangle is read by index, so the animation's
            // current frame is left as it was.
            const TRect frame = animation->GetFrameRect(f);
            auto record = std::make_unique<TTextureImageInfo>();
            record->right = frame.right - frame.left;
            record->bottom = frame.bottom - frame.top;
            record->sourceLeft = frame.left;
            record->sourceTop = frame.top;
            record->sourceRight = frame.right;
            record->sourceBottom = frame.bottom;
            record->texture = sheet;
            record->noRotate = animation->IsNoRotate();
            record->name = TString::Format("%s[%d]", base.c_str(), f);
            // Must come before the key is made, so that frames are compared by their clamped
            // rectangles.
            record->Check();
            const auto key = std::make_tuple(record->sourceLeft, record->sourceTop, record->sourceRight,
                                             record->sourceBottom);
            // A repeated rectangle is not packed again. If frames 0 and 3 match, frame 3 waits
            // here with a pointer to frame 0's record, and Publish gives both a proxy to the same
            // place.
            if (auto first = firsts.find(key); first != firsts.end()) {
                duplicates.emplace_back(std::move(record), first->second);
                continue;
            }
            TTextureImageInfo* placed = Adopt(std::move(record));
            firsts.emplace(key, placed);
            images.push_back(placed);
        }
        // The animation and the cache let go of the sheet here, but the records hold their own
        // references, so its pixels stay readable until the last frame has been copied.
        if (!animation->GetData().keepSurface) {
            if (manager != nullptr) manager->Release(sheet);
            animation->GetData().sheet.reset();
        }
        StepDone(2);
        if (Stopping()) {
            LogLine("TTextureAtlasData::BuildTextures: Aborting the build (second loop)!");
            return false;
        }
    }
    return true;
}

void TTextureAtlasData::SkipUnplaceable(int maxSide) {
    // Turning cannot help on a square maximum page, so an image whose side
    // exceeds it (or a reversed one, huge when read unsigned) fits no page;
    // left waiting it would make empty pages for ever.
    const auto unplaceable = [maxSide](const TImageInfo* image) {
        return image->Width() == 0 || image->Height() == 0 || image->Width() > uint32_t(maxSide) ||
               image->Height() > uint32_t(maxSide);
    };
    for (TImageInfo*& image : images) {
        if (!unplaceable(image)) continue;
        const auto* record = static_cast<const TTextureImageInfo*>(image);
        LogLine(TString::Format("TTextureAtlasData::PackPage: skipped [%s] (%ux%u): it fits no %dx%d page",
                                record->name.c_str(), image->Width(), image->Height(), maxSide, maxSide));
        // Repeats of a dropped image would never be published, as no place will exist for them.
        // They go first, while the record they point to still exists.
        duplicates.remove_if([image](const auto& entry) { return entry.second == image; });
        Forget(image);
        // Only marked here and erased after the loop, so the list does not change while it is
        // being walked.
        image = nullptr;
    }
    std::erase(images, nullptr);
}

std::shared_ptr<TSurfaceTexture> TTextureAtlasData::CreatePage(int width, int height) {
    // A failing device is given a few chances, not a loop without end.
    for (int attempt = 0; attempt < kAtlasPageCreateAttempts; ++attempt) {
        if (attempt > 0) {
            if (Stopping()) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(kPageRetryDelayMs));
        }
        // The page is kept out of the asset cache; the atlas's own page list keeps it alive.
        if (auto page = TSurfaceTexture::CreateBlank(width, height, true, kBlankPlain, true, true))
            return page;
    }
    LogLine(TString::Format("TTextureAtlasData::PackPage: Failed to create a %dx%d page after %d attempts",
                            width, height, kAtlasPageCreateAttempts));
    return {};
}

// Fills one page. It guesses a size from the total area, enlarges it until everything fits or the
// height reaches the device limit, then copies and publishes what was placed. Images left over
// stay in the list for the next call. False means a stop request or a page that could not be made.
bool TTextureAtlasData::PackPage() {
    const int maxSide = GetMaxTextureSize();
    SkipUnplaceable(maxSide);
    if (images.empty()) return true;

    int64_t area = 0;
    int64_t largest = 0;
    for (const TImageInfo* image : images) {
        area += int64_t(image->Width()) * int64_t(image->Height());
        largest = std::max({largest, int64_t(image->Width()), int64_t(image->Height())});
    }
    const int64_t side = int64_t(std::sqrt(double(area)) + 0.5);
    // At least as wide as the longest side of any image. Empty images are gone by now, so w is 1
    // or more and the division is defined.
    int64_t w = std::max(largest, side);
    int64_t h = area / w;
    if (!IsPowerOfTwo(w)) {
        int64_t p = 2;
        while (p < w)
            p *= 2;
        // The width is rounded up to a power of two and the height shrinks to match the area.
        // Three 100x100 images give 30000 pixels and a side of 173; the width becomes 256 and the
        // height 117, before the minimum side is applied.
        w = p;
        h = area / w;
    }
    // Too much for one page: take the largest square and leave the rest for further pages.
    if (w > maxSide) w = h = maxSide;
    w = std::max<int64_t>(w, kAtlasMinPageSide);
    // The upper bound is raised to the minimum side where needed, because std::clamp requires its
    // low bound not to exceed the high one.
    h = std::clamp<int64_t>(h, kAtlasMinPageSide, std::max(maxSide, kAtlasMinPageSide));

    uint32_t placed = 0;
    for (;;) {
        // The code below relies on the placed images being the first entries of the list, with
        // their positions written into the records.
        placed = PackAtlasRectangles(TRect(0, 0, int32_t(w), int32_t(h)), images);
        if (placed == images.size() || h >= maxSide) break;
        // The shorter side grows, which keeps the page near square: 256x117 gets taller first.
        int64_t& grow = w <= h ? w : h;
        grow = std::min<int64_t>(std::llround(double(grow) * kAtlasPageGrowth), maxSide);
        for (uint32_t i = 0; i < placed; ++i) {
            TImageInfo* image = images[i];
            if (!image->rotated) continue;
            // Undoes the turn so the next attempt starts from the image's own size. A 30x50 image
            // placed turned at (10, 20)-(60, 50) becomes (20, 10)-(50, 60), which is 30x50 again.
            std::swap(image->left, image->top);
            std::swap(image->right, image->bottom);
            image->rotated = false;
        }
        if (Stopping()) return false;
    }
    if (placed == 0) {
        // Nothing fits even the largest page: a page would stay empty and
        // the same records would come back for ever.
        LogLine(TString::Format("TTextureAtlasData::PackPage: no image fits a %dx%d page; %d skipped", int(w),
                                int(h), int(images.size())));
        for (TImageInfo* image : images) {
            duplicates.remove_if([image](const auto& entry) { return entry.second == image; });
            Forget(image);
        }
        images.clear();
        return true;
    }
    StepDone(2);

    std::shared_ptr<TSurfaceTexture> page = CreatePage(int(w), int(h));
    if (!page) return false;
    pages.push_back(page);
    page->Fill();

    bool aborted = false;
    for (uint32_t i = 0; i < placed && !aborted; ++i) {
        // The cast holds because everything in the list was adopted as a TTextureImageInfo.
        auto* record = static_cast<TTextureImageInfo*>(images[i]);
        record->Check();
        if (record->texture) {
            const TRect placedRect(record->left, record->top, record->right, record->bottom);
            // The image's size before turning: a turned place 50 wide and 30 high belongs to an
            // image 30 wide and 50 high.
            const int32_t ownW =
                record->rotated ? record->bottom - record->top : record->right - record->left;
            const int32_t ownH =
                record->rotated ? record->right - record->left : record->bottom - record->top;
            const TRect source = record->sourceRight != 0 ? TRect(record->sourceLeft, record->sourceTop,
                                                                  record->sourceRight, record->sourceBottom)
                                                          : TRect(0, 0, ownW, ownH);
            if (record->rotated)
                CopyPixelsRotated(placedRect, *page, source, *record->texture);
            else
                record->texture->CopyTo(record->left, record->top, &source, page.get());
        }
        // After the copy, so the proxy shows finished pixels, and before Forget, since Publish
        // reads the record and finds its duplicates by its address.
        Publish(*record, page);
        Forget(record);
        images[i] = nullptr;
        StepDone(1);
        aborted = Stopping();
    }
    std::erase(images, nullptr);
    if (aborted) return false;
    // Done once per finished page, in page order, so that pageCopies[i] belongs to pages[i].
    KeepPageCopy(*page);
    return true;
}

void TTextureAtlasData::Publish(const TTextureImageInfo& record,
                                const std::shared_ptr<TSurfaceTexture>& page) {
    const TRect rect(record.left, record.top, record.right, record.bottom);
    if (TTexturePtr proxy = TProxyTexture::Create(RemoveAssetOption(record.name, kTextureSourceOptions), page,
                                                  rect, record.rotated))
        proxies.push_back(std::move(proxy));
    // Repeated frames get proxies to the same rectangle under their own names, then leave the
    // list, as the record they point to is about to be forgotten.
    for (auto it = duplicates.begin(); it != duplicates.end();) {
        if (it->second != &record) {
            ++it;
            continue;
        }
        if (TTexturePtr proxy = TProxyTexture::Create(it->first->name, page, rect, record.rotated))
            proxies.push_back(std::move(proxy));
        it = duplicates.erase(it);
    }
}

void TTextureAtlasData::KeepPageCopy(TSurfaceTexture& page) {
    const int w = page.GetWidth();
    const int h = page.GetHeight();
    // Starts as zeros and is stored even if the lock fails, so that later copies keep the same
    // index as their pages.
    std::vector<uint32_t> copy(size_t(w) * size_t(h), 0u);
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (page.Lock(pixels, pitch, kLockRead)) {
        // Row by row, because the locked pitch may be wider than the image while the copy has no
        // gaps.
        for (int y = 0; y < h; ++y)
            std::memcpy(&copy[size_t(y) * size_t(w)], pixels + size_t(y) * size_t(pitch), size_t(w) * 4);
        page.Unlock();
    }
    pageCopies.push_back(std::move(copy));
}

void TTextureAtlasData::CopyPixelsRotated(const TRect& placed, TTexture& page, const TRect& source,
                                          TTexture& sourceTexture) {
    // Both locks under one hold, so no frame is drawn between them.
    TRendererMutexHold hold;
    uint32_t* src = nullptr;
    int srcPitch = 0;
    if (!sourceTexture.Lock(src, srcPitch, kLockRead)) return;
    TRect s = source;
    const int sw = sourceTexture.GetWidth();
    const int sh = sourceTexture.GetHeight();
    if (s.left < 0 || s.top < 0 || s.right > sw || s.bottom > sh) {
        LogLine(TString::Format("TTextureAtlasData::CopyPixelsRotated given bad source rect. [%s]",
                                sourceTexture.GetName().c_str()));
        s.left = std::max(s.left, 0);
        s.top = std::max(s.top, 0);
        s.right = std::min(s.right, sw);
        s.bottom = std::min(s.bottom, sh);
    }
    // b is the source width and runs down the page; d is the source height and runs across it. The
    // checks and limits below pair them that way round.
    int b = s.right - s.left;
    int d = s.bottom - s.top;
    const int pw = page.GetWidth();
    const int ph = page.GetHeight();
    if (placed.left < 0 || placed.top < 0 || placed.top + b > ph || placed.left + d > pw) {
        LogLine(TString::Format("TTextureAtlasData::CopyPixelsRotated given bad dest rect. [%s]",
                                sourceTexture.GetName().c_str()));
        // A place that starts off the page is not copied at all; one that runs past the right or
        // bottom edge is only cut short.
        if (placed.left < 0 || placed.top < 0) b = d = 0;
        b = std::min(b, ph - placed.top);
        d = std::min(d, pw - placed.left);
    }
    uint32_t* dst = nullptr;
    int dstPitch = 0;
    // A source with rows abc and def arrives on the page as the three rows cf, be and ad.
    if (b > 0 && d > 0 && page.Lock(dst, dstPitch, kLockWritePart)) {
        // Counter-clockwise: the source's top row becomes the left column,
        // read from the bottom up.
        for (int i = 0; i < d; ++i)
            for (int j = 0; j < b; ++j)
                dst[size_t(placed.top + b - 1 - j) * size_t(dstPitch) + size_t(placed.left + i)] =
                    src[size_t(s.top + i) * size_t(srcPitch) + size_t(s.left + j)];
        page.Unlock();
    }
    sourceTexture.Unlock();
}

// ---------------------------------------------------------------------------
// TTextureAtlas

TTextureAtlas::TTextureAtlas() : atlasData(std::make_unique<TTextureAtlasData>()) {}

TTextureAtlas::~TTextureAtlas() {
    if (TAssetManager* manager = GetAssetManager()) manager->Remove(AutoName(this));
    atlasData.reset();
}

TClassId TTextureAtlas::GetClassId() {
    return MakeClassId(&TTextureAtlas::GetClassId);
}

TTextureAtlasPtr TTextureAtlas::Get(const TString& name) {
    auto atlas = std::make_shared<TTextureAtlas>();
    // The made-up name contains the atlas's address, so the object has to exist before its key.
    // The cache is not searched first: each call makes a new atlas.
    const TString key = name.IsEmpty() ? AutoName(atlas.get()) : name;
    if (TAssetManager* manager = GetAssetManager()) manager->Add(key, atlas, false);
    return atlas;
}

void TTextureAtlas::AddSource(const TString& name) {
    TTextureAtlasData& data = *atlasData;
    // The queues belong to the build once it has started.
    if (data.buildStarted.load()) {
        LogLine(TString::Format("TTextureAtlas::AddSource: the build has started; %s ignored", name.c_str()));
        return;
    }
    std::shared_ptr<TAsset> accepted;
    // An animation is tried first, and the name is taken as a still image only if that gives
    // nothing. A name that yields neither adds nothing to the build.
    if (TAnimatedTexturePtr animation =
            TAnimatedTexture::Get(AddAssetOption(name, kAnimationSourceOptions), false)) {
        accepted = animation;
        data.animationQueue.push_back(std::move(animation));
    } else if (TTexturePtr texture = TTexture::Get(AddAssetOption(name, kTextureSourceOptions))) {
        accepted = texture;
        data.textureQueue.push_back(std::move(texture));
    }
    if (!accepted) return;
    // Two units for a source that still has to be loaded and placed, one for a source that only
    // needs placing.
    data.AddTotal(accepted->GetLoadState() == kAssetNotLoaded ? 2 : 1);
}

void TTextureAtlas::Build(bool loadNow) {
    TTextureAtlasData& data = *atlasData;
    // The exchange lets only the first call through and makes AddSource refuse further names from
    // here on.
    if (data.buildStarted.exchange(true)) return;
    // With loadNow the sources and their companions are loaded before the atlas itself is
    // requested; otherwise BuildTextures processes those still not loaded.
    if (loadNow) {
        for (const TTexturePtr& texture : data.textureQueue)
            if (texture->GetLoadState() == kAssetNotLoaded) texture->Load();
        for (const TAnimatedTexturePtr& animation : data.animationQueue) {
            if (animation->GetLoadState() == kAssetNotLoaded) animation->Load();
            if (const TAssetPtr& companion = animation->GetData().companion;
                companion && companion->GetLoadState() == kAssetNotLoaded)
                companion->RequestLoad(true);
        }
    }
    RequestLoad(loadNow);
}

float TTextureAtlas::GetProgress() const {
    const TTextureAtlasData& data = *atlasData;
    const int32_t total = data.totalUnits.load();
    // Without units there is nothing to divide by. Otherwise 3 units done of 12 give 0.25.
    if (!data.buildStarted.load() || total == 0) return 0.0f;
    return float(data.doneUnits.load()) / float(total);
}

void TTextureAtlas::OnDeviceLost() {
    // Runs under the asset cache's lock: never wait here for a build that
    // may itself be waiting for the cache.
    TMutexLock lock(atlasData->mutex, 0);
    // A build holds the mutex, so the pages are left as they are.
    if (!lock.IsLocked()) return;
    for (const auto& page : atlasData->pages)
        page->OnDeviceLost();
}

void TTextureAtlas::OnDeviceRestore() {
    TTextureAtlasData& data = *atlasData;
    TMutexLock lock(data.mutex);
    for (size_t i = 0; i < data.pages.size(); ++i) {
        TSurfaceTexture& page = *data.pages[i];
        page.OnDeviceRestore();
        // A build that was stopped can leave a last page without a copy; such a page is restored
        // but not refilled.
        if (i >= data.pageCopies.size()) continue;
        const std::vector<uint32_t>& copy = data.pageCopies[i];
        const int w = page.GetWidth();
        const int h = page.GetHeight();
        // The copy has no pitch of its own, so it fits only a page of exactly the same size.
        if (copy.size() != size_t(w) * size_t(h)) continue;
        uint32_t* pixels = nullptr;
        int pitch = 0;
        if (!page.Lock(pixels, pitch, kLockWriteAll)) continue;
        for (int y = 0; y < h; ++y)
            std::memcpy(pixels + size_t(y) * size_t(pitch), &copy[size_t(y) * size_t(w)], size_t(w) * 4);
        page.Unlock();
    }
}

bool TTextureAtlas::Process() {
    return atlasData->Process();
}

void RegisterTextureAtlasBuilder() {
    SetAtlasBuilder(
        [](const TString& name, const std::vector<TString>& sources) -> std::shared_ptr<TTextureAtlas> {
            TTextureAtlasPtr atlas = TTextureAtlas::Get(name);
            for (const TString& source : sources)
                atlas->AddSource(source);
            // Comes after all sources are added, because AddSource ignores names once the build
            // has started.
            atlas->Build(false);
            return atlas;
        });
}

} // namespace ZB50
