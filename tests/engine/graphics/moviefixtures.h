#pragma once

// Theora movies made in memory by the libraries' own encoders: frames of
// four flat quadrants, any chroma layout and frame rate, optionally behind a
// Vorbis stream.

#include <algorithm>
#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <theora/theoraenc.h>
#include <vector>
#include <vorbis/vorbisenc.h>

namespace ZB50::test {

using Bytes = std::vector<uint8_t>;
using Yuv = std::array<uint8_t, 3>;

constexpr Yuv kWhite = {235, 128, 128};
constexpr Yuv kBlack = {16, 128, 128};
constexpr Yuv kRed = {81, 90, 240};
constexpr Yuv kBlue = {41, 240, 110};
constexpr Yuv kGreen = {145, 54, 34};
constexpr int kTheoraSerial = 0x7e0a;
constexpr int kVorbisSerial = 0x50f1;

// A frame of four quadrants: top-left, top-right, bottom-left, bottom-right.
using Frame = std::array<Yuv, 4>;
inline Frame Flat(Yuv c) {
    return {c, c, c, c};
}

struct MovieSpec {
    int size = 32;  // the width, a multiple of 16
    int height = 0; // a multiple of 16; 0: square
    // A picture smaller than the frame, at an offset from the top left;
    // 0: the whole frame. An offset of -1 centres it as encoders do.
    int pictureWidth = 0, pictureHeight = 0;
    int pictureX = -1, pictureY = -1;
    // Every frame a pattern that differs from pixel to pixel in each plane,
    // in place of the quadrants.
    bool textured = false;
    th_pixel_fmt format = TH_PF_420;
    ogg_uint32_t fpsNum = 25, fpsDen = 1;
    std::vector<Frame> frames;
    bool vorbisFirst = false; // a Vorbis header stream before the Theora one
    bool theora = true;
};

inline void AppendPages(Bytes& out, ogg_stream_state& os, bool flush) {
    ogg_page page;
    while ((flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) > 0) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
}

// Encodes the movie with the libraries themselves; beginning pages first, as
// Ogg requires, then the rest of the headers, then the frames.
inline Bytes MakeMovie(const MovieSpec& spec) {
    Bytes out;
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    ogg_stream_state vs;
    ogg_packet vh[3];
    if (spec.vorbisFirst) {
        vorbis_info_init(&vi);
        EXPECT_EQ(vorbis_encode_init_vbr(&vi, 1, 44100, 0.1f), 0);
        vorbis_comment_init(&vc);
        vorbis_analysis_init(&vd, &vi);
        vorbis_analysis_headerout(&vd, &vc, &vh[0], &vh[1], &vh[2]);
        ogg_stream_init(&vs, kVorbisSerial);
        ogg_stream_packetin(&vs, &vh[0]);
        AppendPages(out, vs, true);
    }

    th_info ti;
    th_info_init(&ti);
    const int width = spec.size, height = spec.height ? spec.height : spec.size;
    ti.frame_width = ti.pic_width = ogg_uint32_t(width);
    ti.frame_height = ti.pic_height = ogg_uint32_t(height);
    if (spec.pictureWidth > 0) {
        ti.pic_width = ogg_uint32_t(spec.pictureWidth);
        ti.pic_height = ogg_uint32_t(spec.pictureHeight);
        // Centred on an even offset, as libtheora's example encoder places it.
        const auto centred = [](int frame, int picture, int given) {
            return ogg_uint32_t(given >= 0 ? given : ((frame - picture) / 2) & ~1);
        };
        ti.pic_x = centred(width, spec.pictureWidth, spec.pictureX);
        ti.pic_y = centred(height, spec.pictureHeight, spec.pictureY);
    }
    ti.pixel_fmt = spec.format;
    ti.fps_numerator = spec.fpsNum;
    ti.fps_denominator = spec.fpsDen;
    ti.aspect_numerator = ti.aspect_denominator = 1;
    ti.quality = 63;
    th_enc_ctx* enc = spec.theora ? th_encode_alloc(&ti) : nullptr;
    ogg_stream_state ts;
    ogg_stream_init(&ts, kTheoraSerial);
    th_comment tc;
    th_comment_init(&tc);
    ogg_packet op;
    if (enc) {
        EXPECT_GT(th_encode_flushheader(enc, &tc, &op), 0);
        ogg_stream_packetin(&ts, &op);
        AppendPages(out, ts, true);
    }
    if (spec.vorbisFirst) {
        ogg_stream_packetin(&vs, &vh[1]);
        ogg_stream_packetin(&vs, &vh[2]);
        AppendPages(out, vs, true);
    }
    if (enc) {
        while (th_encode_flushheader(enc, &tc, &op) > 0)
            ogg_stream_packetin(&ts, &op);
        AppendPages(out, ts, true);

        const int cw = spec.format == TH_PF_444 ? width : width / 2;
        const int ch = spec.format == TH_PF_420 ? height / 2 : height;
        for (size_t f = 0; f < spec.frames.size(); ++f) {
            std::vector<uint8_t> planes[3] = {Bytes(size_t(width) * size_t(height)), Bytes(size_t(cw * ch)),
                                              Bytes(size_t(cw * ch))};
            th_ycbcr_buffer buf;
            for (int p = 0; p < 3; ++p) {
                const int w = p ? cw : width, h = p ? ch : height;
                for (int r = 0; r < h; ++r)
                    for (int c = 0; c < w; ++c)
                        planes[p][size_t(r * w + c)] =
                            spec.textured ? uint8_t(p ? 40 + (c * (p == 1 ? 23 : 7) + r * (p == 1 ? 5 : 29)) % 176
                                                      : 16 + (c * 11 + r * 37 + int(f) * 3) % 220)
                                          : spec.frames[f][size_t((2 * r / h) * 2 + 2 * c / w)][size_t(p)];
                buf[p] = {w, h, w, planes[p].data()};
            }
            EXPECT_EQ(th_encode_ycbcr_in(enc, buf), 0);
            while (th_encode_packetout(enc, f + 1 == spec.frames.size(), &op) > 0)
                ogg_stream_packetin(&ts, &op);
            AppendPages(out, ts, false);
        }
        AppendPages(out, ts, true);
        th_encode_free(enc);
    }
    th_comment_clear(&tc);
    th_info_clear(&ti);
    ogg_stream_clear(&ts);
    if (spec.vorbisFirst) {
        ogg_stream_clear(&vs);
        vorbis_dsp_clear(&vd);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
    }
    return out;
}

// The numbers of the Theora stream's frames that are key frames.
inline std::vector<int> KeyFrames(const Bytes& movie) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(movie.size()));
    std::copy(movie.begin(), movie.end(), buffer);
    ogg_sync_wrote(&sync, long(movie.size()));
    ogg_stream_state stream;
    ogg_stream_init(&stream, kTheoraSerial);
    std::vector<int> keys;
    int frame = 0;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) == 1) {
            const int key = th_packet_iskeyframe(&packet);
            if (key < 0) continue; // a header
            if (key == 1) keys.push_back(frame);
            ++frame;
        }
    }
    ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return keys;
}

