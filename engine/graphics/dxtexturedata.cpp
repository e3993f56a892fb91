/*
 * Keeps one image in a device texture and moves its pixels between the engine's 0xAARRGGBB words
 * and the format the device accepted. Creating settles the allocated size, counts the memory and
 * then makes the texture if a valid device exists; locking and uploading convert whenever the
 * texture's format is not the engine's own. The chosen formats are shared by all textures and
 * picked again when the device differs from the one they were picked for. Around a display change,
 * pixels that nobody could paint again are read back before the device texture is released, and
 * uploaded once it has been made again.
 */
#include "engine/graphics/dxtexturedata.h"

#include "engine/graphics/renderer.h"
#include "engine/graphics/rendererimpl.h"
#include "engine/graphics/texture.h"
#include "engine/platform/loader.h"
#include "engine/platform/log.h"
#include "engine/platform/threadnumber.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

namespace ZB50 {

namespace gfx = port::gfx;

namespace {

// Sides above this are refused before any size arithmetic: no device makes
// them, and width x height x 4 must stay far from overflowing.
constexpr int kMaxTextureSide = 16384;

// Tried from the front, so the order is the order of preference. Render targets choose from this
// list too.
constexpr std::array<std::uint32_t, 7> kAlphaCandidates = {
    gfx::format::kA8R8G8B8, gfx::format::kA8B8G8R8,    gfx::format::kA1R5G5B5,    gfx::format::kA4R4G4B4,
    gfx::format::kA8R3G3B2, gfx::format::kA2B10G10R10, gfx::format::kA2R10G10B10,
};
constexpr std::array<std::uint32_t, 6> kOpaqueCandidates = {
    gfx::format::kX8R8G8B8, gfx::format::kX8B8G8R8, gfx::format::kR8G8B8,
    gfx::format::kR5G6B5,   gfx::format::kX1R5G5B5, gfx::format::kX4R4G4B4,
};

TTextureFormats gFormats;
// The device the formats were picked for; a new device picks again.
const gfx::Device* gFormatsDevice = nullptr;

// Channel masks of the formats the conversions know.
struct TMasks {
    // A mask of zero means that the format has no such channel.
    std::uint32_t a = 0, r = 0, g = 0, b = 0;
    int bytes = 0;
};

// False, with m untouched, for a format without an entry here. The names list channels from the
// highest bit down, so kA8B8G8R8 has red in the lowest byte.
bool MasksOf(std::uint32_t format, TMasks& m) {
    using namespace gfx::format;
    switch (format) {
    case kR8G8B8:
        m = {0, 0xFF0000, 0xFF00, 0xFF, 3};
        return true;
    case kA8R8G8B8:
        m = {0xFF000000, 0xFF0000, 0xFF00, 0xFF, 4};
        return true;
    case kX8R8G8B8:
        m = {0, 0xFF0000, 0xFF00, 0xFF, 4};
        return true;
    case kA8B8G8R8:
        m = {0xFF000000, 0xFF, 0xFF00, 0xFF0000, 4};
        return true;
    case kX8B8G8R8:
        m = {0, 0xFF, 0xFF00, 0xFF0000, 4};
        return true;
    case kA2B10G10R10:
        m = {0xC0000000, 0x3FF, 0xFFC00, 0x3FF00000, 4};
        return true;
    case kA2R10G10B10:
        m = {0xC0000000, 0x3FF00000, 0xFFC00, 0x3FF, 4};
        return true;
    case kR5G6B5:
        m = {0, 0xF800, 0x07E0, 0x001F, 2};
        return true;
    case kX1R5G5B5:
        m = {0, 0x7C00, 0x03E0, 0x001F, 2};
        return true;
    case kA1R5G5B5:
        m = {0x8000, 0x7C00, 0x03E0, 0x001F, 2};
        return true;
    case kA4R4G4B4:
        m = {0xF000, 0x0F00, 0x00F0, 0x000F, 2};
        return true;
    case kX4R4G4B4:
        m = {0, 0x0F00, 0x00F0, 0x000F, 2};
        return true;
    default:
        return false;
    }
}

// A field back to 8 bits, its top bit on bit 7.
std::uint32_t Unpack(std::uint32_t word, std::uint32_t mask) {
    // The mask must not be zero: the shift would be 32, which is undefined for a 32-bit word. The
    // colour masks above are all non-zero, and ExtractSurface tests the alpha mask before it
    // calls.
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const std::uint32_t field = (word & mask) >> shift;
    // A narrow field is not stretched to the full range: a five-bit 31 comes back as 248 and a set
    // one-bit alpha as 128. A ten-bit 1023 becomes 255.
    return bits <= 8 ? (field << (8 - bits)) & 0xFF : field >> (bits - 8);
}

// An 8-bit channel into a field: narrower fields keep the top bits, wider ones
// repeat the top bits below so 255 fills the field. The field's place is
// worked out once per image rather than per texel.
struct TField {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // A zero mask gets shift 0 instead of 32, so no undefined shift can arise from an absent
    // channel.
    explicit TField(std::uint32_t m) : mask(m), shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m)) {}
    std::uint32_t Pack(std::uint32_t value) const {
        if (mask == 0) return 0;
        // 200 goes into five bits as 200 >> 3 = 25, and into ten bits as 800 | 3 = 803; 255 gives
        // 31 and 1023.
        const std::uint32_t field =
            bits <= 8 ? value >> (8 - bits) : (value << (bits - 8)) | (value >> (16 - bits));
        return (field << shift) & mask;
    }
};

