#include "engine/graphics/pngcodec.h"

#include "engine/graphics/fileimagestream.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <png.h>

namespace ZB50 {

namespace {

constexpr size_t kPngSignatureBytes = 8;
constexpr double kDisplayGamma = 2.2;
constexpr png_uint_32 kFillerAlpha = 0xFF;
constexpr size_t kMessageBytes = 256;
// Ancillary chunks libpng keeps while it reads (texts, palettes, unknown
// chunks; compressed ones inflated): at most this many, each at most this
// large, so a few kilobytes of deflated text never become gigabytes.
constexpr png_uint_32 kPngChunkCacheMax = 16;
constexpr png_alloc_size_t kPngChunkMallocMax = 1u << 20;
// libpng's own working memory besides those chunks: zlib's window and a few
// rows at up to 8 bytes a pixel.
constexpr uint64_t kPngWorkingBytes = kPngChunkCacheMax * kPngChunkMallocMax + (1u << 20);
// After the last row libpng inflates the rest of the compressed stream to its
// end, and a stream may go on for gigabytes. A stream's end (its last block
// and checksum, perhaps in a chunk of its own) fits in far fewer file bytes
// than this; past them the image is complete and the rest is left unread.
// What libpng inflates then is bounded by these bytes and its own read buffer.
constexpr size_t kPngBytesPastLastRow = 1024;

// Everything a load or save keeps across libpng's longjmp lives here, in the
// caller's frame, as plain data: the functions that call setjmp hold nothing
// with a destructor and change no local after it.
struct PngJob {
    TImageStream* stream;
    png_structp png;
    png_infop info;
    png_bytep* rows;
    // load
    uint8_t* pixels;
    png_uint_32 width;
    png_uint_32 height;
    int channels;
    bool hasAlpha;
    uint64_t memoryLimit;
    uint32_t maxSide;
    uint64_t price; // the bytes judged from the header, once within the limit
    bool interlaced;
    bool readingRows;
    size_t bytesPastLastRow;
    bool rowsComplete; // stopped past the last row with every row read
    // save
    const uint8_t* source;
    int pitch;
    char message[kMessageBytes];
};

void RecordMessage(PngJob* job, const char* message) {
    std::snprintf(job->message, sizeof job->message, "%s", message ? message : "unknown error");
}

[[noreturn]] void PngErrorHandler(png_structp png, png_const_charp message) {
    RecordMessage(static_cast<PngJob*>(png_get_error_ptr(png)), message);
    png_longjmp(png, 1);
}

[[noreturn]] void RefuseSize(PngJob* job, png_uint_32 width, png_uint_32 height, uint64_t needed) {
    RecordMessage(job, ImageMemoryRefusal(width, height, needed, job->memoryLimit).c_str());
    png_longjmp(job->png, 1);
}

// Warnings (a doubtful colour profile, a bad ancillary chunk) never stop a
// load; logging each would flood the log with every such asset.
void PngWarningHandler(png_structp, png_const_charp) {}

// True once libpng has finished the last row (of the last pass) and only
// drains the compressed stream.
bool PastLastRow(png_structp png, const PngJob* job) {
    constexpr png_byte kInterlacePasses = 7;
    return job->interlaced ? png_get_current_pass_number(png) >= kInterlacePasses
                           : png_get_current_row_number(png) >= job->height;
}

void PngReadCallback(png_structp png, png_bytep data, size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (job->readingRows && PastLastRow(png, job)) {
        job->bytesPastLastRow += length;
        if (job->bytesPastLastRow > kPngBytesPastLastRow) {
            job->rowsComplete = true;
            png_error(png, "compressed data goes on past the last row");
        }
    }
    if (job->stream->Read(data, length) != length) png_error(png, "Read Error");
}

void PngWriteCallback(png_structp png, png_bytep data, size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (job->stream->Write(data, length) != length) png_error(png, "Write Error");
}

// The stream has no buffering of its own to flush; libpng's default would
// treat our job as a FILE.
void PngFlushCallback(png_structp) {}

bool DecodePng(PngJob* job) {
    png_structp png = job->png;
    png_infop info = job->info;
    // Stopped in the stream's tail: the pixels are all there, as libpng would
    // have given them after warning of the extra data.
    if (setjmp(png_jmpbuf(png))) return job->rowsComplete;

    png_set_read_fn(png, job, PngReadCallback);
    png_set_sig_bytes(png, kPngSignatureBytes);
    png_set_user_limits(png, kMaxImageDimension, kMaxImageDimension);
    png_set_chunk_cache_max(png, kPngChunkCacheMax);
    png_set_chunk_malloc_max(png, kPngChunkMallocMax);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width > job->maxSide || height > job->maxSide) {
        std::snprintf(job->message, sizeof job->message, "%ux%u is above the side limit of %u", width, height,
                      job->maxSide);
        png_longjmp(png, 1);
    }
    const uint64_t bytes = uint64_t(width) * height * kImageBytesPerPixel;
    const uint64_t needed = bytes + uint64_t(height) * sizeof(png_bytep) + kPngWorkingBytes;
    if (needed > job->memoryLimit) RefuseSize(job, width, height, needed);
    job->price = needed;

