#pragma once
// The pixels of a texture kept in memory, level by level (and face by face), with
// lock bookkeeping. Both device implementations keep every texture this way: a lock
// hands out this memory on any thread and an unlock marks the level dirty, so the
// device uploads it the next time it uses the texture on the main thread.

#include "port/gfx/device.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace port::gfx {

class TextureStore {
public:
    // levels is the resolved count (never 0); faces is 1 or 6.
    TextureStore(int width, int height, int levels, int faces, std::uint32_t format, std::uint32_t usage,
                 std::uint32_t pool);

    int Levels() const { return levels_; }
    int Faces() const { return faces_; }
    int Width(int level) const;
    int Height(int level) const;
    int Pitch(int level) const; // bytes, rows packed
    std::uint32_t Format() const { return format_; }
    std::uint32_t Usage() const { return usage_; }
    std::uint32_t Pool() const { return pool_; }
    Result LevelDesc(int level, SurfaceDesc& desc) const;

    // Raw memory of a level; callers synchronise with locks themselves.
    std::uint8_t* Bits(int face, int level);

    Result Lock(int face, int level, std::uint32_t flags, LockedRect& locked);
    Result Unlock(int face, int level);
    bool IsLocked(int face, int level) const;

    // Takes the dirty marks of the levels that are not locked; bit (face * 32 + level).
    // Locked levels stay dirty until they are unlocked.
    std::vector<bool> TakeDirty();
    bool AnyDirty() const;
    void MarkAllDirty();

    // Frees the pixels for good (device loss of a default-pool texture).
    void Drop();
    bool Dropped() const;

private:
    std::size_t Index(int face, int level) const { return std::size_t(face) * levels_ + level; }
    bool Valid(int face, int level) const {
        return face >= 0 && face < faces_ && level >= 0 && level < levels_;
    }

    const int width_, height_, levels_, faces_;
    const std::uint32_t format_, usage_, pool_;
    std::vector<std::vector<std::uint8_t>> pixels_;
    mutable std::mutex mutex_;
    std::vector<bool> locked_, readOnly_, dirty_;
    bool dropped_ = false;
};

} // namespace port::gfx
