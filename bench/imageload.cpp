// Image decoding cost: a generated 1024x768 picture saved as PNG and as JPEG
// (quality 0.9) in memory, then decoded again and again; and the JPEG 2000
// reader's header walk, then its whole load, of a picture in 4x4 precincts
// and 4x4 code-blocks over 256x256 tiles at 1:2000 (each code-block's few
// bits a packet of its own, the walk's hardest layout). Also a 1x1 PNG whose
// compressed stream goes on with 1 GiB of zeros past its one row (1 MB).
// Prints one "name=value" figure per line, in milliseconds per decode.
#include "engine/graphics/imagestream.h"
#include "engine/graphics/jpeg2000codec.h"
#include "engine/graphics/jpeg2000price.h"
#include "engine/graphics/jpegcodec.h"
#include "engine/graphics/pngcodec.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <openjpeg.h>
#include <vector>
#include <zlib.h>

using namespace ZB50;

namespace {

// Builds its test files in memory, then times a decoder on each through one shared loop. A single
// generated picture feeds the PNG, JPEG and JPEG 2000 encoders, while the one-pixel PNG is put
// together chunk by chunk. Encoding stays outside the timed part. A failed decode replaces its own
// figure and the later ones still run; only a failed save makes the program exit with 1.
constexpr int kWidth = 1024, kHeight = 768, kRounds = 20;

// Smooth gradients with some texture, like a painted scene, so neither codec
// meets a trivially compressible image.
std::vector<uint8_t> MakePicture() {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    // The fixed seed gives the same picture in each run, so figures can be compared.
    uint32_t seed = 1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top three bits give a grain of 0 to 7. Added to 128 plus or minus 100 it stays
            // within 28 to 235, so the byte cannot wrap.
            const int grain = int(seed >> 29);
            uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
            p[0] = uint8_t(128 + 100 * std::sin(x * 0.01) + grain);
            p[1] = uint8_t(y * 255 / kHeight);
            p[2] = uint8_t((x ^ y) & 0xFF);
            // Alpha falls from 255 to 192 and starts again, which gives the alpha channel content
            // to code as well.
            p[3] = uint8_t(255 - (x + y) % 64);
        }
    return pixels;
}

// Prints the mean of kRounds calls. The first false result prints "failed" instead and drops the
// rounds already timed. Whatever decode does is counted, including the release of its pixels.
template <typename Decode> void Measure(const char* name, const std::vector<uint8_t>& file, Decode decode) {
    double total = 0;
    for (int i = 0; i < kRounds; ++i) {
        // Decoding moves the stream's position, so each round gets a new stream, made before the
        // clock starts.
        TMemoryImageStream stream(file, name);
        const auto t0 = std::chrono::steady_clock::now();
        if (!decode(stream)) {
            std::printf("%s_ms=failed\n", name);
            return;
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    std::printf("%s_ms=%.2f\n", name, total / kRounds);
}

// The length counts the data alone, but the CRC also covers the four type bytes, so start is taken
// after the length is written. Both numbers go out highest byte first: 13 bytes of data give 0, 0,
// 0, 13.
void AppendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(uint8_t(data.size() >> shift));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uLong crc = crc32(0, png.data() + start, uInt(png.size() - start));
    for (int shift = 24; shift >= 0; shift -= 8)
        png.push_back(uint8_t(crc >> shift));
}

// One RGB pixel, its stream then going on with zeros (run-length deflated,
// about a kilobyte a megabyte) to its end.
std::vector<uint8_t> MakePngWithStreamTail(uint64_t zeros) {
    std::vector<uint8_t> data, buffer(1u << 16);
    // The row is a filter byte of 0 and three colour bytes, all that a 1x1 RGB image needs.
    const std::vector<uint8_t> row = {0, 10, 20, 30}, block(1u << 20);
    z_stream z{};
    // Positive window bits select the zlib wrapper, which IDAT data must have.
    deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_RLE);
    const auto pour = [&](const uint8_t* bytes, size_t n, int flush) {
        z.next_in = const_cast<uint8_t*>(bytes);
        z.avail_in = uInt(n);
        // A full output buffer may mean that deflate holds more, so the loop repeats until a call
        // leaves room in it and no input. This also drains the Z_FINISH call, which brings no
        // input of its own.
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            data.insert(data.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0 || z.avail_in != 0);
    };
    pour(row.data(), row.size(), Z_NO_FLUSH);
    // 1 GiB takes 1024 passes over the same 1 MiB block, so only compressed bytes pile up. The
    // minimum stops a last partial block from wrapping the unsigned count below zero.
    for (uint64_t left = zeros; left > 0; left -= std::min<uint64_t>(left, block.size()))
        pour(block.data(), size_t(std::min<uint64_t>(left, block.size())), Z_NO_FLUSH);
    pour(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    AppendChunk(png, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
    AppendChunk(png, "IDAT", data);
    AppendChunk(png, "IEND", {});
    return png;
}

// The picture as opj_compress -t 256,256 -c [4,4]x6 -b 4,4 -r 2000 writes it.
std::vector<uint8_t> MakeSmallPrecinctJpeg2000(const std::vector<uint8_t>& pixels) {
    opj_image_cmptparm_t params[3] = {};
    for (opj_image_cmptparm_t& p : params) {
        p.dx = p.dy = 1;
        p.w = kWidth;
        p.h = kHeight;
        p.prec = 8;
    }
    opj_image_t* image = opj_image_create(3, params, OPJ_CLRSPC_SRGB);
    // With a sample step of 1, the image area has to equal the components' width and height.
    image->x1 = kWidth;
    image->y1 = kHeight;
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
        for (int c = 0; c < 3; ++c)
            image->comps[c].data[i] = pixels[i * 4 + size_t(2 - c)];
    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.tcp_numlayers = 1;
    cp.tcp_rates[0] = 2000;
    // Makes the encoder work to the rate above: 1024 x 768 x 3 bytes at 2000 to 1 aims at about
    // 1180 bytes.
    cp.cp_disto_alloc = 1;
    cp.tcp_mct = 1;
    cp.tile_size_on = OPJ_TRUE;
    cp.cp_tdx = cp.cp_tdy = 256;
    cp.cblockw_init = cp.cblockh_init = 4;
    // Without this bit the encoder ignores the precinct sizes set below.
    cp.csty |= 0x01;
    cp.res_spec = cp.numresolution;
    for (int r = 0; r < cp.numresolution; ++r)
        cp.prcw_init[r] = cp.prch_init[r] = 4;
    TMemoryImageStream sink;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    // The null free function leaves sink owned by this function, so its bytes outlast the stream.
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, [](void* b, OPJ_SIZE_T n, void* s) -> OPJ_SIZE_T {
        return static_cast<TImageStream*>(s)->Write(b, n);
    });
    opj_stream_set_seek_function(stream, [](OPJ_OFF_T n, void* s) -> OPJ_BOOL {
        return static_cast<TImageStream*>(s)->Seek(n, TImageStream::kFromStart);
    });
    // The steps depend on this order, and the chain stops at the first failure. The cleanup runs
    // either way, and failure is returned as an empty vector, which main tests for.
    const bool ok = opj_setup_encoder(codec, &cp, image) && opj_start_compress(codec, image, stream) &&
                    opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok ? sink.Bytes() : std::vector<uint8_t>();
}

} // namespace

