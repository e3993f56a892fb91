#pragma once

// What the setup headers of an Ogg Vorbis file ask the decoder library to
// hold. A codebook's header declares its number of entries, and an ordered
// codebook gives all their lengths in a few bits, so a setup header of a few
// bytes can make the library allocate hundreds of megabytes, sort a book's
// entries on the decoding thread's stack, or build a residue's partition map
// of one allocation per value; and every chained link of a file carries a
// setup of its own, unpacked each time playback enters the link. So a file
// is scanned first, and refused when
// it declares more than the limits below, or when its setup cannot be read to
// the end as the library reads it: past a point where the two part, the
// library would build what the scan never counted (after a value-mapped
// codebook of no dimensions, say, which the library takes, holding no
// values, and later searches forever for the values of).
//
// A stream's floors, residues and mappings are at most 64 each, about
// 570 KB of setup.

#include <cstdint>
#include <functional>
#include <ogg/ogg.h>
#include <string>

namespace ZB50 {

// Codebook values (entries, times dimensions where a book has values) that
// one setup header may declare: real encoders' books come to some tens of
// thousands a stream.
constexpr uint64_t kVorbisMaxCodebookValues = uint64_t{1} << 22;
// Each link of a chain has its setup unpacked as playback enters it: past
// the limit above, the links' values in all are held to this many for each
// byte of the file. A real encoder's link, headers and a moment of sound,
// comes to about 20.
constexpr uint64_t kVorbisCodebookValuesPerFileByte = 64;
// Entries of one codebook. The library sorts a book's entries in 12 bytes
// each of the stack (768 KB at this limit); real encoders' largest books
// have 6561.
constexpr long kVorbisMaxCodebookEntries = 65536;
// Values of the partition maps the residues of one stream unpack, one
// allocation per partition; real encoders' come to a few hundred.
constexpr uint64_t kVorbisMaxResidueMapValues = 65536;
// Vorbis streams whose headers are being read at once; a file needs one.
constexpr int kVorbisMaxPendingStreams = 8;
// Streams that begin together in one link (a file needs one): the library
// looks every page's serial up among them one by one, so its opening walk
// takes the square of their number.
constexpr int kVorbisMaxStreamsPerLink = 32;
// Bytes in a row that are not Ogg pages (between pages, before the first or
// after the last): one damaged page's worth. The library's searches step
// back over such bytes 64 KB at a time, passing them again at each step.
constexpr uint64_t kVorbisMaxStrayBytes = 64 * 1024;

// What a scan made of a file: why it is refused, or else the bytes the
// library will hold for it (every link's setup as the library unpacks it and
// builds it for decoding, each link's decoding state, its copies of the
// file's header packets), to within the fixed working set no file changes.
struct TVorbisSetupScan {
    std::string refusal;
    uint64_t priceBytes = 0;
};

// Reads a whole file through `read` (fills the buffer, answers the bytes it
// gave, 0 at the end) and reads every Vorbis setup header in it as the
// library does, to its last bit. A header the scan cannot follow to the end
// (cut short, a value or structure the library would take otherwise or not
// at all) is refused, as is a file past the limits above.
TVorbisSetupScan ScanVorbisSetup(const std::function<int32_t(char* buffer, int32_t size)>& read);

// The bits of an audio packet's mode number, as the setup header gives its
// modes; -1 when the headers cannot be read. The library takes a packet too
// short for a long block's window bits as a block when it asks its size, and
// refuses it when it decodes it: a reader that counts samples ahead of the
// decoder tells the two apart with this.
int VorbisModeBits(const ogg_packet& identification, const ogg_packet& setup);

// The refusal of ScanVorbisSetup alone: empty when the file may go to the library.
std::string VorbisSetupRefusal(const std::function<int32_t(char* buffer, int32_t size)>& read);

} // namespace ZB50
