#include "engine/graphics/jpegcodec.h"

#include "engine/graphics/fileimagestream.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace ZB50 {

namespace {

constexpr float kJpegQualityScale = 100.0f;
// A progressive or multi-scan file may bring any number of scans of a few
// bytes each: stopped past a few hundred, as libjpeg-turbo advises. Real files
// have a dozen or so.
constexpr int kMaxJpegScans = 500;
constexpr char kTooManyScans[] = "more than 500 scans";
constexpr uint8_t kFullInk = 255;

struct JpegErrorManager {
    jpeg_error_mgr pub; // first, so the library's pointer is ours
    jmp_buf jump;
    const TImageStream* stream;    // names the file in warnings
    char message[JMSG_LENGTH_MAX]; // the error that ended the work
};

// Library warnings go to the log with the file they are about.
void JpegOutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    const TImageStream* stream = reinterpret_cast<JpegErrorManager*>(cinfo->err)->stream;
    LogLine(FormatTyped("JPEG image '%s': %s", stream->Name(), text));
}

// Keeps the message for the caller's one line, then returns to the call that
// armed the recovery point; the caller destroys the library object and
// releases what it allocated.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void ArmErrors(JpegErrorManager& err, const TImageStream* stream, j_common_ptr cinfo) {
    cinfo->err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.output_message = JpegOutputMessage;
    err.stream = stream;
    err.message[0] = '\0';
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
    uint32_t maxSide;
    const char* refusal; // our own reason, when the library raised no error
    char reason[160];    // a refusal with figures, pointed to by refusal
    uint64_t memoryLimit;
    uint64_t needed; // above memoryLimit: refused for its size
    bool priced;     // the header was read and needed is within the limit
    bool cmyk;       // decoded as inks, converted here
    jpeg_progress_mgr progress;
    int scan;            // the last one priced
    uint64_t work;       // of every scan so far
    uint64_t workBudget; // for the file's bytes
    // A progressive file's point transform (Al) each coefficient of each
    // component was last coded at, -1 before its first scan.
    int8_t coefBits[MAX_COMPONENTS][DCTSIZE2];
};

[[noreturn]] void RefuseWith(JpegLoadJob* job, const char* refusal) {
    job->refusal = refusal;
    std::longjmp(job->err.jump, 1);
}

// What one block of a scan costs the library, in steps (about a nanosecond
// each on the machine the figures were measured on), from the scan's header.
// Arithmetic coding decodes a decision for each coefficient of the band even
// with no data behind it (a refinement also looks back from the band's end for
// the block's last nonzero coefficient), so its price is the band's; Huffman
// coding skips empty blocks in runs, and its decoded data is paid by the bytes.
uint64_t BlockSteps(j_decompress_ptr cinfo) {
    const bool arithmetic = cinfo->arith_code;
    if (!cinfo->progressive_mode)
        // A sequential scan decodes whole blocks whatever its header says.
        return arithmetic
                   ? kJpegArithDcFirst + kJpegArithAcFirst + kJpegArithAcFirstCoefs * (DCTSIZE2 - 1) / 4
                   : kJpegHuffmanDcFirst + kJpegHuffmanAcFirst;
    const bool refine = cinfo->Ah != 0;
    const int start = std::clamp(cinfo->Ss, 0, DCTSIZE2 - 1),
              end = std::clamp(cinfo->Se, start, DCTSIZE2 - 1);
    if (start == 0) {
        if (arithmetic) return refine ? kJpegArithDcRefine : kJpegArithDcFirst;
        return refine ? kJpegHuffmanDcRefine : kJpegHuffmanDcFirst;
    }
    const uint64_t band = uint64_t(end - start + 1);
    if (arithmetic)
        return refine ? kJpegArithAcRefine + kJpegArithAcRefineCoefs * band / 4 + kJpegArithLookBack * end / 4
                      : kJpegArithAcFirst + kJpegArithAcFirstCoefs * band / 4;
    return refine ? kJpegHuffmanAcRefine + kJpegHuffmanAcRefineCoefs * band / 4 : kJpegHuffmanAcFirst;
}

