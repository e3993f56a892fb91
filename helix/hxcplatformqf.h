#pragma once

// The platform adapter: the engine platform, clock, random generator and
// string table, and the host's files and maths. Stateless.

#include "helix/hxiplatform.h"

class hxCPlatformQF : public hxIPlatform {
public:
    bool fullscreenGet() override;
    hxStr dateTimeFormat(hxStr format) override;
    bool fileExists(const hxStr& path) override;
    bool directoryExists(const hxStr& path) override;
    void directoryCreate(const hxStr& path) override;
    void cursorVisibleSet(bool visible) override;
    void cursorModeSet(int32_t mode) override;
    void cursorSet(std::shared_ptr<hxITexture> texture, const hxPoint& hotSpot) override;
    hxStr versionGet() override;
    void screenInfoGet(int32_t* width, int32_t* height, bool* fullScreen) override;
    float pow(float base, float exponent) override;
    float sin(float x) override;
    float cos(float x) override;
    float exp(float x) override;
    float sqrt(float x) override;
    uint32_t randomGet() override;
    uint32_t timeGet() override;
    std::shared_ptr<hxIStringTable> stringTableGet() override;
};

// "major.minor.build" of a dotted version: the first three parts, the rest cut.
hxStr VersionWithoutRevision(const hxStr& version);
