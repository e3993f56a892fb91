#include "engine/sound/vorbissetup.h"

#include "engine/sound/oggpagewalk.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <ogg/ogg.h>
#include <set>
#include <vector>

namespace ZB50 {

namespace {

constexpr int32_t kScanBlock = 64 * 1024;
constexpr long kCodebookSync = 0x564342;
constexpr unsigned char kSetupType = 5;
constexpr unsigned char kIdentificationType = 1;
constexpr char kVorbisMagic[] = "vorbis";
constexpr size_t kMagicBytes = 6;

bool IsVorbisHeader(const ogg_packet& packet, unsigned char type) {
    return packet.bytes > static_cast<long>(kMagicBytes) && packet.packet[0] == type &&
           std::memcmp(packet.packet + 1, kVorbisMagic, kMagicBytes) == 0;
}

int ILog(uint64_t v) {
    int bits = 0;
    for (; v != 0; v >>= 1)
        ++bits;
    return bits;
}

// The number of values a lookup table of type 1 holds: the largest v with
// v^dim <= entries, as the library computes it (dim at least 1).
uint64_t MapType1Values(uint64_t entries, uint64_t dim) {
    if (entries == 0) return 0;
    auto vals = static_cast<uint64_t>(std::floor(std::pow(static_cast<double>(entries), 1.0 / double(dim))));
    if (vals < 1) vals = 1;
    for (;;) {
        uint64_t acc = 1;
        uint64_t acc1 = 1;
        uint64_t i = 0;
        for (; i < dim; ++i) {
            if (entries / vals < acc) break;
            acc *= vals;
            acc1 = acc1 > UINT64_MAX / (vals + 1) ? UINT64_MAX : acc1 * (vals + 1);
        }
        if (i >= dim && acc <= entries && acc1 > entries) return vals;
        if (i < dim || acc > entries)
            --vals;
        else
            ++vals;
    }
}

// Bytes the library holds, as its structures are laid out. A codebook is
// held as read (a byte a length, a long a stored value) and then built for
// decoding (a codeword, an index and a length an entry, and every entry's
// values as floats, with the words in a scratch array while they are
// sorted): 14 bytes an entry (16 counted), 8 a stored value, 4 an unpacked
// one, and the decode table's 1 KB.
constexpr uint64_t kBookBytes = 2048;
constexpr uint64_t kBookBytesPerEntry = 16;
constexpr uint64_t kBookBytesPerStoredValue = 8;
constexpr uint64_t kBookBytesPerValue = 4;
// A floor, residue or mapping as read and as set up for decoding (the
// largest, a residue's, is some 2.4 KB read and 4.6 KB of stage books).
constexpr uint64_t kStructureBytes = 8192;
// A residue's partition map: a pointer and an allocation of dim ints a value.
constexpr uint64_t kResidueMapBytesPerPartition = 8;
constexpr uint64_t kResidueMapBytesPerValue = 4;
constexpr uint64_t kModeBytes = 64;
// What a stream holds whatever its setup: its info and comment records and
// the file reader's entries for its link.
constexpr uint64_t kStreamBytes = 64 * 1024;
// Decoding one link: per channel the overlap buffer, the block's buffer and
// the floors' and residues' working vectors, a float each per sample of the
// long block, counted at 32 bytes a sample; and both transforms' tables.
constexpr uint64_t kDecodeBytesPerChannelSample = 32;
constexpr uint64_t kTransformBytesPerSample = 12;
// The library's copies of the file's bytes: the file held in memory, a
// header packet gathered from its pages, the comments unpacked (a pointer,
// a length and a copy for as little as 4 bytes of packet).
constexpr uint64_t kBytesPerFileByte = 8;

// What the identification header of a stream declares, checked as the
// library checks it.
struct TIdentification {
    long channels = 0;
    long blocksize0 = 0;
    long blocksize1 = 0;
};

// Why the library would refuse the identification header, or empty.
std::string ReadIdentification(const ogg_packet& packet, TIdentification& id) {
    oggpack_buffer bits;
    oggpack_readinit(&bits, packet.packet, static_cast<int>(packet.bytes));
    oggpack_adv(&bits, static_cast<int>(8 * (1 + kMagicBytes)));
    const long version = oggpack_read(&bits, 32);
    id.channels = oggpack_read(&bits, 8);
    const long rate = oggpack_read(&bits, 32);
    oggpack_adv(&bits, 3 * 32); // the bit rates
    const long exponent0 = oggpack_read(&bits, 4);
    const long exponent1 = oggpack_read(&bits, 4);
    const long framing = oggpack_read(&bits, 1);
    if (framing < 0) return "its identification header is cut short";
    if (version != 0) return "its identification header is of version " + std::to_string(version);
    id.blocksize0 = 1L << exponent0;
    id.blocksize1 = 1L << exponent1;
    if (id.channels < 1 || rate < 1 || id.blocksize0 < 64 || id.blocksize1 < id.blocksize0 ||
        id.blocksize1 > 8192 || framing != 1)
        return "its identification header declares a format the library does not decode";
    return {};
}

// Reads one setup header bit for bit as the library unpacks it, adding what
// the library holds for it. Anything the library would read otherwise than
// modelled here, or not at all, or that ends before the header's framing
// bit, is a refusal: the scan never prices a header only in part.
class TSetupReader {
public:
    TSetupReader(const ogg_packet& packet, const TIdentification& id, uint64_t valuesBefore)
        : mId(id), mPacketBytes(packet.bytes), mValues(valuesBefore) {
        oggpack_readinit(&mBits, packet.packet, static_cast<int>(packet.bytes));
        oggpack_adv(&mBits, static_cast<int>(8 * (1 + kMagicBytes)));
    }

