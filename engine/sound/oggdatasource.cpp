#include "engine/sound/oggdatasource.h"

#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/sound/soundstream.h"
#include "engine/sound/vorbissetup.h"

#include <algorithm>
#include <cerrno>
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

// While the library opens a file or seeks in it, it may read the file this
// many times over, plus kReadSlackBytes; past that it gets a read error. Its
// searches read 64 KB blocks back from the end and bisect, and each
// block's search goes on to the block's end: a real file costs it some
// 200 KB to open and less to seek. Bytes that only look like pages would
// have it pass them again at every step back, the square of their length.
constexpr uint64_t kReadsPerFileByte = 4;
constexpr uint64_t kReadSlackBytes = 1 << 20;

// What the library reads: the file itself when the sound streams, or else
// the file's bytes read once into memory.
struct TOggSource {
    std::unique_ptr<TSoundStream> file;
    std::vector<uint8_t> bytes;
    size_t position = 0;
    uint64_t fileBytes = 0;
    // Bytes the library may still read, and whether it asked past them.
    uint64_t budget = UINT64_MAX;
    bool overBudget = false;
};

size_t SourceRead(void* ptr, size_t size, size_t count, void* data) {
    auto* source = static_cast<TOggSource*>(data);
    if (size == 0 || count == 0) return 0;
    if (source->budget == 0) {
        // A read error: the library gives up on what it was doing.
        source->overBudget = true;
        errno = EIO;
        return 0;
    }
    const size_t wanted = std::min<uint64_t>({size * count, source->budget, INT32_MAX / size * size});
    size_t got = 0;
    if (source->file) {
        const int32_t read = source->file->Read(ptr, static_cast<int32_t>(wanted));
        got = read > 0 ? static_cast<size_t>(read) : 0;
    } else {
        got = std::min(wanted, source->bytes.size() - source->position);
        if (got) std::memcpy(ptr, source->bytes.data() + source->position, got);
        source->position += got;
    }
    source->budget -= got;
    // Only whole items count; the part of a last item is read again later.
    const size_t remainder = got % size;
    if (remainder) {
        if (source->file)
            source->file->Seek(-static_cast<int64_t>(remainder), kSoundSeekCurrent);
        else
            source->position -= remainder;
    }
    return got / size;
}

int SourceSeek(void* data, ogg_int64_t offset, int whence) {
    auto* source = static_cast<TOggSource*>(data);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    if (source->file) {
        const int origin = whence == SEEK_SET   ? kSoundSeekStart
                           : whence == SEEK_CUR ? kSoundSeekCurrent
                                                : kSoundSeekEnd;
        return source->file->Seek(offset, origin) ? 0 : -1;
    }
    // As a file: a place outside it is an error, and the position stays.
    const auto size = static_cast<ogg_int64_t>(source->bytes.size());
    const ogg_int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<ogg_int64_t>(source->position)
                                                  : size;
    if (offset < -base || offset > size - base) return -1;
    source->position = static_cast<size_t>(base + offset);
    return 0;
}

int SourceClose(void* data) {
    delete static_cast<TOggSource*>(data);
    return 0;
}

long SourceTell(void* data) {
    auto* source = static_cast<TOggSource*>(data);
    return static_cast<long>(source->file ? source->file->Tell() : static_cast<int64_t>(source->position));
}

// Reads the file's whole content into the source; false when it cannot.
bool ReadIntoMemory(TOggSource& source) {
    TSoundStream& file = *source.file;
    const int64_t size = file.GetSize();
    if (size < 0 || size > INT32_MAX || !file.Seek(0, kSoundSeekStart)) return false;
    try {
        source.bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int32_t got = size ? file.Read(source.bytes.data(), static_cast<int32_t>(size)) : 0;
    // A file that came up short is taken as what it delivered.
    source.bytes.resize(static_cast<size_t>(std::max(got, 0)));
    source.file.reset();
    return true;
}

TOggDataSourceBuilder gOggBuilder;

} // namespace

struct TOggDecoder {
    OggVorbis_File file;
    TOggSource* source = nullptr; // the file's, closed with it

    // Runs an open or a seek of the library within the read budget; true
    // when the library read past it.
    template <typename Call> bool Budgeted(Call call, int& result) {
        source->budget = kReadsPerFileByte * source->fileBytes + kReadSlackBytes;
        source->overBudget = false;
        result = call();
        source->budget = UINT64_MAX;
        return source->overBudget;
    }
};

namespace {

TString OverBudget(const TString& name, const TOggSource& source, const char* doing) {
    return TString::Format(
        "ERROR: OGG file %s refused: the library read more than %llu bytes of it %s", name.c_str(),
        static_cast<unsigned long long>(kReadsPerFileByte * source.fileBytes + kReadSlackBytes), doing);
}

} // namespace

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
    auto* source = new TOggSource;
    source->file = std::move(file);
    source->fileBytes = static_cast<uint64_t>(std::max<int64_t>(source->file->GetSize(), 0));
    if (!stream && !ReadIntoMemory(*source)) {
        delete source;
        LogLine(TString::Format("ERROR: cannot read the sound file %s", name.c_str()));
        return false;
    }
    decoder->source = source;
    int opened = 0;
    const bool overBudget = decoder->Budgeted(
        [&] {
            return ov_open_callbacks(source, &decoder->file, nullptr, 0,
                                     {&SourceRead, &SourceSeek, &SourceClose, &SourceTell});
        },
        opened);
    // The library takes some read errors while it opens a file as the end of
    // what it was looking for, and opens it half known.
    if (opened != 0 || overBudget) {
        LogLine(overBudget ? OverBudget(name, *source, "to open it")
                           : TString("OGG file could not be opened"));
        // A failed open leaves the source to us.
        if (opened == 0)
            ov_clear(&decoder->file);
        else
            delete source;
        return false;
    }
    mDecoder = std::move(decoder);
    mName = name;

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
    const int seek = Seek(0);
    if (seek == OV_EBADLINK || mDecoderBroken) {
        if (seek == OV_EBADLINK)
            LogLine(TString::Format("ERROR: OGG file %s cannot be decoded", name.c_str()));
        ov_clear(&mDecoder->file);
        mDecoder.reset();
        return false;
    }
    mPositionKnown = seek == 0;
    mPosition = 0;
    return true;
}

int TOggDataSource::Seek(uint64_t frame) {
    int seek = 0;
    if (mDecoder->Budgeted([&] { return ov_pcm_seek(&mDecoder->file, static_cast<ogg_int64_t>(frame)); },
                           seek)) {
        // The library stands nowhere known, and would search as long again.
        LogLine(OverBudget(mName, *mDecoder->source, "to seek in it"));
        mDecoderBroken = true;
    }
    if (seek == OV_EBADLINK) mDecoderBroken = true;
    return seek;
}

uint32_t TOggDataSource::Read(uint8_t* destination, uint32_t offset, uint32_t size) {
    if (!mDecoder || mDecoderBroken) return 0;
    if (!mPositionKnown || offset != mPosition) {
        const int seek = Seek(offset / (2u * static_cast<uint32_t>(mChannels)));
        if (seek != 0) {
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
