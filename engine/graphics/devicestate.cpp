/*
 * Fills a state record with values meant to differ from every request, and puts a renderer's
 * requested states back at the end of a scope.
 */
#include "engine/graphics/devicestate.h"

#include "engine/graphics/rendererimpl.h"

namespace ZB50 {

void TDeviceState::Invalidate() {
    shadeMode = kInvalidInt;
    blendMode = kInvalidInt;
    textureFilter = kInvalidInt;
    for (auto& stage : addressModes)
        stage = {kInvalidInt, kInvalidInt};
    cullMode = kInvalidInt;
    texture = PlaceholderTexture();
    resolvedTexture = PlaceholderTexture();
    depthWrite = kInvalidBool;
    depthTest = kInvalidBool;
    colorAlphaBlend = kInvalidBool;
    alphaWrite = kInvalidBool;
    alphaTest = kInvalidInt;
    shadingTexture = PlaceholderTexture();
    lights.clear();
    ambient.a = kInvalidAmbientAlpha;
    material.ambient.a = kInvalidMaterialAlpha;
}

// Keeps a full copy of the states and a reference to the implementation, which must therefore
// outlive the saver.
TDeviceStateSaver::TDeviceStateSaver(TRendererImpl& impl) : mImpl(impl), mSaved(impl.GetRequestedStates()) {}

TDeviceStateSaver::~TDeviceStateSaver() {
    mImpl.SetRequestedStates(mSaved);
}

} // namespace ZB50