    // Why the header is refused, or empty.
    std::string Read() {
        if (Codebooks() && Times() && Floors() && Residues() && Mappings() && Modes()) {
            mWhere = "its framing bit";
            if (Bits(1) != 1) Fail("its setup header does not end in its framing bit");
        }
        return mWhy;
    }
    uint64_t Values() const { return mValues; }
    uint64_t PriceBytes() const { return mPrice; }
    long ModeCount() const { return mModes; }

private:
    struct TBook {
        long entries;
        long dim;
        bool mapped;
    };

    long Bits(int count) {
        const long value = oggpack_read(&mBits, count);
        if (value < 0) mEnded = true;
        return value;
    }
    // The bits after the read position.
    uint64_t BitsLeft() {
        return 8 * static_cast<uint64_t>(mPacketBytes) - static_cast<uint64_t>(oggpack_bits(&mBits));
    }
    // Once a read ran past the end, that is the reason, whatever check met it.
    bool Fail(const std::string& why) {
        if (!mWhy.empty()) return false;
        if (mEnded)
            mWhy = "its setup header ends inside " + mWhere;
        else
            mWhy = why.empty() ? "its setup header cannot be followed in " + mWhere : why;
        return false;
    }
    bool Count(long count) {
        if (count <= 0) return Fail("");
        return true;
    }

    bool Codebooks() {
        const long count = Bits(8) + 1;
        mWhere = "its codebooks";
        if (!Count(count)) return false;
        for (long book = 0; book < count; ++book)
            if (!Codebook(book)) return false;
        return true;
    }

