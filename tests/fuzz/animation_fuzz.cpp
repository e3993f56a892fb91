// Animation files read the way an animated texture loads them: the bytes as
// an XML animation and as an old binary ".anm" file, then every timeline
// walked as a player reads it.

#include "engine/graphics/animatedtexturedata.h"
#include "engine/platform/settings.h"
#include "tests/fuzz/fuzzinput.h"

namespace {

void Load(const uint8_t* data, size_t size, const char* file, const char* fullName) {
    zbfuzz::TFuzzFile input(file, data, size);
    auto owner = std::make_shared<ZB50::TAsset>();
    ZB50::TAnimatedTextureData record;
    record.fullName = fullName;
    if (!record.LoadAnimation("", "", owner)) return;
    int64_t total = 0;
    for (const auto& [name, timeline] : record.timelines)
        for (int32_t i = 0; i < timeline->GetKeyFrameCount(); ++i)
            total += timeline->KeyFrameTime(*timeline->GetKeyFrame(i), ZB50::kKeyFrameTimeDefault);
    float sum = 0.0f;
    for (const ZB50::TAnimationFrame& frame : record.frames)
        sum += static_cast<float>(frame.anchorCount) + frame.GetTransformMatrix().m[2][0];
    (void)total, (void)sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