    const int colorType = png_get_color_type(png, info);
    const bool transparencyChunk = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
    png_set_expand(png); // palette, bit depths below 8 and the transparency chunk
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !transparencyChunk)
        png_set_filler(png, kFillerAlpha, PNG_FILLER_AFTER);
    png_set_bgr(png);
    double fileGamma = 0;
    if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, kDisplayGamma, fileGamma);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    // Judged after the transformations: a transparency chunk gives any colour
    // type an alpha channel, and a texture must then keep it.
    job->hasAlpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0;
    job->channels = png_get_channels(png, info);
    if (job->channels != static_cast<int>(kImageBytesPerPixel) ||
        png_get_rowbytes(png, info) != static_cast<size_t>(width) * kImageBytesPerPixel)
        png_error(png, "Unexpected pixel layout");

    job->pixels = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!job->pixels) png_error(png, "Out of memory");
    job->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!job->rows) png_error(png, "Out of memory");
    const size_t rowBytes = static_cast<size_t>(width) * kImageBytesPerPixel;
    for (png_uint_32 r = 0; r < height; ++r)
        job->rows[r] = job->pixels + r * rowBytes;
    job->width = width;
    job->height = height;
    job->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    job->readingRows = true;
    png_read_image(png, job->rows);
    return true;
}

bool EncodePng(PngJob* job) {
    png_structp png = job->png;
    png_infop info = job->info;
    if (setjmp(png_jmpbuf(png))) return false;

    png_set_write_fn(png, job, PngWriteCallback, PngFlushCallback);
    png_set_IHDR(png, info, job->width, job->height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    job->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * job->height));
    if (!job->rows) png_error(png, "Out of memory");
    // libpng copies each row before transforming it, so the caller's pixels stay untouched.
    for (png_uint_32 r = 0; r < job->height; ++r)
        job->rows[r] = const_cast<png_bytep>(job->source + static_cast<size_t>(r) * job->pitch);
    png_write_image(png, job->rows);
    png_write_end(png, info);
    return true;
}

void LogFailure(const char* what, TImageStream& stream, const char* why) {
    LogLine(FormatTyped("Could not %s PNG image '%s': %s", what, stream.Name(), why));
}

} // namespace

