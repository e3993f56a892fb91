// Makes the binary media of the engine showcase from nothing: images drawn
// from formulas, tones from sine waves, a movie of moving colour bars. The
// output is the same on every run, so the build can regenerate it freely.
//
//   mkshowcase <output folder>

#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <jpeglib.h>
#include <ogg/ogg.h>
#include <png.h>
#include <string>
#include <vector>
#include <vorbis/vorbisenc.h>

#include "tools/toolcommon/colour.h"
#include "tools/toolcommon/theoraencoder.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Channels nominally run from 0 to 1. Shaders may overshoot, because Byte clamps them.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
};

struct Image {
    int width, height;
    std::vector<uint8_t> rgba; // rows top to bottom, 4 bytes a pixel
    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
};

// Clamps before scaling, as a value above 1 would not fit the byte; adding 0.5 rounds to nearest,
// so 0.5 becomes 128.
uint8_t Byte(double v) {
    return uint8_t(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
}

// Calls shade once per pixel at the pixel's centre, so the first is at (0.5, 0.5). Coordinates are
// in pixels from the top-left corner with y downwards, and the shaders in main are written for
// that.
Image Paint(int w, int h, const std::function<Rgba(double x, double y)>& shade) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba c = shade(x + 0.5, y + 0.5);
            uint8_t* p = &img.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = Byte(c.r), p[1] = Byte(c.g), p[2] = Byte(c.b), p[3] = Byte(c.a);
        }
    return img;
}

// Coverage of a shape edge at signed distance d (negative inside), one pixel wide.
double Cover(double d) {
    // Exactly on the edge the coverage is 0.5. It reaches 1 half a pixel inside and 0 half a pixel
    // outside, which gives shapes a smooth rim without extra samples.
    return std::clamp(0.5 - d, 0.0, 1.0);
}

