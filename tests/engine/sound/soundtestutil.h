#pragma once

// Helpers of the sound tests: files held in memory, a hand-stepped engine
// clock, the log, raw PCM sounds with a counting source, and Ogg Vorbis and
// Speex fixtures made with the libraries' own encoders.

#include "engine/platform/clock.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/sound/sounddatasource.h"
#include "engine/sound/soundstream.h"
#include "tests/support/logcapture.h"
#include "tests/support/oggpages.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_header.h>
#include <speex/speex_stereo.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <vorbis/vorbisenc.h>

namespace ZB50::test {

using Bytes = std::vector<uint8_t>;
using Samples = std::vector<int16_t>;

// ---- files in memory ---------------------------------------------------------

class TMemoryFiles : public TSoundFiles {
public:
    TMemoryFiles() { SetSoundFiles(this); }
    ~TMemoryFiles() override { SetSoundFiles(nullptr); }

    void Add(const std::string& name, Bytes bytes) {
        mFiles[name] = std::make_shared<Bytes>(std::move(bytes));
    }
    // Gives the file other bytes, under its streams already open too.
    void Rewrite(const std::string& name, Bytes bytes) { *mFiles.at(name) = std::move(bytes); }
    // Seeks fail while set (for every stream, open or not).
    void FailSeeks(bool fail) { *mFailSeeks = fail; }
    int Opens() const { return mOpens; }
    // Bytes read from every stream so far.
    uint64_t BytesRead() const { return *mBytesRead; }

    std::unique_ptr<TSoundStream> Open(const TString& name) override {
        auto it = mFiles.find(name.c_str());
        if (it == mFiles.end()) return nullptr;
        ++mOpens;
        return std::make_unique<Stream>(it->second, mFailSeeks, mBytesRead);
    }
    bool Exists(const TString& name) override { return mFiles.count(name.c_str()) != 0; }

private:
    class Stream : public TSoundStream {
    public:
        Stream(std::shared_ptr<Bytes> bytes, std::shared_ptr<bool> failSeeks,
               std::shared_ptr<uint64_t> bytesRead)
            : mBytes(std::move(bytes)), mFailSeeks(std::move(failSeeks)), mBytesRead(std::move(bytesRead)) {}
        int32_t Read(void* buffer, int32_t count) override {
            const int64_t n = std::clamp<int64_t>(static_cast<int64_t>(mBytes->size()) - mPos, 0, count);
            if (n > 0) std::memcpy(buffer, mBytes->data() + mPos, static_cast<size_t>(n));
            mPos += n;
            *mBytesRead += static_cast<uint64_t>(n);
            return static_cast<int32_t>(n);
        }
        bool Seek(int64_t offset, int origin) override {
            if (*mFailSeeks) return false;
            const int64_t base = origin == kSoundSeekStart     ? 0
                                 : origin == kSoundSeekCurrent ? mPos
                                 : origin == kSoundSeekEnd     ? static_cast<int64_t>(mBytes->size())
                                                               : -1;
            if (base < 0 || base + offset < 0 || base + offset > static_cast<int64_t>(mBytes->size()))
                return false;
            mPos = base + offset;
            return true;
        }
        int64_t Tell() override { return mPos; }
        int64_t GetSize() override { return static_cast<int64_t>(mBytes->size()); }

    private:
        std::shared_ptr<Bytes> mBytes;
        std::shared_ptr<bool> mFailSeeks;
        std::shared_ptr<uint64_t> mBytesRead;
        int64_t mPos = 0;
    };

    std::map<std::string, std::shared_ptr<Bytes>> mFiles;
    std::shared_ptr<bool> mFailSeeks = std::make_shared<bool>(false);
    std::shared_ptr<uint64_t> mBytesRead = std::make_shared<uint64_t>(0);
    int mOpens = 0;
};

// ---- time, settings and the log ----------------------------------------------

// Engine milliseconds that only the test moves.
class TTestTime {
public:
    TTestTime() {
        Now() = 1000;
        SetEngineTimerSource([] { return Now().load(); });
    }
    ~TTestTime() { SetEngineTimerSource(nullptr); }
    static void Advance(uint32_t ms) { Now() += ms; }

private:
    static std::atomic<uint32_t>& Now() {
        static std::atomic<uint32_t> now{0};
        return now;
    }
};

class TScopedSetting {
public:
    TScopedSetting(const char* key, const char* value) : mKey(key) { SetSetting(key, value); }
    ~TScopedSetting() { SetSetting(mKey, ""); }

private:
    const char* mKey;
};

// ---- signals -----------------------------------------------------------------

inline Samples Tone(double hz, int32_t rate, uint32_t frames, double amplitude, int channels = 1) {
    Samples out(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t>(i) * channels + c] =
                static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / rate)));
    return out;
}

