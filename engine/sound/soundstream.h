#pragma once

// The seam through which the sound decoders read files: an open byte stream
// with read, seek, tell and size, opened by virtual file name. The engine's
// file system stands behind it; tests install files held in memory.

#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

// Seek origins, numbered as the engine's files number them.
constexpr int kSoundSeekCurrent = 0;
constexpr int kSoundSeekStart = 1;
constexpr int kSoundSeekEnd = 2;

class TSoundStream {
public:
    virtual ~TSoundStream() = default;
    // Bytes read, 0 at the end of the file.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // False when the target lies outside the file or the origin is unknown;
    // the position is then unchanged.
    virtual bool Seek(int64_t offset, int origin) = 0;
    virtual int64_t Tell() = 0;
    virtual int64_t GetSize() = 0;
};

// Where sound files are opened and looked up.
class TSoundFiles {
public:
    virtual ~TSoundFiles() = default;
    // An open stream, or null when the name does not open.
    virtual std::unique_ptr<TSoundStream> Open(const TString& name) = 0;
    virtual bool Exists(const TString& name) = 0;
};

// Replaces the files the sound code reads (not owned); null restores the
// engine's file system.
void SetSoundFiles(TSoundFiles* files);

std::unique_ptr<TSoundStream> OpenSoundStream(const TString& name);
bool SoundFileExists(const TString& name);

} // namespace ZB50
