/*
 * Keeps the pixels of each face and level in its own buffer, along with flags for locked,
 * read-only and dirty. Lock hands out a buffer, Unlock marks it dirty unless the lock was
 * read-only, and TakeDirty passes the pending levels to the uploader. Drop ends this cycle for
 * good. One mutex guards the flags, but not the writes a caller makes through a locked pointer.
 */
#include "port/gfx/texturestore.h"

#include <algorithm>

namespace port::gfx {

// Every level starts zero-filled, and all the per-level vectors share the order given by Index.
TextureStore::TextureStore(int width, int height, int levels, int faces, std::uint32_t format,
                           std::uint32_t usage, std::uint32_t pool)
    : width_(width), height_(height), levels_(levels), faces_(faces), format_(format), usage_(usage),
      pool_(pool) {
    const std::size_t n = std::size_t(faces) * levels;
    pixels_.resize(n);
    for (int f = 0; f < faces; ++f)
        for (int l = 0; l < levels; ++l)
            pixels_[Index(f, l)].assign(std::size_t(Pitch(l)) * Height(l), 0);
    locked_.assign(n, false);
    readOnly_.assign(n, false);
    dirty_.assign(n, true); // the device must create every level once
}

// Halves per level and stops at 1, so a 256x64 texture is 2x1 at level 7.
int TextureStore::Width(int level) const {
    return std::max(1, width_ >> level);
}
int TextureStore::Height(int level) const {
    return std::max(1, height_ >> level);
}
int TextureStore::Pitch(int level) const {
    return Width(level) * FormatBytesPerPixel(format_);
}

Result TextureStore::LevelDesc(int level, SurfaceDesc& desc) const {
    if (level < 0 || level >= levels_) return result::kInvalidCall;
    desc = SurfaceDesc{format_, usage_, pool_, Width(level), Height(level)};
    return result::kOk;
}

// Takes no mutex. Gives null for a bad index and for a level whose memory was freed by a drop.
std::uint8_t* TextureStore::Bits(int face, int level) {
    if (!Valid(face, level) || pixels_[Index(face, level)].empty()) return nullptr;
    return pixels_[Index(face, level)].data();
}

Result TextureStore::Lock(int face, int level, std::uint32_t flags, LockedRect& locked) {
    std::lock_guard guard(mutex_);
    // Checked before the indices, so a dropped store answers kDeviceLost even for a bad level.
    if (dropped_) return result::kDeviceLost;
    if (!Valid(face, level)) return result::kInvalidCall;
    const std::size_t i = Index(face, level);
    if (locked_[i]) return result::kInvalidCall;
    locked_[i] = true;
    readOnly_[i] = (flags & lock::kReadOnly) != 0;
    locked.bits = pixels_[i].data();
    locked.pitch = Pitch(level);
    return result::kOk;
}

Result TextureStore::Unlock(int face, int level) {
    std::lock_guard guard(mutex_);
    if (!Valid(face, level)) return result::kInvalidCall;
    const std::size_t i = Index(face, level);
    if (!locked_[i]) return result::kInvalidCall;
    locked_[i] = false;
    // The lock flag is already cleared here, so a second Unlock answers kInvalidCall.
    if (dropped_) {
        // The loss came while this level was handed out; its memory goes now.
        std::vector<std::uint8_t>().swap(pixels_[i]);
        return result::kDeviceLost;
    }
    if (!readOnly_[i]) dirty_[i] = true;
    return result::kOk;
}

bool TextureStore::IsLocked(int face, int level) const {
    std::lock_guard guard(mutex_);
    return Valid(face, level) && locked_[Index(face, level)];
}

// The result is indexed by face * levels + level: with 4 levels, face 2 level 1 is entry 9.
std::vector<bool> TextureStore::TakeDirty() {
    std::lock_guard guard(mutex_);
    std::vector<bool> taken(dirty_.size(), false);
    if (dropped_) return taken;
    for (std::size_t i = 0; i < dirty_.size(); ++i)
        if (dirty_[i] && !locked_[i]) {
            taken[i] = true;
            dirty_[i] = false;
        }
    return taken;
}

// Counts locked levels too, so it can be true when TakeDirty would take nothing.
bool TextureStore::AnyDirty() const {
    std::lock_guard guard(mutex_);
    return !dropped_ && std::find(dirty_.begin(), dirty_.end(), true) != dirty_.end();
}

void TextureStore::MarkAllDirty() {
    std::lock_guard guard(mutex_);
    dirty_.assign(dirty_.size(), true);
}

// Swapping with an empty vector releases the memory, which clear() would not guarantee.
void TextureStore::Drop() {
    std::lock_guard guard(mutex_);
    dropped_ = true;
    // A level locked on another thread keeps its memory until it is unlocked.
    for (std::size_t i = 0; i < pixels_.size(); ++i)
        if (!locked_[i]) std::vector<std::uint8_t>().swap(pixels_[i]);
}

bool TextureStore::Dropped() const {
    std::lock_guard guard(mutex_);
    return dropped_;
}

} // namespace port::gfx
