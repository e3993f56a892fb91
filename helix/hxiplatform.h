#pragma once

// The platform as game code sees it: display, cursor, files and folders,
// time, random numbers, maths and the string table.

#include "helix/hxstr.h"
#include "helix/hxvalues.h"

#include <cstdint>
#include <memory>

class hxIStringTable;
class hxITexture;

class hxIPlatform {
public:
    virtual bool fullscreenGet() = 0;
    // The current local time in a strftime-style format.
    virtual hxStr dateTimeFormat(hxStr format) = 0;
    // Paths are UTF-8; a backslash and '/' both separate folders.
    // A file or a folder.
    virtual bool fileExists(const hxStr& path) = 0;
    virtual bool directoryExists(const hxStr& path) = 0;
    // Creates every missing folder of the path.
    virtual void directoryCreate(const hxStr& path) = 0;
    virtual void cursorVisibleSet(bool visible) = 0;
    // 1 keeps the pointer at the window centre.
    virtual void cursorModeSet(int32_t mode) = 0;
    virtual void cursorSet(std::shared_ptr<hxITexture> texture, const hxPoint& hotSpot) = 0;
    // "major.minor.build" of the program's version.
    virtual hxStr versionGet() = 0;
    virtual void screenInfoGet(int32_t* width, int32_t* height, bool* fullScreen) = 0;
    // Computed in double precision, rounded to float.
    virtual float pow(float base, float exponent) = 0;
    virtual float sin(float x) = 0;
    virtual float cos(float x) = 0;
    virtual float exp(float x) = 0;
    virtual float sqrt(float x) = 0;
    virtual uint32_t randomGet() = 0;
    // The engine time in ms.
    virtual uint32_t timeGet() = 0;
    virtual std::shared_ptr<hxIStringTable> stringTableGet() = 0;
    virtual ~hxIPlatform() = default;
};
