/*
 * Adapts the engine's platform singleton, clock and random generator, and the host's file calls,
 * to the interface game code uses. Methods that need the singleton fetch it anew, and without one
 * they do nothing or answer false, zero or empty. Paths have their slashes converted before they
 * reach the host. No state is kept between calls, so they may come in any order.
 */
#include "helix/hxcplatformqf.h"

#include "engine/graphics/texture.h"
#include "engine/platform/clock.h"
#include "engine/platform/pathhelpers.h"
#include "engine/platform/platform.h"
#include "engine/platform/random.h"
#include "helix/hxcstringtableqf.h"
#include "helix/hxgetters.h"
#include "helix/hxitexture.h"

#include <cmath>
#include <string>

#ifndef ZB_PROGRAM_VERSION
#define ZB_PROGRAM_VERSION ""
#endif

using namespace ZB50;

namespace {

constexpr int kShownVersionParts = 3;

// The path with every backslash turned into '/'.
std::string HostPath(const hxStr& path) {
    // The length comes from the string itself, so the copy does not rely on finding a terminator.
    // A path "saves\a/b" ends up as "saves/a/b".
    std::string host(path.c_str(), static_cast<size_t>(path.ByteLength()));
    for (char& c : host)
        if (c == '\\') c = '/';
    return host;
}

} // namespace

hxIPlatform* hxPlatformGet() {
    // Built on the first call and kept until the program ends; callers must not delete it.
    static hxCPlatformQF platform;
    return &platform;
}

hxStr VersionWithoutRevision(const hxStr& version) {
    const std::string text = version.c_str();
    int parts = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '.' && ++parts == kShownVersionParts) return hxStr(text.substr(0, i).c_str());
    return version;
}

bool hxCPlatformQF::fullscreenGet() {
    TPlatform* platform = TPlatform::GetInstance();
    return platform != nullptr && platform->IsFullScreen();
}

hxStr hxCPlatformQF::dateTimeFormat(hxStr format) {
    TPlatform* platform = TPlatform::GetInstance();
    return platform != nullptr ? hxStr(platform->FormatLocalTime(format)) : hxStr();
}

bool hxCPlatformQF::fileExists(const hxStr& path) {
    return PathExists(TString(HostPath(path).c_str()));
}

bool hxCPlatformQF::directoryExists(const hxStr& path) {
    return PathIsFolder(TString(HostPath(path).c_str()));
}

void hxCPlatformQF::directoryCreate(const hxStr& path) {
    // Every prefix from the root, so several missing levels are all made.
    const std::string host = HostPath(path);
    // For "a/b/c" the loop makes "a/" and then "a/b/"; the last level has no slash after it and is
    // made below the loop.
    for (size_t slash = host.find('/'); slash != std::string::npos; slash = host.find('/', slash + 1)) {
        std::string prefix = host.substr(0, slash + 1);
        // A slash at index 0 is the root itself and is skipped.
        if (slash > 0 && !directoryExists(prefix.c_str())) CreateFolder(prefix.c_str());
    }
    if (!host.empty() && !directoryExists(host.c_str())) CreateFolder(host.c_str());
}

void hxCPlatformQF::cursorVisibleSet(bool visible) {
    if (TPlatform* platform = TPlatform::GetInstance()) platform->ShowCursor(visible);
}

void hxCPlatformQF::cursorModeSet(int32_t mode) {
    if (TPlatform* platform = TPlatform::GetInstance()) platform->SetMouseMode(mode);
}

void hxCPlatformQF::cursorSet(std::shared_ptr<hxITexture> texture, const hxPoint& hotSpot) {
    TPlatform* platform = TPlatform::GetInstance();
    if (platform == nullptr) return;
    // Stays empty for a null texture; the engine is still called, with the empty reference.
    TTextureRef engineTexture;
    if (texture) engineTexture = texture->engineTextureGet();
    platform->SetCursorTexture(engineTexture, hotSpot.x, hotSpot.y);
}

hxStr hxCPlatformQF::versionGet() {
    return VersionWithoutRevision(ZB_PROGRAM_VERSION);
}

void hxCPlatformQF::screenInfoGet(int32_t* width, int32_t* height, bool* fullScreen) {
    TPlatform* platform = TPlatform::GetInstance();
    if (platform == nullptr) {
        if (width) *width = 0;
        if (height) *height = 0;
        if (fullScreen) *fullScreen = false;
        return;
    }
    // Locals take the size, so the caller may pass null for width or height.
    int w = 0, h = 0;
    platform->GetDisplayInfo(&w, &h, fullScreen, nullptr, nullptr);
    if (width) *width = w;
    if (height) *height = h;
}

float hxCPlatformQF::pow(float base, float exponent) {
    // Worked out in double and narrowed to float only at the end, as in the other maths methods
    // here.
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

float hxCPlatformQF::sin(float x) {
    return static_cast<float>(std::sin(static_cast<double>(x)));
}

float hxCPlatformQF::cos(float x) {
    return static_cast<float>(std::cos(static_cast<double>(x)));
}

float hxCPlatformQF::exp(float x) {
    return static_cast<float>(std::exp(static_cast<double>(x)));
}

float hxCPlatformQF::sqrt(float x) {
    return static_cast<float>(std::sqrt(static_cast<double>(x)));
}

uint32_t hxCPlatformQF::randomGet() {
    return EngineRandom().Next();
}

uint32_t hxCPlatformQF::timeGet() {
    return GetEngineTimer();
}

std::shared_ptr<hxIStringTable> hxCPlatformQF::stringTableGet() {
    TPlatform* platform = TPlatform::GetInstance();
    // Without a platform the caller still gets a wrapper, made over null, not a null pointer.
    return std::make_shared<hxCStringTableQF>(platform != nullptr ? platform->GetStringTable() : nullptr);
}