    bool Codebook(long index) {
        const std::string name = "codebook " + std::to_string(index);
        mWhere = name;
        if (Bits(24) != kCodebookSync) return Fail(name + " does not begin with its sync pattern");
        const long dim = Bits(16);
        const long entries = Bits(24);
        if (entries < 0) return Fail("");
        if (ILog(static_cast<uint64_t>(dim)) + ILog(static_cast<uint64_t>(entries)) > 24)
            return Fail(name + " declares " + std::to_string(entries) + " entries of " + std::to_string(dim) +
                        " dimensions");
        if (entries > kVorbisMaxCodebookEntries)
            return Fail("a codebook declares more than " + std::to_string(kVorbisMaxCodebookEntries) +
                        " entries");
        // The length of every entry is held, whatever follows.
        if (!AddValues(static_cast<uint64_t>(entries))) return false;
        const long ordered = Bits(1);
        if (ordered == 0) {
            const long sparse = Bits(1);
            if (sparse < 0) return Fail("");
            // The library asks for the bytes of every length before reading one.
            const uint64_t lengthBytes = (static_cast<uint64_t>(entries) * (sparse ? 1 : 5) + 7) >> 3;
            if (lengthBytes > static_cast<uint64_t>(mPacketBytes - oggpack_bytes(&mBits))) {
                mEnded = true;
                return Fail("");
            }
            for (long i = 0; i < entries; ++i) {
                const long used = sparse == 1 ? Bits(1) : 1;
                if (used < 0 || (used == 1 && Bits(5) < 0)) return Fail("");
            }
        } else if (ordered == 1) {
            long length = Bits(5) + 1;
            if (length == 0) return Fail("");
            for (long i = 0; i < entries;) {
                const long run = Bits(ILog(static_cast<uint64_t>(entries - i)));
                if (run < 0) return Fail("");
                if (length > 32 || run > entries - i || (run > 0 && ((run - 1) >> (length - 1)) > 1))
                    return Fail(name + " gives more codewords of a length than the length has");
                i += run;
                ++length;
            }
        } else {
            return Fail("");
        }
        const long mapType = Bits(4);
        if (mapType == 0) {
            mBooks.push_back({entries, dim, false});
            mPrice += kBookBytes + kBookBytesPerEntry * static_cast<uint64_t>(entries);
            return true;
        }
        if (mapType != 1 && mapType != 2)
            return Fail(name + " has a value mapping of type " + std::to_string(mapType) +
                        ", which the library does not read");
        // The library searches forever for the values of a type 1 mapping
        // in no dimensions, and unpacks none of type 2; such a book holds
        // nothing to decode.
        if (dim == 0) return Fail(name + " maps values in 0 dimensions");
        oggpack_adv(&mBits, 64); // the minimum and the delta
        const long valueBits = Bits(4) + 1;
        if (Bits(1) < 0) return Fail("");
        const uint64_t stored =
            mapType == 1 ? MapType1Values(static_cast<uint64_t>(entries), static_cast<uint64_t>(dim))
                         : static_cast<uint64_t>(entries) * static_cast<uint64_t>(dim);
        const uint64_t storedBits = stored * static_cast<uint64_t>(valueBits);
        if (((storedBits + 7) >> 3) > static_cast<uint64_t>(mPacketBytes - oggpack_bytes(&mBits)) ||
            storedBits > BitsLeft()) {
            mEnded = true;
            return Fail("");
        }
        oggpack_adv(&mBits, static_cast<int>(storedBits));
        // Decoding unpacks every entry's values.
        const uint64_t values = static_cast<uint64_t>(entries) * static_cast<uint64_t>(dim);
        if (!AddValues(values)) return false;
        mBooks.push_back({entries, dim, true});
        mPrice += kBookBytes + kBookBytesPerEntry * static_cast<uint64_t>(entries) +
                  kBookBytesPerStoredValue * stored + kBookBytesPerValue * values;
        return true;
    }

    bool AddValues(uint64_t values) {
        mValues += values;
        if (mValues > kVorbisMaxCodebookValues)
            return Fail("its codebooks declare more than " + std::to_string(kVorbisMaxCodebookValues) +
                        " values");
        return true;
    }

    // A codebook reference; `valued` asks for a book with values in at
    // least one dimension, as the library does where it decodes vectors.
    bool Book(long book, const std::string& user, bool valued) {
        if (book < 0) return Fail("");
        if (static_cast<size_t>(book) >= mBooks.size())
            return Fail(user + " names codebook " + std::to_string(book) + " of " +
                        std::to_string(mBooks.size()));
        const TBook& b = mBooks[static_cast<size_t>(book)];
        if (valued && (!b.mapped || b.dim < 1))
            return Fail(user + " decodes vectors with codebook " + std::to_string(book) + ", which has none");
        return true;
    }

    bool Times() {
        const long count = Bits(6) + 1;
        mWhere = "its time-domain settings";
        if (!Count(count)) return false;
        for (long i = 0; i < count; ++i)
            if (Bits(16) != 0) return Fail("it declares a time-domain transform the library does not have");
        return true;
    }

    bool Floors() {
        const long count = Bits(6) + 1;
        mWhere = "its floors";
        if (!Count(count)) return false;
        for (long floor = 0; floor < count; ++floor) {
            const std::string name = "floor " + std::to_string(floor);
            mWhere = name;
            const long type = Bits(16);
            mPrice += kStructureBytes;
            if (type == 0) {
                if (!Floor0(name)) return false;
            } else if (type == 1) {
                if (!Floor1(name)) return false;
            } else {
                return Fail(name + " is of type " + std::to_string(type) +
                            ", which the library does not read");
            }
        }
        mFloors = count;
        return true;
    }

