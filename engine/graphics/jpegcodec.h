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
// block of the scan's components costs what libjpeg-turbo spends on a block of
// that kind of scan, in steps of about a nanosecond. A file may cost
// kJpegWorkFloor plus kJpegWorkPerByte for each of its bytes.
//
// Measured with djpeg (libjpeg-turbo 2.1) on 2048x2048 grey files from cjpeg
// scan scripts, each scan of interest played again a hundred times: the user
// time added per block per scan, on blocks that are flat, that hold only their
// highest coefficient (every block alike: the arithmetic decoder then decodes
// a decision for each coefficient at a few bytes a scan), or random (the data
// dearest to decode, a byte of it at most 45 steps). Per-coefficient figures
// are in quarter steps, for each coefficient of the band (and, for an
// arithmetic refinement, each up to the band's end).
constexpr uint64_t kJpegHuffmanDcFirst = 16;
constexpr uint64_t kJpegHuffmanDcRefine = 8;
constexpr uint64_t kJpegHuffmanAcFirst = 10; // empty blocks go in runs
constexpr uint64_t kJpegHuffmanAcRefine = 8;
constexpr uint64_t kJpegHuffmanAcRefineCoefs = 2; // looks at each for a correction bit
constexpr uint64_t kJpegArithDcFirst = 16;
constexpr uint64_t kJpegArithDcRefine = 16;
constexpr uint64_t kJpegArithAcFirst = 13;
constexpr uint64_t kJpegArithAcFirstCoefs = 17;
constexpr uint64_t kJpegArithAcRefine = 13;
constexpr uint64_t kJpegArithAcRefineCoefs = 13;
constexpr uint64_t kJpegArithLookBack = 2;
// A progressive file codes each coefficient at most 1 + 13 times (bogus
// progressions are refused), so a hostile file can no longer refine the same
// busy blocks again and again. The floor takes the dearest script cjpeg and
// jpegtran write (at most 100 scans, Al at most 10) at 2048x2048 from a few
// kilobytes: a flat image's bands 1-62 and 63 of four components, arithmetic
// coded, in eleven steps each (846 M steps, 0.4-0.55 s; three components in
// bands 1-61, 62 and 63: 722 M). Real arithmetic refinements run at about half
// a nanosecond a step, refinements of blocks that all hold their highest
// coefficient at 0.8-1.05, so the dearest valid progression of any size (such
// blocks refined over the whole band in every step) is refused after about a
// second on that machine: its megabyte of data buys a quarter of the floor
// more. The bytes pay for the rest, far beyond the 45 steps a decoded byte
// costs.
constexpr uint64_t kJpegWorkFloor = 900'000'000;
constexpr uint64_t kJpegWorkPerByte = 256;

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
