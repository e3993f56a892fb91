// Cost of the Ogg Vorbis source on a minute of the game's music (stereo,
// 44.1 kHz): opening it streamed, decoding it front to back in the sound
// thread's blocks, and reads from frames across it (a loop back, a jump).
#include "engine/sound/oggdatasource.h"
#include "engine/sound/soundstream.h"
#include "tools/mkcontent/synth.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One file held in memory, served by name.
class TOneFile : public ZB50::TSoundFiles {
public:
    explicit TOneFile(std::string bytes) : mBytes(std::move(bytes)) {}
    std::unique_ptr<ZB50::TSoundStream> Open(const ZB50::TString&) override {
        return std::make_unique<TStream>(mBytes);
    }
    bool Exists(const ZB50::TString&) override { return true; }

private:
    class TStream : public ZB50::TSoundStream {
    public:
        explicit TStream(const std::string& bytes) : mBytes(bytes) {}
        int32_t Read(void* buffer, int32_t count) override {
            const size_t n = std::min(static_cast<size_t>(count), mBytes.size() - mAt);
            std::memcpy(buffer, mBytes.data() + mAt, n);
            mAt += n;
            return static_cast<int32_t>(n);
        }
        bool Seek(int64_t offset, int origin) override {
            const int64_t base = origin == ZB50::kSoundSeekStart     ? 0
                                 : origin == ZB50::kSoundSeekCurrent ? static_cast<int64_t>(mAt)
                                                                     : static_cast<int64_t>(mBytes.size());
            if (base + offset < 0 || base + offset > static_cast<int64_t>(mBytes.size())) return false;
            mAt = static_cast<size_t>(base + offset);
            return true;
        }
        int64_t Tell() override { return static_cast<int64_t>(mAt); }
        int64_t GetSize() override { return static_cast<int64_t>(mBytes.size()); }

    private:
        const std::string& mBytes;
        size_t mAt = 0;
    };
    std::string mBytes;
};

} // namespace

int main() {
    std::string bytes;
    std::string error;
    // Eight bars at 30 beats a minute: a minute of music.
    const mkcontent::Sound music = mkcontent::SynthMusic(7, mkcontent::Mood::Calm, 8, 30);
    if (!mkcontent::EncodeOggVorbis(music, 1, bytes, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    TOneFile files(bytes);
    ZB50::SetSoundFiles(&files);
    ZB50::TOggDataSourceBuilder builder;

    constexpr int kOpens = 20;
    auto start = Clock::now();
    std::shared_ptr<ZB50::TSoundDataSource> source;
    for (int i = 0; i < kOpens; ++i)
        source = builder.Create("music.ogg", true);
    const double openMs = MsSince(start) / kOpens;
    if (!source) return 1;

    // The sound thread reads about a tenth of a second at a time.
    constexpr uint32_t kBlock = 16384;
    std::vector<uint8_t> block(kBlock);
    constexpr int kPasses = 3;
    uint64_t decoded = 0;
    start = Clock::now();
    for (int pass = 0; pass < kPasses; ++pass)
        for (uint32_t at = 0;;) {
            const uint32_t got = source->Read(block.data(), at, kBlock);
            at += got;
            decoded += got;
            if (got < kBlock) break;
        }
    const double decodeMs = MsSince(start);
    const double seconds = static_cast<double>(decoded) / 4.0 / source->GetRate();

    // Reads from frames spread over the sound, in a scattered order.
    constexpr int kJumps = 64;
    const uint64_t frames = source->GetLength() / 4;
    start = Clock::now();
    for (int i = 0; i < kJumps; ++i) {
        const uint64_t frame = frames * static_cast<uint64_t>((i * 37) % kJumps) / kJumps;
        source->Read(block.data(), static_cast<uint32_t>(frame * 4), kBlock);
    }
    const double jumpMs = MsSince(start) / kJumps;

    std::printf("ogg_file_bytes %zu\n", bytes.size());
    std::printf("ogg_open_streamed_ms %.3f\n", openMs);
    std::printf("ogg_decode_ms_per_second_of_sound %.4f\n", decodeMs / seconds);
    std::printf("ogg_read_from_a_frame_ms %.3f\n", jumpMs);
    ZB50::SetSoundFiles(nullptr);
    return 0;
}
