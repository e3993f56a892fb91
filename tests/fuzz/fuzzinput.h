#pragma once

// Shared by the fuzz targets: the input as a memory file of the virtual file
// system, so the bytes take the path a real asset takes, and a clean file
// layer afterwards (registrations point into the fuzzer's buffer).

#include "engine/platform/filesystem.h"

#include <cstddef>
#include <cstdint>

namespace zbfuzz {

class TFuzzFile {
public:
    TFuzzFile(const char* name, const uint8_t* data, size_t size) : mName(name) {
        ZB50::RegisterMemoryFile(mName, data, static_cast<uint32_t>(size));
    }
    ~TFuzzFile() { ZB50::ResetFileLayer(); }
    TFuzzFile(const TFuzzFile&) = delete;
    TFuzzFile& operator=(const TFuzzFile&) = delete;

    const ZB50::TString& GetName() const { return mName; }

private:
    ZB50::TString mName;
};

} // namespace zbfuzz
