/*
 * Synthesises sound effects and music and checks length, loudness and repeatability on the raw
 * samples. Effects also go through the Ogg Vorbis encoder and back through vorbisfile, which
 * Decode feeds from a string by way of ReadMemory. Music is checked as a loop, at the join and
 * beat by beat. Samples are interleaved throughout, so an index is frame times channels plus
 * channel.
 */
#include "tools/mkcontent/synth.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

namespace {

struct Decoded {
    int channels = 0;
    long rate = 0;
    std::vector<float> samples;
};

// Borrows the string, which must outlive the decoding; at never passes its end.
struct Reader {
    const std::string* bytes;
    size_t at = 0;
};

// Follows fread: it returns whole items, not bytes. At the end of the string n is 0, which
// vorbisfile takes as the end of the data.
size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
    Reader* r = static_cast<Reader*>(source);
    size_t n = std::min(size * count, r->bytes->size() - r->at);
    std::memcpy(out, r->bytes->data() + r->at, n);
    r->at += n;
    return size ? n / size : 0;
}

// Returns true only if the stream opens and decodes to its end; after a decoding error, out keeps
// the samples read so far.
bool Decode(const std::string& bytes, Decoded& out) {
    Reader reader{&bytes};
    OggVorbis_File file;
    // Without a seek callback vorbisfile reads the data once, front to back. Without a close
    // callback the Reader stays the caller's.
    ov_callbacks callbacks{ReadMemory, nullptr, nullptr, nullptr};
    if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0) return false;
    vorbis_info* info = ov_info(&file, -1);
    out.channels = info->channels;
    out.rate = info->rate;
    float** pcm = nullptr;
    int section = 0;
    long n;
    // A call yields at most 4096 frames, one array per channel, which are interleaved here to
    // match Sound. Zero means the end and a negative value an error, hence the test of n after the
    // loop.
    while ((n = ov_read_float(&file, &pcm, 4096, &section)) > 0)
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < out.channels; ++c)
                out.samples.push_back(pcm[c][i]);
    ov_clear(&file);
    return n == 0;
}

float Peak(const std::vector<float>& s, size_t from, size_t to) {
    float p = 0;
    for (size_t i = from; i < to && i < s.size(); ++i)
        p = std::max(p, std::abs(s[i]));
    return p;
}

} // namespace

TEST(Synth, EffectsEncodeAndDecode) {
    ASSERT_EQ(mkcontent::EffectNames().size(), 18u);
    for (const std::string& name : mkcontent::EffectNames()) {
        SCOPED_TRACE(name);
        mkcontent::Sound sound = mkcontent::SynthEffect(name, 3);
        double seconds = static_cast<double>(sound.frames()) / mkcontent::kSampleRate;
        EXPECT_GT(seconds, 0.3);
        EXPECT_LT(seconds, 2.5);
        // Loud enough, never clipped, ends in silence.
        EXPECT_GT(Peak(sound.samples, 0, sound.samples.size()), 0.5f);
        EXPECT_LE(Peak(sound.samples, 0, sound.samples.size()), 0.9f);
        EXPECT_LT(Peak(sound.samples, sound.samples.size() - 8, sound.samples.size()), 0.01f);

        std::string bytes, again, error;
        ASSERT_TRUE(mkcontent::EncodeOggVorbis(sound, 77, bytes, error)) << error;
        ASSERT_TRUE(mkcontent::EncodeOggVorbis(mkcontent::SynthEffect(name, 3), 77, again, error)) << error;
        EXPECT_TRUE(bytes == again);
        Decoded decoded;
        ASSERT_TRUE(Decode(bytes, decoded));
        EXPECT_EQ(decoded.channels, 2);
        EXPECT_EQ(decoded.rate, 44100);
        // Vorbis codes whole blocks, so this holds only if the stream's end position trims the
        // padding.
        EXPECT_EQ(decoded.samples.size(), sound.samples.size());
        EXPECT_GT(Peak(decoded.samples, 0, decoded.samples.size()), 0.4f);
    }
    EXPECT_EQ(mkcontent::SynthEffect("nothing", 3).frames(), 0u);
}

TEST(Synth, MusicLoopsWithoutSeam) {
    for (mkcontent::Mood mood :
         {mkcontent::Mood::Bright, mkcontent::Mood::Calm, mkcontent::Mood::Mysterious}) {
        mkcontent::Sound loop = mkcontent::SynthMusic(9, mood, 2, 120);
        // Two bars of four beats at 120 per minute.
        ASSERT_EQ(loop.frames(), 4u * mkcontent::kSampleRate);
        // The step from the last frame to the first is no bigger than the
        // steps inside the loop.
        float largest = 0;
        // Starting one frame in and stepping back by kChannels compares a sample with the same
        // channel's previous one, never left with right.
        for (size_t i = mkcontent::kChannels; i < loop.samples.size(); ++i)
            largest = std::max(largest, std::abs(loop.samples[i] - loop.samples[i - mkcontent::kChannels]));
        for (int c = 0; c < mkcontent::kChannels; ++c)
            EXPECT_LE(
                std::abs(loop.samples[c] - loop.samples[loop.samples.size() - mkcontent::kChannels + c]),
                largest);
        // Sound all the way through: no silent beat.
        for (size_t beat = 0; beat < 8; ++beat) {
            // A beat lasts half a second at this tempo, so beat 3 starts 1.5 seconds in.
            // Multiplying by the channels last keeps the index on the start of a frame.
            size_t from = beat * mkcontent::kSampleRate / 2 * mkcontent::kChannels;
            EXPECT_GT(Peak(loop.samples, from, from + mkcontent::kSampleRate / 2 * mkcontent::kChannels),
                      0.05f)
                << beat;
        }
    }
    EXPECT_EQ(mkcontent::SynthMusic(4, mkcontent::Mood::Calm, 1, 100).samples,
              mkcontent::SynthMusic(4, mkcontent::Mood::Calm, 1, 100).samples);
}