// An engine pixel (0xAARRGGBB) as a device word of the masks; without alpha
// the alpha field is filled.
class TDeviceWord {
public:
    TDeviceWord(const TMasks& m, bool alpha) : mR(m.r), mG(m.g), mB(m.b), mA(m.a), mAlpha(alpha) {
        // Eight-bit channels: the alpha byte is kept, filled or (no field) cleared.
        const std::uint32_t keptAlpha = alpha ? m.a : 0u;
        // Bits added to each word. Without alpha this is the whole alpha field, which makes the
        // texel opaque; it is zero when the format has no such field.
        mFill = alpha ? 0u : m.a;
        // The two common 32-bit layouts need only masks and shifts per texel. The size test keeps
        // out the three-byte format, which has the same colour masks.
        if (m.bytes == 4 && m.r == 0xFF0000 && m.g == 0xFF00 && m.b == 0xFF) {
            mKind = kSameOrder;
            mKeep = 0x00FFFFFFu | keptAlpha;
        } else if (m.bytes == 4 && m.r == 0xFF && m.g == 0xFF00 && m.b == 0xFF0000) {
            mKind = kSwappedRedBlue;
            mKeep = 0x0000FF00u | keptAlpha;
        }
    }
    // With alpha on kA8B8G8R8, 0x80112233 becomes 0x80332211: alpha and green stay while red and
    // blue change places. On kA8R8G8B8 with alpha, mKeep covers all bits and the pixel passes
    // unchanged.
    std::uint32_t operator()(std::uint32_t pixel) const {
        switch (mKind) {
        case kSameOrder:
            return (pixel & mKeep) | mFill;
        case kSwappedRedBlue:
            return (pixel & mKeep) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16) | mFill;
        default:
            break;
        }
        const std::uint32_t b = pixel & 0xFF, g = (pixel >> 8) & 0xFF, r = (pixel >> 16) & 0xFF,
                            a = pixel >> 24;
        // For kR5G6B5, 0xFFFF8040 gives red 31, green 32 and blue 8, together 0xFC08.
        return mR.Pack(r) | mG.Pack(g) | mB.Pack(b) | (mAlpha ? mA.Pack(a) : mA.mask);
    }

private:
    enum TKind { kFields, kSameOrder, kSwappedRedBlue };
    TField mR, mG, mB, mA;
    bool mAlpha;
    TKind mKind = kFields;
    std::uint32_t mKeep = 0;
    std::uint32_t mFill = 0;
};

void Store(std::uint8_t* at, std::uint32_t word, int bytes) {
    if (bytes == 4) {
        // Device words are little-endian, as is every machine we build for.
        static_assert(std::endian::native == std::endian::little);
        std::memcpy(at, &word, 4);
        return;
    }
    // Lowest byte first, and no more bytes than the texel has: writing four for a two- or
    // three-byte texel would spill into its neighbour or past the end of the row.
    for (int i = 0; i < bytes; ++i)
        at[i] = std::uint8_t(word >> (8 * i));
}

