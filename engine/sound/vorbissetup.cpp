#include "engine/sound/vorbissetup.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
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
// v^dim <= entries, as the library computes it.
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

// What one setup header asks of the library.
struct TSetupCost {
    uint64_t values = 0;
    long largestBook = 0;
    uint64_t residueMapValues = 0;
};

struct TBookShape {
    long entries;
    long dim;
};

// Reads the codebooks, adding what they declare; false where the header stops
// making sense: the library refuses such a header there too, having
// allocated at most what was counted up to it.
bool CountCodebooks(oggpack_buffer& bits, long packetBytes, TSetupCost& cost,
                    std::vector<TBookShape>& books) {
    const long count = oggpack_read(&bits, 8);
    if (count < 0) return false;
    for (long book = 0; book <= count; ++book) {
        if (oggpack_read(&bits, 24) != kCodebookSync) return false;
        const long dim = oggpack_read(&bits, 16);
        const long entries = oggpack_read(&bits, 24);
        if (dim < 0 || entries < 0) return false;
        // The length of every entry is held, whatever follows.
        cost.values += static_cast<uint64_t>(entries);
        cost.largestBook = std::max(cost.largestBook, entries);
        books.push_back({entries, dim});
        const long ordered = oggpack_read(&bits, 1);
        if (ordered == 0) {
            const long sparse = oggpack_read(&bits, 1);
            for (long i = 0; i < entries; ++i) {
                const long used = sparse == 1 ? oggpack_read(&bits, 1) : 1;
                if (used < 0 || (used == 1 && oggpack_read(&bits, 5) < 0)) return false;
            }
        } else if (ordered == 1) {
            long length = oggpack_read(&bits, 5) + 1;
            for (long i = 0; i < entries;) {
                const long run = oggpack_read(&bits, ILog(static_cast<uint64_t>(entries - i)));
                if (run < 0 || run > entries - i || length > 32) return false;
                i += run;
                ++length;
            }
        } else {
            return false;
        }
        const long mapType = oggpack_read(&bits, 4);
        if (mapType == 0) continue;
        if ((mapType != 1 && mapType != 2) || dim == 0) return false;
        oggpack_adv(&bits, 64); // the minimum and the delta
        const long valueBits = oggpack_read(&bits, 4) + 1;
        oggpack_adv(&bits, 1);
        if (valueBits <= 0) return false;
        const uint64_t lookup =
            mapType == 1 ? MapType1Values(static_cast<uint64_t>(entries), static_cast<uint64_t>(dim))
                         : static_cast<uint64_t>(entries) * static_cast<uint64_t>(dim);
        // Decoding unpacks every entry's values.
        cost.values += static_cast<uint64_t>(entries) * static_cast<uint64_t>(dim);
        const uint64_t skip = lookup * static_cast<uint64_t>(valueBits);
        const uint64_t left =
            8 * static_cast<uint64_t>(packetBytes) - static_cast<uint64_t>(oggpack_bits(&bits));
        if (skip > left) return false;
        oggpack_adv(&bits, static_cast<int>(skip));
    }
    return true;
}

// Skips the time-domain placeholders and the floors.
bool SkipTimesAndFloors(oggpack_buffer& bits) {
    const long times = oggpack_read(&bits, 6);
    if (times < 0) return false;
    for (long i = 0; i <= times; ++i)
        if (oggpack_read(&bits, 16) != 0) return false;
    const long floors = oggpack_read(&bits, 6);
    if (floors < 0) return false;
    for (long floor = 0; floor <= floors; ++floor) {
        const long type = oggpack_read(&bits, 16);
        if (type == 0) {
            oggpack_adv(&bits, 8 + 16 + 16 + 6 + 8); // order, rate, bark map, amplitude
            const long books = oggpack_read(&bits, 4);
            if (books < 0) return false;
            oggpack_adv(&bits, static_cast<int>(8 * (books + 1)));
        } else if (type == 1) {
            const long partitions = oggpack_read(&bits, 5);
            long classOf[32];
            long classes = 0;
            for (long i = 0; i < partitions; ++i) {
                classOf[i] = oggpack_read(&bits, 4);
                if (classOf[i] < 0) return false;
                classes = std::max(classes, classOf[i] + 1);
            }
            long dims[16];
            for (long c = 0; c < classes; ++c) {
                dims[c] = oggpack_read(&bits, 3) + 1;
                const long subclasses = oggpack_read(&bits, 2);
                if (subclasses < 0) return false;
                if (subclasses > 0) oggpack_adv(&bits, 8);
                oggpack_adv(&bits, static_cast<int>(8 << subclasses));
            }
            oggpack_adv(&bits, 2); // the multiplier
            const long rangeBits = oggpack_read(&bits, 4);
            if (rangeBits < 0) return false;
            for (long i = 0; i < partitions; ++i)
                oggpack_adv(&bits, static_cast<int>(rangeBits * dims[classOf[i]]));
        } else {
            return false;
        }
    }
    return true;
}

