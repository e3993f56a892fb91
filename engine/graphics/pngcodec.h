#pragma once

// PNG files to engine pixels and back, over libpng. Engine pixels are 4 bytes
// each in the memory order blue, green, red, alpha, rows top to bottom.

#include "engine/graphics/imagestream.h"

#include <cstdint>

namespace ZB50 {

// Decodes the stream. Every PNG kind comes out as 4-byte pixels (channels is
// then 4): 16-bit samples reduced to 8, palettes, low bit depths and
// transparency chunks expanded, grey made RGB, opaque images given alpha 255,
// file gamma corrected to a display gamma of 2.2. hasAlpha (may be null) tells
// whether the decoded image carries alpha. The pixels, their row table and
// libpng's working memory stay within memoryLimit, else the image is refused.
// The buffer is released with ReleasePngPixels. A failure logs why, leaves
// pixels null and the sizes 0. price, when given, gets the bytes judged from
// the header, or 0 when the file was refused before decoding. An image wider
// or taller than maxSide is refused from its header.
bool LoadPngImage(TImageStream& stream, uint8_t*& pixels, int& width, int& height, int& channels,
                  bool* hasAlpha = nullptr, uint64_t memoryLimit = kMaxImageMemory, uint64_t* price = nullptr,
                  uint32_t maxSide = kMaxImageDimension);
// The texture loader's form of LoadPngImage.
bool LoadPngForTexture(TImageStream& stream, uint8_t*& pixels, int& width, int& height, bool& hasAlpha,
                       uint64_t memoryLimit = kMaxImageMemory, uint64_t* price = nullptr,
                       uint32_t maxSide = kMaxImageDimension);

// Writes an 8-bit RGBA PNG; row r starts at pixels + r x pitch (bytes).
bool SavePngImage(TImageStream& stream, const uint8_t* pixels, int width, int height, int pitch);
// The texture saver's form, with the JPEG saver's arguments; quality is unused.
bool SavePngForTexture(TImageStream& stream, float quality, int width, int height, int pitch,
                       const uint8_t* pixels);

// The same through the engine's file system: name is a virtual file name.
bool LoadPngImage(const TString& name, uint8_t*& pixels, int& width, int& height, int& channels,
                  bool* hasAlpha = nullptr, uint64_t memoryLimit = kMaxImageMemory, uint64_t* price = nullptr,
                  uint32_t maxSide = kMaxImageDimension);
bool LoadPngForTexture(const TString& name, uint8_t*& pixels, int& width, int& height, bool& hasAlpha,
                       uint64_t memoryLimit = kMaxImageMemory, uint64_t* price = nullptr,
                       uint32_t maxSide = kMaxImageDimension);
bool SavePngImage(const TString& name, const uint8_t* pixels, int width, int height, int pitch);
bool SavePngForTexture(const TString& name, float quality, int width, int height, int pitch,
                       const uint8_t* pixels);

void ReleasePngPixels(uint8_t* pixels);

} // namespace ZB50