// The reverse of Store; reading byte by byte keeps the last texel of a row from touching memory
// behind it.
std::uint32_t Fetch(const std::uint8_t* at, int bytes) {
    std::uint32_t word = 0;
    for (int i = 0; i < bytes; ++i)
        word |= std::uint32_t(at[i]) << (8 * i);
    return word;
}

// The smallest result is 2, so a side of 1 grows to 2; 300 becomes 512 and 256 stays. Create
// limits sides to 16384 beforehand, so the doubling cannot overflow.
int RoundUpPow2(int side) {
    int p = 2;
    while (p < side)
        p *= 2;
    return p;
}

// Loader-thread device work waits while the main thread sets up the display.
bool IsRefused() {
    TLoader* loader = GetLoader();
    return loader != nullptr && loader->IsLoaderThreadBlocked();
}

gfx::Device* CurrentDevice() {
    TRendererImpl* impl = TRendererImpl::GetInstance();
    return impl ? impl->GetDevice() : nullptr;
}

// The count is shared with the main thread's statistics: changed under the mutex.
void AddMemory(std::int64_t bytes) {
    // The largest texture Create allows counts 16384 x 16384 x 4 = 1073741824 bytes, which lies
    // inside the clamped range, so adding and later subtracting a texture cancel out.
    TRendererMutexHold hold;
    if (TRendererImpl* impl = TRendererImpl::GetInstance())
        impl->AddTextureMemory(std::int32_t(std::clamp<std::int64_t>(bytes, INT32_MIN + 1, INT32_MAX)));
}

void LogDxError(gfx::Result r, int line) {
    LogLine(TString::Format("DX Error: %s (0x%x), File %s, Line %d", gfx::ResultName(r), unsigned(r),
                            __FILE__, line));
}

} // namespace

// Fills all three choices even when one fails: the result is false if any stays kUnknown, but the
// others are still usable.
bool SelectTextureFormats(const TTextureFormatCheck& accepts) {
    auto pick = [&](auto& candidates, std::uint32_t use) {
        for (std::uint32_t f : candidates)
            if (accepts(use, f)) return f;
        return gfx::format::kUnknown;
    };
    gFormats.alpha = pick(kAlphaCandidates, 0);
    gFormats.opaque = pick(kOpaqueCandidates, 0);
    gFormats.renderTarget = pick(kAlphaCandidates, gfx::usage::kRenderTarget);
    // Picked without a device: the next texture made on a device picks again.
    gFormatsDevice = nullptr;
    return gFormats.alpha != gfx::format::kUnknown && gFormats.opaque != gfx::format::kUnknown &&
           gFormats.renderTarget != gfx::format::kUnknown;
}

bool SelectTextureFormats(const gfx::Device& device) {
    const bool all = SelectTextureFormats([&device](std::uint32_t use, std::uint32_t format) {
        return device.CheckDeviceFormat(use, gfx::resource::kTexture, format);
    });
    // Set after the call because the overload above has just cleared it.
    gFormatsDevice = &device;
    return all;
}

const TTextureFormats& GetTextureFormats() {
    return gFormats;
}

