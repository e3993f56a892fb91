#include "engine/graphics/texturehandle.h"

namespace ZB50 {

namespace {
class TPlaceholderTexture final : public TTextureHandle {
public:
    int GetWidth() override { return 0; }
    int GetHeight() override { return 0; }
};
} // namespace

const TTextureRef& PlaceholderTexture() {
    static const TTextureRef placeholder = std::make_shared<TPlaceholderTexture>();
    return placeholder;
}

} // namespace ZB50
