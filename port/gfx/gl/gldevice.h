#pragma once
// The OpenGL 2.1 compatibility implementation of the graphics device.

#include "port/gfx/device.h"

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

} // namespace port::gfx::gl