// Writes only the overlap of image and level, plus a border where the level is larger. pitchBytes
// counts bytes between level rows, while image rows lie width pixels apart. An empty overlap
// counts as success; an unknown format or a null pointer does not.
bool ConvertToDeviceFormat(std::uint32_t format, bool alpha, int width, int height,
                           const std::uint32_t* pixels, int levelWidth, int levelHeight, void* bits,
                           int pitchBytes) {
    TMasks m;
    if (!MasksOf(format, m) || pixels == nullptr || bits == nullptr) return false;
    const int w = std::min(width, levelWidth);
    const int h = std::min(height, levelHeight);
    if (w <= 0 || h <= 0) return true;
    const TDeviceWord toDevice(m, alpha);
    auto* base = static_cast<std::uint8_t*>(bits);
    const auto convertRow = [&](std::uint8_t* row, const std::uint32_t* in) {
        if (m.bytes == 4) {
            for (int x = 0; x < w; ++x) {
                const std::uint32_t word = toDevice(in[x]);
                std::memcpy(row + std::size_t(x) * 4, &word, 4);
            }
        } else {
            for (int x = 0; x < w; ++x)
                Store(row + std::size_t(x) * std::size_t(m.bytes), toDevice(in[x]), m.bytes);
        }
    };
    // A 100x60 image in a 128x64 level has column 99 repeated in column 100 and row 59 repeated in
    // row 60.
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = base + std::size_t(y) * std::size_t(pitchBytes);
        const std::uint32_t* in = pixels + std::size_t(y) * std::size_t(width);
        convertRow(row, in);
        // One texel of border keeps filtering from reading undefined texels.
        if (w < levelWidth) Store(row + std::size_t(w) * std::size_t(m.bytes), toDevice(in[w - 1]), m.bytes);
    }
    if (h < levelHeight)
        convertRow(base + std::size_t(h) * std::size_t(pitchBytes),
                   pixels + std::size_t(h - 1) * std::size_t(width));
    return true;
}

// Turns device texels back into engine pixels. The pitches differ in unit: pitchBytes is in bytes,
// outPitch in pixels, and out must have room for height rows of it.
bool ExtractSurface(std::uint32_t format, bool alpha, int width, int height, const void* bits, int pitchBytes,
                    std::uint32_t* out, int outPitch) {
    TMasks m;
    if (!MasksOf(format, m)) {
        LogLine(TString::Format("ExtractSurface Encountered unknown format: %d", int(format)));
        return false;
    }
    const auto* base = static_cast<const std::uint8_t*>(bits);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = base + std::size_t(y) * std::size_t(pitchBytes);
        std::uint32_t* dst = out + std::size_t(y) * std::size_t(outPitch);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t word = Fetch(row + std::size_t(x) * std::size_t(m.bytes), m.bytes);
            // Opaque when the texture is not meant to have alpha or its format has no alpha field;
            // the second test also keeps a zero mask away from Unpack.
            const std::uint32_t a = (alpha && m.a) ? Unpack(word, m.a) : 0xFF;
            dst[x] = (a << 24) | (Unpack(word, m.r) << 16) | (Unpack(word, m.g) << 8) | Unpack(word, m.b);
        }
    }
    return true;
}

// --- TDxTextureData -----------------------------------------------------------

TDxTextureData::~TDxTextureData() {
    // The count follows the live textures, so a freed one gives its share back.
    if (allocatedWidth > 0 && allocatedHeight > 0)
        AddMemory(-std::int64_t(allocatedWidth) * std::int64_t(allocatedHeight) * 4);
    mConversion.clear();
    mTexture.reset();
}

void TDxTextureData::ReleaseDeviceObjects() {
    // Has to come first, as the pixels can only be read while the device texture lives. The
    // allocated size and its memory count stay: a later Create gives them back before it counts
    // anew.
    KeepPaintedPixels();
    mTexture.reset();
    mLevelCount = 0;
}

// A blank texture holds what its owner painted into it once (a dimming, a
// picture made from a blob); nothing could paint it again after a display
// change, so its pixels are read back before the device copy goes and handed
// back at the restore. Render targets and dynamic textures are redrawn by
// their owners.
void TDxTextureData::KeepPaintedPixels() {
    if (!mTexture || !fileName.IsEmpty() || (flags & (kTexKeepSurface | kTexRenderTarget | kTexDynamic)) ||
        IsRefused())
        return;
    std::uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!Lock(pixels, pitch, 1)) return;
    const int w = std::min(width, mLockWidth);
    const int h = std::min(height, mLockHeight);
    // Kept only when complete, because Restore uploads the copy as exactly width x height pixels.
    if (w == width && h == height) {
        // Packed row by row, since the lock's pitch can be wider than the image, such as 128 for a
        // 100-pixel image on a device that wants powers of two.
        keptPixels.resize(std::size_t(w) * std::size_t(h));
        for (int y = 0; y < h; ++y)
            std::copy_n(pixels + std::size_t(y) * std::size_t(pitch), w,
                        keptPixels.data() + std::size_t(y) * w);
    }
    Unlock();
}