// A tone with noise on it, which costs an encoder many more bytes.
inline Samples NoisyTone(double hz, int32_t rate, uint32_t frames, double amplitude, int channels = 1) {
    Samples out = Tone(hz, rate, frames, amplitude, channels);
    uint32_t seed = 12345;
    for (int16_t& s : out) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<int16_t>(s + static_cast<int>(seed >> 20) - 2048);
    }
    return out;
}

inline Samples FromBytes(const uint8_t* bytes, size_t count) {
    Samples s(count / 2);
    if (!s.empty()) std::memcpy(s.data(), bytes, s.size() * 2); // an empty vector's data may be null
    return s;
}

inline Samples Channel(const Samples& interleaved, int channel, int channels = 2) {
    Samples out;
    for (size_t i = channel; i < interleaved.size(); i += channels)
        out.push_back(interleaved[i]);
    return out;
}

inline int RisingCrossings(const Samples& s) {
    int n = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) ++n;
    return n;
}

inline double Rms(const Samples& s, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    if (to <= from) return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// ---- raw PCM sounds ("pcm" files: channels, rate, then the samples) ----------

constexpr const char* kPcmExtension = "pcm";

inline Bytes PcmFile(int channels, int32_t rate, const Samples& samples) {
    Bytes out(8 + samples.size() * 2);
    const uint32_t header[2] = {static_cast<uint32_t>(channels), static_cast<uint32_t>(rate)};
    std::memcpy(out.data(), header, 8);
    if (!samples.empty()) std::memcpy(out.data() + 8, samples.data(), samples.size() * 2);
    return out;
}

// A source over PCM in memory that records every read.
class TPcmSource : public TSoundDataSource {
public:
    TPcmSource(int channels, int32_t rate, Bytes pcm)
        : mChannels(channels), mRate(rate), mPcm(std::move(pcm)) {}

    uint32_t Read(uint8_t* destination, uint32_t offset, uint32_t size) override {
        reads.push_back({offset, size});
        if (offset >= mPcm.size() || deliversNothing) return 0;
        const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(mPcm.size()) - offset);
        std::memcpy(destination, mPcm.data() + offset, n);
        return n;
    }
    uint64_t GetLength() override { return claimedLength ? claimedLength : mPcm.size(); }
    int32_t GetRate() override { return mRate; }
    int32_t GetChannels() override { return mChannels; }
    double GetDuration() override { return static_cast<double>(GetLength()) / (2.0 * mChannels * mRate); }

    struct ReadCall {
        uint32_t offset;
        uint32_t size;
    };
    std::vector<ReadCall> reads;
    bool deliversNothing = false;
    uint64_t claimedLength = 0;

private:
    int mChannels;
    int32_t mRate;
    Bytes mPcm;
};

// Builds TPcmSource objects from "pcm" files and keeps the last one made.
class TPcmBuilder : public TSoundDataSourceBuilder {
public:
    TPcmBuilder() { Register(kPcmExtension, this); }
    ~TPcmBuilder() override { DestroyRegistry(); }

    std::shared_ptr<TSoundDataSource> Create(const TString& name, bool stream) override {
        ++creates;
        lastStream = stream;
        std::unique_ptr<TSoundStream> file = OpenSoundStream(name);
        if (!file) return nullptr;
        const int64_t size = file->GetSize();
        if (size < 8) return nullptr;
        Bytes bytes(static_cast<size_t>(size));
        file->Read(bytes.data(), static_cast<int32_t>(size));
        uint32_t header[2];
        std::memcpy(header, bytes.data(), 8);
        last = std::make_shared<TPcmSource>(static_cast<int>(header[0]), static_cast<int32_t>(header[1]),
                                            Bytes(bytes.begin() + 8, bytes.end()));
        return last;
    }

    std::shared_ptr<TPcmSource> last;
    int creates = 0;
    bool lastStream = false;
};

