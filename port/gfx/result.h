#pragma once
// Result codes of device calls, with the Direct3D 9 values so that logs show the
// numbers the engine's error table expects.

#include <cstdint>

namespace port::gfx {

using Result = std::uint32_t;

namespace result {
inline constexpr Result kOk = 0;
inline constexpr Result kNoAutoGen = 0x0876086F; // success: the format cannot generate mipmaps
inline constexpr Result kWrongTextureFormat = 0x88760818;
inline constexpr Result kUnsupportedColorOperation = 0x88760819;
inline constexpr Result kUnsupportedColorArg = 0x8876081A;
inline constexpr Result kUnsupportedAlphaOperation = 0x8876081B;
inline constexpr Result kUnsupportedAlphaArg = 0x8876081C;
inline constexpr Result kTooManyOperations = 0x8876081D;
inline constexpr Result kConflictingTextureFilter = 0x8876081E;
inline constexpr Result kUnsupportedFactorValue = 0x8876081F;
inline constexpr Result kConflictingRenderState = 0x88760821;
inline constexpr Result kUnsupportedTextureFilter = 0x88760822;
inline constexpr Result kConflictingTexturePalette = 0x88760826;
inline constexpr Result kDriverInternalError = 0x88760827;
inline constexpr Result kNotFound = 0x88760866;
inline constexpr Result kMoreData = 0x88760867;
inline constexpr Result kDeviceLost = 0x88760868;
inline constexpr Result kDeviceNotReset = 0x88760869;
inline constexpr Result kNotAvailable = 0x8876086A;
inline constexpr Result kOutOfVideoMemory = 0x8876017C;
inline constexpr Result kInvalidDevice = 0x8876086B;
inline constexpr Result kInvalidCall = 0x8876086C;
inline constexpr Result kDriverInvalidCall = 0x8876086D;
inline constexpr Result kWasStillDrawing = 0x8876021C;
inline constexpr Result kNotImplemented = 0x80004001;
inline constexpr Result kFail = 0x80004005;
inline constexpr Result kOutOfMemory = 0x8007000E;
inline constexpr Result kInvalidArg = 0x80070057;
} // namespace result

inline bool Failed(Result r) {
    return (r & 0x80000000u) != 0;
}
inline bool Succeeded(Result r) {
    return !Failed(r);
}

// The code's symbolic name ("D3DERR_DEVICELOST"); "Unknown" for codes not listed above.
const char* ResultName(Result r);
// One sentence saying what the code means.
const char* ResultDescription(Result r);

} // namespace port::gfx
