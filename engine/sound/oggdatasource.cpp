#include "engine/sound/oggdatasource.h"

#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/sound/soundstream.h"
#include "engine/sound/vorbissetup.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include <vorbis/vorbisfile.h>

namespace ZB50 {

namespace {

constexpr const char* kOggExtension = "ogg";

// The file's bytes, read once, that the decoder reads from when the sound
// does not stream from its file.
struct TOggMemoryImage {
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

size_t StreamRead(void* ptr, size_t size, size_t count, void* source) {
    auto* stream = static_cast<TSoundStream*>(source);
    if (size == 0 || count == 0) return 0;
    const size_t wanted = std::min<size_t>(size * count, INT32_MAX / size * size);
    const int32_t got = stream->Read(ptr, static_cast<int32_t>(wanted));
    if (got <= 0) return 0;
    // Only whole items count; the part of a last item is read again later.
    const size_t remainder = static_cast<size_t>(got) % size;
    if (remainder) stream->Seek(-static_cast<int64_t>(remainder), kSoundSeekCurrent);
    return static_cast<size_t>(got) / size;
}

int StreamSeek(void* source, ogg_int64_t offset, int whence) {
    auto* stream = static_cast<TSoundStream*>(source);
    int origin;
    switch (whence) {
    case SEEK_SET:
        origin = kSoundSeekStart;
        break;
    case SEEK_CUR:
        origin = kSoundSeekCurrent;
        break;
    case SEEK_END:
        origin = kSoundSeekEnd;
        break;
    default:
        return -1;
    }
    return stream->Seek(offset, origin) ? 0 : -1;
}

int StreamClose(void* source) {
    delete static_cast<TSoundStream*>(source);
    return 0;
}

long StreamTell(void* source) {
    return static_cast<long>(static_cast<TSoundStream*>(source)->Tell());
}

size_t MemoryRead(void* ptr, size_t size, size_t count, void* source) {
    auto* image = static_cast<TOggMemoryImage*>(source);
    const size_t left = image->bytes.size() - image->position;
    const size_t n = std::min(size * count, left);
    if (n) std::memcpy(ptr, image->bytes.data() + image->position, n);
    image->position += n;
    return n;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence) {
    auto* image = static_cast<TOggMemoryImage*>(source);
    const auto size = static_cast<ogg_int64_t>(image->bytes.size());
    ogg_int64_t base;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = static_cast<ogg_int64_t>(image->position);
        break;
    case SEEK_END:
        base = size;
        break;
    default:
        return -1;
    }
    image->position = static_cast<size_t>(std::clamp<ogg_int64_t>(base + offset, 0, size));
    return 0;
}

int MemoryClose(void* source) {
    delete static_cast<TOggMemoryImage*>(source);
    return 0;
}

long MemoryTell(void* source) {
    return static_cast<long>(static_cast<TOggMemoryImage*>(source)->position);
}

// The file's whole content, or null when it cannot be read.
TOggMemoryImage* ReadImage(TSoundStream& file) {
    const int64_t size = file.GetSize();
    if (size < 0 || size > INT32_MAX || !file.Seek(0, kSoundSeekStart)) return nullptr;
    auto* image = new (std::nothrow) TOggMemoryImage;
    if (!image) return nullptr;
    try {
        image->bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        delete image;
        return nullptr;
    }
    const int32_t got = size ? file.Read(image->bytes.data(), static_cast<int32_t>(size)) : 0;
    // A file that came up short is taken as what it delivered.
    image->bytes.resize(static_cast<size_t>(std::max(got, 0)));
    return image;
}

TOggDataSourceBuilder gOggBuilder;

} // namespace

struct TOggDecoder {
    OggVorbis_File file;
};

TOggDataSource::TOggDataSource() = default;

TOggDataSource::~TOggDataSource() {
    // Closes the file or frees the memory image through the close callback.
    if (mDecoder) ov_clear(&mDecoder->file);
}

bool TOggDataSource::Open(const TString& name, bool stream) {
    if (mDecoder) return false;
    std::unique_ptr<TSoundStream> file = OpenSoundStream(name);
    if (!file) file = OpenSoundStream(name + ".ogg");
    if (!file) return false;

    // The library would unpack every setup header of the file on opening it.
    const std::string refusal = VorbisSetupRefusal([&file](char* buffer, int32_t size) {
        const int32_t got = file->Read(buffer, size);
        return got > 0 ? got : 0;
    });
    if (!refusal.empty() || !file->Seek(0, kSoundSeekStart)) {
        LogLine(TString::Format("ERROR: OGG file %s refused: %s", name.c_str(),
                                refusal.empty() ? "it cannot be read again" : refusal.c_str()));
        return false;
    }

    auto decoder = std::make_unique<TOggDecoder>();
    void* source;
    ov_callbacks callbacks;
    if (stream) {
        source = file.release();
        callbacks = {&StreamRead, &StreamSeek, &StreamClose, &StreamTell};
    } else {
        TOggMemoryImage* image = ReadImage(*file);
        file.reset();
        if (!image) {
            LogLine(TString::Format("ERROR: cannot read the sound file %s", name.c_str()));
            return false;
        }
        source = image;
        callbacks = {&MemoryRead, &MemorySeek, &MemoryClose, &MemoryTell};
    }
    if (ov_open_callbacks(source, &decoder->file, nullptr, 0, callbacks) != 0) {
        // A failed open leaves the source to us.
        callbacks.close_func(source);
        LogLine("OGG file could not be opened");
        return false;
    }
    mDecoder = std::move(decoder);

    const vorbis_info* info = ov_info(&mDecoder->file, 0);
    const ogg_int64_t samples = ov_pcm_total(&mDecoder->file, -1);
    if (!info || info->channels < 1 || info->channels > 2 || info->rate < kMinSourceRate ||
        info->rate > kMaxSourceRate || samples < 0) {
        LogLine(TString::Format("ERROR: OGG file %s has a format that cannot play (%d channels, %ld Hz)",
                                name.c_str(), info ? info->channels : 0, info ? info->rate : 0L));
        ov_clear(&mDecoder->file);
        mDecoder.reset();
        return false;
    }
    mRate = static_cast<int32_t>(info->rate);
    mChannels = info->channels;
    mDuration = ov_time_total(&mDecoder->file, -1);
    mLength = static_cast<uint64_t>(samples) * static_cast<uint64_t>(mChannels) * 2u;
    const int seek = ov_pcm_seek(&mDecoder->file, 0);
    if (seek == OV_EBADLINK) {
        LogLine(TString::Format("ERROR: OGG file %s cannot be decoded", name.c_str()));
        ov_clear(&mDecoder->file);
        mDecoder.reset();
        return false;
    }
    mPositionKnown = seek == 0;
    mPosition = 0;
    return true;
}

uint32_t TOggDataSource::Read(uint8_t* destination, uint32_t offset, uint32_t size) {
    if (!mDecoder || mDecoderBroken) return 0;
    if (!mPositionKnown || offset != mPosition) {
        const ogg_int64_t frame = offset / (2u * static_cast<uint32_t>(mChannels));
        const int seek = ov_pcm_seek(&mDecoder->file, frame);
        if (seek != 0) {
            mDecoderBroken = seek == OV_EBADLINK;
            // Decoding from wherever the decoder stopped would hand out the
            // wrong samples.
            mPositionKnown = false;
            return 0;
        }
        mPosition = offset;
        mPositionKnown = true;
    }
    uint32_t written = 0;
    while (written < size) {
        const int ask = static_cast<int>(std::min<uint32_t>(size - written, INT_MAX));
        int bitstream = 0;
        const long got = ov_read(&mDecoder->file, reinterpret_cast<char*>(destination + written), ask, 0, 2,
                                 1, &bitstream);
        // 0 is the end of the stream; a negative answer is damaged data,
        // which ends what this read delivers.
        if (got == OV_EBADLINK) mDecoderBroken = true;
        if (got <= 0) break;
        written += static_cast<uint32_t>(got);
    }
    mPosition += written;
    return written;
}

std::shared_ptr<TSoundDataSource> TOggDataSourceBuilder::Create(const TString& name, bool stream) {
    auto ogg = std::make_shared<TOggDataSource>();
    if (!ogg->Open(name, stream)) return nullptr;
    if (stream) return ogg;
    if (ogg->GetDuration() < kDecodeInMemoryBelowSeconds || GetSettingBool("keepogguncompressed")) {
        if (auto memory = DecodeToMemory(ogg)) return memory;
    }
    return ogg;
}

void RegisterOggDataSource() {
    TSoundDataSourceBuilder::Register(kOggExtension, &gOggBuilder);
}

} // namespace ZB50
