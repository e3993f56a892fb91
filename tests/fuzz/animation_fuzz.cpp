// Animation files loaded the way the engine loads an animated texture: the
// bytes as an XML animation and as an old binary ".anm" file, through the
// texture's load step; then every frame and timeline is read back.

#include "engine/graphics/animatedtexture.h"
#include "engine/platform/settings.h"
#include "tests/fuzz/fuzzinput.h"
#include "tests/fuzz/xmlprice.h"

namespace {

void Load(const uint8_t* data, size_t size, const char* file, const char* name) {
    zbfuzz::TFuzzFile input(file, data, size);
    // No asset manager: the load step runs here, at once. The sheet image
    // never exists, so the animation file is all that is read.
    ZB50::TAnimatedTexturePtr texture = ZB50::TAnimatedTexture::Create(name, true);
    int64_t total = 0;
    for (const auto& [timelineName, timeline] : texture->GetData().timelines)
        for (int32_t i = 0; i < timeline->GetKeyFrameCount(); ++i)
            total += timeline->KeyFrameTime(*timeline->GetKeyFrame(i), ZB50::kKeyFrameTimeDefault);
    float sum = 0.0f;
    const int32_t count = texture->GetFrameCount();
    for (int32_t i = -1; i <= count; ++i) {
        const ZB50::TRect rect = texture->GetFrameRect(i);
        total += rect.right - static_cast<int64_t>(rect.left) + texture->GetFrameOrigin(i).x;
        texture->SetFrame(i);
        total += texture->GetWidth();
    }
    for (const ZB50::TAnimationFrame& frame : texture->GetData().frames)
        sum += static_cast<float>(frame.anchorCount) + frame.GetTransformMatrix().m[2][0];
    (void)total, (void)sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbfuzz::WatchXmlParses();
    // Old files are read only with this setting, which is kept once read.
    static const bool once = [] {
        ZB50::SetSetting("animreadoldscript", "1");
        return true;
    }();
    (void)once;
    Load(data, size, "fx/fuzz.xml", "fx/fuzz?mipmap");
    Load(data, size, "fx/fuzz.anm", "fx/fuzz.anm?norotate");
    return 0;
}
