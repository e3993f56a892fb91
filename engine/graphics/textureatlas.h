#pragma once

// The texture atlas: many small images (single textures and the frames of
// animated textures) packed into a few large pages at load time. After the
// build every source is cached under its usual name as a proxy that draws a
// rectangle of a page, so callers that ask for the texture by name draw from
// the pages without knowing. The build is the atlas asset's load step and runs
// on the loader thread; pages keep a copy of their pixels so a device loss
// cannot empty them.

#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/atlaspacker.h"
#include "engine/graphics/texture.h"
#include "engine/platform/mutex.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ZB50 {

// One image waiting to be placed: where its pixels are and what it is called.
class TTextureImageInfo : public TImageInfo {
public:
    std::shared_ptr<TTexture> texture;
    // The image inside texture; all 0 means the whole texture.
    int32_t sourceLeft = 0;
    int32_t sourceTop = 0;
    int32_t sourceRight = 0;
    int32_t sourceBottom = 0;
    // The asset name the placed image is published under.
    TString name;

    // Clamps a source rectangle that reaches outside the texture (logged).
    void Check();
};

class TTextureAtlasData {
public:
    TTextureAtlasData() = default;
    ~TTextureAtlasData();
    TTextureAtlasData(const TTextureAtlasData&) = delete;
    TTextureAtlasData& operator=(const TTextureAtlasData&) = delete;

    // The whole build, under the mutex; false when abandoned.
    bool Process();
    // Turns the queued sources into image records; false when abandoned.
    bool BuildTextures();
    // Makes one page from the waiting records; false when abandoned or when
    // no page could be made.
    bool PackPage();
    // Copies source (of sourceTexture) turned a quarter counter-clockwise to
    // the placed rectangle's top-left on the page.
    static void CopyPixelsRotated(const TRect& placed, TTexture& page, const TRect& source,
                                  TTexture& sourceTexture);

    // The work counters: read without a lock by a loading screen.
    void AddTotal(int32_t units) { totalUnits.fetch_add(units); }
    // Adds one done unit while done stays below total - margin.
    void StepDone(int32_t margin, int32_t units = 1);

    std::deque<std::shared_ptr<TTexture>> textureQueue;
    std::deque<TAnimatedTexturePtr> animationQueue;
    std::vector<TAnimatedTexturePtr> keptAnimations;
    std::vector<std::shared_ptr<TTexture>> proxies;
    // Waiting records in packing order; each is owned by ownedImages.
    std::vector<TImageInfo*> images;
    // Later frames that repeat an earlier frame's source rectangle, with that
    // frame's record.
    std::list<std::pair<std::unique_ptr<TTextureImageInfo>, TTextureImageInfo*>> duplicates;
    std::vector<std::shared_ptr<TSurfaceTexture>> pages;
    std::vector<std::vector<uint32_t>> pageCopies;
    TMutex mutex;
    std::atomic<int32_t> totalUnits{0};
    std::atomic<int32_t> doneUnits{0};
    std::atomic<bool> buildStarted{false};

private:
    TTextureImageInfo* Adopt(std::unique_ptr<TTextureImageInfo> record);
    void Forget(TImageInfo* record);
    // Drops, with a log line, the records no page can hold.
    void SkipUnplaceable(int maxSide);
    std::shared_ptr<TSurfaceTexture> CreatePage(int width, int height);
    void Publish(const TTextureImageInfo& record, const std::shared_ptr<TSurfaceTexture>& page);
    void KeepPageCopy(TSurfaceTexture& page);

    std::unordered_map<const TImageInfo*, std::unique_ptr<TTextureImageInfo>> ownedImages;
};

class TTextureAtlas;
using TTextureAtlasPtr = std::shared_ptr<TTextureAtlas>;

class TTextureAtlas : public TAsset {
public:
    // Use Get; public for make_shared.
    TTextureAtlas();
    ~TTextureAtlas() override;

    static TClassId GetClassId();
    const char* GetClassName() const override { return "TTextureAtlas"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TAsset::IsKindOf(id); }

    // A new atlas on every call, cached under the name ("atlas:%x" with its
    // own address when the name is empty).
    static TTextureAtlasPtr Get(const TString& name);

    // An animation or a texture of the name; anything else is ignored.
    void AddSource(const TString& name);
    // Starts the build once: on the loader thread, or now with loadNow.
    void Build(bool loadNow);
    // Done units over total units once the build started, else 0.
    float GetProgress() const;

    void OnDeviceLost() override;
    void OnDeviceRestore() override;
    bool Process() override;

    TTextureAtlasData& GetData() { return *atlasData; }

private:
    std::unique_ptr<TTextureAtlasData> atlasData;
};

// Lets asset lists build real atlases (the asset-list loader's atlas seam).
void RegisterTextureAtlasBuilder();

// A page is made at most this often before the build gives up.
inline constexpr int kAtlasPageCreateAttempts = 10;
// The smallest page side.
inline constexpr int kAtlasMinPageSide = 32;
// A page that holds too little grows its smaller side by this (2^(1/12)).
inline constexpr double kAtlasPageGrowth = 1.0594630943592953;

} // namespace ZB50