// True does not promise a device texture: without a valid device only the sizes and the memory
// count are recorded, and Restore can make the texture later. A refused size changes nothing.
bool TDxTextureData::Create(int w, int h, bool clear) {
    if (w <= 0 || h <= 0 || w > kMaxTextureSide || h > kMaxTextureSide) {
        LogLine(TString::Format("TDxTextureData::Create: refused a %dx%d texture", w, h));
        return false;
    }
    // The share of an earlier allocation is given back while its sizes are still known; otherwise
    // creating twice would count both.
    if (allocatedWidth > 0 && allocatedHeight > 0)
        AddMemory(-std::int64_t(allocatedWidth) * std::int64_t(allocatedHeight) * 4);
    width = w;
    height = h;
    int aw = w, ah = h;
    TRendererImpl* impl = TRendererImpl::GetInstance();
    // Textures with kTexSlow go to the scratch pool and keep the size asked for.
    if (!(flags & kTexSlow) && impl != nullptr) {
        if (impl->RequiresPow2Textures()) {
            aw = RoundUpPow2(aw);
            ah = RoundUpPow2(ah);
        }
        // Squared after the rounding: where both rules hold, 300x100 becomes 512x128 and then
        // 512x512.
        if (aw != ah && impl->RequiresSquareTextures()) aw = ah = std::max(aw, ah);
    }
    allocatedWidth = aw;
    allocatedHeight = ah;
    // Counted at 4 bytes a texel whatever the format or mip levels, and before it is known whether
    // a device texture results. The destructor and the next Create subtract the same figure from
    // the same fields, so all three formulas must agree.
    AddMemory(std::int64_t(aw) * std::int64_t(ah) * 4);

    gfx::Device* device = CurrentDevice();
    // impl needs no null test of its own here: a non-null device was obtained through it.
    if (device == nullptr || !impl->IsDeviceValid()) return true;
    if (gFormatsDevice != device) SelectTextureFormats(*device);

    std::uint32_t format = (flags & kTexAlpha) ? gFormats.alpha : gFormats.opaque;
    // Replaces the alpha or opaque choice, because a render target's format was checked for that
    // use.
    if (flags & kTexRenderTarget) format = gFormats.renderTarget;
    std::uint32_t use = (flags & kTexMipmap) ? gfx::usage::kAutoGenMipMap : 0;
    if (flags & kTexRenderTarget)
        use |= gfx::usage::kRenderTarget;
    else if (flags & kTexDynamic)
        use |= gfx::usage::kDynamic;
    // The order of the tests matters: kTexSlow wins over the dynamic and render-target flags.
    std::uint32_t where = gfx::pool::kManaged;
    if (flags & kTexSlow)
        where = gfx::pool::kScratch;
    else if (flags & (kTexDynamic | kTexRenderTarget))
        where = gfx::pool::kDefault;
    // As in Direct3D, 0 asks for the full mip chain, so the actual count is read from the texture
    // afterwards.
    const int levels = (flags & kTexMipmap) ? 0 : 1;

    {
        TRendererMutexHold hold;
        // The old texture is let go before the new one is made, so this object does not hold both
        // at once.
        mTexture.reset();
        const gfx::Result r = device->CreateTexture(aw, ah, levels, use, format, where, mTexture);
        if (gfx::Failed(r)) {
            mTexture.reset();
            LogDxError(r, __LINE__);
            return false;
        }
        mLevelCount = mTexture->GetLevelCount();
    }
    if (clear && !(flags & kTexRenderTarget)) Clear();
    return true;
}