// Adds the partition maps the residues unpack: a map holds partitions ^ dim
// entries of dim values, dim being that of its group book.
void CountResidues(oggpack_buffer& bits, const std::vector<TBookShape>& books, TSetupCost& cost) {
    const long residues = oggpack_read(&bits, 6);
    if (residues < 0) return;
    for (long residue = 0; residue <= residues; ++residue) {
        if (static_cast<unsigned long>(oggpack_read(&bits, 16)) > 2) return;
        oggpack_adv(&bits, 24 + 24 + 24); // begin, end, partition size
        const long partitions = oggpack_read(&bits, 6) + 1;
        const long groupBook = oggpack_read(&bits, 8);
        if (partitions <= 0 || groupBook < 0) return;
        int stageBooks = 0;
        for (long i = 0; i < partitions; ++i) {
            long cascade = oggpack_read(&bits, 3);
            const long more = oggpack_read(&bits, 1);
            if (more < 0) return;
            if (more == 1) cascade |= oggpack_read(&bits, 5) << 3;
            stageBooks += __builtin_popcountl(static_cast<unsigned long>(cascade & 0xff));
        }
        oggpack_adv(&bits, 8 * stageBooks);
        if (static_cast<size_t>(groupBook) >= books.size()) return;
        const uint64_t dim = static_cast<uint64_t>(books[static_cast<size_t>(groupBook)].dim);
        // Counted past the limit, whatever the library makes of it.
        uint64_t entries = 1;
        for (uint64_t d = 0; d < dim && entries <= kVorbisMaxResidueMapValues; ++d)
            entries *= static_cast<uint64_t>(partitions);
        cost.residueMapValues += std::min(entries * dim, kVorbisMaxResidueMapValues + 1);
    }
}

TSetupCost CountSetup(const ogg_packet& packet) {
    TSetupCost cost;
    std::vector<TBookShape> books;
    oggpack_buffer bits;
    oggpack_readinit(&bits, packet.packet, static_cast<int>(packet.bytes));
    oggpack_adv(&bits, static_cast<int>(8 * (1 + kMagicBytes)));
    if (CountCodebooks(bits, packet.bytes, cost, books) && SkipTimesAndFloors(bits))
        CountResidues(bits, books, cost);
    return cost;
}

// The headers of one Vorbis stream, read up to its setup header.
struct TPendingStream {
    ogg_stream_state state;
    int packets = 0;
};

// The links of a chained file as the library's opening walk finds them: a
// link begins at a page whose serial is not among the first pages of the link
// before. When the walk fails at a link, the library loses the setups of the
// links it read between the first and that one; with at most two links there
// are none. So a later link must begin with its first pages and keep to its
// own serials, or the walk could find more links than are counted here.
class TChainCheck {
public:
    // Why the page breaks the chain, or empty.
    std::string Page(const ogg_page& page) {
        const int serial = ogg_page_serialno(&page);
        const bool bos = ogg_page_bos(&page) != 0;
        const bool known = mSerials.count(serial) != 0;
        if (mLink < 0 && !bos) mIgnored = true; // a file the library cannot open at all
        if (mIgnored) return {};
        if (mEarlier.count(serial) != 0) return "a page of an earlier chained stream follows a later one";
        if (mLink < 0 || (!known && !(bos && mStarting))) {
            // The library skips a page of no stream within the first link and
            // fails on one in a later link.
            if (!bos) return mLink == 0 ? std::string() : "a page belongs to no stream begun in its link";
            if (++mLink >= kVorbisMaxLinks)
                return "more than " + std::to_string(kVorbisMaxLinks) + " links are chained";
            mEarlier.insert(mSerials.begin(), mSerials.end());
            mSerials.clear();
            mStarting = true;
        }
        if (bos)
            mSerials.insert(serial);
        else
            mStarting = false;
        return {};
    }

private:
    std::set<int> mSerials; // of the link's first pages
    std::set<int> mEarlier;
    bool mStarting = false;
    bool mIgnored = false;
    int mLink = -1;
};

} // namespace

std::string VorbisSetupRefusal(const std::function<int32_t(char* buffer, int32_t size)>& read) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // By serial; one serial may have two readings under way (see below).
    std::multimap<int, TPendingStream> pending;
    uint64_t values = 0;
    std::string refusal;
    TChainCheck chain;
    // Why the setup is refused, or empty.
    auto priced = [&](const TSetupCost& cost) -> std::string {
        values += cost.values;
        if (cost.largestBook > kVorbisMaxCodebookEntries)
            return "a codebook declares more than " + std::to_string(kVorbisMaxCodebookEntries) + " entries";
        if (values > kVorbisMaxCodebookValues)
            return "its codebooks declare more than " + std::to_string(kVorbisMaxCodebookValues) + " values";
        if (cost.residueMapValues > kVorbisMaxResidueMapValues)
            return "its residues declare partition maps of more than " +
                   std::to_string(kVorbisMaxResidueMapValues) + " values";
        return {};
    };
    auto finish = [&](std::multimap<int, TPendingStream>::iterator it) {
        ogg_stream_clear(&it->second.state);
        return pending.erase(it);
    };
    for (bool more = true; more && refusal.empty();) {
        char* buffer = ogg_sync_buffer(&sync, kScanBlock);
        const int32_t got = buffer != nullptr ? read(buffer, kScanBlock) : 0;
        more = got > 0;
        if (more) ogg_sync_wrote(&sync, got);
        ogg_page page;
        while (refusal.empty()) {
            const int result = ogg_sync_pageout(&sync, &page);
            if (result == 0) break;
            if (result < 0) continue;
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
                while (!done && ogg_stream_packetout(&it->second.state, &packet) == 1) {
                    const int index = it->second.packets++;
                    if (index == 0 && !IsVorbisHeader(packet, kIdentificationType)) {
                        done = true; // another kind of stream
                    } else if (index == 2) {
                        if (IsVorbisHeader(packet, kSetupType) && refusal.empty())
                            refusal = priced(CountSetup(packet));
                        done = true;
                    }
                }
                it = done ? finish(it) : std::next(it);
            }
            if (refusal.empty()) refusal = chain.Page(page);
        }
    }
    for (auto it = pending.begin(); it != pending.end();)
        it = finish(it);
    ogg_sync_clear(&sync);
    return refusal;
}

} // namespace ZB50
