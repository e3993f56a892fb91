#pragma once

#include <cstdint>

// Result codes of the audio stand-in. They keep the numeric values of the
// sound interface the engine was written against, so its error log prints the
// codes it always printed, and they fit a 32-bit HRESULT-style field.
namespace port {

using AudioResult = std::int32_t;

constexpr AudioResult MakeAudioError(std::uint32_t facility, std::uint32_t code) {
    return static_cast<AudioResult>(0x80000000u | (facility << 16) | code);
}

constexpr std::uint32_t kAudioFacility = 0x878;

constexpr AudioResult DS_OK = 0;
constexpr AudioResult DS_NO_VIRTUALIZATION = 0x0878000A;
constexpr AudioResult DSERR_ALLOCATED = MakeAudioError(kAudioFacility, 10);
constexpr AudioResult DSERR_CONTROLUNAVAIL = MakeAudioError(kAudioFacility, 30);
constexpr AudioResult DSERR_INVALIDPARAM = MakeAudioError(0x007, 0x57);
constexpr AudioResult DSERR_INVALIDCALL = MakeAudioError(kAudioFacility, 50);
constexpr AudioResult DSERR_GENERIC = MakeAudioError(0x000, 0x4005);
constexpr AudioResult DSERR_PRIOLEVELNEEDED = MakeAudioError(kAudioFacility, 70);
constexpr AudioResult DSERR_OUTOFMEMORY = MakeAudioError(0x007, 0x0E);
constexpr AudioResult DSERR_BADFORMAT = MakeAudioError(kAudioFacility, 100);
constexpr AudioResult DSERR_UNSUPPORTED = MakeAudioError(0x000, 0x4001);
constexpr AudioResult DSERR_NODRIVER = MakeAudioError(kAudioFacility, 120);
constexpr AudioResult DSERR_ALREADYINITIALIZED = MakeAudioError(kAudioFacility, 130);
constexpr AudioResult DSERR_NOAGGREGATION = MakeAudioError(0x004, 0x0110);
constexpr AudioResult DSERR_BUFFERLOST = MakeAudioError(kAudioFacility, 150);
constexpr AudioResult DSERR_OTHERAPPHASPRIO = MakeAudioError(kAudioFacility, 160);
constexpr AudioResult DSERR_UNINITIALIZED = MakeAudioError(kAudioFacility, 170);
constexpr AudioResult DSERR_NOINTERFACE = MakeAudioError(0x000, 0x4002);
constexpr AudioResult DSERR_ACCESSDENIED = MakeAudioError(0x007, 0x05);
constexpr AudioResult DSERR_BUFFERTOOSMALL = MakeAudioError(kAudioFacility, 180);
constexpr AudioResult DSERR_DS8_REQUIRED = MakeAudioError(kAudioFacility, 190);
constexpr AudioResult DSERR_SENDLOOP = MakeAudioError(kAudioFacility, 200);
constexpr AudioResult DSERR_BADSENDBUFFERGUID = MakeAudioError(kAudioFacility, 210);
constexpr AudioResult DSERR_FXUNAVAILABLE = MakeAudioError(kAudioFacility, 220);
constexpr AudioResult DSERR_OBJECTNOTFOUND = MakeAudioError(kAudioFacility, 4449);

constexpr bool AudioSucceeded(AudioResult r) {
    return r >= 0;
}
constexpr bool AudioFailed(AudioResult r) {
    return r < 0;
}

// The constant's name ("DSERR_BUFFERLOST"), or nullptr for a code that is not
// an audio result, so a caller can fall back to its other tables.
const char* AudioResultName(AudioResult code);

// One sentence saying what the code means, or nullptr for an unknown code.
const char* AudioResultDescription(AudioResult code);

} // namespace port
