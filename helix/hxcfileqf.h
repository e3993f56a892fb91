#pragma once

// A file of the virtual file system, held by value and closed with the wrapper.

#include "engine/platform/file.h"
#include "helix/hxcomponentwrapper.h"
#include "helix/hxifile.h"

class hxCFileQF : public hxIBaseComponentRefWrapper<ZB50::TFile>, public hxIFile {
public:
    hxCFileQF() = default;
    ~hxCFileQF() override;

    bool open(const hxStr& name, int32_t mode) override;
    int32_t sizeGet() override;
    int32_t read(void* buffer, int32_t count) override;
    // The held engine file.
    ZB50::TFile* implGet() { return &heldGet(); }
};