    bool Floor0(const std::string& name) {
        const long order = Bits(8);
        const long rate = Bits(16);
        const long barkMap = Bits(16);
        Bits(6); // amplitude bits
        Bits(8); // amplitude offset
        const long books = Bits(4) + 1;
        if (books <= 0) return Fail("");
        if (order < 1 || rate < 1 || barkMap < 1)
            return Fail(name + " declares an order, rate or bark map of 0");
        for (long i = 0; i < books; ++i)
            if (!Book(Bits(8), name, true)) return false;
        // Its map from the spectrum to the bark scale, one int a line of each block size.
        mPrice += 4 * static_cast<uint64_t>(mId.blocksize0 / 2 + 1 + mId.blocksize1 / 2 + 1);
        return true;
    }

    bool Floor1(const std::string& name) {
        constexpr long kMostPoints = 63;
        const long partitions = Bits(5);
        if (partitions < 0) return Fail("");
        long classOf[32];
        long classes = 0;
        for (long i = 0; i < partitions; ++i) {
            classOf[i] = Bits(4);
            if (classOf[i] < 0) return Fail("");
            classes = std::max(classes, classOf[i] + 1);
        }
        long dims[16];
        for (long c = 0; c < classes; ++c) {
            dims[c] = Bits(3) + 1;
            const long subclasses = Bits(2);
            if (subclasses < 0) return Fail("");
            if (subclasses > 0 && !Book(Bits(8), name, false)) return false;
            for (long k = 0; k < (1L << subclasses); ++k) {
                const long book = Bits(8) - 1;
                if (book < -1) return Fail("");
                if (book >= 0 && !Book(book, name, false)) return false;
            }
        }
        Bits(2); // the multiplier
        const long rangeBits = Bits(4);
        if (rangeBits < 0) return Fail("");
        std::vector<long> points = {0, 1L << rangeBits};
        for (long i = 0; i < partitions; ++i) {
            for (long d = 0; d < dims[classOf[i]]; ++d) {
                if (static_cast<long>(points.size()) - 2 >= kMostPoints)
                    return Fail(name + " has more than " + std::to_string(kMostPoints) + " points");
                const long point = Bits(static_cast<int>(rangeBits));
                if (point < 0) return Fail("");
                points.push_back(point);
            }
        }
        std::sort(points.begin(), points.end());
        if (std::adjacent_find(points.begin(), points.end()) != points.end())
            return Fail(name + " places two points at one position");
        return true;
    }

    bool Residues() {
        const long count = Bits(6) + 1;
        mWhere = "its residues";
        if (!Count(count)) return false;
        for (long residue = 0; residue < count; ++residue) {
            const std::string name = "residue " + std::to_string(residue);
            mWhere = name;
            const long type = Bits(16);
            if (type < 0 || type > 2)
                return Fail(name + " is of type " + std::to_string(type) +
                            ", which the library does not read");
            Bits(24); // begin
            Bits(24); // end
            Bits(24); // partition size
            const long partitions = Bits(6) + 1;
            const long groupBook = Bits(8);
            if (groupBook < 0) return Fail("");
            std::vector<long> stageBooks;
            for (long i = 0; i < partitions; ++i) {
                long cascade = Bits(3);
                const long more = Bits(1);
                if (more < 0) return Fail("");
                if (more == 1) {
                    const long high = Bits(5);
                    if (high < 0) return Fail("");
                    cascade |= high << 3;
                }
                stageBooks.resize(stageBooks.size() + static_cast<size_t>(__builtin_popcountl(
                                                          static_cast<unsigned long>(cascade))));
            }
            for (long& book : stageBooks) {
                book = Bits(8);
                if (book < 0) return Fail("");
            }
            if (!Book(groupBook, name, false)) return false;
            for (long book : stageBooks)
                if (!Book(book, name, true)) return false;
            // The group book's entries must cover every combination of
            // partition classes its dimensions can spell.
            const TBook& group = mBooks[static_cast<size_t>(groupBook)];
            if (group.dim < 1)
                return Fail(name + " is split by codebook " + std::to_string(groupBook) +
                            ", which has no dimensions");
            uint64_t mapEntries = 1;
            for (long d = 0; d < group.dim; ++d) {
                mapEntries *= static_cast<uint64_t>(partitions);
                if (mapEntries > static_cast<uint64_t>(group.entries))
                    return Fail(name + " has more partition classes than codebook " +
                                std::to_string(groupBook) + " can name");
            }
            const uint64_t mapValues = mapEntries * static_cast<uint64_t>(group.dim);
            mResidueMapValues += mapValues;
            if (mResidueMapValues > kVorbisMaxResidueMapValues)
                return Fail("its residues declare partition maps of more than " +
                            std::to_string(kVorbisMaxResidueMapValues) + " values");
            mPrice += kStructureBytes + kResidueMapBytesPerPartition * mapEntries +
                      kResidueMapBytesPerValue * mapValues;
        }
        mResidues = count;
        return true;
    }