// Successive approximation as encoders write it: a coefficient's first scan
// (Ah 0), then refinements each starting at the bit the last one left (Ah the
// last Al), a component's AC only after its DC. The library warns about
// anything else and decodes it, so a file could refine the same bits of every
// block without end; refused at that scan instead. Each coefficient is then
// coded at most 1 + 13 times.
void FollowProgression(JpegLoadJob* job) {
    const j_decompress_ptr cinfo = &job->cinfo;
    if (!cinfo->progressive_mode) return;
    const int start = std::clamp(cinfo->Ss, 0, DCTSIZE2 - 1), end = std::clamp(cinfo->Se, start, DCTSIZE2 - 1);
    for (int i = 0; i < cinfo->comps_in_scan; ++i) {
        const int component = std::clamp(cinfo->cur_comp_info[i]->component_index, 0, MAX_COMPONENTS - 1);
        const int id = cinfo->cur_comp_info[i]->component_id;
        int8_t* bits = job->coefBits[component];
        char what[96] = "";
        if (start > 0 && bits[0] < 0)
            std::snprintf(what, sizeof what, "component %d has AC coefficients before its DC", id);
        for (int coef = start; !what[0] && coef <= end; ++coef) {
            if (bits[coef] < 0 && cinfo->Ah != 0)
                std::snprintf(what, sizeof what, "component %d refines coefficient %d, never coded", id, coef);
            else if (bits[coef] >= 0 && cinfo->Ah == 0)
                std::snprintf(what, sizeof what, "component %d codes coefficient %d a second time", id, coef);
            else if (bits[coef] >= 0 && cinfo->Ah != bits[coef])
                std::snprintf(what, sizeof what, "component %d refines coefficient %d from bit %d, left at %d", id,
                              coef, cinfo->Ah, bits[coef]);
            else
                bits[coef] = static_cast<int8_t>(std::clamp(cinfo->Al, 0, 127));
        }
        if (!what[0]) continue;
        std::snprintf(job->reason, sizeof job->reason, "a bogus progression at scan %d: %s", job->scan, what);
        RefuseWith(job, job->reason);
    }
}

