#pragma once

// What the setup headers of an Ogg Vorbis file ask the decoder library to
// hold. A codebook's header declares its number of entries, and an ordered
// codebook gives all their lengths in a few bits, so a setup header of a few
// bytes can make the library allocate hundreds of megabytes, sort a book's
// entries on the decoding thread's stack, or build a residue's partition map
// of one allocation per value; and the library keeps the setup of every
// chained link of a file from the moment it opens it, and loses some of them
// when it fails on a later link. So a file is scanned first, and refused when
// it declares more than the limits below.
//
// A stream's floors, residues and mappings are at most 64 each, about
// 570 KB of setup.

#include <cstdint>
#include <functional>
#include <string>

namespace ZB50 {

// Codebook values (entries, times dimensions where a book has values) that
// the setup headers of one file may declare in all: real encoders' books
// come to some tens of thousands a stream.
constexpr uint64_t kVorbisMaxCodebookValues = uint64_t{1} << 22;
// Entries of one codebook. The library sorts a book's entries in 12 bytes
// each of the stack (768 KB at this limit); real encoders' largest books
// have 6561.
constexpr long kVorbisMaxCodebookEntries = 65536;
// Values of the partition maps the residues of one stream unpack, one
// allocation per partition; real encoders' come to a few hundred.
constexpr uint64_t kVorbisMaxResidueMapValues = 65536;
// Vorbis streams whose headers are being read at once; a file needs one.
constexpr int kVorbisMaxPendingStreams = 8;
// Links (streams one after another) chained in a file: an intro and its
// loop. Past two, a failure of the library's opening walk at a later link
// loses the setups of the links before it.
constexpr int kVorbisMaxLinks = 2;

// Reads a whole file through `read` (fills the buffer, answers the bytes it
// gave, 0 at the end) and sums what its Vorbis setup headers declare. Empty
// when the file is within the limits, else why not.
std::string VorbisSetupRefusal(const std::function<int32_t(char* buffer, int32_t size)>& read);

} // namespace ZB50
