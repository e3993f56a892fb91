#pragma once

// What the setup headers of an Ogg Vorbis file ask the decoder library to
// hold. A codebook's header declares its number of entries, and an ordered
// codebook gives all their lengths in a few bits, so a setup header of a few
// bytes can make the library allocate hundreds of megabytes; and the library
// reads the headers of every chained stream of a file when it opens it. So a
// file is scanned first, and refused when its codebooks declare more values
// in all than the limit.

#include <cstdint>
#include <functional>
#include <string>

namespace ZB50 {

// Codebook values (entries, times dimensions where a book has values) that
// the setup headers of one file may declare in all: real encoders' books
// come to some tens of thousands a stream.
constexpr uint64_t kVorbisMaxCodebookValues = uint64_t{1} << 22;
// Vorbis streams whose headers are being read at once; a file needs one.
constexpr int kVorbisMaxPendingStreams = 8;

// Reads a whole file through `read` (fills the buffer, answers the bytes it
// gave, 0 at the end) and sums what the codebooks of its Vorbis setup
// headers declare. Empty when the file is within the limits, else why not.
std::string VorbisSetupRefusal(const std::function<int32_t(char* buffer, int32_t size)>& read);

} // namespace ZB50
