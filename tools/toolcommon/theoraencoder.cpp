/*
 * Encodes frames painted by a callback into an Ogg Theora stream held in memory. EncodeTheora
 * writes the headers first, then has fill paint each frame, submits the planes and moves the
 * resulting packets through the Ogg stream into the output. RgbToYuv is a separate helper that
 * gives such callbacks their plane values.
 */
#include "tools/toolcommon/theoraencoder.h"

#include <algorithm>
#include <ogg/ogg.h>
#include <theora/theoraenc.h>

namespace toolcommon {

namespace {

// Without flush, libogg hands out a page only once it has gathered enough data; with it, whatever
// is pending comes out. The page points into the stream's own buffers, so it is copied before the
// next call.
void AppendPages(std::vector<uint8_t>& out, ogg_stream_state& os, bool flush) {
    ogg_page page;
    while ((flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) > 0) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
}

uint8_t Clamp(double v) {
    // Adding a half makes the truncating cast round to nearest; 254.7 becomes 255.2 and is held at
    // 255.
    return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}

} // namespace

void RgbToYuv(double r, double g, double b, uint8_t& y, uint8_t& u, uint8_t& v) {
    y = Clamp(16 + 65.481 * r + 128.553 * g + 24.966 * b);
    u = Clamp(128 - 37.797 * r - 74.203 * g + 112.0 * b);
    v = Clamp(128 + 112.0 * r - 93.786 * g - 18.214 * b);
}

std::vector<uint8_t> EncodeTheora(int width, int height, int frames, int fps, int quality, uint32_t serial,
                                  const std::function<void(int frame, YuvFrame& planes)>& fill) {
    std::vector<uint8_t> out;
    th_info ti;
    th_info_init(&ti);
    ti.frame_width = ti.pic_width = static_cast<ogg_uint32_t>(width);
    ti.frame_height = ti.pic_height = static_cast<ogg_uint32_t>(height);
    ti.pixel_fmt = TH_PF_420;
    ti.fps_numerator = static_cast<ogg_uint32_t>(fps);
    ti.fps_denominator = 1;
    ti.aspect_numerator = ti.aspect_denominator = 1;
    ti.quality = quality;
    th_enc_ctx* enc = th_encode_alloc(&ti);
    th_info_clear(&ti);
    if (!enc) return out;
    th_comment tc;
    th_comment_init(&tc);
    ogg_stream_state os;
    ogg_stream_init(&os, static_cast<int>(serial));
    ogg_packet op;
    if (th_encode_flushheader(enc, &tc, &op) > 0) {
        ogg_stream_packetin(&os, &op);
        // The first header packet must sit alone on the opening page. The flush after the
        // remaining headers likewise makes frame data start on a fresh page.
        AppendPages(out, os, true);
    }
    while (th_encode_flushheader(enc, &tc, &op) > 0)
        ogg_stream_packetin(&os, &op);
    AppendPages(out, os, true);

    const int cw = width / 2, ch = height / 2;
    // Shared by all frames: fill finds the previous picture still in the planes, and zeros on the
    // first call.
    std::vector<uint8_t> y(static_cast<size_t>(width) * height), u(static_cast<size_t>(cw) * ch),
        v(static_cast<size_t>(cw) * ch);
    for (int f = 0; f < frames; ++f) {
        YuvFrame planes{width, height, y.data(), u.data(), v.data()};
        fill(f, planes);
        th_ycbcr_buffer buf = {{width, height, width, y.data()}, {cw, ch, cw, u.data()}, {cw, ch, cw, v.data()}};
        th_encode_ycbcr_in(enc, buf);
        // The flag is true just for the last frame and marks the end of the stream on its final
        // packet.
        while (th_encode_packetout(enc, f + 1 == frames, &op) > 0)
            ogg_stream_packetin(&os, &op);
        AppendPages(out, os, false);
    }
    AppendPages(out, os, true);
    th_encode_free(enc);
    th_comment_clear(&tc);
    ogg_stream_clear(&os);
    return out;
}

} // namespace toolcommon
