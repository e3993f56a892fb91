#pragma once

// Draws glyph spans straight through the graphics device, each span as a
// pixel-exact quad of pre-transformed vertices: OpenGL has no Direct3D line
// rules to calibrate against. Stands in for the renderer's line-list path
// until the renderer exists; it sets the few device states an untextured,
// alpha-blended 2D draw needs.

#include "engine/ui/qfminivecdraw.h"
#include "port/gfx/device.h"

#include <vector>

namespace ZB50 {

class TDeviceSpanRenderer : public TSpanRenderer {
public:
    explicit TDeviceSpanRenderer(port::gfx::Device& device) : mDevice(device) {}

    void PrepareUntextured() override;
    void DrawSpanLines(const TSpanVertex* vertices, int count, const TSpanOffsets& offsets) override;

private:
    port::gfx::Device& mDevice;
    std::vector<TSpanVertex> mQuads;
};

} // namespace ZB50