    bool Mappings() {
        const long count = Bits(6) + 1;
        mWhere = "its mappings";
        if (!Count(count)) return false;
        for (long mapping = 0; mapping < count; ++mapping) {
            const std::string name = "mapping " + std::to_string(mapping);
            mWhere = name;
            const long type = Bits(16);
            if (type != 0)
                return Fail(name + " is of type " + std::to_string(type) +
                            ", which the library does not read");
            mPrice += kStructureBytes;
            const long hasSubmaps = Bits(1);
            if (hasSubmaps < 0) return Fail("");
            const long submaps = hasSubmaps ? Bits(4) + 1 : 1;
            if (submaps <= 0) return Fail("");
            const long coupled = Bits(1);
            if (coupled < 0) return Fail("");
            if (coupled == 1) {
                const long steps = Bits(8) + 1;
                if (steps <= 0) return Fail("");
                const int channelBits = ILog(static_cast<uint64_t>(mId.channels - 1));
                for (long i = 0; i < steps; ++i) {
                    const long magnitude = Bits(channelBits);
                    const long angle = Bits(channelBits);
                    if (magnitude < 0 || angle < 0) return Fail("");
                    if (magnitude == angle || magnitude >= mId.channels || angle >= mId.channels)
                        return Fail(name + " couples channels that are not a pair of its own");
                }
            }
            const long reserved = Bits(2);
            if (reserved != 0) return Fail(name + " sets its reserved bits");
            if (submaps > 1) {
                for (long channel = 0; channel < mId.channels; ++channel) {
                    const long submap = Bits(4);
                    if (submap < 0) return Fail("");
                    if (submap >= submaps)
                        return Fail(name + " sends a channel to a submap it does not have");
                }
            }
            for (long i = 0; i < submaps; ++i) {
                Bits(8); // unused
                const long floor = Bits(8);
                if (floor < 0) return Fail("");
                if (floor >= mFloors) return Fail(name + " names floor " + std::to_string(floor));
                const long residue = Bits(8);
                if (residue < 0) return Fail("");
                if (residue >= mResidues) return Fail(name + " names residue " + std::to_string(residue));
            }
        }
        mMappings = count;
        return true;
    }

    bool Modes() {
        const long count = Bits(6) + 1;
        mWhere = "its modes";
        if (!Count(count)) return false;
        for (long mode = 0; mode < count; ++mode) {
            const std::string name = "mode " + std::to_string(mode);
            mWhere = name;
            Bits(1); // block size
            const long window = Bits(16);
            const long transform = Bits(16);
            const long mapping = Bits(8);
            if (mapping < 0) return Fail("");
            if (window != 0 || transform != 0)
                return Fail(name + " asks for a window or transform the library does not have");
            if (mapping >= mMappings) return Fail(name + " names mapping " + std::to_string(mapping));
            mPrice += kModeBytes;
        }
        mModes = count;
        return true;
    }

