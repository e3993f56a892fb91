#pragma once
// The OpenGL 2.1 compatibility implementation of the graphics device.

#include "port/gfx/device.h"

#include <cstdint>
#include <memory>
#include <string>

namespace port::gfx::gl {

// Makes the device on the OpenGL context current on this thread, which becomes the
// device's main thread; the back buffer starts at the window's drawable size and
// Reset gives it any size: a back buffer smaller or larger than the surface is
// drawn off screen and presented scaled to fit, aspect kept, with black bars.
// The context should have the attributes SetGlAttributes
// (port/gfx/gl/glcontext.h) asks for. Null with the reason in error on failure.
std::shared_ptr<Device> CreateDevice(std::string& error);

// What a presented frame cost, for benchmarks: draw calls, vertices sent (an
// indexed draw's vertex range, not its index count) and, while pixel counting
// is on, the pixels its draws filled (clears and the final scaling excluded;
// transparent pixels count, they cost the same).
struct FrameCounts {
    std::uint32_t draws = 0;
    std::uint64_t vertices = 0;
    std::uint64_t pixels = 0;
};
// The last frame presented; false for a device not made here.
bool GetLastFrameCounts(const Device& device, FrameCounts& counts);
// Counting pixels makes each present wait for its frame's count: turn it on
// only around the frames measured. False for a device not made here.
bool CountPixels(Device& device, bool on);

} // namespace port::gfx::gl
