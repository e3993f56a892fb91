#include "engine/graphics/jpegcodec.h"

#include "engine/graphics/fileimagestream.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <new>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace ZB50 {

namespace {

constexpr float kJpegQualityScale = 100.0f;
// A progressive or multi-scan file may bring any number of scans of a few
// bytes each, and the library walks every block of a scan's components for
// each: stopped past a few hundred scans, as libjpeg-turbo advises, or past
// the walk of a hundred scans of a whole image at the memory limit. Real files
// have a dozen scans or so.
constexpr int kMaxJpegScans = 500;
constexpr char kTooManyScans[] = "more than 500 scans";
constexpr uint64_t kMaxJpegScanBlocks = 100ull * (kMaxImageMemory / (kImageBytesPerPixel * DCTSIZE2));

struct JpegErrorManager {
    jpeg_error_mgr pub; // first, so the library's pointer is ours
    jmp_buf jump;
};

// Library messages, warnings included, go to the log as they are.
void JpegOutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    LogLine(FormatTyped("%s", text));
}

// Logs the message, then returns to the call that armed the recovery point;
// the caller destroys the library object and releases what it allocated.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

void ArmErrors(jpeg_error_mgr& pub, j_common_ptr cinfo) {
    cinfo->err = jpeg_std_error(&pub);
    pub.error_exit = JpegErrorExit;
    pub.output_message = JpegOutputMessage;
}

// Source manager over the stream, in blocks of kJpegBlockBytes.
struct JpegSource {
    jpeg_source_mgr pub;
    TImageStream* stream;
    JOCTET* buffer;
    bool startOfFile;
};

void InitSource(j_decompress_ptr cinfo) {
    reinterpret_cast<JpegSource*>(cinfo->src)->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    size_t got = src->stream->Read(src->buffer, kJpegBlockBytes);
    if (got == 0) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A cut-short file: end the image here and let the library fill the rest.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = got;
    src->startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    while (static_cast<size_t>(count) > src->pub.bytes_in_buffer) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void SetJpegFileSource(j_decompress_ptr cinfo, TImageStream* stream) {
    auto* src = static_cast<JpegSource*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                    JPOOL_PERMANENT, sizeof(JpegSource)));
    src->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kJpegBlockBytes));
    src->stream = stream;
    src->startOfFile = true;
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInputBuffer;
    src->pub.skip_input_data = SkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    cinfo->src = &src->pub;
}

// Destination manager over the stream; a short write is an error, so a full
// disk or a closed file fails the save instead of leaving a cut-off file
// reported as written.
struct JpegDestination {
    jpeg_destination_mgr pub;
    TImageStream* stream;
    JOCTET* buffer;
};

void InitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegBlockBytes;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    if (dest->stream->Write(dest->buffer, kJpegBlockBytes) != kJpegBlockBytes)
        ERREXIT(cinfo, JERR_FILE_WRITE);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegBlockBytes;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
    const size_t left = kJpegBlockBytes - dest->pub.free_in_buffer;
    if (left && dest->stream->Write(dest->buffer, left) != left) ERREXIT(cinfo, JERR_FILE_WRITE);
}

void SetJpegFileDestination(j_compress_ptr cinfo, TImageStream* stream) {
    auto* dest = static_cast<JpegDestination*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegDestination)));
    dest->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kJpegBlockBytes));
    dest->stream = stream;
    dest->pub.init_destination = InitDestination;
    dest->pub.empty_output_buffer = EmptyOutputBuffer;
    dest->pub.term_destination = TermDestination;
    cinfo->dest = &dest->pub;
}

// State kept across the library's longjmp, as plain data in the caller's
// frame; the functions that call setjmp hold nothing with a destructor.
struct JpegLoadJob {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    TImageStream* stream;
    uint8_t* pixels;
    JDIMENSION width;
    JDIMENSION height;
    const char* refusal; // our own reason, when the library raised no error
    uint64_t memoryLimit;
    uint64_t needed; // above memoryLimit: refused for its size
    bool priced;     // the header was read and needed is within the limit
    jpeg_progress_mgr progress;
    int scan;            // the last one counted
    uint64_t scanBlocks; // blocks of every scan so far
};

