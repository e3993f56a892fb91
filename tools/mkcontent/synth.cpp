/*
 * Turns a seed into short sound effects or looping music and encodes the result as Ogg Vorbis, in
 * memory or to a file. Voices such as Bell or Pad add samples into a mono Track, which ToStereo
 * gives a room, two channels and a fixed peak level. SynthEffect picks its voices by name, while
 * SynthMusic composes bar by bar and folds the overhang back to the start. Within one sound the
 * noisy voices and the note choices draw from the same Random, so adding or moving a draw changes
 * what comes after it.
 */
#include "tools/mkcontent/synth.h"

#include "tools/mkcontent/random.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <vorbis/vorbisenc.h>

namespace mkcontent {

namespace {

constexpr float kTau = 6.2831853f;
// Encoder quality (0 to 1): small files, clean enough for effects and loops.
constexpr float kVorbisQuality = 0.4f;
// Frames handed to the encoder per block.
constexpr int kEncodeBlock = 1024;
// Headroom kept under full scale after mixing.
constexpr float kPeak = 0.89f;

// Equal temperament from note 69 at 440 Hz, twelve notes to the octave: 81 gives 880, 57 gives
// 220.
float Midi(float note) {
    return 440.0f * std::pow(2.0f, (note - 69) / 12.0f);
}

// A mono buffer that voices add into, mixed to stereo at the end.
class Track {
public:
    // The cast drops a fraction of a sample, so one more is added to cover it.
    explicit Track(float seconds) : data_(static_cast<size_t>(seconds * kSampleRate) + 1, 0.0f) {}
    size_t size() const { return data_.size(); }
    float& at(size_t i) { return data_[i]; }
    // Samples past the end are dropped, so a voice may ring longer than its track. at() has no
    // such check.
    void add(size_t i, float v) {
        if (i < data_.size()) data_[i] += v;
    }
    std::vector<float>& data() { return data_; }

private:
    std::vector<float> data_;
};

// Bell or chime: inharmonic partials, each dying away on its own.
void Bell(Track& t, float start, float freq, float amp, float decay) {
    // Pairs of frequency ratio and level. The levels add up to 2.12, which the factor 0.5 below
    // brings to about 1 times amp.
    static constexpr std::array<std::pair<float, float>, 5> partials = {
        {{1.0f, 1.0f}, {2.76f, 0.45f}, {5.40f, 0.25f}, {8.93f, 0.12f}, {2.0f, 0.3f}}};
    size_t s0 = static_cast<size_t>(start * kSampleRate);
    // After five decay times the base partial is down to e^-5, under one percent, so stopping
    // there is not heard.
    size_t len = static_cast<size_t>(decay * 5 * kSampleRate);
    for (size_t i = 0; i < len; ++i) {
        float time = static_cast<float>(i) / kSampleRate;
        // Rises to full level in 1/400 s, 2.5 ms.
        float attack = std::min(1.0f, time * 400);
        float v = 0;
        // The ratio also divides the decay time: the partial at 5.40 dies 5.4 times as fast as the
        // base, so the strike is bright and the tail plain.
        for (auto [ratio, level] : partials)
            v += level * std::exp(-time * ratio / decay) * std::sin(kTau * freq * ratio * time);
        t.add(s0 + i, amp * attack * v * 0.5f);
    }
}

// Wooden mallet: a sine with a quick fourth-harmonic knock.
void Marimba(Track& t, float start, float freq, float amp, float decay = 0.35f) {
    size_t s0 = static_cast<size_t>(start * kSampleRate);
    size_t len = static_cast<size_t>(decay * 5 * kSampleRate);
    for (size_t i = 0; i < len; ++i) {
        float time = static_cast<float>(i) / kSampleRate;
        float attack = std::min(1.0f, time * 600);
        // The knock fades in 0.15 of the note's decay: about 0.05 s against the default 0.35 s.
        float v = std::sin(kTau * freq * time) * std::exp(-time / decay) +
                  0.35f * std::sin(kTau * freq * 4 * time) * std::exp(-time / (decay * 0.15f));
        t.add(s0 + i, amp * attack * v);
    }
}

// Plucked string (Karplus-Strong) from seeded noise.
void Pluck(Track& t, Random& r, float start, float freq, float amp, float seconds) {
    // One cycle in whole samples, so the pitch is approximate. The minimum of 2 keeps k and next
    // on different samples.
    int period = std::max(2, static_cast<int>(kSampleRate / freq));
    std::vector<float> ring(period);
    for (float& v : ring)
        v = static_cast<float>(r.uniform(-1, 1));
    size_t s0 = static_cast<size_t>(start * kSampleRate), len = static_cast<size_t>(seconds * kSampleRate);
    for (size_t i = 0; i < len; ++i) {
        size_t k = i % period, next = (i + 1) % period;
        float v = ring[k];
        // Averaging neighbours dulls the tone a little more on each pass, and the factors' sum of
        // 0.997 makes it die away. At the ring's end next is 0, already rewritten in this pass,
        // which is the sample that follows in time.
        ring[k] = 0.4985f * (ring[k] + ring[next]);
        // The last 2000 samples fade out in a straight line, since the string may still be
        // sounding when its time is up: 1000 samples before the end the factor is 0.5.
        float release = i + 2000 > len ? (len - i) / 2000.0f : 1.0f;
        t.add(s0 + i, amp * v * release);
    }
}

// Warm pad: detuned saws through a gentle low-pass, slow swell.
void Pad(Track& t, float start, float seconds, float freq, float amp) {
    size_t s0 = static_cast<size_t>(start * kSampleRate), len = static_cast<size_t>(seconds * kSampleRate);
    // Phases are counted in cycles, 0 to 1, and start apart so the three saws do not begin in
    // step.
    float phase[3] = {0, 0.33f, 0.66f};
    const float detune[3] = {0.997f, 1.0f, 1.004f};
    float low = 0;
    // Coefficient of a one-pole low-pass. The cutoff is five times the note, up to 2400 Hz, so
    // notes above 480 Hz share the same one.
    const float cut = 1 - std::exp(-kTau * std::min(2400.0f, freq * 5) / kSampleRate);
    for (size_t i = 0; i < len; ++i) {
        float time = static_cast<float>(i) / kSampleRate;
        // Swells over 0.4 s and closes over the last 0.5 s. A pad shorter than 0.9 s has both
        // ramps at once and never reaches full level.
        float env = std::min(1.0f, time / 0.4f) * std::min(1.0f, (seconds - time) / 0.5f);
        float v = 0;
        for (int k = 0; k < 3; ++k) {
            phase[k] += freq * detune[k] / kSampleRate;
            // Keeps the phase within one cycle, so that 2 * phase - 1 is a saw between -1 and 1.
            phase[k] -= std::floor(phase[k]);
            v += 2 * phase[k] - 1;
        }
        low += cut * (v / 3 - low);
        t.add(s0 + i, amp * env * low);
    }
}

// A sine with its octave at a quarter of the level, struck and dying away while the note is held.
void Bass(Track& t, float start, float seconds, float freq, float amp) {
    size_t s0 = static_cast<size_t>(start * kSampleRate), len = static_cast<size_t>(seconds * kSampleRate);
    for (size_t i = 0; i < len; ++i) {
        float time = static_cast<float>(i) / kSampleRate;
        // A 5 ms rise, a decay to e^-2.5 (about 8 percent) after one second, and a 20 ms ramp to
        // zero so the note's end does not click.
        float env =
            std::min(1.0f, time * 200) * std::exp(-time * 2.5f) * std::min(1.0f, (seconds - time) * 50);
        float v = std::sin(kTau * freq * time) + 0.25f * std::sin(kTau * freq * 2 * time);
        t.add(s0 + i, amp * env * v);
    }
}

// Band-passed noise; the centre moves from f0 to f1 (a whoosh or a shaker).
void NoiseSweep(Track& t, Random& r, float start, float seconds, float f0, float f1, float amp,
                float attack) {
    size_t s0 = static_cast<size_t>(start * kSampleRate), len = static_cast<size_t>(seconds * kSampleRate);
    float low = 0, band = 0;
    for (size_t i = 0; i < len; ++i) {
        float time = static_cast<float>(i) / kSampleRate, u = time / seconds;
        // Moves by equal ratios, as pitch is heard: from 300 to 3000 Hz the halfway point is about
        // 949, not 1650. Both ends must be above zero.
        float f = f0 * std::pow(f1 / f0, u);
        // This kind of filter becomes unstable when its coefficient grows too large, hence the cap
        // on the centre.
        float k = 2 * std::sin(3.14159f * std::min(f, 12000.0f) / kSampleRate);
        float in = static_cast<float>(r.uniform(-1, 1));
        // State-variable filter, band output.
        low += k * band;
        // Uses the low value just updated. The 0.5 is the damping: a smaller one narrows the band
        // and makes it ring longer.
        band += k * (in - low - band * 0.5f);
        // The squared fall is at a quarter of full level halfway through and reaches zero at the
        // end. The attack is in seconds.
        float env = std::min(1.0f, time / attack) * (1 - u) * (1 - u);
        t.add(s0 + i, amp * env * band);
    }
}

// Small room: four combs and two all-passes, run on a copy.
std::vector<float> Reverb(const std::vector<float>& in, float room, float damp, bool wrap) {
    // Delays in samples. Their lengths differ so that the echoes spread out instead of falling
    // together.
    static constexpr std::array<int, 4> combs = {1557, 1617, 1491, 1422};
    static constexpr std::array<int, 2> passes = {225, 556};
    size_t n = in.size();
    // Either way n samples are returned: a loop gives back only its second pass, and a one-shot
    // loses whatever would ring past its end.
    size_t total = wrap ? n * 2 : n;
    std::vector<float> out(total, 0.0f);
    for (int length : combs) {
        std::vector<float> buffer(length, 0.0f);
        float store = 0;
        for (size_t i = 0; i < total; ++i) {
            float x = wrap ? in[i % n] : in[i];
            size_t k = i % length;
            float y = buffer[k];
            // A low-pass inside the feedback, so each echo is duller than the one before. A higher
            // damp dulls faster.
            store = y * (1 - damp) + store * damp;
            // room is the feedback gain and must stay below 1, or the echoes would grow. At 0.78
            // the third repeat still has about 0.47 of the level, before damping.
            buffer[k] = x + store * room;
            // Only the delayed signal goes out, a quarter from each comb; ToStereo adds the dry
            // sound itself.
            out[i] += y * 0.25f;
        }
    }
    for (int length : passes) {
        std::vector<float> buffer(length, 0.0f);
        for (size_t i = 0; i < total; ++i) {
            size_t k = i % length;
            float b = buffer[k];
            // These stages work in place: y and the buffer both need the incoming out[i], so it is
            // overwritten last.
            float y = -out[i] + b;
            buffer[k] = out[i] + b * 0.5f;
            out[i] = y;
        }
    }
    if (!wrap) return out;
    // Loops run through twice so the tail of the end rings into the start.
    return std::vector<float>(out.begin() + static_cast<ptrdiff_t>(n), out.end());
}

// Mixes the dry signal equally into both sides and adds a separate room to each, with slightly
// different settings. wrap treats the signal as a loop, in the delay as well as the reverb, and
// leaves out the final fade that would break the seam.
Sound ToStereo(std::vector<float> dry, float wet, bool wrap) {
    std::vector<float> left = Reverb(dry, 0.78f, 0.3f, wrap);
    std::vector<float> shifted(dry.size());
    // The right side hears the room a little later: width without phase tricks.
    for (size_t i = 0; i < dry.size(); ++i)
        shifted[i] = wrap ? dry[(i + dry.size() - 211) % dry.size()] : (i >= 211 ? dry[i - 211] : 0.0f);
    std::vector<float> right = Reverb(shifted, 0.8f, 0.35f, wrap);
    Sound s;
    s.samples.resize(dry.size() * 2);
    // Starts above zero so that silence does not divide by zero below.
    float peak = 1e-6f;
    for (size_t i = 0; i < dry.size(); ++i) {
        s.samples[i * 2] = dry[i] + wet * left[i];
        s.samples[i * 2 + 1] = dry[i] + wet * right[i];
        peak = std::max({peak, std::abs(s.samples[i * 2]), std::abs(s.samples[i * 2 + 1])});
    }
    // Scales quiet sounds up as well as loud ones down: a peak of 1.78 gets a gain of 0.5, one of
    // 0.445 a gain of 2. The voices' amps therefore set their balance within a sound, not its
    // final loudness.
    float gain = kPeak / peak;
    for (float& v : s.samples)
        v *= gain;
    if (!wrap) {
        // A one-shot ends in silence, never on a cut.
        size_t fade = std::min<size_t>(dry.size(), kSampleRate / 30);
        // Counts back from the last frame, which is multiplied by 0, over at most a thirtieth of a
        // second.
        for (size_t i = 0; i < fade; ++i)
            for (int c = 0; c < kChannels; ++c)
                s.samples[(dry.size() - 1 - i) * kChannels + c] *= static_cast<float>(i) / fade;
    }
    return s;
}

} // namespace

// Each name here has a branch in SynthEffect. A name added without one would get an empty Sound.
const std::vector<std::string>& EffectNames() {
    static const std::vector<std::string> names = {
        "find",     "wrong",         "subscene",      "fit",           "fail",         "correct", "treat1",
        "click",    "rollover",      "sfx_typing_01", "sfx_typing_02", "sfx_typing_03", "sfx_typing_04",
        "hint",     "finddays",      "congratulations1", "congratulations2", "congratulations3"};
    return names;
}

// Each branch fills a Track sized for its voices' audible part and passes it to ToStereo with its
// own amount of room. The typing and congratulations families match by prefix and take their
// variant from the name's last character. An unknown name returns an empty Sound.
Sound SynthEffect(std::string_view name, uint64_t seed) {
    Random r(seed);
    if (name == "find") {
        Track t(1.2f);
        // A major chord climbing to its octave, 60 ms between notes, each a little softer.
        const float notes[] = {84, 88, 91, 96};
        for (int i = 0; i < 4; ++i)
            Bell(t, i * 0.06f, Midi(notes[i]), 0.6f - i * 0.05f, 0.25f);
        return ToStereo(t.data(), 0.3f, false);
    }
    if (name == "wrong") {
        Track t(0.6f);
        // Two buzzes of 0.2 s, the second three semitones lower. It starts at 0.16 s, so they
        // overlap by 40 ms.
        for (int n = 0; n < 2; ++n) {
            size_t s0 = static_cast<size_t>(n * 0.16f * kSampleRate);
            float freq = n == 0 ? 155.6f : 130.8f;
            float phase = 0, low = 0;
            for (size_t i = 0; i < static_cast<size_t>(0.2f * kSampleRate); ++i) {
                float time = static_cast<float>(i) / kSampleRate;
                phase += freq / kSampleRate;
                phase -= std::floor(phase);
                // A square wave through a one-pole low-pass, which rounds its hard edges.
                low += 0.08f * ((phase < 0.5f ? 1.0f : -1.0f) - low);
                t.add(s0 + i, 0.5f * low * std::min(1.0f, time * 300) * std::min(1.0f, (0.2f - time) * 40));
            }
        }
        return ToStereo(t.data(), 0.15f, false);
    }
    if (name == "subscene") {
        Track t(1.2f);
        // The bells enter at 0.35 and 0.45 s, while the sweep is still fading.
        NoiseSweep(t, r, 0, 0.8f, 300, 3000, 0.9f, 0.25f);
        Bell(t, 0.35f, Midi(79), 0.35f, 0.3f);
        Bell(t, 0.45f, Midi(86), 0.25f, 0.3f);
        return ToStereo(t.data(), 0.35f, false);
    }
    if (name == "fit") {
        Track t(0.6f);
        NoiseSweep(t, r, 0, 0.05f, 2500, 1200, 1.2f, 0.002f);
        Marimba(t, 0.02f, Midi(67), 0.5f, 0.12f);
        Bell(t, 0.08f, Midi(91), 0.3f, 0.15f);
        return ToStereo(t.data(), 0.2f, false);
    }
    if (name == "fail") {
        Track t(1.2f);
        // A minor chord going down, its last note left to ring longer.
        const float notes[] = {67, 63, 60};
        for (int i = 0; i < 3; ++i)
            Marimba(t, i * 0.16f, Midi(notes[i]), 0.55f, i == 2 ? 0.35f : 0.18f);
        return ToStereo(t.data(), 0.25f, false);
    }
    if (name == "correct") {
        Track t(1.8f);
        // The start follows from the pitch: 72 sounds at once, 76 after 0.048 s and 84 after 0.144
        // s.
        for (float note : {72.0f, 76.0f, 79.0f, 84.0f})
            Bell(t, (note - 72) * 0.012f, Midi(note), 0.4f, 0.45f);
        for (int i = 0; i < 8; ++i)
            Bell(t, 0.2f + i * 0.07f, Midi(static_cast<float>(96 + r.range(0, 7))), 0.12f, 0.12f);
        return ToStereo(t.data(), 0.35f, false);
    }
    if (name == "treat1") {
        Track t(1.3f);
        // Steps of the major pentatonic scale, which has no semitones, so chimes at random times
        // can overlap without clashing.
        const int scale[] = {0, 2, 4, 7, 9};
        for (int i = 0; i < 14; ++i)
            Bell(t, static_cast<float>(r.uniform(0, 0.7)),
                 Midi(static_cast<float>(88 + scale[r.range(0, 4)] + 12 * r.range(0, 1))),
                 static_cast<float>(r.uniform(0.1, 0.25)), 0.12f);
        return ToStereo(t.data(), 0.4f, false);
    }
    if (name == "click") {
        Track t(0.35f);
        NoiseSweep(t, r, 0, 0.03f, 3500, 1800, 0.9f, 0.001f);
        Marimba(t, 0.005f, Midi(74), 0.45f, 0.08f);
        return ToStereo(t.data(), 0.1f, false);
    }
    if (name.starts_with("sfx_typing_")) {
        // Four slightly different key taps, so fast typing does not sound mechanical.
        Track t(0.35f);
        // The final digit sets the pitch: 1 gives 2060 Hz and 4 gives 2840. The noise falls to it
        // from 1.6 times as high.
        const float pitch = 1800.0f + 260.0f * static_cast<float>(name.back() - '0');
        NoiseSweep(t, r, 0, 0.025f, pitch * 1.6f, pitch, 1.0f, 0.0008f);
        Marimba(t, 0.002f, Midi(static_cast<float>(60 + r.range(0, 4))), 0.25f, 0.05f);
        return ToStereo(t.data(), 0.08f, false);
    }
    if (name == "hint") {
        // A rising shimmer that points the eye.
        Track t(1.4f);
        NoiseSweep(t, r, 0, 0.6f, 800, 6000, 0.5f, 0.2f);
        // Climbs in a zigzag, since odd steps get 3 extra: 84, 89, 88, 93, 92, 97.
        for (int i = 0; i < 6; ++i)
            Bell(t, 0.1f + i * 0.09f, Midi(static_cast<float>(84 + 2 * i + (i % 2) * 3)), 0.3f, 0.2f);
        return ToStereo(t.data(), 0.4f, false);
    }
    if (name == "finddays") {
        Track t(1.0f);
        Marimba(t, 0, Midi(79), 0.5f, 0.15f);
        Marimba(t, 0.1f, Midi(86), 0.5f, 0.25f);
        Bell(t, 0.18f, Midi(91), 0.3f, 0.3f);
        return ToStereo(t.data(), 0.3f, false);
    }
    if (name.starts_with("congratulations")) {
        // Three fanfares, each an arpeggio up to a held chord.
        static const float chords[3][4] = {{72, 76, 79, 84}, {74, 77, 81, 86}, {71, 74, 79, 83}};
        // Final digits 1 to 3 become rows 0 to 2, and the clamp keeps other characters inside the
        // table.
        const int which = std::clamp(name.back() - '1', 0, 2);
        Track t(2.4f);
        for (int i = 0; i < 4; ++i)
            Marimba(t, i * 0.12f, Midi(chords[which][i]), 0.5f, 0.18f);
        // The bells still ring at about a fifth of their level when the track ends, 1.9 s after
        // they start; ToStereo's fade closes them.
        for (int i = 0; i < 4; ++i)
            Bell(t, 0.5f, Midi(chords[which][i]), 0.3f, 1.2f);
        for (int i = 0; i < 10; ++i)
            Bell(t, 0.6f + static_cast<float>(r.uniform(0, 1.0)), Midi(static_cast<float>(96 + r.range(0, 9))), 0.1f,
                 0.1f);
        return ToStereo(t.data(), 0.4f, false);
    }
    if (name == "rollover") {
        Track t(0.4f);
        Bell(t, 0, Midi(98), 0.12f, 0.12f);
        return ToStereo(t.data(), 0.15f, false);
    }
    return {};
}

Sound SynthMusic(uint64_t seed, Mood mood, int bars, float tempo) {
    Random r(seed);
    const float beat = 60.0f / tempo;
    // Four beats to the bar: 8 bars at tempo 120 last 16 seconds. bars and tempo must be above
    // zero.
    const float seconds = bars * 4 * beat;
    // Room for the last notes to ring out; their tails fold round to the start.
    Track t(seconds + 4);
    // Chord roots as scale degrees, and the scale, by mood.
    static const int major[] = {0, 2, 4, 5, 7, 9, 11};
    static const int minor[] = {0, 2, 3, 5, 7, 8, 10};
    const int* scale = mood == Mood::Bright ? major : minor;
    // One root per bar, 0 being the tonic, repeated every four bars. A bar count that is not a
    // multiple of four loops back in mid-progression.
    static const int brightChords[][4] = {{0, 4, 5, 3}, {0, 3, 4, 4}, {5, 3, 0, 4}};
    static const int calmChords[][4] = {{0, 5, 3, 4}, {0, 3, 5, 4}};
    static const int mysteryChords[][4] = {{0, 5, 6, 4}, {0, 3, 5, 6}};
    const int* chords = mood == Mood::Bright ? brightChords[r.range(0, 2)]
                        : mood == Mood::Calm ? calmChords[r.range(0, 1)]
                                             : mysteryChords[r.range(0, 1)];
    const int key = 50 + r.range(0, 6); // the tonic's MIDI note, low octave
    // Scale degree to MIDI note. One octave of carry is enough, as the highest degree asked for is
    // 11: root 6, plus 4 for the fifth, plus 1 for a step. In major, degree 8 gives key + 14.
    auto degree = [&](int d) { return key + scale[((d % 7) + 7) % 7] + 12 * (d >= 7 ? 1 : 0); };
    for (int bar = 0; bar < bars; ++bar) {
        int root = chords[bar % 4];
        float start = bar * 4 * beat;
        // Every other scale step makes a triad, and the scale decides its colour: root 5 in major
        // gives 9, 12 and 16 semitones above the key, a minor chord.
        int tones[3] = {degree(root), degree(root + 2), degree(root + 4)};
        for (int tone : tones)
            Pad(t, start, 4 * beat, Midi(static_cast<float>(tone + 12)), 0.07f);
        // Calm has two long notes to the bar, the other moods one on each beat. Each ends a tenth
        // of a beat before the next begins.
        for (int b = 0; b < 4; b += mood == Mood::Calm ? 2 : 1)
            Bass(t, start + b * beat, beat * (mood == Mood::Calm ? 1.9f : 0.9f),
                 Midi(static_cast<float>(tones[0] - 12)), 0.28f);
        // A melody over the chord: mostly its tones, sometimes a step between.
        int step = mood == Mood::Bright ? 2 : 1; // notes per beat
        for (int n = 0; n < 4 * step; ++n) {
            // A rest. It skips the note's other draws too, so changing these odds alters the rest
            // of the melody.
            if (r.chance(mood == Mood::Bright ? 0.25 : 0.4)) continue;
            // Root, third or fifth of the chord, at times moved one scale step up, and two octaves
            // above the chord's own notes.
            int tone = degree(root + 2 * r.range(0, 2) + (r.chance(0.2) ? 1 : 0)) + 24;
            float at = start + n * beat / step;
            if (mood == Mood::Mysterious)
                Bell(t, at, Midi(static_cast<float>(tone)), 0.12f, 0.35f);
            else if (mood == Mood::Calm)
                Pluck(t, r, at, Midi(static_cast<float>(tone)), 0.22f, beat * 1.5f);
            else
                Marimba(t, at, Midi(static_cast<float>(tone)), 0.2f, 0.2f);
        }
        // A shaker on every half beat, louder on the beat (even b) than between.
        if (mood == Mood::Bright)
            for (int b = 0; b < 8; ++b)
                NoiseSweep(t, r, start + b * beat / 2, 0.06f, 7000, 6000, b % 2 ? 0.08f : 0.14f, 0.003f);
    }
    // Voices that ring past the end come round to the start.
    std::vector<float> dry(static_cast<size_t>(seconds * kSampleRate), 0.0f);
    // Sample dry.size() lands on 0, so a note ringing one second past the end sounds in the loop's
    // first second.
    for (size_t i = 0; i < t.size(); ++i)
        dry[i % dry.size()] += t.at(i);
    return ToStereo(dry, 0.3f, true);
}

// Replaces bytes with a complete Ogg stream. It fails only if the encoder refuses the settings,
// and error is then set.
bool EncodeOggVorbis(const Sound& sound, uint32_t serial, std::string& bytes, std::string& error) {
    bytes.clear();
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, kChannels, kSampleRate, kVorbisQuality) != 0) {
        vorbis_info_clear(&vi);
        error = "the Vorbis encoder refused the format";
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // The library takes the serial as an int, so the top bit is dropped to keep it from going
    // negative. Two serials differing only in that bit become the same.
    ogg_stream_init(&os, static_cast<int>(serial & 0x7FFFFFFF));
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    // Without flush only full pages are taken out; with it a part-filled page is written too.
    auto append = [&](bool flush) {
        while ((flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) > 0) {
            bytes.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
            bytes.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
        }
    };
    // Flushed so that the first audio packet starts on a new page after the three headers, as Ogg
    // Vorbis requires.
    append(true);
    size_t frames = sound.frames(), done = 0;
    bool ended = false;
    while (!ended) {
        int count = static_cast<int>(std::min<size_t>(kEncodeBlock, frames - done));
        if (count > 0) {
            // The encoder wants one array per channel, while the samples are interleaved by frame.
            float** buffer = vorbis_analysis_buffer(&vd, count);
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < kChannels; ++c)
                    buffer[c][i] = sound.samples[(done + i) * kChannels + c];
            done += count;
        }
        // Must also be called with a count of 0: that tells the encoder the stream has ended and
        // lets it release the last blocks.
        vorbis_analysis_wrote(&vd, count);
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // No packet is taken here because the bitrate manager hands them out below.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                append(false);
                if (packet.e_o_s) ended = true;
            }
        }
        // Ends the loop even if no packet carried the end mark.
        if (count == 0) ended = true;
    }
    append(true);
    // Torn down in reverse order of setup; vi goes last because vd was initialised from it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

// Encodes before opening the file, so a refused encoding leaves an existing file as it was.
bool WriteOggVorbis(const Sound& sound, uint32_t serial, const std::string& path, std::string& error) {
    std::string bytes;
    if (!EncodeOggVorbis(sound, serial, bytes, error)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a file that could not be opened, as the stream has stayed in its failed state
    // since then. Flushing here brings out write errors that would otherwise only arise when the
    // stream closes.
    if (!out.flush()) {
        error = path + ": write failed";
        return false;
    }
    return true;
}

} // namespace mkcontent