// The library calls this between steps of its input, and the first time with
// a new scan number before it decodes any of that scan: the scan is priced
// whole then, from its header.
void PriceScans(j_common_ptr common) {
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* job = static_cast<JpegLoadJob*>(cinfo->client_data);
    if (cinfo->input_scan_number == job->scan) return;
    job->scan = cinfo->input_scan_number;
    if (job->scan > kMaxJpegScans) RefuseWith(job, kTooManyScans);
    FollowProgression(job);
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo->comps_in_scan; ++i)
        blocks +=
            uint64_t(cinfo->cur_comp_info[i]->width_in_blocks) * cinfo->cur_comp_info[i]->height_in_blocks;
    job->work += blocks * BlockSteps(cinfo);
    if (job->work > job->workBudget) {
        std::snprintf(
            job->reason, sizeof job->reason,
            "its scans walk too many blocks (%llu steps by scan %d, above the %llu its %llu bytes allow)",
            static_cast<unsigned long long>(job->work), job->scan,
            static_cast<unsigned long long>(job->workBudget),
            static_cast<unsigned long long>((job->workBudget - kJpegWorkFloor) / kJpegWorkPerByte));
        RefuseWith(job, job->reason);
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

// One ink over white: 255 where there is none.
uint8_t Cover(unsigned ink, unsigned black) {
    return static_cast<uint8_t>(((kFullInk - ink) * (kFullInk - black) + kFullInk / 2) / kFullInk);
}

// A row of cyan, magenta, yellow and black, in place, to engine pixels.
// Adobe's files store each ink inverted.
void InksToBgra(uint8_t* row, size_t count, bool inverted) {
    const uint8_t flip = inverted ? kFullInk : 0;
    for (uint8_t* p = row; p != row + count * kImageBytesPerPixel; p += kImageBytesPerPixel) {
        const unsigned c = p[0] ^ flip, m = p[1] ^ flip, y = p[2] ^ flip, k = p[3] ^ flip;
        p[0] = Cover(y, k);
        p[1] = Cover(m, k);
        p[2] = Cover(c, k);
        p[3] = 0xFF;
    }
}

bool DecodeJpeg(JpegLoadJob* job) {
    j_decompress_ptr cinfo = &job->cinfo;
    ArmErrors(job->err, job->stream, reinterpret_cast<j_common_ptr>(cinfo));
    if (setjmp(job->err.jump)) return false;

    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kJpegHeaderMemory;
    cinfo->client_data = job;
    job->progress.progress_monitor = PriceScans;
    cinfo->progress = &job->progress;
    SetJpegFileSource(cinfo, job->stream);
    jpeg_read_header(cinfo, TRUE);
    job->width = cinfo->image_width;
    job->height = cinfo->image_height;
    if (cinfo->image_width > job->maxSide || cinfo->image_height > job->maxSide) {
        std::snprintf(job->reason, sizeof job->reason, "%ux%u is above the side limit of %u",
                      cinfo->image_width, cinfo->image_height, job->maxSide);
        job->refusal = job->reason;
        return false;
    }
    const uint64_t imageBytes = ImageBufferBytes(cinfo->image_width, cinfo->image_height, UINT64_MAX);
    if (!imageBytes) {
        job->refusal = "image too large";
        return false;
    }
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr:
        cinfo->out_color_space = JCS_EXT_BGRA; // 4-byte pixels, the fourth byte 255
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = JCS_CMYK; // 4 bytes a pixel too, converted in place
        job->cmyk = true;
        break;
    default:
        // In the library's words too, as it would refuse the conversion.
        std::snprintf(job->reason, sizeof job->reason,
                      "Unsupported color conversion request: %d colour components of no known colour space",
                      cinfo->num_components);
        job->refusal = job->reason;
        return false;
    }
    const bool wholeImage = cinfo->progressive_mode || cinfo->comps_in_scan < cinfo->num_components;
    job->needed = imageBytes + (wholeImage ? CoefficientBytes(cinfo) : 0);
    if (job->needed > job->memoryLimit) return false;
    job->priced = true;
    // The first scan's header came with the image's.
    PriceScans(reinterpret_cast<j_common_ptr>(cinfo));
    // The library's own allocations, the coefficient buffers above included,
    // stay within what the pixels leave; it has no backing store to spill to
    // (and takes 0 for no limit).
    cinfo->mem->max_memory_to_use = std::max<long>(static_cast<long>(job->memoryLimit - imageBytes), 1);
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
        if (job->cmyk) InksToBgra(row, cinfo->output_width, cinfo->saw_Adobe_marker);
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
    ArmErrors(job->err, job->stream, reinterpret_cast<j_common_ptr>(cinfo));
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
                   uint64_t* price, uint32_t maxSide) {
    if (price) *price = 0;
    pixels = nullptr;
    width = height = 0;
    JpegLoadJob job{};
    job.stream = &stream;
    job.memoryLimit = memoryLimit;
    job.maxSide = maxSide;
    std::memset(job.coefBits, -1, sizeof job.coefBits);
    job.workBudget =
        kJpegWorkFloor + kJpegWorkPerByte * static_cast<uint64_t>(std::max<int64_t>(stream.Size(), 0));
    const bool ok = DecodeJpeg(&job);
    jpeg_destroy_decompress(&job.cinfo); // harmless on a never-created (zeroed) object
    if (price && job.priced) *price = job.needed;
    if (ok) {
        pixels = job.pixels;
        width = static_cast<int>(job.width);
        height = static_cast<int>(job.height);
        return true;
    }
    delete[] job.pixels;
    TString why;
    if (job.refusal)
        why = job.refusal;
    else if (job.needed > memoryLimit)
        why = ImageMemoryRefusal(job.width, job.height, job.needed, memoryLimit);
    else if (job.err.message[0])
        why = job.err.message;
    else
        why = "the decoder stopped";
    LogLine(FormatTyped("Could not load JPEG image '%s': %s", stream.Name(), why));
    return false;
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
    if (!ok)
        LogLine(FormatTyped("Could not save JPEG image '%s': %s", stream.Name(),
                            job.err.message[0] ? job.err.message : "the encoder stopped"));
    return ok;
}

bool LoadJpegImage(const TString& name, uint8_t*& pixels, int& width, int& height, uint64_t memoryLimit,
                   uint64_t* price, uint32_t maxSide) {
    if (price) *price = 0;
    TFile file;
    if (!OpenImageFile(file, name, kFileRead)) {
        pixels = nullptr;
        width = height = 0;
        return false;
    }
    TFileImageStream stream(file, name);
    return LoadJpegImage(stream, pixels, width, height, memoryLimit, price, maxSide);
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
