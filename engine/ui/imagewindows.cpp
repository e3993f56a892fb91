/*
 * Holds the installed image window maker and fetches widget textures or copies of their pixels.
 * Install stores a plain pointer without taking ownership, and Get returns null until it is
 * called.
 */
#include "engine/ui/imagewindows.h"

#include "engine/graphics/texture.h"

#include <algorithm>

namespace ZB50 {

namespace {
TImageWindows* gImageWindows = nullptr;
} // namespace

void TImageWindows::Install(TImageWindows* maker) {
    gImageWindows = maker;
}

TImageWindows* TImageWindows::Get() {
    return gImageWindows;
}

std::shared_ptr<TTexture> GetWidgetTexture(const TString& name) {
    return name.IsEmpty() ? nullptr : TTexture::Get(name);
}

bool CopyTexturePixels(const TString& name, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
    std::shared_ptr<TTexture> texture = GetWidgetTexture(name);
    if (texture == nullptr) return false;
    int32_t w = texture->GetWidth();
    int32_t h = texture->GetHeight();
    uint32_t* locked = nullptr;
    int pitch = 0;
    // Lock comes last in the test, so an early return has nothing to unlock.
    if (w <= 0 || h <= 0 || !texture->Lock(locked, pitch, kLockRead)) return false;
    // The pitch counts pixels here, as it is added to a 32-bit pointer. Rows may be padded: width
    // 100 with pitch 128 copies 100 and skips 28.
    bool ok = locked != nullptr && pitch >= w;
    if (ok) {
        pixels->assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        for (int32_t y = 0; y < h; ++y) {
            const uint32_t* row = locked + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch);
            std::copy(row, row + w, pixels->begin() + static_cast<std::ptrdiff_t>(y) * w);
        }
        *width = w;
        *height = h;
    }
    texture->Unlock();
    return ok;
}

} // namespace ZB50