// A movie's pictures as libtheora's own decoder gives them (th_decode), cut
// to the picture region of its header and converted to blue, green, red and
// alpha bytes by BT.601 studio range in floating point: the reference for the
// decoder's conversion.
struct DecodedPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> bgra;
};
inline std::vector<DecodedPicture> ReferencePictures(const Bytes& movie) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(movie.size()));
    std::copy(movie.begin(), movie.end(), buffer);
    ogg_sync_wrote(&sync, long(movie.size()));
    ogg_stream_state stream;
    ogg_stream_init(&stream, kTheoraSerial);
    th_info info;
    th_info_init(&info);
    th_comment comment;
    th_comment_init(&comment);
    th_setup_info* setup = nullptr;
    th_dec_ctx* dec = nullptr;
    std::vector<DecodedPicture> pictures;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        if (ogg_page_serialno(&page) != kTheoraSerial) continue;
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) == 1) {
            if (!dec) {
                if (th_decode_headerin(&info, &comment, &setup, &packet) == 0) {
                    dec = th_decode_alloc(&info, setup);
                    EXPECT_NE(dec, nullptr);
                    if (!dec) break;
                } else {
                    continue;
                }
            }
            ogg_int64_t granule = 0;
            if (th_decode_packetin(dec, &packet, &granule) < 0) continue;
            th_ycbcr_buffer planes;
            th_decode_ycbcr_out(dec, planes);
            const int xShift = info.pixel_fmt == TH_PF_444 ? 0 : 1;
            const int yShift = info.pixel_fmt == TH_PF_420 ? 1 : 0;
            DecodedPicture picture;
            picture.width = int(info.pic_width);
            picture.height = int(info.pic_height);
            for (int i = 0; i < picture.height; ++i) {
                for (int j = 0; j < picture.width; ++j) {
                    const int x = int(info.pic_x) + j, y = int(info.pic_y) + i;
                    const double l = 1.164 * (planes[0].data[y * planes[0].stride + x] - 16);
                    const int cx = x >> xShift, cy = y >> yShift;
                    const double u = planes[1].data[cy * planes[1].stride + cx] - 128.0;
                    const double v = planes[2].data[cy * planes[2].stride + cx] - 128.0;
                    for (double c : {l + 2.018 * u, l - 0.391 * u - 0.813 * v, l + 1.596 * v})
                        picture.bgra.push_back(uint8_t(std::clamp(c + 0.5, 0.0, 255.0)));
                    picture.bgra.push_back(255);
                }
            }
            pictures.push_back(std::move(picture));
        }
    }
    if (dec) th_decode_free(dec);
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return pictures;
}

// The movie with the frame size of its Theora header set to the given
// macroblock counts (the picture inside stays as it was); the page holding the
// header gets its checksum again.
inline Bytes WithMacroblocks(Bytes movie, uint16_t across, uint16_t down) {
    static const uint8_t kHeader[] = {0x80, 't', 'h', 'e', 'o', 'r', 'a'};
    constexpr size_t kWidthAt = sizeof kHeader + 3; // behind the version
    const auto it = std::search(movie.begin(), movie.end(), std::begin(kHeader), std::end(kHeader));
    EXPECT_NE(it, movie.end());
    if (it == movie.end()) return movie;
    const size_t at = size_t(it - movie.begin()) + kWidthAt;
    movie[at] = uint8_t(across >> 8);
    movie[at + 1] = uint8_t(across);
    movie[at + 2] = uint8_t(down >> 8);
    movie[at + 3] = uint8_t(down);
    // The page that holds the header begins at the last capture pattern before it.
    size_t offset = at;
    while (offset > 0 && !(movie[offset] == 'O' && movie[offset + 1] == 'g' && movie[offset + 2] == 'g' &&
                           movie[offset + 3] == 'S'))
        --offset;
    ogg_page page;
    // The header page: recompute its checksum in place.
    page.header = movie.data() + offset;
    page.header_len = 27 + movie[offset + 26];
    page.body = page.header + page.header_len;
    page.body_len = 0;
    for (int i = 0; i < movie[offset + 26]; ++i)
        page.body_len += movie[offset + 27 + size_t(i)];
    ogg_page_checksum_set(&page);
    return movie;
}

} // namespace ZB50::test
