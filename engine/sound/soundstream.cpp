/*
 * Opens and looks up sound files by name through the installed provider, or the engine's file
 * system when none is set. The provider is looked up on every call, so replacing it affects later
 * opens, not engine streams already open.
 */
#include "engine/sound/soundstream.h"

#include "engine/platform/file.h"
#include "engine/platform/filesystem.h"

#include <atomic>

namespace ZB50 {

namespace {

// An engine file behind the stream seam.
class TFileSoundStream : public TSoundStream {
public:
    TFileSoundStream() = default;
    bool Open(const TString& name) { return mFile.Open(name, kFileRead); }

    int32_t Read(void* buffer, int32_t count) override { return count > 0 ? mFile.Read(buffer, count) : 0; }
    // The offset becomes an absolute target from 0 up to and including the size: in a 100-byte
    // file, -10 from the end gives 90, while 1 past the end is refused before the file moves.
    bool Seek(int64_t offset, int origin) override {
        int64_t base;
        switch (origin) {
        case kSoundSeekStart:
            base = 0;
            break;
        case kSoundSeekCurrent:
            base = mFile.Tell();
            break;
        case kSoundSeekEnd:
            base = mFile.GetSize();
            break;
        default:
            return false;
        }
        const int64_t target = base + offset;
        if (base < 0 || target < 0 || target > mFile.GetSize()) return false;
        mFile.Seek(static_cast<int32_t>(target), kSeekStart);
        // The position read back decides success, not the seek call itself.
        return mFile.Tell() == target;
    }
    int64_t Tell() override { return mFile.Tell(); }
    int64_t GetSize() override { return mFile.GetSize(); }

private:
    TFile mFile;
};

class TEngineSoundFiles : public TSoundFiles {
public:
    std::unique_ptr<TSoundStream> Open(const TString& name) override {
        auto stream = std::make_unique<TFileSoundStream>();
        if (!stream->Open(name)) return nullptr;
        return stream;
    }
    bool Exists(const TString& name) override { return FileExists(name); }
};

TEngineSoundFiles gEngineFiles;
std::atomic<TSoundFiles*> gFiles{nullptr};

TSoundFiles& Files() {
    // Loaded once, so the null test and the use see the same pointer even if another thread
    // replaces it.
    TSoundFiles* files = gFiles.load();
    return files ? *files : gEngineFiles;
}

} // namespace

void SetSoundFiles(TSoundFiles* files) {
    gFiles.store(files);
}

std::unique_ptr<TSoundStream> OpenSoundStream(const TString& name) {
    return Files().Open(name);
}

bool SoundFileExists(const TString& name) {
    return Files().Exists(name);
}

} // namespace ZB50
