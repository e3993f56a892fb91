#pragma once

// The frames of an animation file, as a texture.

#include <cstdint>
#include <memory>

namespace ZB50 {
class TAnimatedTexture;
}

class hxIAnimatedTexture {
public:
    // Selects the current frame; -1 allowed.
    virtual void frameSet(int32_t frame) = 0;
    // The address of the held engine pointer.
    virtual void* implGet() = 0;
    virtual std::shared_ptr<ZB50::TAnimatedTexture> engineTextureGet() const = 0;
    virtual ~hxIAnimatedTexture() = default;
};
