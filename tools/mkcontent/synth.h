#pragma once

// A small synthesiser for the game's sound effects and music loops, and the
// Ogg Vorbis writer for them. Same seed, same samples, same file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mkcontent {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;

struct Sound {
    std::vector<float> samples; // interleaved stereo in [-1, 1]
    size_t frames() const { return samples.size() / kChannels; }
};

// The effects the game plays: "find", "wrong", "subscene", "fit", "fail",
// "correct", "treat1", the buttons' "click" and "rollover", and the text
// edit's key taps "sfx_typing_01" to "sfx_typing_04", the hint's "hint", the
// collection's "finddays" and the reward's "congratulations1" to "3".
const std::vector<std::string>& EffectNames();
// Empty for an unknown name.
Sound SynthEffect(std::string_view name, uint64_t seed);

enum class Mood { Bright, Calm, Mysterious };

// bars of 4/4 at tempo beats per minute; the end runs into the start (the
// reverb tail wraps round), so the file loops without a seam.
Sound SynthMusic(uint64_t seed, Mood mood, int bars, float tempo);

bool EncodeOggVorbis(const Sound& sound, uint32_t serial, std::string& bytes, std::string& error);
bool WriteOggVorbis(const Sound& sound, uint32_t serial, const std::string& path, std::string& error);

} // namespace mkcontent