    oggpack_buffer mBits;
    const TIdentification mId;
    const long mPacketBytes;
    uint64_t mValues;
    uint64_t mResidueMapValues = 0;
    uint64_t mPrice = 0;
    std::vector<TBook> mBooks;
    long mFloors = 0;
    long mResidues = 0;
    long mMappings = 0;
    long mModes = 0;
    bool mEnded = false;
    std::string mWhere;
    std::string mWhy;
};

// What decoding one stream holds besides its setup.
uint64_t StreamPrice(const TIdentification& id) {
    return kStreamBytes +
           kDecodeBytesPerChannelSample * static_cast<uint64_t>(id.channels) *
               static_cast<uint64_t>(id.blocksize1) +
           kTransformBytesPerSample * static_cast<uint64_t>(id.blocksize0 + id.blocksize1);
}

// The headers of one Vorbis stream, read up to its setup header.
struct TPendingStream {
    ogg_stream_state state;
    int packets = 0;
    TIdentification id;
};

// The links of a chained file: a link begins at a page whose serial is not
// among the first pages of the link before. The reader finds a link's pages
// by its serial between its first page and the next link's, so a later link
// must begin with its first pages and keep to its own serials. How many
// links there are is the file's bytes' affair: each holds its headers, and
// their setups are priced like the first's.
class TChainCheck {
public:
    // Why the page breaks the chain, or empty.
    std::string Page(const ogg_page& page) {
        const int serial = ogg_page_serialno(&page);
        const bool bos = ogg_page_bos(&page) != 0;
        const bool known = mSerials.count(serial) != 0;
        if (mLink < 0 && !bos) mIgnored = true; // a file the library cannot open at all
        if (mIgnored) return {};
        if (mLink < 0 || (!known && !(bos && mStarting))) {
            // The library skips a page of no stream within the first link and
            // fails on one in a later link.
            if (!bos) return mLink == 0 ? std::string() : "a page belongs to no stream begun in its link";
            ++mLink;
            mSerials.clear();
            mStarting = true;
        }
        if (bos) {
            mSerials.insert(serial);
            if (mSerials.size() > static_cast<size_t>(kVorbisMaxStreamsPerLink))
                return "more than " + std::to_string(kVorbisMaxStreamsPerLink) + " streams begin in one link";
        } else
            mStarting = false;
        return {};
    }

private:
    std::set<int> mSerials; // of the link's first pages
    bool mStarting = false;
    bool mIgnored = false;
    int mLink = -1;
};

// A page may hide inside another's body: walking the file page by page the
// scan never sees it, but the library, seeking into the middle of the file
// to find its links and their ends, takes up whatever valid page it lands
// on, and a hidden link's setup would go unpriced. So every run of bytes
// inside a page, and the bytes after the last whole page, are checked for a
// page the library would take (its capture, a page that fits in the file
// and a right checksum), the cheap tests first. Any version: the library's
// page sync takes a page of any, and its search for links reads the serials
// of what the sync gives.
//
// Every time the library's sync passes bytes that look like a page, it
// checksums all that page would hold (up to 64 KB) before it moves on one
// byte, and its searches pass the same bytes again and again. So what
// checking them costs, here and for the sync between pages, is held to a
// few times the file's bytes in all and to a megabyte in one page's body or
// one run between pages; a file asking more is refused.
class THiddenPageCheck {
public:
    void Wrote(const char* data, int32_t size) {
        mBytes.insert(mBytes.end(), data, data + size);
        mRead += static_cast<uint64_t>(size);
    }

    // A page the walk found at `start`, of `size` bytes.
    void Page(uint64_t start, uint64_t size) { mRegions.push_back({start + 1, start + size}); }
    // The bytes from `start` to the end of the file, which the walk could not
    // take as a page.
    void Tail(uint64_t start) { mRegions.push_back({start, mRead}); }

    // The walk's sync checksummed `bytes` that looked like a page and were
    // not, in a run between pages (`newRun` when it is the run's first);
    // why the file is refused, or empty.
    std::string Checksummed(uint64_t bytes, bool newRun) {
        if (newRun) mRunWork = 0;
        return Charge(bytes, mRunWork) ? std::string() : kTooMuch;
    }

    // Checks what the bytes read so far allow (all of it `atEnd`) and keeps
    // the bytes from `keepFrom` (the walk's position) or the first unchecked
    // one on; why the file is refused, or empty.
    std::string Check(bool atEnd, uint64_t keepFrom) {
        while (!mRegions.empty()) {
            TRegion& region = mRegions.front();
            if (!region.started) mRegionWork = 0;
            region.started = true;
            for (; region.begin < region.end; ++region.begin) {
                bool wait = false;
                if (FoundAt(region.begin, atEnd, wait))
                    return "a page hides inside another page's body at byte " + std::to_string(region.begin);
                if (wait) return Trim(keepFrom);
                if (mOver) return kTooMuch;
            }
            mRegions.pop_front();
        }
        return Trim(keepFrom);
    }

private:
    static constexpr uint64_t kWorkPerFileByte = 4;
    static constexpr uint64_t kMostWorkPerRegion = 1 << 20;
    static constexpr size_t kMaxHeaderBytes = 27 + 255;
    static constexpr size_t kSegmentCountAt = 26;
    static constexpr size_t kChecksumAt = 22;
    static constexpr const char* kTooMuch = "too many page-like runs to check";

