#pragma once

// The JPEG 2000 reader's walk of a file's headers before OpenJPEG sees it,
// and its price: what the decoder will hold and do, as the headers and the
// packet headers claim it, judged against the caller's limit and the file's
// bytes. Used by jpeg2000codec.cpp only.

#include "engine/graphics/imagestream.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace ZB50::J2k {

const uint8_t kJp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
const uint8_t kCodestreamSignature[] = {0xFF, 0x4F, 0xFF, 0x51};

// The most channels a picture binds: four of CMYK and opacity.
constexpr uint64_t kMaxChannels = 5;

// The first colour box (`colr`), the one the decoder takes: its method,
// for method 1 its enumerated colour space (0 otherwise), and for method 2
// the ICC profile's length and data colour space signature.
struct Jp2Colour {
    bool seen = false;
    uint8_t method = 0;
    uint32_t space = 0;
    uint64_t profileBytes = 0;
    char profileSpace[4] = {};
};

// The picture's side along one axis of the reference grid: the samples a
// component sampled every step has over [from, to).
inline uint64_t SampledSize(uint64_t from, uint64_t to, uint64_t step) {
    return (to + step - 1) / step - (from + step - 1) / step;
}

// What the header walk found that the conversion needs.
struct Header {
    bool jp2 = false;
    uint64_t width = 0, height = 0;               // the reference grid's
    uint64_t pictureWidth = 0, pictureHeight = 0; // the largest component's
    uint32_t components = 0;
    std::vector<uint8_t> dx, dy; // each component's sampling
    Jp2Colour colour;
    char why[160] = {}; // a refusal with figures
};

// The limits the walk judges a file against.
struct Limits {
    uint64_t memory = 0;  // the caller's, in bytes
    uint32_t maxSide = 0; // the picture's widest and tallest
};

// Walks the headers of the stream (at its start; a JP2 file when jp2) and
// prices its decoding. early, when given, judges the image header (boxes and
// SIZ) before anything else is read, and may refuse it. Answers why the file
// is refused, or null; needed is then what walking, decoding and the
// conversion after it will hold at once, and when it is above the limit the
// packet headers were not walked.
const char* CheckHeaders(TImageStream& stream, bool jp2, const Limits& limits, Header& header, uint64_t& needed,
                         const std::function<const char*(const Header&)>& early = {});

} // namespace ZB50::J2k