// The library calls this between steps of its input; a new scan number means
// the scan it has begun is to be walked.
void CountScans(j_common_ptr common) {
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* job = static_cast<JpegLoadJob*>(cinfo->client_data);
    if (cinfo->input_scan_number == job->scan) return;
    job->scan = cinfo->input_scan_number;
    for (int i = 0; i < cinfo->comps_in_scan; ++i)
        job->scanBlocks +=
            uint64_t(cinfo->cur_comp_info[i]->width_in_blocks) * cinfo->cur_comp_info[i]->height_in_blocks;
    if (job->scan > kMaxJpegScans || job->scanBlocks > kMaxJpegScanBlocks) {
        job->refusal = job->scan > kMaxJpegScans ? kTooManyScans : "its scans walk too many blocks";
        std::longjmp(job->err.jump, 1);
    }
}

// The whole-image coefficient buffers a progressive or multi-scan file keeps
// for every component, as the library sizes them: 64 coefficients a block,
// blocks rounded up to the component's sampling.
uint64_t CoefficientBytes(j_decompress_ptr cinfo) {
    uint64_t bytes = 0;
    for (int i = 0; i < cinfo->num_components; ++i) {
        const jpeg_component_info& c = cinfo->comp_info[i];
        const uint64_t h = std::max(c.h_samp_factor, 1), v = std::max(c.v_samp_factor, 1);
        bytes +=
            (c.width_in_blocks + h - 1) / h * h * ((c.height_in_blocks + v - 1) / v * v) * sizeof(JBLOCK);
    }
    return bytes;
}

bool DecodeJpeg(JpegLoadJob* job) {
    j_decompress_ptr cinfo = &job->cinfo;
    ArmErrors(job->err.pub, reinterpret_cast<j_common_ptr>(cinfo));
    if (setjmp(job->err.jump)) return false;

    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kJpegHeaderMemory;
    cinfo->client_data = job;
    job->progress.progress_monitor = CountScans;
    cinfo->progress = &job->progress;
    SetJpegFileSource(cinfo, job->stream);
    jpeg_read_header(cinfo, TRUE);
    const uint64_t imageBytes = ImageBufferBytes(cinfo->image_width, cinfo->image_height, UINT64_MAX);
    if (!imageBytes) {
        job->refusal = "image too large";
        return false;
    }
    const bool wholeImage = cinfo->progressive_mode || cinfo->comps_in_scan < cinfo->num_components;
    job->width = cinfo->image_width;
    job->height = cinfo->image_height;
    job->needed = imageBytes + (wholeImage ? CoefficientBytes(cinfo) : 0);
    if (job->needed > job->memoryLimit) return false;
    job->priced = true;
    // The library's own allocations, the coefficient buffers above included,
    // stay within what the pixels leave; it has no backing store to spill to
    // (and takes 0 for no limit).
    cinfo->mem->max_memory_to_use = std::max<long>(static_cast<long>(job->memoryLimit - imageBytes), 1);
    cinfo->out_color_space = JCS_EXT_BGRA; // 4-byte pixels, the fourth byte 255
    jpeg_start_decompress(cinfo);
    const uint64_t bytes = ImageBufferBytes(cinfo->output_width, cinfo->output_height, UINT64_MAX);
    if (bytes != imageBytes || cinfo->output_components != static_cast<int>(kImageBytesPerPixel)) {
        job->refusal = "unexpected output layout";
        return false;
    }
    job->pixels = new (std::nothrow) uint8_t[bytes];
    if (!job->pixels) {
        job->refusal = "out of memory";
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(cinfo->output_width) * kImageBytesPerPixel;
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = job->pixels + cinfo->output_scanline * rowBytes;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
            job->refusal = "decoder stalled";
            return false;
        }
    }
    job->width = cinfo->output_width;
    job->height = cinfo->output_height;
    jpeg_finish_decompress(cinfo);
    return true;
}

struct JpegSaveJob {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    TImageStream* stream;
    const uint8_t* pixels;
    int width;
    int height;
    int pitch;
    int quality;
};

