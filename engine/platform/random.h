#pragma once

// The engine's random numbers: the MT19937 generator with its published
// seeding, and the draws built on it.

#include <cstdint>

namespace ZB50 {

class TRandom {
public:
    static constexpr int kStateWords = 624;

    // Seeded from a fixed array; the platform reseeds it from GUIDs.
    TRandom();

    void Seed(uint32_t seed);                              // init_genrand
    void SeedByArray(const uint32_t* key, int32_t length); // init_by_array
    uint32_t Next();                                       // genrand_int32

private:
    void Generate();

    uint32_t mState[kStateWords];
    int32_t mIndex;
};

// [0, 1) with 53 random bits from two outputs.
double RandomDouble(TRandom& random);
// An int in [low, high] with equal chances; low > high are swapped first.
int RandRangeInt(TRandom& random, int low, int high);
// A float in [0, 1).
float RandomFloat(TRandom& random);
// The float RandomFloat makes of one generator output.
float UnitFloatFromOutput(uint32_t output);

// The process-wide generator, held for the platform data, and the draws from
// it that scripts use. Main thread only.
TRandom& EngineRandom();
int RandRange(int low, int high);
float RandFloat();

// Reseeds from three fresh GUIDs read as twelve little-endian words, so
// every run draws a different sequence.
void SeedRandomFromGuids(TRandom& random);

} // namespace ZB50
