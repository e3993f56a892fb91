/*
 * Mersenne Twister (MT19937) generator with helpers that turn its 32-bit outputs into ranged
 * integers and floating-point values. Seeding fills the state words and marks them used up, so the
 * first Next runs Generate, which renews the whole block; later calls temper one stored word each
 * until the block is spent. RandRange and RandFloat share the EngineRandom generator, so a draw
 * from either shifts what the other returns next.
 */
#include "engine/platform/random.h"

#include "engine/platform/guid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace ZB50 {

namespace {

constexpr int kMiddle = 397;
constexpr uint32_t kMatrixA = 0x9908b0dfu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7fffffffu;
constexpr uint32_t kInitMultiplier = 1812433253u;
constexpr uint32_t kArraySeed = 19650218u;
constexpr uint32_t kArrayMultiplier1 = 1664525u;
constexpr uint32_t kArrayMultiplier2 = 1566083941u;
constexpr uint32_t kTemperB = 0x9d2c5680u;
constexpr uint32_t kTemperC = 0xefc60000u;

// Chosen once; replaced at start-up by the GUID seeding.
constexpr uint32_t kInitialSeed[4] = {0x5eed0001u, 0x2b7e1516u, 0x9e3779b9u, 0x7f4a7c15u};

// 2^26, 2^53, and a step just below 2^-32 for the float draw.
constexpr double kTwoPow26 = 67108864.0;
constexpr double kTwoPow53 = 9007199254740992.0;
constexpr double kFloatStep = 2.3283063671497593e-10;

} // namespace

TRandom::TRandom() : mState{}, mIndex(kStateWords + 1) {
    SeedByArray(kInitialSeed, 4);
}

void TRandom::Seed(uint32_t seed) {
    mState[0] = seed;
    for (int i = 1; i < kStateWords; ++i) {
        // Adding i keeps a zero seed from leaving the state all zero: word 1 becomes 1.
        mState[i] = kInitMultiplier * (mState[i - 1] ^ (mState[i - 1] >> 30)) + static_cast<uint32_t>(i);
    }
    mIndex = kStateWords;
}

void TRandom::SeedByArray(const uint32_t* key, int32_t length) {
    Seed(kArraySeed);
    // A null or empty key leaves the state that kArraySeed produced.
    if (!key || length <= 0) return;
    int i = 1;
    int j = 0;
    // Runs long enough to step through the whole state and the whole key, whichever is longer; the
    // shorter one wraps.
    for (int k = std::max(kStateWords, static_cast<int>(length)); k > 0; --k) {
        mState[i] = (mState[i] ^ ((mState[i - 1] ^ (mState[i - 1] >> 30)) * kArrayMultiplier1)) + key[j] +
                    static_cast<uint32_t>(j);
        ++i;
        ++j;
        if (i >= kStateWords) {
            mState[0] = mState[kStateWords - 1];
            i = 1;
        }
        if (j >= length) j = 0;
    }
    for (int k = kStateWords - 1; k > 0; --k) {
        mState[i] = (mState[i] ^ ((mState[i - 1] ^ (mState[i - 1] >> 30)) * kArrayMultiplier2)) -
                    static_cast<uint32_t>(i);
        ++i;
        if (i >= kStateWords) {
            mState[0] = mState[kStateWords - 1];
            i = 1;
        }
    }
    // A set top bit guarantees a nonzero state; from all zeros the generator would return zeros
    // for ever.
    mState[0] = kUpperMask;
}

void TRandom::Generate() {
    auto twist = [this](int a, int b, int c) {
        uint32_t y = (mState[a] & kUpperMask) | (mState[b] & kLowerMask);
        mState[a] = mState[c] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    };
    int k = 0;
    for (; k < kStateWords - kMiddle; ++k)
        twist(k, k + 1, k + kMiddle);
    // From here the partner word wraps to the front of the array and has already been renewed in
    // this pass, so the order of the loops matters.
    for (; k < kStateWords - 1; ++k)
        twist(k, k + 1, k + (kMiddle - kStateWords));
    twist(kStateWords - 1, 0, kMiddle - 1);
    mIndex = 0;
}

uint32_t TRandom::Next() {
    if (mIndex >= kStateWords) Generate();
    uint32_t y = mState[mIndex++];
    y ^= y >> 11;
    y ^= (y << 7) & kTemperB;
    y ^= (y << 15) & kTemperC;
    y ^= y >> 18;
    return y;
}

double RandomDouble(TRandom& random) {
    // The high 27 and 26 bits of two outputs join into a 53-bit integer, so the quotient stays
    // below 1.
    uint32_t a = random.Next() >> 5;
    uint32_t b = random.Next() >> 6;
    return (a * kTwoPow26 + b) / kTwoPow53;
}

int RandRangeInt(TRandom& random, int low, int high) {
    if (low > high) std::swap(low, high);
    // Taken in double because the full int range spans 2^32 values. For 1 to 6 the span is 6, and
    // a draw of 0.5 gives offset 3, result 4.
    double span = static_cast<double>(high) - static_cast<double>(low) + 1.0;
    auto offset = static_cast<int64_t>(RandomDouble(random) * span);
    return static_cast<int>(static_cast<int64_t>(low) + offset);
}

float UnitFloatFromOutput(uint32_t output) {
    float f = static_cast<float>(output * kFloatStep);
    // The top outputs round up to 1.0 in single precision; keep the draw
    // inside [0, 1).
    return f < 1.0f ? f : std::nextafter(1.0f, 0.0f);
}

float RandomFloat(TRandom& random) {
    return UnitFloatFromOutput(random.Next());
}

TRandom& EngineRandom() {
    static TRandom random;
    return random;
}

int RandRange(int low, int high) {
    return RandRangeInt(EngineRandom(), low, high);
}

float RandFloat() {
    return RandomFloat(EngineRandom());
}

void SeedRandomFromGuids(TRandom& random) {
    uint8_t bytes[3 * sizeof(TGuid)];
    for (int i = 0; i < 3; ++i) {
        TGuid g = CreateGuid();
        std::memcpy(bytes + i * sizeof(TGuid), g.bytes, sizeof(TGuid));
    }
    uint32_t words[sizeof bytes / 4];
    for (size_t w = 0; w < sizeof bytes / 4; ++w) {
        const uint8_t* p = bytes + w * 4;
        // Assembled low byte first, so the words do not depend on the machine's byte order: 01 02
        // 03 04 becomes 0x04030201.
        words[w] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
    random.SeedByArray(words, static_cast<int32_t>(sizeof bytes / 4));
}

} // namespace ZB50