bool EncodeJpeg(JpegSaveJob* job) {
    j_compress_ptr cinfo = &job->cinfo;
    ArmErrors(job->err.pub, reinterpret_cast<j_common_ptr>(cinfo));
    if (setjmp(job->err.jump)) return false;

    jpeg_create_compress(cinfo);
    SetJpegFileDestination(cinfo, job->stream);
    cinfo->image_width = static_cast<JDIMENSION>(job->width);
    cinfo->image_height = static_cast<JDIMENSION>(job->height);
    cinfo->input_components = kImageBytesPerPixel;
    cinfo->in_color_space = JCS_EXT_BGRX; // blue, green, red; the fourth byte ignored
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, job->quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(job->pixels + static_cast<size_t>(cinfo->next_scanline) * job->pitch);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

} // namespace

bool LoadJpegImage(TImageStream& stream, uint8_t*& pixels, int& width, int& height, uint64_t memoryLimit,
                   uint64_t* price) {
    if (price) *price = 0;
    pixels = nullptr;
    width = height = 0;
    JpegLoadJob job{};
    job.stream = &stream;
    job.memoryLimit = memoryLimit;
    const bool ok = DecodeJpeg(&job);
    jpeg_destroy_decompress(&job.cinfo); // harmless on a never-created (zeroed) object
    if (price && job.priced) *price = job.needed;
    if (!ok) {
        delete[] job.pixels;
        if (job.needed > memoryLimit)
            LogLine(FormatTyped("Could not load JPEG image '%s': %s", stream.Name(),
                                ImageMemoryRefusal(job.width, job.height, job.needed, memoryLimit)));
        else if (job.refusal)
            LogLine(FormatTyped("Could not load JPEG image '%s': %s", stream.Name(), job.refusal));
        else
            LogLine(FormatTyped("Could not load JPEG image '%s'", stream.Name()));
        return false;
    }
    pixels = job.pixels;
    width = static_cast<int>(job.width);
    height = static_cast<int>(job.height);
    return true;
}

bool SaveJpegImage(TImageStream& stream, float quality, int width, int height, int pitch,
                   const uint8_t* pixels) {
    if (!pixels || width <= 0 || height <= 0 || !ImageBufferBytes(width, height) ||
        static_cast<int64_t>(pitch) < static_cast<int64_t>(width) * kImageBytesPerPixel) {
        LogLine(FormatTyped("Could not save JPEG image '%s': bad image %dx%d, pitch %d", stream.Name(), width,
                            height, pitch));
        return false;
    }
    // Out-of-range or NaN qualities would make the conversion undefined.
    if (!(quality >= 0.0f)) quality = 0.0f;
    if (quality > 1.0f) quality = 1.0f;
    JpegSaveJob job{};
    job.stream = &stream;
    job.pixels = pixels;
    job.width = width;
    job.height = height;
    job.pitch = pitch;
    job.quality = static_cast<int>(quality * kJpegQualityScale);
    const bool ok = EncodeJpeg(&job);
    jpeg_destroy_compress(&job.cinfo);
    if (!ok) LogLine(FormatTyped("Could not save JPEG image '%s'", stream.Name()));
    return ok;
}

bool LoadJpegImage(const TString& name, uint8_t*& pixels, int& width, int& height, uint64_t memoryLimit,
                   uint64_t* price) {
    if (price) *price = 0;
    TFile file;
    if (!OpenImageFile(file, name, kFileRead)) {
        pixels = nullptr;
        width = height = 0;
        return false;
    }
    TFileImageStream stream(file, name);
    return LoadJpegImage(stream, pixels, width, height, memoryLimit, price);
}

bool SaveJpegImage(const TString& name, float quality, int width, int height, int pitch,
                   const uint8_t* pixels) {
    TFile file;
    if (!OpenImageFile(file, name, kFileWrite)) return false;
    TFileImageStream stream(file, name);
    return SaveJpegImage(stream, quality, width, height, pitch, pixels);
}

void ReleaseJpegPixels(uint8_t* pixels) {
    delete[] pixels;
}

} // namespace ZB50
