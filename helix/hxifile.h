#pragma once

// A file of the virtual file system.

#include "helix/hxstr.h"

#include <cstdint>

class hxIFile {
public:
    // Modes: 0 read, 1 write, 2 append, 3 read and write.
    virtual bool open(const hxStr& name, int32_t mode) = 0;
    virtual int32_t sizeGet() = 0;
    // Up to count bytes; answers how many were read.
    virtual int32_t read(void* buffer, int32_t count) = 0;
    virtual ~hxIFile() = default;
};