// Signed distance to a box with its corner at the origin. abs folds the four quarters into one,
// and qx and qy measure how far the point lies beyond the box shrunk by radius. On the left edge
// of a 200 x 48 box with radius 14.4, at (0, 24), qx is 14.4 and qy is -9.6, so the result is 0.
// At (0, 0) both are 14.4 and the result is about 5.96, outside the rounded corner. radius must
// not exceed half the shorter side.
double RoundedBoxDistance(double x, double y, double w, double h, double radius) {
    const double qx = std::abs(x - w / 2) - (w / 2 - radius);
    const double qy = std::abs(y - h / 2) - (h / 2 - radius);
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

Rgba Hsv(double h, double s, double v) {
    const toolcommon::Rgb c = toolcommon::Hsv(h, s, v);
    return {c.r, c.g, c.b};
}

bool WritePng(const fs::path& path, const Image& img) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must be set before the first write call;
    // the branch then releases both structs and the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < img.height; ++y)
        png_write_row(png, &img.rgba[size_t(y) * size_t(img.width) * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a failed close counts as a failed write.
    return std::fclose(f) == 0;
}

bool WriteJpeg(const fs::path& path, const Image& img, int quality) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(img.width);
    cinfo.image_height = JDIMENSION(img.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set above; the quality comes
    // after, or the defaults would replace it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(img.width) * 3);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop. JPEG has no alpha,
    // so each row is first copied down to three bytes a pixel.
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* src = &img.rgba[size_t(cinfo.next_scanline) * size_t(img.width) * 4];
        for (int x = 0; x < img.width; ++x)
            std::copy_n(src + x * 4, 3, &row[size_t(x) * 3]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}

using Bytes = std::vector<uint8_t>;

// Moves finished pages from the stream to out. Without flush, pages come out only once enough data
// has gathered; with it, a part-filled page is forced out as well. The page points into memory
// owned by the stream, so header and body are copied before the next call.
void AppendPages(Bytes& out, ogg_stream_state& os, bool flush) {
    ogg_page page;
    while ((flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) > 0) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
}

bool WriteBytes(const fs::path& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the expression, so the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

// Stereo samples, interleaved, -1..1.
Bytes EncodeVorbis(const std::vector<float>& stereo, int rate) {
    Bytes out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // A refused setup returns no bytes, and Writer::Raw treats empty data as a failure.
    if (vorbis_encode_init_vbr(&vi, 2, rate, 0.3f) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // A fixed serial number keeps the file the same from run to run.
    ogg_stream_init(&os, 0x5ca1e);
    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
    ogg_stream_packetin(&os, &h0);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    // Flushing here ends the page after the three headers, since Vorbis requires audio to begin on
    // a fresh page.
    AppendPages(out, os, true);
    const size_t frames = stereo.size() / 2;
    constexpr size_t kChunk = 4096;
    for (size_t done = 0;; done += kChunk) {
        // done is capped at frames so the unsigned subtraction can't wrap. One second at 44100
        // frames gives ten chunks of 4096, one of 3140, and then n = 0 for the closing pass.
        const size_t n = std::min(kChunk, frames - std::min(done, frames));
        if (n == 0) {
            // Writing zero samples tells the encoder that the stream ends. The loop below must
            // still run after it to collect the last blocks, which is why the break stands at the
            // bottom.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; ++i) {
                buf[0][i] = stereo[(done + i) * 2];
                buf[1][i] = stereo[(done + i) * 2 + 1];
            }
            vorbis_analysis_wrote(&vd, int(n));
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // No packet is asked for here: the block goes through the bitrate manager, which hands
            // packets out below.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                AppendPages(out, os, false);
            }
        }
        if (n == 0) break;
    }
    AppendPages(out, os, true);
    ogg_stream_clear(&os);
    // Released in the reverse order of setup, since the block and the analysis state refer to what
    // was set up before them.
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

constexpr int kRate = 44100;

// Samples wave at kRate and puts the same value in both channels. Time is worked out from the
// index and not summed up, so rounding errors don't build in long sounds.
std::vector<float> Tone(double seconds, const std::function<double(double t)>& wave) {
    const size_t frames = size_t(seconds * kRate);
    std::vector<float> out(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const float v = float(wave(double(i) / kRate));
        out[i * 2] = out[i * 2 + 1] = v;
    }
    return out;
}

// A Theora movie of colour bars sliding by, 4:2:0.
Bytes EncodeMovie(int width, int height, int frames, int fps) {
    // Studio-range YUV of six bars: white, yellow, cyan, green, magenta, red.
    static const uint8_t kBars[6][3] = {{235, 128, 128}, {210, 16, 146},  {170, 166, 16},
                                        {145, 54, 34},   {106, 202, 222}, {81, 90, 240}};
    return toolcommon::EncodeTheora(width, height, frames, fps, 48, 0x7e0a,
                                    [&](int f, toolcommon::YuvFrame& planes) {
                                        // The bars move one full width over the movie, so it loops
                                        // without a jump. With width 160 and 250 frames, frame 125
                                        // has shift 80, and its left edge shows bar 80 * 6 / 160 =
                                        // 3, the green one.
                                        const int shift = f * width / frames;
                                        auto bar = [&](int x) { return kBars[((x + shift) * 6 / width) % 6]; };
                                        // Chroma planes are half size both ways, so width and
                                        // height should be even. A chroma sample takes the colour
                                        // at twice its column; rows don't matter, as the bars are
                                        // vertical.
                                        const int cw = width / 2, ch = height / 2;
                                        for (int r = 0; r < height; ++r)
                                            for (int c = 0; c < width; ++c)
                                                planes.y[size_t(r * width + c)] = bar(c)[0];
                                        for (int r = 0; r < ch; ++r)
                                            for (int c = 0; c < cw; ++c) {
                                                planes.u[size_t(r * cw + c)] = bar(c * 2)[1];
                                                planes.v[size_t(r * cw + c)] = bar(c * 2)[2];
                                            }
                                    });
}

// A button face: rounded box with a vertical sheen and a rim.
Image ButtonFace(int w, int h, Rgba base, double light) {
    return Paint(w, h, [=](double x, double y) {
        const double d = RoundedBoxDistance(x, y, w, h, h * 0.3);
        // light sets the slope of the shading. At 1 the face runs from about 1.1 at the top to
        // 0.75 at the bottom; at -0.5 it starts near 0.575 and brightens downwards, which makes
        // the button look pushed in.
        const double sheen = 0.75 + 0.35 * (1 - y / h) * light;
        // Darkens the outer 2.5 pixels inside the edge.
        const double rim = d > -2.5 ? 0.6 : 1.0;
        return Rgba{base.r * sheen * rim, base.g * sheen * rim, base.b * sheen * rim, Cover(d)};
    });
}

Image Disc(int size, Rgba c, double ring) {
    return Paint(size, size, [=](double x, double y) {
        // The radius stops one pixel short of the image border, which leaves room for the soft
        // edge.
        const double r = size / 2.0;
        const double d = std::hypot(x - r, y - r) - (r - 1);
        Rgba out = c;
        // Despite its name, ring gives the radius of a filled white dot as a share of r: 0.4 on a
        // 40-pixel disc is 8 pixels, and 0 draws no dot.
        if (ring > 0 && std::hypot(x - r, y - r) < r * ring) out = {1, 1, 1, 1};
        out.a = Cover(d);
        return out;
    });
}

// Writes files below root and remembers whether one failed. A failure is reported and the run goes
// on, so one pass lists the files that couldn't be written and main turns ok into the exit code.
struct Writer {
    fs::path root;
    bool ok = true;
    void Png(const std::string& name, const Image& img) { Check(name, WritePng(Path(name), img)); }
    void Jpeg(const std::string& name, const Image& img) { Check(name, WriteJpeg(Path(name), img, 88)); }
    void Raw(const std::string& name, const Bytes& bytes) {
        Check(name, !bytes.empty() && WriteBytes(Path(name), bytes));
    }
    fs::path Path(const std::string& name) {
        const fs::path p = root / name;
        // Made on demand, so names may hold subfolders that don't exist yet.
        fs::create_directories(p.parent_path());
        return p;
    }
    void Check(const std::string& name, bool written) {
        if (!written) {
            std::fprintf(stderr, "mkshowcase: cannot write %s\n", (root / name).c_str());
            ok = false;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkshowcase <output folder>\n");
        return 2;
    }
    Writer out{argv[1]};

    out.Jpeg("images/background.jpg", Paint(1024, 768, [](double x, double y) {
                 const double t = y / 768.0;
                 // The sine depends on x + y, so the stripes run diagonally and repeat about every
                 // 126 units of that sum.
                 const double stripe = 0.04 * std::sin((x + y) * 0.05);
                 return Rgba{0.05 + 0.05 * t + stripe, 0.12 + 0.3 * t + stripe, 0.3 + 0.25 * t + stripe};
             }));
    out.Png(
        "images/panel.png", Paint(480, 320, [](double x, double y) {
            const double d = RoundedBoxDistance(x, y, 480, 320, 24);
            const double rim = d > -4 ? 1.0 : 0.0;
            // The rim is opaque and the inside has alpha 0.85, so what lies behind a panel shows
            // through faintly.
            return Rgba{0.1 + 0.8 * rim, 0.1 + 0.7 * rim, 0.2 + 0.3 * rim, Cover(d) * (0.85 + 0.15 * rim)};
        }));
    out.Png("images/logo.png", Paint(256, 128, [](double x, double y) {
                // Halving x turns the circles into ellipses twice as wide as high, which fills the
                // 256 x 128 image.
                const double r = std::hypot((x - 128) / 2, y - 64);
                const Rgba c = Hsv(r / 64.0, 0.7, 1.0);
                // The cosine makes rings by moving the alpha factor between 0.2 and 1.
                return Rgba{c.r, c.g, c.b, Cover(r - 62) * (0.6 + 0.4 * std::cos(r * 0.5))};
            }));

    // Push button: normal, pressed, roll-over.
    out.Png("images/button/normal.png", ButtonFace(200, 48, {0.25, 0.45, 0.85}, 1.0));
    out.Png("images/button/pressed.png", ButtonFace(200, 48, {0.15, 0.3, 0.6}, -0.5));
    out.Png("images/button/rollover.png", ButtonFace(200, 48, {0.4, 0.6, 1.0}, 1.0));
    // Toggle and radio: off, on, roll-over off, roll-over on.
    const char* kLayers[4] = {"off", "on", "off_over", "on_over"};
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i means on and bit 1 means roll-over, so the order of kLayers must stay off,
        // on, off_over, on_over.
        const bool on = i & 1, over = i & 2;
        const double lift = over ? 0.25 : 0.0;
        out.Png(std::string("images/toggle/") + kLayers[i] + ".png", Paint(40, 40, [=](double x, double y) {
                    const double d = RoundedBoxDistance(x, y, 40, 40, 8);
                    // The mark is a diagonal band. It is added to red and green but not to blue,
                    // so it comes out yellow once Byte has clamped it.
                    const double check = on && std::abs(x - y) < 4 && x > 8 && x < 32 ? 1.0 : 0.0;
                    return Rgba{0.3 + lift + check, 0.3 + lift + check, 0.35 + lift, Cover(d)};
                }));
        out.Png(std::string("images/radio/") + kLayers[i] + ".png",
                Disc(40, {0.3 + lift, 0.5 + lift, 0.3 + lift}, on ? 0.4 : 0.0));
    }
    out.Png("images/slider/rail.png", ButtonFace(320, 12, {0.35, 0.35, 0.4}, 0.5));
    out.Png("images/slider/thumb.png", ButtonFace(20, 32, {0.9, 0.7, 0.2}, 1.0));
    out.Png("images/textedit.png", ButtonFace(320, 40, {0.92, 0.92, 0.95}, 0.2));

    // Eight frames of a spinning ball for the animated sprite, one file each
    // and side by side in one strip for the animation file.
    auto ball = [](int f, double x, double y) {
        // An eighth of a turn per frame, so the frame after the last would equal the first and the
        // spin loops.
        const double angle = f * 2 * kPi / 8;
        const double dx = x - 32, dy = y - 32;
        const double r = std::hypot(dx, dy);
        // atan2 can be negative and fmod keeps the sign, so 4 pi is added first to make the angle
        // positive. Half of the circle gets 1.0 and the other half 0.3.
        const double segment = std::fmod(std::atan2(dy, dx) + angle + 4 * kPi, 2 * kPi) < kPi ? 1.0 : 0.3;
        return Rgba{0.95 * segment, 0.35, 0.25 + 0.5 * (1 - segment), Cover(r - 30)};
    };
    for (int f = 0; f < 8; ++f)
        out.Png("images/ball/frame" + std::to_string(f) + ".png",
                Paint(64, 64, [=](double x, double y) { return ball(f, x, y); }));
    out.Png("images/ball/strip.png", Paint(512, 64, [=](double x, double y) {
                // Picks the 64-pixel cell and then shifts x back into it: x = 100.5 falls in frame
                // 1 at 36.5.
                const int f = std::min(7, int(x / 64));
                return ball(f, x - f * 64, y);
            }));
    out.Png("images/spark.png", Paint(32, 32, [](double x, double y) {
                const double r = std::hypot(x - 16, y - 16) / 16;
                // Clamping before the square matters in the corners, where r exceeds 1 and the
                // square would make the alpha rise again.
                return Rgba{1, 0.9, 0.6, std::pow(std::clamp(1 - r, 0.0, 1.0), 2)};
            }));

    // Fifty small icons for the atlas: four shapes in varied hues and sizes.
    for (int i = 0; i < 50; ++i) {
        // 7 and 25 share no factor, so the sizes 24 to 48 each come up twice in the fifty icons:
        // 24, 31, 38, 45, 27 and so on.
        const int size = 24 + (i * 7) % 25;
        const Rgba c = Hsv(i / 50.0, 0.8, 0.95);
        const int shape = i % 4;
        char name[64];
        std::snprintf(name, sizeof name, "atlas/icon%02d.png", i);
        out.Png(name, Paint(size, size, [=](double x, double y) {
                    const double h = size / 2.0, dx = std::abs(x - h), dy = std::abs(y - h);
                    double d = 0;
                    switch (shape) {
                    case 0:
                        d = std::hypot(dx, dy) - (h - 1);
                        break;
                    case 1:
                        d = std::max(dx, dy) - (h - 2);
                        break;
                    case 2:
                        // This sum grows faster than true distance across a slanted side, so the
                        // diamond's edge is a little sharper than the circle's.
                        d = (dx + dy) - (h - 1);
                        break;
                    default:
                        // A triangle pointing down, as y grows downwards. The second term is its
                        // flat top, (h - 2) / 2 above the centre; the first, mirrored by dx, gives
                        // the two slanted sides, which meet h - 2 below it.
                        d = std::max(dx * 0.866 + (y - h) * 0.5, -(y - h)) - (h - 2) * 0.5;
                        break;
                    }
                    return Rgba{c.r, c.g, c.b, Cover(d)};
                }));
    }

    // Music: a slow four-chord loop; the effects: short decaying blips.
    const double kChords[4][3] = {
        {261.63, 329.63, 392.0}, {220.0, 261.63, 329.63}, {174.61, 220.0, 261.63}, {196.0, 246.94, 293.66}};
    out.Raw("sound/music.ogg", EncodeVorbis(Tone(8.0,
                                                 [&](double t) {
                                                     // Two seconds a chord, so four chords fill the eight
                                                     // seconds. At t = 5 this is chord 2 with local = 1.
                                                     const int chord = int(t / 2.0) % 4;
                                                     const double local = std::fmod(t, 2.0);
                                                     // Rises from silence in an eighth of a second, then
                                                     // falls to 0.2 by the chord's end. Starting at zero
                                                     // hides the jump in pitch between chords.
                                                     const double env =
                                                         std::min(1.0, local * 8) * (1 - local / 2.5);
                                                     double s = 0;
                                                     for (double hz : kChords[chord])
                                                         s += std::sin(2 * kPi * hz * t);
                                                     // Three sines sum to at most 3, so the factor keeps
                                                     // the peak below 0.54, well within the -1..1 range.
                                                     return 0.18 * env * s;
                                                 }),
                                            kRate));
    out.Raw("sound/click.ogg",
            EncodeVorbis(
                Tone(0.12, [](double t) { return 0.6 * std::exp(-t * 40) * std::sin(2 * kPi * 1000 * t); }),
                kRate));
    out.Raw("sound/rollover.ogg",
            EncodeVorbis(
                Tone(0.1, [](double t) { return 0.3 * std::exp(-t * 30) * std::sin(2 * kPi * 660 * t); }),
                kRate));
    out.Raw("sound/tone440.ogg",
            EncodeVorbis(Tone(1.0, [](double t) { return 0.5 * std::sin(2 * kPi * 440 * t); }), kRate));

    // 250 frames at 25 a second make ten seconds, and the even sides suit the halved chroma
    // planes.
    out.Raw("movies/bars.ogv", EncodeMovie(160, 128, 250, 25));
    return out.ok ? 0 : 1;
}