// ---- Ogg Vorbis fixtures -----------------------------------------------------

inline void AppendPage(Bytes& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// Encodes interleaved samples; empty when the encoder refuses the format.
// A tag, when given, goes into the comment header.
inline Bytes EncodeOggVorbis(int channels, int32_t rate, const Samples& samples, float quality = 0.4f,
                             int serial = 1234, const std::string& tag = {}) {
    Bytes out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    if (!tag.empty()) vorbis_comment_add(&comment, tag.c_str());
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page))
        AppendPage(out, page);

    const size_t frames = samples.size() / channels;
    constexpr size_t kChunk = 1024;
    auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page))
                    AppendPage(out, page);
            }
        }
    };
    for (size_t at = 0; at < frames; at += kChunk) {
        const size_t n = std::min(kChunk, frames - at);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = samples[(at + i) * channels + c] / 32768.0f;
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page))
        AppendPage(out, page);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// Streams of Vorbis headers: a real identification and comment header, then
// the given setup header (bits from oggpack_writeinit on, without the packet
// type and magic). One link per stream, one after the other; without the
// setup, each stream only begins. With `audio`, each stream ends in two
// short audio packets of silence, enough for the library to find where
// each link ends.
template <typename WriteSetup>
Bytes ChainedHeaders(int links, bool setupToo, WriteSetup writeSetup, bool audio = false) {
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, 1, 8000, 0.4f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    ogg_packet id, tags, unused;
    vorbis_analysis_headerout(&dsp, &comment, &id, &tags, &unused);

    oggpack_buffer setup;
    oggpack_writeinit(&setup);
    oggpack_write(&setup, 5, 8);
    for (char c : std::string("vorbis"))
        oggpack_write(&setup, static_cast<unsigned long>(c), 8);
    writeSetup(setup);
    ogg_packet code{};
    code.packet = oggpack_get_buffer(&setup);
    code.bytes = oggpack_bytes(&setup);
    code.packetno = 2;

    Bytes out;
    for (int link = 0; link < links; ++link) {
        ogg_stream_state stream;
        ogg_stream_init(&stream, 100 + link);
        ogg_stream_packetin(&stream, &id);
        if (setupToo) {
            ogg_stream_packetin(&stream, &tags);
            ogg_stream_packetin(&stream, &code);
        }
        ogg_page page;
        while (ogg_stream_flush(&stream, &page))
            AppendPage(out, page);
        uint8_t silence = 0; // an audio packet of mode 0, every floor unused
        for (int i = 0; audio && i < 2; ++i) {
            ogg_packet packet{};
            packet.packet = &silence;
            packet.bytes = 1;
            packet.packetno = 3 + i;
            packet.e_o_s = i;
            packet.granulepos = i == 0 ? 0 : vorbis_info_blocksize(&info, 0) / 2;
            ogg_stream_packetin(&stream, &packet);
        }
        while (ogg_stream_flush(&stream, &page))
            AppendPage(out, page);
        ogg_stream_clear(&stream);
    }
    oggpack_writeclear(&setup);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

inline int BitsFor(unsigned long v) {
    int bits = 0;
    for (; v != 0; v >>= 1)
        ++bits;
    return bits;
}

// An ordered codebook without values whose entries all have one length.
inline void WriteOrderedBook(oggpack_buffer& setup, long dim, long entries, int length) {
    oggpack_write(&setup, 0x564342, 24);
    oggpack_write(&setup, static_cast<unsigned long>(dim), 16);
    oggpack_write(&setup, static_cast<unsigned long>(entries), 24);
    oggpack_write(&setup, 1, 1); // ordered
    oggpack_write(&setup, static_cast<unsigned long>(length - 1), 5);
    oggpack_write(&setup, static_cast<unsigned long>(entries), BitsFor(static_cast<unsigned long>(entries)));
    oggpack_write(&setup, 0, 4); // no values
}

// Setup headers of `books` ordered codebooks of `entries` entries each (a
// handful of bytes a book), then nothing the library could use.
inline Bytes HeadersWithCodebooks(int links, int books, long entries, bool setupToo = true) {
    return ChainedHeaders(links, setupToo, [&](oggpack_buffer& setup) {
        oggpack_write(&setup, static_cast<unsigned long>(books - 1), 8);
        for (int b = 0; b < books; ++b)
            WriteOrderedBook(setup, 1, entries, 23);
    });
}

// Setup headers the library takes whole, at a few bits a structure:
// `books` codebooks of 2^groupBits entries in `groupDim` dimensions, then
// `count` floors, residues and mappings each; every residue is split into
// `partitions` classes by the first book, so its partition map holds
// partitions ^ groupDim entries. The type fields write other types in the
// same layout, which the library does not read.
struct TSetupSpec {
    int count = 1; // 1 to 64
    int groupBits = 1;
    long groupDim = 1;
    int partitions = 1;
    int books = 1;
    unsigned long floorType = 1;
    unsigned long residueType = 0;
    unsigned long mappingType = 0;
    unsigned long windowType = 0;
    bool framing = true;
};

// What follows the codebooks in a setup header that HeadersWithStructures
// writes; the residues are split by codebook `groupBook`.
inline void WriteSetupAfterBooks(oggpack_buffer& setup, const TSetupSpec& spec, unsigned long groupBook = 0) {
    const auto count = static_cast<unsigned long>(spec.count - 1);
    oggpack_write(&setup, 0, 6); // one time-domain placeholder
    oggpack_write(&setup, 0, 16);
    oggpack_write(&setup, count, 6);
    for (int i = 0; i < spec.count; ++i) {
        oggpack_write(&setup, spec.floorType, 16); // floor 1 without partitions
        oggpack_write(&setup, 0, 5);
        oggpack_write(&setup, 0, 2);
        oggpack_write(&setup, 0, 4);
    }
    oggpack_write(&setup, count, 6);
    for (int i = 0; i < spec.count; ++i) {
        oggpack_write(&setup, spec.residueType, 16);
        oggpack_write(&setup, 0, 24);
        oggpack_write(&setup, 0, 24);
        oggpack_write(&setup, 0, 24);
        oggpack_write(&setup, static_cast<unsigned long>(spec.partitions - 1), 6);
        oggpack_write(&setup, groupBook, 8);
        for (int p = 0; p < spec.partitions; ++p)
            oggpack_write(&setup, 0, 4); // no stages
    }
    oggpack_write(&setup, count, 6);
    for (int i = 0; i < spec.count; ++i) {
        oggpack_write(&setup, spec.mappingType, 16);
        oggpack_write(&setup, 0, 4); // one submap, no coupling, reserved
        oggpack_write(&setup, 0, 8);
        oggpack_write(&setup, static_cast<unsigned long>(i), 8); // its floor
        oggpack_write(&setup, static_cast<unsigned long>(i), 8); // its residue
    }
    oggpack_write(&setup, 0, 6);                // one mode
    oggpack_write(&setup, 0, 1);                // short blocks
    oggpack_write(&setup, spec.windowType, 16); // window
    oggpack_write(&setup, 0, 16 + 8);           // transform, mapping
    oggpack_write(&setup, spec.framing ? 1 : 0, 1);
}

inline Bytes HeadersWithStructures(int links, const TSetupSpec& spec) {
    return ChainedHeaders(
        links, true,
        [&](oggpack_buffer& setup) {
            oggpack_write(&setup, static_cast<unsigned long>(spec.books - 1), 8);
            for (int b = 0; b < spec.books; ++b)
                WriteOrderedBook(setup, spec.groupDim, 1L << spec.groupBits, spec.groupBits);
            WriteSetupAfterBooks(setup, spec);
        },
        true);
}

// A setup whose first codebook maps values (of lookup type `mapType`) in no
// dimensions, one bit away from a real residue book's one dimension; then
// `books` books of 2^bits entries, the first of which splits the residues.
// The library unpacks no values for such a book and reads on; building it
// for decoding, it searches forever for the values of type 1. So 250 bytes
// hang the library; with one book of 2^20 entries after the first it sorts
// that book on the stack past its end, with 253 of 2^18 it takes 600 MB.
inline Bytes HeadersWithDimensionlessBook(unsigned long mapType, int books = 1, int bits = 1) {
    return ChainedHeaders(
        1, true,
        [&](oggpack_buffer& setup) {
            oggpack_write(&setup, static_cast<unsigned long>(books), 8);
            oggpack_write(&setup, 0x564342, 24);
            oggpack_write(&setup, 0, 16); // no dimensions
            oggpack_write(&setup, 2, 24); // two entries
            oggpack_write(&setup, 1, 1);  // ordered, both of length 1
            oggpack_write(&setup, 0, 5);
            oggpack_write(&setup, 2, 2);
            oggpack_write(&setup, mapType, 4);
            oggpack_write(&setup, 0, 32); // the minimum and the delta
            oggpack_write(&setup, 0, 32);
            oggpack_write(&setup, 0, 4); // one-bit values, no sequence
            oggpack_write(&setup, 0, 1);
            for (int b = 0; b < books; ++b)
                WriteOrderedBook(setup, 1, 1L << bits, bits);
            WriteSetupAfterBooks(setup, {}, 1);
        },
        true);
}

// Byte offsets of the Ogg pages in a file ("OggS" capture patterns).
inline std::vector<size_t> PageOffsets(const Bytes& file) {
    std::vector<size_t> offsets;
    for (size_t i = 0; i + 4 <= file.size(); ++i)
        if (std::memcmp(file.data() + i, "OggS", 4) == 0) offsets.push_back(i);
    return offsets;
}

// The file's Ogg pages, each whole, in order.
inline std::vector<Bytes> OggPages(const Bytes& file) {
    std::vector<Bytes> pages;
    const std::vector<size_t> at = PageOffsets(file);
    for (size_t i = 0; i < at.size(); ++i)
        pages.emplace_back(file.begin() + std::ptrdiff_t(at[i]),
                           i + 1 < at.size() ? file.begin() + std::ptrdiff_t(at[i + 1]) : file.end());
    return pages;
}

// Two streams multiplexed: their first pages, then a page of each in turn.
inline Bytes Interleaved(const Bytes& first, const Bytes& second) {
    const std::vector<Bytes> a = OggPages(first), b = OggPages(second);
    Bytes out;
    const auto put = [&out](const Bytes& page) { out.insert(out.end(), page.begin(), page.end()); };
    put(a[0]);
    put(b[0]);
    for (size_t i = 1; i < std::max(a.size(), b.size()); ++i) {
        if (i < a.size()) put(a[i]);
        if (i < b.size()) put(b[i]);
    }
    return out;
}

// A stream of another kind in small pages (a packet each), as a muxer
// writes a data or subtitle stream beside the sound.
inline Bytes SmallPageStream(int serial, int packets, size_t bytes) {
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    Bytes out;
    Bytes data(bytes, 0x5A);
    data[0] = 'X';
    for (int i = 0; i < packets; ++i) {
        ogg_packet packet{};
        packet.packet = data.data();
        packet.bytes = static_cast<long>(data.size());
        packet.b_o_s = i == 0;
        packet.e_o_s = i + 1 == packets;
        packet.granulepos = i;
        packet.packetno = i;
        ogg_stream_packetin(&stream, &packet);
        ogg_page page;
        while (ogg_stream_flush(&stream, &page))
            AppendPage(out, page);
    }
    ogg_stream_clear(&stream);
    return out;
}

// ---- Speex fixtures ----------------------------------------------------------

// The serial number of the fixtures' Speex stream.
constexpr int32_t kSpeexSerial = 77;

// The file with the granule position and serial number of its last page
// changed (bytes 6 and 14 of the page) and the checksums made right.
inline Bytes WithLastPage(Bytes file, int64_t granule, int32_t serial) {
    const size_t at = PageOffsets(file).back();
    for (size_t i = 0; i < 8; ++i)
        file[at + 6 + i] = static_cast<uint8_t>(static_cast<uint64_t>(granule) >> (8 * i));
    for (size_t i = 0; i < 4; ++i)
        file[at + 14 + i] = static_cast<uint8_t>(static_cast<uint32_t>(serial) >> (8 * i));
    return zbfuzz::WithOggChecksums(file.data(), file.size());
}

// The file with the granule position of its page at `index` (from 0) set.
inline Bytes WithPageGranule(Bytes file, size_t index, int64_t granule) {
    const size_t at = PageOffsets(file).at(index);
    for (size_t i = 0; i < 8; ++i)
        file[at + 6 + i] = static_cast<uint8_t>(static_cast<uint64_t>(granule) >> (8 * i));
    return zbfuzz::WithOggChecksums(file.data(), file.size());
}

// The granule position of the file's page at `index` (from 0).
inline int64_t PageGranule(const Bytes& file, size_t index) {
    const size_t at = PageOffsets(file).at(index);
    uint64_t granule = 0;
    for (size_t i = 0; i < 8; ++i)
        granule |= uint64_t{file[at + 6 + i]} << (8 * i);
    return static_cast<int64_t>(granule);
}

// The file with the granule position of every page that tells samples
// (above 0) moved by `shift`, as a cut made without re-encoding writes them:
// a negative shift makes that many samples of the first page pre-roll.
inline Bytes WithGranulesShifted(Bytes file, int64_t shift) {
    const std::vector<size_t> offsets = PageOffsets(file);
    for (size_t index = 0; index < offsets.size(); ++index) {
        const int64_t granule = PageGranule(file, index);
        if (granule <= 0) continue;
        const size_t at = offsets[index];
        for (size_t i = 0; i < 8; ++i)
            file[at + 6 + i] = static_cast<uint8_t>(static_cast<uint64_t>(granule + shift) >> (8 * i));
    }
    return zbfuzz::WithOggChecksums(file.data(), file.size());
}

struct TSpeexSpec {
    int channels = 1;
    int modeId = SPEEX_MODEID_NB;
    int32_t rate = 8000;                   // the rate written into the header
    int framesPerPacket = 1;               // packing of the encoded frames
    int headerFramesPerPacket = INT32_MIN; // header value; INT32_MIN means framesPerPacket
    bool waveSize = true;                  // add the "WAVESIZE:" extra header
    int64_t waveSizeValue = -1;            // its number; -1 means the true PCM length
    int versionBump = 0;                   // added to the header's bit-stream version
    // Granule positions as speexenc writes them: the encoder's lookahead
    // taken off each packet's, and none past the input's samples (-1: no
    // ceiling).
    int lookahead = 0;
    int64_t inputSamples = -1;
};

// Speex audio packets for whole packets of frames (the input is padded with
// silence to a whole packet); the frame size comes back through frameSize.
inline std::vector<Bytes> EncodeSpeexPackets(const TSpeexSpec& spec, Samples samples, int* frameSize) {
    const SpeexMode* mode = speex_lib_get_mode(spec.modeId);
    void* encoder = speex_encoder_init(mode);
    int quality = 8;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, frameSize);
    const size_t perPacket = static_cast<size_t>(*frameSize) * spec.channels * spec.framesPerPacket;
    samples.resize((samples.size() + perPacket - 1) / perPacket * perPacket, 0);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<Bytes> packets;
    Samples frame(static_cast<size_t>(*frameSize) * spec.channels);
    for (size_t at = 0; at < samples.size(); at += perPacket) {
        speex_bits_reset(&bits);
        for (int f = 0; f < spec.framesPerPacket; ++f) {
            std::copy_n(samples.begin() + at + static_cast<size_t>(f) * frame.size(), frame.size(),
                        frame.begin());
            if (spec.channels == 2) speex_encode_stereo_int(frame.data(), *frameSize, &bits);
            speex_encode_int(encoder, frame.data(), &bits);
        }
        Bytes packet(static_cast<size_t>(speex_bits_nbytes(&bits)));
        speex_bits_write(&bits, reinterpret_cast<char*>(packet.data()), static_cast<int>(packet.size()));
        packets.push_back(std::move(packet));
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    return packets;
}

// An Ogg Speex file: header, comment, the optional "WAVESIZE:" header, then
// the audio packets (the last marked as the end of the stream).
inline Bytes WriteSpeexFile(const TSpeexSpec& spec, const std::vector<Bytes>& packets, int frameSize,
                            uint64_t pcmBytes) {
    const SpeexMode* mode = speex_lib_get_mode(spec.modeId);
    SpeexHeader header;
    speex_init_header(&header, spec.rate, spec.channels, mode);
    header.frames_per_packet =
        spec.headerFramesPerPacket != INT32_MIN ? spec.headerFramesPerPacket : spec.framesPerPacket;
    header.extra_headers = spec.waveSize ? 1 : 0;
    header.mode_bitstream_version += spec.versionBump;
    int headerBytes = 0;
    char* headerPacket = speex_header_to_packet(&header, &headerBytes);

    Bytes out;
    ogg_stream_state stream;
    ogg_stream_init(&stream, kSpeexSerial);
    ogg_page page;
    ogg_int64_t packetNo = 0;
    auto put = [&](const uint8_t* data, size_t bytes, ogg_int64_t granule, bool bos, bool eos) {
        ogg_packet p{};
        p.packet = const_cast<unsigned char*>(data);
        p.bytes = static_cast<long>(bytes);
        p.b_o_s = bos;
        p.e_o_s = eos;
        p.granulepos = granule;
        p.packetno = packetNo++;
        ogg_stream_packetin(&stream, &p);
    };
    put(reinterpret_cast<uint8_t*>(headerPacket), static_cast<size_t>(headerBytes), 0, true, false);
    speex_header_free(headerPacket);
    while (ogg_stream_flush(&stream, &page))
        AppendPage(out, page);
    static const char kComment[] = "\x07\0\0\0testenc\0\0\0\0";
    put(reinterpret_cast<const uint8_t*>(kComment), sizeof kComment - 1, 0, false, false);
    if (spec.waveSize) {
        const int64_t value = spec.waveSizeValue >= 0 ? spec.waveSizeValue : static_cast<int64_t>(pcmBytes);
        const std::string text = "WAVESIZE:" + std::to_string(value);
        put(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0, false, false);
    }
    while (ogg_stream_flush(&stream, &page))
        AppendPage(out, page);
    for (size_t i = 0; i < packets.size(); ++i) {
        ogg_int64_t granule =
            static_cast<ogg_int64_t>(i + 1) * frameSize * spec.framesPerPacket - spec.lookahead;
        if (spec.inputSamples >= 0) granule = std::min<ogg_int64_t>(granule, spec.inputSamples);
        put(packets[i].data(), packets[i].size(), granule, false, i + 1 == packets.size());
        while (ogg_stream_pageout(&stream, &page))
            AppendPage(out, page);
    }
    while (ogg_stream_flush(&stream, &page))
        AppendPage(out, page);
    ogg_stream_clear(&stream);
    return out;
}

inline Bytes MakeSpeexFile(const TSpeexSpec& spec, const Samples& samples) {
    int frameSize = 0;
    std::vector<Bytes> packets = EncodeSpeexPackets(spec, samples, &frameSize);
    const uint64_t pcmBytes =
        packets.size() * static_cast<uint64_t>(frameSize) * spec.framesPerPacket * spec.channels * 2u;
    return WriteSpeexFile(spec, packets, frameSize, pcmBytes);
}

// A file as speexenc writes it: the header's rate and frames per packet, no
// "WAVESIZE:" header, the input and the encoder's lookahead coded in whole
// packets, and granule positions that count the input's samples. A file
// longer than a second repeats the packets of its first second, which the
// encoder would take minutes to make for five minutes of sound.
inline Bytes MakeSpeexencFile(TSpeexSpec spec, double seconds) {
    void* encoder = speex_encoder_init(speex_lib_get_mode(spec.modeId));
    speex_encoder_ctl(encoder, SPEEX_GET_LOOKAHEAD, &spec.lookahead);
    speex_encoder_destroy(encoder);
    spec.waveSize = false;
    spec.inputSamples = static_cast<int64_t>(seconds * spec.rate);
    const auto encoded =
        static_cast<uint32_t>(std::min<int64_t>(spec.inputSamples, spec.rate) + spec.lookahead);
    int frameSize = 0;
    const std::vector<Bytes> first =
        EncodeSpeexPackets(spec, Tone(440, spec.rate, encoded, 8000, spec.channels), &frameSize);
    const int64_t perPacket = int64_t(frameSize) * spec.framesPerPacket;
    std::vector<Bytes> packets;
    for (int64_t i = 0; i < (spec.inputSamples + spec.lookahead + perPacket - 1) / perPacket; ++i)
        packets.push_back(first[size_t(i) % first.size()]);
    return WriteSpeexFile(spec, packets, frameSize, 0);
}

// Reads a whole source in blocks of the given size.
inline Bytes ReadAll(TSoundDataSource& source, uint32_t block = 4096, uint64_t limit = 1u << 26) {
    Bytes out;
    std::vector<uint8_t> chunk(block);
    while (out.size() < limit) {
        const uint32_t got = source.Read(chunk.data(), static_cast<uint32_t>(out.size()), block);
        out.insert(out.end(), chunk.begin(), chunk.begin() + got);
        if (got < block) break;
    }
    return out;
}

} // namespace ZB50::test