int main() {
    const std::vector<uint8_t> picture = MakePicture();
    TMemoryImageStream png, jpeg;
    if (!SavePngImage(png, picture.data(), kWidth, kHeight, kWidth * 4) ||
        !SaveJpegImage(jpeg, 0.9f, kWidth, kHeight, kWidth * 4, picture.data())) {
        std::printf("save=failed\n");
        return 1;
    }
    Measure("png_1024x768", png.Bytes(), [](TImageStream& s) {
        uint8_t* pixels = nullptr;
        int w = 0, h = 0;
        bool alpha = false;
        const bool ok = LoadPngForTexture(s, pixels, w, h, alpha);
        ReleasePngPixels(pixels);
        return ok;
    });
    // The temporary file lives until Measure returns, and building it is not timed.
    Measure("png_1x1_stream_tail_1gib", MakePngWithStreamTail(uint64_t(1) << 30), [](TImageStream& s) {
        uint8_t* pixels = nullptr;
        int w = 0, h = 0;
        bool alpha = false;
        const bool ok = LoadPngForTexture(s, pixels, w, h, alpha);
        ReleasePngPixels(pixels);
        return ok;
    });
    Measure("jpeg_1024x768", jpeg.Bytes(), [](TImageStream& s) {
        uint8_t* pixels = nullptr;
        int w = 0, h = 0;
        const bool ok = LoadJpegImage(s, pixels, w, h);
        ReleaseJpegPixels(pixels);
        return ok;
    });
    const std::vector<uint8_t> j2k = MakeSmallPrecinctJpeg2000(picture);
    if (j2k.empty()) {
        std::printf("jpeg2000_save=failed\n");
        return 1;
    }
    Measure("jpeg2000_4x4_precincts_walk", j2k, [](TImageStream& s) {
        J2k::Header header;
        uint64_t needed = 0;
        // A result that tests false counts as success here. The call yields a header and a size,
        // so there are no pixels to release.
        return !J2k::CheckHeaders(s, false, {kMaxImageMemory, kMaxImageDimension}, header, needed);
    });
    Measure("jpeg2000_4x4_precincts", j2k, [](TImageStream& s) {
        uint8_t* pixels = nullptr;
        int w = 0, h = 0;
        bool alpha = false;
        const bool ok = LoadJpeg2000Image(s, pixels, w, h, alpha);
        ReleaseJpeg2000Pixels(pixels);
        return ok;
    });
    return 0;
}
