#pragma once

// Writes Theora movies in Ogg for the asset tools: 4:2:0 frames filled by
// the caller, one packet stream, same input, same bytes.

#include <cstdint>
#include <functional>
#include <vector>

namespace toolcommon {

// One frame's planes, studio-range Y'CbCr: y is width x height, u and v are
// (width / 2) x (height / 2), rows top down.
struct YuvFrame {
    int width, height;
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
};

// frames pictures at fps a second; fill(frame, planes) paints each. Empty
// when the encoder refuses the size.
std::vector<uint8_t> EncodeTheora(int width, int height, int frames, int fps, int quality, uint32_t serial,
                                  const std::function<void(int frame, YuvFrame& planes)>& fill);

// Studio-range Y'CbCr of an RGB colour (components 0..1), BT.601.
void RgbToYuv(double r, double g, double b, uint8_t& y, uint8_t& u, uint8_t& v);

} // namespace toolcommon