    struct TRegion {
        uint64_t begin;
        uint64_t end;
        bool started = false;
    };

    // Adds work to the file's and to one region's or run's; false once the
    // checks cost too much.
    bool Charge(uint64_t work, uint64_t& local) {
        mWork += work;
        local += work;
        mOver = mOver || mWork > kWorkPerFileByte * mRead || local > kMostWorkPerRegion;
        return !mOver;
    }

    // True when a page the library would take begins at `at`; `wait` when
    // that needs bytes not read yet.
    bool FoundAt(uint64_t at, bool atEnd, bool& wait) {
        const uint64_t available = mBase + mBytes.size();
        auto fits = [&](uint64_t bytes) {
            if (at + bytes <= available) return true;
            wait = !atEnd;
            return false;
        };
        if (!fits(4)) return false;
        const unsigned char* p = mBytes.data() + (at - mBase);
        if (std::memcmp(p, "OggS", 4) != 0 || !fits(kSegmentCountAt + 1)) return false;
        const size_t segments = p[kSegmentCountAt];
        const size_t headerBytes = kSegmentCountAt + 1 + segments;
        if (!fits(headerBytes)) return false;
        uint64_t bodyBytes = 0;
        for (size_t i = 0; i < segments; ++i)
            bodyBytes += p[kSegmentCountAt + 1 + i];
        if (!Charge(segments, mRegionWork) || !fits(headerBytes + bodyBytes) ||
            !Charge(headerBytes + bodyBytes, mRegionWork))
            return false;
        unsigned char header[kMaxHeaderBytes];
        std::memcpy(header, p, headerBytes);
        ogg_page page{};
        page.header = header;
        page.header_len = static_cast<long>(headerBytes);
        page.body = const_cast<unsigned char*>(p + headerBytes);
        page.body_len = static_cast<long>(bodyBytes);
        ogg_page_checksum_set(&page);
        return std::memcmp(header + kChecksumAt, p + kChecksumAt, 4) == 0;
    }

    std::string Trim(uint64_t keepFrom) {
        if (!mRegions.empty()) keepFrom = std::min(keepFrom, mRegions.front().begin);
        if (keepFrom > mBase) {
            const auto drop = static_cast<size_t>(std::min<uint64_t>(keepFrom - mBase, mBytes.size()));
            mBytes.erase(mBytes.begin(), mBytes.begin() + static_cast<std::ptrdiff_t>(drop));
            mBase += drop;
        }
        return {};
    }

