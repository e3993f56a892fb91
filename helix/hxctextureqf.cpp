/*
 * Gives game code the size, name, pixels and animation frame of engine textures through held
 * shared pointers. Pixels may be written between lockTex and unlockTex; createFromABGRData runs
 * that whole sequence itself.
 */
#include "helix/hxctextureqf.h"

#include "engine/graphics/texturehandle.h"

using namespace ZB50;

hxCTextureQF::hxCTextureQF(const hxStr& name) : hxIBaseComponentRefWrapper(TTexture::Get(name)) {}

hxCTextureQF::hxCTextureQF(TTexturePtr texture) : hxIBaseComponentRefWrapper(std::move(texture)) {}

int32_t hxCTextureQF::heightGet() {
    return heldGet() ? heldGet()->GetHeight() : 0;
}

int32_t hxCTextureQF::widthGet() {
    return heldGet() ? heldGet()->GetWidth() : 0;
}

hxStr hxCTextureQF::nameGet() {
    return heldGet() ? hxStr(heldGet()->GetName()) : hxStr();
}

// The address of the held pointer, not of the texture, so it is not null even when no texture is
// held.
void* hxCTextureQF::implGet() {
    return &heldGet();
}

void hxCTextureQF::unlockTex() {
    if (heldGet()) heldGet()->Unlock();
}

// The outputs are written only on success. A true answer must be followed by unlockTex.
bool hxCTextureQF::lockTex(uint32_t** pixels, uint32_t* pitch) {
    if (!heldGet() || pixels == nullptr || pitch == nullptr) return false;
    uint32_t* bits = nullptr;
    int rowPixels = 0;
    if (!heldGet()->Lock(bits, rowPixels, kLockWriteAll)) return false;
    *pixels = bits;
    *pitch = static_cast<uint32_t>(rowPixels);
    return true;
}

// The source must hold width * height * 4 bytes without row padding. With width 5 and pitch 8, row
// 2 is read from byte 40 but written from word 16.
void hxCTextureQF::createFromABGRData(const uint8_t* data) {
    if (data == nullptr) return;
    uint32_t* pixels = nullptr;
    uint32_t pitch = 0;
    if (!lockTex(&pixels, &pitch)) return;
    const int32_t width = widthGet();
    const int32_t height = heightGet();
    // The engine's pitch counts pixels, so rows advance by it in words.
    for (int32_t row = 0; row < height; ++row) {
        uint32_t* out = pixels + static_cast<size_t>(pitch) * static_cast<size_t>(row);
        for (int32_t column = 0; column < width; ++column, data += 4) {
            // Bytes 0x11, 0x22, 0x33, 0xFF become the word 0xFF112233: the fourth byte goes on
            // top.
            out[column] =
                uint32_t(data[3]) << 24 | uint32_t(data[0]) << 16 | uint32_t(data[1]) << 8 | data[2];
        }
    }
    unlockTex();
}

std::shared_ptr<TTexture> hxCTextureQF::engineTextureGet() const {
    return heldGet();
}

hxCAnimatedTextureQF::hxCAnimatedTextureQF(std::shared_ptr<TAnimatedTexture> texture)
    : hxIBaseComponentRefWrapper(std::move(texture)) {}

void hxCAnimatedTextureQF::frameSet(int32_t frame) {
    if (heldGet()) heldGet()->SetFrame(frame);
}

void* hxCAnimatedTextureQF::implGet() {
    return &heldGet();
}

std::shared_ptr<TAnimatedTexture> hxCAnimatedTextureQF::engineTextureGet() const {
    return heldGet();
}
