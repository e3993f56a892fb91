#include "engine/sound/soundstream.h"

#include <atomic>
#include <cstdio>

namespace ZB50 {

namespace {

// Plain files relative to the working folder.
class TDiskSoundStream : public TSoundStream {
public:
    explicit TDiskSoundStream(std::FILE* file) : mFile(file) {}
    ~TDiskSoundStream() override { std::fclose(mFile); }

    int32_t Read(void* buffer, int32_t count) override {
        if (count <= 0) return 0;
        return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), mFile));
    }
    bool Seek(int64_t offset, int origin) override {
        int64_t base;
        switch (origin) {
        case kSoundSeekStart:
            base = 0;
            break;
        case kSoundSeekCurrent:
            base = Tell();
            break;
        case kSoundSeekEnd:
            base = GetSize();
            break;
        default:
            return false;
        }
        const int64_t target = base + offset;
        if (base < 0 || target < 0 || target > GetSize()) return false;
        return std::fseek(mFile, static_cast<long>(target), SEEK_SET) == 0;
    }
    int64_t Tell() override { return std::ftell(mFile); }
    int64_t GetSize() override {
        const long here = std::ftell(mFile);
        if (here < 0 || std::fseek(mFile, 0, SEEK_END) != 0) return -1;
        const long size = std::ftell(mFile);
        std::fseek(mFile, here, SEEK_SET);
        return size;
    }

private:
    std::FILE* mFile;
};

class TDiskSoundFiles : public TSoundFiles {
public:
    std::unique_ptr<TSoundStream> Open(const TString& name) override {
        if (name.IsEmpty()) return nullptr;
        std::FILE* f = std::fopen(name.c_str(), "rb");
        if (!f) return nullptr;
        return std::make_unique<TDiskSoundStream>(f);
    }
    bool Exists(const TString& name) override { return Open(name) != nullptr; }
};

TDiskSoundFiles gDiskFiles;
std::atomic<TSoundFiles*> gFiles{nullptr};

TSoundFiles& Files() {
    TSoundFiles* files = gFiles.load();
    return files ? *files : gDiskFiles;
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