// Replaces level 0 with a w x h image whose rows are w pixels apart. Once the lock has succeeded,
// every path runs on to UnlockRect, so a failed description or conversion does not leave the level
// locked.
bool TDxTextureData::Upload(int w, int h, const std::uint32_t* pixels) {
    if (IsRefused() || !mTexture || pixels == nullptr) return false;
    TRendererMutexHold hold;
    gfx::LockedRect locked;
    // Discard gives up the old content, so with an image smaller than the level only the image and
    // its border are defined afterwards.
    const std::uint32_t lockFlags = (flags & kTexDynamic) ? gfx::lock::kDiscard : 0;
    gfx::Result r = mTexture->LockRect(0, locked, lockFlags);
    if (gfx::Failed(r)) {
        LogDxError(r, __LINE__);
        return false;
    }
    gfx::SurfaceDesc desc;
    // The format is asked of the texture itself, as gFormats may have been picked again since it
    // was made.
    r = mTexture->GetLevelDesc(0, desc);
    bool ok = gfx::Succeeded(r);
    if (!ok)
        LogDxError(r, __LINE__);
    else
        ok = ConvertToDeviceFormat(desc.format, (flags & kTexAlpha) != 0, w, h, pixels, desc.width,
                                   desc.height, locked.bits, locked.pitch);
    r = mTexture->UnlockRect(0);
    if (gfx::Failed(r)) LogDxError(r, __LINE__);
    return ok;
}

// Hands out level 0 as engine pixels with the pitch in pixels. Mode 0 reads and writes, 1 only
// reads, 2 writes without needing the old content; other modes fail. A kA8R8G8B8 texture stays
// locked and is accessed directly, any other is copied into mConversion. After true, Unlock must
// follow before the next Lock, since both share one conversion buffer and one read-only flag;
// after false nothing is left locked.
bool TDxTextureData::Lock(std::uint32_t*& pixels, int& pitch, int mode) {
    if (!mTexture) return false;
    gfx::SurfaceDesc desc;
    gfx::Result r = mTexture->GetLevelDesc(0, desc);
    if (gfx::Failed(r)) {
        LogDxError(r, __LINE__);
        return false;
    }
    mReadOnly = false;
    std::uint32_t lockFlags = 0;
    if (flags & kTexRenderTarget) {
        // What was drawn is read back on the main thread only.
        if (IsRefused() || GetCurrentThreadNumber() != 0) return false;
        // Read-only whatever mode was asked for, so Unlock does not write a converted copy back.
        lockFlags = gfx::lock::kReadOnly;
        mReadOnly = true;
    } else if (mode == 0) {
        lockFlags = 0;
    } else if (mode == 1) {
        lockFlags = gfx::lock::kReadOnly;
        mReadOnly = true;
    } else if (mode == 2) {
        lockFlags = (flags & kTexDynamic) ? gfx::lock::kDiscard : 0;
    } else {
        return false;
    }
    gfx::LockedRect locked;
    r = mTexture->LockRect(0, locked, lockFlags);
    if (gfx::Failed(r)) {
        LogDxError(r, __LINE__);
        return false;
    }
    mLockWidth = desc.width;
    mLockHeight = desc.height;
    if (desc.format == gfx::format::kA8R8G8B8) {
        pixels = static_cast<std::uint32_t*>(locked.bits);
        // From bytes to pixels: a row of 512 bytes has a pitch of 128.
        pitch = locked.pitch / 4;
        mHasConversion = false;
        return true;
    }
    // Starts as zeros, which is what a converted lock in mode 2 shows; the old image is not read
    // in that case.
    mConversion.assign(std::size_t(desc.width) * std::size_t(desc.height), 0);
    bool ok = true;
    if (mode != 2)
        ok = ExtractSurface(desc.format, (flags & kTexAlpha) != 0, desc.width, desc.height, locked.bits,
                            locked.pitch, mConversion.data(), desc.width);
    // Released right away, as the caller works on the copy and Upload takes a lock of its own
    // later.
    mTexture->UnlockRect(0);
    if (!ok) {
        mConversion.clear();
        return false;
    }
    mHasConversion = true;
    pixels = mConversion.data();
    pitch = desc.width;
    return true;
}

void TDxTextureData::Unlock() {
    if (mHasConversion) {
        // The copy has the size of the whole level, not of the image, hence the lock's sizes.
        if (!mReadOnly) Upload(mLockWidth, mLockHeight, mConversion.data());
        mConversion.clear();
        // Asks for the memory back, as clearing alone keeps the capacity: 4 MB for a 1024x1024
        // level.
        mConversion.shrink_to_fit();
        mHasConversion = false;
        return;
    }
    if (mTexture) mTexture->UnlockRect(0);
}

