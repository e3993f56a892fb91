#pragma once

// The image codecs' byte stream over an engine file, so images load from the
// asset tree, packs, registered memory and user folders alike.

#include "engine/graphics/imagestream.h"
#include "engine/platform/file.h"

namespace ZB50 {

class TFileImageStream : public TImageStream {
public:
    // The file stays the caller's; name is what log lines call it.
    TFileImageStream(TFile& file, TString name);

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* bytes, size_t count) override;
    // Seeks only within the file (the engine file clamps silently instead).
    bool Seek(int64_t offset, int origin) override;
    int64_t Tell() const override { return mFile.Tell(); }
    int64_t Size() const override { return mFile.GetSize(); }
    TString Name() const override { return mName; }

private:
    TFile& mFile;
    TString mName;
};

// Opens a virtual file name for a codec (kFileRead or kFileWrite); logs and
// answers false when it cannot.
bool OpenImageFile(TFile& file, const TString& name, int mode);

} // namespace ZB50