    std::vector<unsigned char> mBytes; // the file's from mBase on
    uint64_t mBase = 0;
    uint64_t mRead = 0;
    uint64_t mWork = 0;
    uint64_t mRegionWork = 0; // of the region being checked
    uint64_t mRunWork = 0;    // of the sync's run between pages
    bool mOver = false;
    std::deque<TRegion> mRegions; // inside pages, not yet checked
};

} // namespace

TVorbisSetupScan ScanVorbisSetup(const std::function<int32_t(char* buffer, int32_t size)>& read) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // By serial; one serial may have two readings under way (see below).
    std::multimap<int, TPendingStream> pending;
    uint64_t values = 0;
    uint64_t fileBytes = 0;
    TVorbisSetupScan scan;
    std::string& refusal = scan.refusal;
    TChainCheck chain;
    THiddenPageCheck hidden;
    uint64_t position = 0; // of the walk, in the file
    uint64_t stray = 0;    // bytes the walk skipped since the last page
    auto strayRefusal = [](uint64_t from) {
        return "more than " + std::to_string(kVorbisMaxStrayBytes) + " bytes from byte " +
               std::to_string(from) + " on are not Ogg pages";
    };
    // The sync skipped `bytes`, where it found no page.
    auto skipped = [&](uint64_t bytes) -> std::string {
        const bool newRun = stray == 0;
        stray += bytes;
        if (stray > kVorbisMaxStrayBytes) return strayRefusal(position - stray);
        return hidden.Checksummed(OggSkippedChecksumBytes(sync, -static_cast<long>(bytes)), newRun);
    };
    auto finish = [&](std::multimap<int, TPendingStream>::iterator it) {
        ogg_stream_clear(&it->second.state);
        return pending.erase(it);
    };
    // Why the stream's header packet is refused, or empty; true in `done`
    // once the stream's headers need no more reading.
    auto header = [&](TPendingStream& stream, const ogg_packet& packet, bool& done) -> std::string {
        const int index = stream.packets++;
        if (index == 0) {
            if (!IsVorbisHeader(packet, kIdentificationType)) {
                done = true; // another kind of stream
                return {};
            }
            scan.priceBytes += kStreamBytes;
            return ReadIdentification(packet, stream.id);
        }
        if (index < 2) return {};
        done = true;
        // The library takes nothing but a setup header here.
        if (!IsVorbisHeader(packet, kSetupType)) return {};
        // The reader unpacks one link's setup at a time: its values are held
        // to the limit alone, and all the links' to what the bytes pay for.
        TSetupReader setup(packet, stream.id, 0);
        std::string why = setup.Read();
        values += setup.Values();
        if (why.empty() && values > kVorbisMaxCodebookValues + kVorbisCodebookValuesPerFileByte * fileBytes)
            why = "its links' codebooks declare " + std::to_string(values) + " values in its first " +
                  std::to_string(fileBytes) + " bytes";
        scan.priceBytes += setup.PriceBytes() + StreamPrice(stream.id);
        return why;
    };
    for (bool more = true; more && refusal.empty();) {
        char* buffer = ogg_sync_buffer(&sync, kScanBlock);
        const int32_t got = buffer != nullptr ? read(buffer, kScanBlock) : 0;
        more = got > 0;
        if (more) {
            ogg_sync_wrote(&sync, got);
            hidden.Wrote(buffer, got);
            fileBytes += static_cast<uint64_t>(got);
        }
        ogg_page page;
        while (refusal.empty()) {
            const long result = ogg_sync_pageseek(&sync, &page);
            if (result == 0) break;
            position += static_cast<uint64_t>(result < 0 ? -result : result);
            if (result < 0) {
                refusal = skipped(static_cast<uint64_t>(-result));
                continue;
            }
            stray = 0;
            hidden.Page(position - static_cast<uint64_t>(result), static_cast<uint64_t>(result));
            const int serial = ogg_page_serialno(&page);
            // Only the first page of a stream starts reading its headers. A
            // first page under a serial whose headers have not ended may
            // begin the stream again or, to the library's header reader, go
            // on with it: both readings are counted.
            if (ogg_page_bos(&page)) {
                if (static_cast<int>(pending.size()) >= kVorbisMaxPendingStreams) {
                    refusal = "more than " + std::to_string(kVorbisMaxPendingStreams) +
                              " streams begin before their headers end";
                    break;
                }
                auto added = pending.emplace(serial, TPendingStream{});
                ogg_stream_init(&added->second.state, serial);
            }
            auto [it, end] = pending.equal_range(serial);
            while (it != end) {
                ogg_stream_pagein(&it->second.state, &page);
                ogg_packet packet;
                bool done = false;
                while (!done && refusal.empty() && ogg_stream_packetout(&it->second.state, &packet) == 1)
                    refusal = header(it->second, packet, done);
                it = done ? finish(it) : std::next(it);
            }
            if (refusal.empty()) refusal = chain.Page(page);
        }
        // What is left at the end is no page the sync could take whole.
        if (!more && refusal.empty() && position < fileBytes) {
            hidden.Tail(position);
            if (stray + (fileBytes - position) > kVorbisMaxStrayBytes)
                refusal = strayRefusal(position - stray);
        }
        if (refusal.empty()) refusal = hidden.Check(!more, position);
    }
    for (auto it = pending.begin(); it != pending.end();)
        it = finish(it);
    ogg_sync_clear(&sync);
    scan.priceBytes += kBytesPerFileByte * fileBytes;
    if (!refusal.empty()) scan.priceBytes = 0;
    return scan;
}

int VorbisModeBits(const ogg_packet& identification, const ogg_packet& setup) {
    TIdentification id;
    if (!IsVorbisHeader(identification, kIdentificationType) || !IsVorbisHeader(setup, kSetupType) ||
        !ReadIdentification(identification, id).empty())
        return -1;
    TSetupReader reader(setup, id, 0);
    if (!reader.Read().empty()) return -1;
    return ILog(static_cast<uint64_t>(reader.ModeCount() - 1));
}

std::string VorbisSetupRefusal(const std::function<int32_t(char* buffer, int32_t size)>& read) {
    return ScanVorbisSetup(read).refusal;
}

} // namespace ZB50
