#pragma once
// Writes a read-back as a PNG file: screenshots from tests and tools.

#include "port/gfx/device.h"

#include <string>

namespace port::gfx {

// RGBA, 8 bits per channel. False with the reason in error when the file cannot be written.
bool WritePng(const std::string& path, const Image& image, std::string& error);

} // namespace port::gfx
