#pragma once

// JPEG files to engine pixels and back, over libjpeg(-turbo). Engine pixels
// are 4 bytes each in the memory order blue, green, red, alpha, rows top to
// bottom.

#include "engine/graphics/imagestream.h"

#include <cstdint>

namespace ZB50 {

// The decompressor's working memory while it reads the header; the image's
// memory limit then sets it.
constexpr long kJpegHeaderMemory = 16777216;
// Bytes moved between the library and the stream at a time.
constexpr size_t kJpegBlockBytes = 4096;

// The decoder's work, priced scan by scan before the library walks it: each
// block of the scan's components costs kJpegBlockSteps, plus one a coefficient
// up to the band's end (the arithmetic decoder's refinement looks at all of
// them, wherever the band starts). A file may cost kJpegWorkFloor plus
// kJpegWorkPerByte for each of its bytes. A scan with no data behind it walks
// every block all the same, and arithmetic coding decodes zeros for each
// coefficient; the floor still takes a 2048x2048 full-colour file from the
// library's own progressive script three times over.
constexpr uint64_t kJpegBlockSteps = 64;
constexpr uint64_t kJpegWorkFloor = 1ull << 28;
constexpr uint64_t kJpegWorkPerByte = 64;

// Decodes the stream into opaque pixels (alpha 255). CMYK and YCCK files
// become RGB as image editors show them: with an Adobe marker their inks are
// stored inverted (255 is no ink), without one as they are. A file cut short
// after its header still decodes: the library logs its premature-end warning
// and fills the missing rows. An image wider or taller than maxSide is refused
// from its header. The pixels and the library's working memory (for a
// progressive or multi-scan file, the whole image's coefficients) stay within
// memoryLimit, and its scans within the work above, else the image is refused.
// The buffer is released with ReleaseJpegPixels. A failure logs one line
// naming the file and why, leaves pixels null and the sizes 0. price, when
// given, gets the bytes judged from the header (pixels and coefficient
// buffers), or 0 when the file was refused before decoding.
bool LoadJpegImage(TImageStream& stream, uint8_t*& pixels, int& width, int& height,
                   uint64_t memoryLimit = kMaxImageMemory, uint64_t* price = nullptr,
                   uint32_t maxSide = kMaxImageDimension);

// Encodes blue, green and red of each pixel (the fourth byte is ignored); row
// r starts at pixels + r x pitch (bytes). quality 0..1 becomes the library's
// quality x 100, truncated. Answers false when any write fails.
bool SaveJpegImage(TImageStream& stream, float quality, int width, int height, int pitch,
                   const uint8_t* pixels);

// The same through the engine's file system: name is a virtual file name.
bool LoadJpegImage(const TString& name, uint8_t*& pixels, int& width, int& height,
                   uint64_t memoryLimit = kMaxImageMemory, uint64_t* price = nullptr,
                   uint32_t maxSide = kMaxImageDimension);
bool SaveJpegImage(const TString& name, float quality, int width, int height, int pitch,
                   const uint8_t* pixels);

void ReleaseJpegPixels(uint8_t* pixels);

} // namespace ZB50