bool LoadPngImage(TImageStream& stream, uint8_t*& pixels, int& width, int& height, int& channels,
                  bool* hasAlpha, uint64_t memoryLimit, uint64_t* price, uint32_t maxSide) {
    if (price) *price = 0;
    pixels = nullptr;
    width = height = channels = 0;
    if (hasAlpha) *hasAlpha = false;

    png_byte signature[kPngSignatureBytes];
    if (stream.Read(signature, kPngSignatureBytes) != kPngSignatureBytes ||
        png_sig_cmp(signature, 0, kPngSignatureBytes) != 0) {
        LogFailure("load", stream, "not a PNG file");
        return false;
    }

    PngJob job{};
    job.stream = &stream;
    job.memoryLimit = memoryLimit;
    job.maxSide = maxSide;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, PngErrorHandler, PngWarningHandler);
    if (job.png) job.info = png_create_info_struct(job.png);
    bool ok = false;
    if (!job.png || !job.info)
        RecordMessage(&job, "Out of memory");
    else
        ok = DecodePng(&job);
    png_destroy_read_struct(job.png ? &job.png : nullptr, job.info ? &job.info : nullptr, nullptr);
    std::free(job.rows);
    if (price) *price = job.price;
    if (ok && job.rowsComplete)
        LogLine(FormatTyped("PNG image '%s': %s, left unread", stream.Name(), job.message));
    if (!ok) {
        std::free(job.pixels);
        LogFailure("load", stream, job.message);
        return false;
    }
    pixels = job.pixels;
    width = static_cast<int>(job.width);
    height = static_cast<int>(job.height);
    channels = job.channels;
    if (hasAlpha) *hasAlpha = job.hasAlpha;
    return true;
}

bool LoadPngForTexture(TImageStream& stream, uint8_t*& pixels, int& width, int& height, bool& hasAlpha,
                       uint64_t memoryLimit, uint64_t* price, uint32_t maxSide) {
    int channels = 0;
    return LoadPngImage(stream, pixels, width, height, channels, &hasAlpha, memoryLimit, price, maxSide);
}

bool SavePngImage(TImageStream& stream, const uint8_t* pixels, int width, int height, int pitch) {
    if (!pixels || width <= 0 || height <= 0 || !ImageBufferBytes(width, height) ||
        static_cast<int64_t>(pitch) < static_cast<int64_t>(width) * kImageBytesPerPixel) {
        LogLine(FormatTyped("Could not save PNG image '%s': bad image %dx%d, pitch %d", stream.Name(), width,
                            height, pitch));
        return false;
    }
    PngJob job{};
    job.stream = &stream;
    job.source = pixels;
    job.width = static_cast<png_uint_32>(width);
    job.height = static_cast<png_uint_32>(height);
    job.pitch = pitch;
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, PngErrorHandler, PngWarningHandler);
    if (job.png) job.info = png_create_info_struct(job.png);
    bool ok = false;
    if (!job.png || !job.info)
        RecordMessage(&job, "Out of memory");
    else
        ok = EncodePng(&job);
    png_destroy_write_struct(job.png ? &job.png : nullptr, job.info ? &job.info : nullptr);
    std::free(job.rows);
    if (!ok) LogFailure("save", stream, job.message);
    return ok;
}

bool SavePngForTexture(TImageStream& stream, float, int width, int height, int pitch, const uint8_t* pixels) {
    return SavePngImage(stream, pixels, width, height, pitch);
}

bool LoadPngImage(const TString& name, uint8_t*& pixels, int& width, int& height, int& channels,
                  bool* hasAlpha, uint64_t memoryLimit, uint64_t* price, uint32_t maxSide) {
    if (price) *price = 0;
    TFile file;
    if (!OpenImageFile(file, name, kFileRead)) {
        pixels = nullptr;
        width = height = channels = 0;
        if (hasAlpha) *hasAlpha = false;
        return false;
    }
    TFileImageStream stream(file, name);
    return LoadPngImage(stream, pixels, width, height, channels, hasAlpha, memoryLimit, price, maxSide);
}

bool LoadPngForTexture(const TString& name, uint8_t*& pixels, int& width, int& height, bool& hasAlpha,
                       uint64_t memoryLimit, uint64_t* price, uint32_t maxSide) {
    int channels = 0;
    return LoadPngImage(name, pixels, width, height, channels, &hasAlpha, memoryLimit, price, maxSide);
}

bool SavePngImage(const TString& name, const uint8_t* pixels, int width, int height, int pitch) {
    TFile file;
    if (!OpenImageFile(file, name, kFileWrite)) return false;
    TFileImageStream stream(file, name);
    return SavePngImage(stream, pixels, width, height, pitch);
}

bool SavePngForTexture(const TString& name, float, int width, int height, int pitch, const uint8_t* pixels) {
    return SavePngImage(name, pixels, width, height, pitch);
}

void ReleasePngPixels(uint8_t* pixels) {
    std::free(pixels);
}

} // namespace ZB50
