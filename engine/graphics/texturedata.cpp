/*
 * Picks the storage object for a surface texture through a replaceable atomic creator, and
 * supplies the scoped renderer mutex hold and the base class's PVR refusal.
 */
#include "engine/graphics/texturedata.h"

#include "engine/graphics/dxtexturedata.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/log.h"

#include <atomic>

namespace ZB50 {

namespace {
std::atomic<TTextureDataCreator> gCreator{nullptr};
} // namespace

void SetTextureDataCreator(TTextureDataCreator creator) {
    gCreator.store(creator);
}

std::unique_ptr<TTextureData> CreateTextureData() {
    // Read once, so the null test and the call see the same pointer even if another thread swaps
    // it.
    TTextureDataCreator creator = gCreator.load();
    return creator ? creator() : CreateDxTextureData();
}

TRendererMutexHold::TRendererMutexHold() {
    if (TRendererData* data = TRendererData::GetInstance()) {
        mMutex = &data->GetMutex();
        mMutex->Lock();
    }
}

TRendererMutexHold::~TRendererMutexHold() {
    // Null when no renderer existed at construction, so only a mutex taken there is released.
    if (mMutex) mMutex->Unlock();
}

bool TTextureData::LoadPvr(const TString& file, const TString& mask) {
    LogLine(
        TString::Format("PVR textures can not be loaded on devices other than iPhone. Color = %s\tAlpha = %s",
                        file.c_str(), mask.c_str()));
    return false;
}

} // namespace ZB50
