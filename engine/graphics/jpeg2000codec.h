#pragma once

// JPEG 2000 files (JP2 boxes or a bare codestream) to engine pixels, over
// OpenJPEG. Loading only. Engine pixels are 4 bytes each in the memory order
// blue, green, red, alpha, rows top to bottom.

#include "engine/graphics/imagestream.h"

#include <cstdint>

namespace ZB50 {

// Decodes the stream. Colours are converted as OpenJPEG's own tools convert
// them: sRGB takes red, green and blue from the first three colour
// components; sYCC and e-sYCC (also a bare codestream of three components
// whose second is subsampled) and CMYK are converted to RGB; grey images
// repeat their one value. An image with an ICC profile is shown as sRGB (or
// grey) with a log line; another colour space is refused, named. The picture
// is as large as its most finely sampled component; coarser components
// repeat their samples over it. The alpha byte comes from the component
// marked as opacity (premultiplied opacity is divided out), or, when no
// component is marked, the one after the colour ones (the fourth of a colour
// image, the second of a grey one); hasAlpha tells whether there was one, and
// without it alpha is 255. Samples of any precision are scaled to the full
// range of 8 bits, rounded (4-bit 15 is 255); signed samples are centred
// first. A picture wider or taller than maxSide, and a colour space named in
// the JP2 header that cannot be shown, are refused from the headers.
// The decoder's memory (its samples and tables, as the headers size them) and
// the pixels stay within memoryLimit, and its packet walk and the passes its
// code-block decoding makes over samples (as the packet headers claim them,
// or where the walk cannot follow those, as many as the quantisation allows)
// within numbers that grow with the file's bytes, else the image is refused
// before decoding. The headers are walked as the decoder reads them; a file
// the walk cannot follow (a marker or box it does not model, a header cut
// short) is refused. The
// buffer is released with ReleaseJpeg2000Pixels. A failure logs why, leaves
// pixels null and the sizes 0. price, when given, gets what the walk judged
// the decoding to hold in bytes, or 0 when it refused the file.
bool LoadJpeg2000Image(TImageStream& stream, uint8_t*& pixels, int& width, int& height, bool& hasAlpha,
                       uint64_t memoryLimit = kMaxImageMemory, uint64_t* price = nullptr,
                       uint32_t maxSide = kMaxImageDimension);

// The same through the engine's file system: name is a virtual file name.
bool LoadJpeg2000Image(const TString& name, uint8_t*& pixels, int& width, int& height, bool& hasAlpha,
                       uint64_t memoryLimit = kMaxImageMemory, uint64_t* price = nullptr,
                       uint32_t maxSide = kMaxImageDimension);

void ReleaseJpeg2000Pixels(uint8_t* pixels);

} // namespace ZB50
