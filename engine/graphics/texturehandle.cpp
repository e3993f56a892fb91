#include "engine/graphics/texturehandle.h"

#include "engine/graphics/texture.h"

namespace ZB50 {

// The null texture doubles as the state records' "nothing recorded yet": it binds
// nothing, so treating a request for it as already applied is harmless.
const TTextureRef& PlaceholderTexture() {
    static const TTextureRef placeholder = TNullTexture::Create();
    return placeholder;
}

} // namespace ZB50