void TDxTextureData::Clear() {
    if (!mTexture || (flags & kTexRenderTarget) || IsRefused()) return;
    // Held until after Unlock, which may reach Upload and take the hold a second time, so the hold
    // has to be re-entrant.
    TRendererMutexHold hold;
    std::uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!Lock(pixels, pitch, 2)) {
        LogLine("TDxTextureData::Clear failed to lock");
        return;
    }
    // Only the image's own area is zeroed here, within what the lock really covers.
    const int w = std::min(width, mLockWidth);
    const int h = std::min(height, mLockHeight);
    for (int y = 0; y < h; ++y)
        std::memset(pixels + std::size_t(y) * std::size_t(pitch), 0, std::size_t(w) * 4);
    Unlock();
}

void TDxTextureData::CopyTo(int x, int y, const TRect* rect, TTexture* target) {
    if (target == nullptr || IsRefused()) return;
    // Compares the texture data, not the texture objects. Source and target would otherwise share
    // one lock state.
    if (auto* surface = KindCast<TSurfaceTexture>(target); surface && surface->GetData() == this) {
        LogLine("TDxTextureData::CopyTo: a texture cannot be copied into itself");
        return;
    }
    TRendererMutexHold hold;
    std::uint32_t* src = nullptr;
    int srcPitch = 0;
    if (!Lock(src, srcPitch, 1)) return;
    std::uint32_t* dst = nullptr;
    int dstPitch = 0;
    // Mode 0, because target pixels outside the copied area must survive. If it fails, the source
    // lock already taken has to be released.
    if (!target->Lock(dst, dstPitch, 0)) {
        Unlock();
        return;
    }
    TRect r = rect ? *rect : TRect(0, 0, width, height);
    // Stay inside both images whatever the caller asked.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, width);
    r.bottom = std::min(r.bottom, height);
    const int targetW = target->GetWidth();
    const int targetH = target->GetHeight();
    for (int i = r.top; i < r.bottom; ++i) {
        // The corner of the clipped rectangle lands on (x, y): a top of -10 has become 0 by now,
        // so source row 0 goes to row y, not to y + 10.
        const int ty = y + i - r.top;
        if (ty < 0 || ty >= targetH) continue;
        for (int j = r.left; j < r.right; ++j) {
            const int tx = x + j - r.left;
            if (tx < 0 || tx >= targetW) continue;
            dst[std::size_t(ty) * std::size_t(dstPitch) + std::size_t(tx)] =
                src[std::size_t(i) * std::size_t(srcPitch) + std::size_t(j)];
        }
    }
    target->Unlock();
    Unlock();
}

void TDxTextureData::Restore() {
    // A file texture without kept pixels reloads its file instead.
    if (!fileName.IsEmpty() && !(flags & kTexKeepSurface)) return;
    if (!mTexture) {
        if (width <= 0 || height <= 0) return;
        // Cleared on creation, so an ordinary texture without kept pixels comes back blank instead
        // of undefined.
        const bool made = Create(width, height, true);
        if (made && !mTexture) return; // no valid device yet: the next restore makes it
        if (!made) {
            LogLine(TString::Format("TDxTextureData::Restore: Failed to restore %dx%d texture (%d,%d)", width,
                                    height, allocatedWidth, allocatedHeight));
            if (TRendererImpl* impl = TRendererImpl::GetInstance())
                impl->SetOption(TString("failure"), TString("texture:create"));
            return;
        }
    }
    // Upload reads width x height pixels, so the kept copy must have exactly that size. It is
    // dropped by a swap with an empty vector, which frees the memory where clear would keep it.
    if (!keptPixels.empty() && mTexture) {
        Upload(width, height, keptPixels.data());
        // Only a keep-surface texture holds its copy for good.
        if (!(flags & kTexKeepSurface)) std::vector<std::uint32_t>().swap(keptPixels);
    }
}

void TDxTextureData::PreLoad() {
    if (mTexture) mTexture->PreLoad();
}

std::unique_ptr<TTextureData> CreateDxTextureData() {
    return std::make_unique<TDxTextureData>();
}

} // namespace ZB50
