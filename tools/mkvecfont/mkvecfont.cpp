// mkvecfont: converts a TrueType (or other FreeType-readable) font into an
// "MVC4" vector font file, and optionally into a C++ source file that
// compiles the same bytes into the engine as its built-in font.
//
//   mkvecfont INPUT.ttf OUTPUT.mvec [--cpp OUTPUT.cpp]
//
// Coordinates are stored in 1/128 of a font unit with 16 font units to the em,
// y pointing down. Quadratic curves are kept as they are; cubic ones are split
// into quadratic pieces.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Code ranges the engine's fonts carry, as far as the source font has them.
constexpr std::pair<std::uint32_t, std::uint32_t> kRanges[] = {
    {0x20, 0x7E},     {0xA1, 0xFF},     {0x2C6, 0x2C6},   {0x2DC, 0x2DC},
    {0x200E, 0x2027}, {0x202A, 0x206F}, {0x20A0, 0x20CF}, {0x2100, 0x2183},
};

constexpr double kStoredUnitsPerEm = 16.0 * 128.0; // 16 font units of 1/128 each
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kRecordSize = 18;

enum Opcode : std::uint8_t {
    kOpLeftStyle = 2,
    kOpMove = 4,
    kOpLine = 5,
    kOpCurve = 6,
    kOpEnd = 8,
};

struct Point {
    double x = 0, y = 0;
};

struct Builder {
    double scale = 1.0;
    std::vector<std::uint8_t> program;
    Point pen;
    bool overflow = false;

    void PutI16(double v) {
        long r = std::lround(v * scale);
        if (r < INT16_MIN || r > INT16_MAX) overflow = true;
        r = std::clamp<long>(r, INT16_MIN, INT16_MAX);
        auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(r));
        program.push_back(static_cast<std::uint8_t>(u & 0xFF));
        program.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    // FreeType's y points up, the file's down.
    void PutPoint(const Point& p) {
        PutI16(p.x);
        PutI16(-p.y);
    }
    void Quad(const Point& c, const Point& to) {
        program.push_back(kOpCurve);
        PutPoint(c);
        PutPoint(to);
        pen = to;
    }
};

Point ToPoint(const FT_Vector* v) {
    return Point{static_cast<double>(v->x), static_cast<double>(v->y)};
}

int MoveTo(const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    b->program.push_back(kOpMove);
    b->pen = ToPoint(to);
    b->PutPoint(b->pen);
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    b->program.push_back(kOpLine);
    b->pen = ToPoint(to);
    b->PutPoint(b->pen);
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    static_cast<Builder*>(user)->Quad(ToPoint(control), ToPoint(to));
    return 0;
}

Point Lerp(const Point& a, const Point& b, double t) {
    return Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// A cubic is cut in half twice (de Casteljau) and each quarter becomes the
// quadratic whose control point is the mean of the two extrapolated ones.
void CubicPieces(Builder& b, const Point& p0, const Point& p1, const Point& p2, const Point& p3, int depth) {
    if (depth == 0) {
        Point c{(3.0 * (p1.x + p2.x) - p0.x - p3.x) / 4.0, (3.0 * (p1.y + p2.y) - p0.y - p3.y) / 4.0};
        b.Quad(c, p3);
        return;
    }
    Point a = Lerp(p0, p1, 0.5), m = Lerp(p1, p2, 0.5), c = Lerp(p2, p3, 0.5);
    Point ab = Lerp(a, m, 0.5), bc = Lerp(m, c, 0.5), mid = Lerp(ab, bc, 0.5);
    CubicPieces(b, p0, a, ab, mid, depth - 1);
    CubicPieces(b, mid, bc, c, p3, depth - 1);
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* b = static_cast<Builder*>(user);
    CubicPieces(*b, b->pen, ToPoint(c1), ToPoint(c2), ToPoint(to), 2);
    return 0;
}

struct Glyph {
    std::uint32_t code = 0;
    std::int16_t minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    std::vector<std::uint8_t> program;
};

std::int16_t ToI16(double v, double scale, bool& overflow) {
    long r = std::lround(v * scale);
    if (r < INT16_MIN || r > INT16_MAX) overflow = true;
    return static_cast<std::int16_t>(std::clamp<long>(r, INT16_MIN, INT16_MAX));
}

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// Header, records, then the programs; identical programs are stored once.
std::vector<std::uint8_t> BuildFile(const std::vector<Glyph>& glyphs) {
    std::vector<std::uint8_t> out{'M', 'V', 'C', '4'};
    PutU16(out, static_cast<std::uint32_t>(glyphs.size()));
    out.resize(kHeaderSize, 0);
    std::size_t programsAt = kHeaderSize + kRecordSize * glyphs.size();
    std::vector<std::uint8_t> programs;
    std::map<std::string, std::uint32_t> placed;
    for (const Glyph& g : glyphs) {
        auto [it, added] = placed.emplace(std::string(g.program.begin(), g.program.end()),
                                          static_cast<std::uint32_t>(programsAt + programs.size()));
        if (added) programs.insert(programs.end(), g.program.begin(), g.program.end());
        PutU32(out, g.code);
        for (std::int16_t v : {g.minX, g.maxX, g.minY, g.maxY, g.advance})
            PutU16(out, static_cast<std::uint16_t>(v));
        PutU32(out, it->second);
    }
    out.insert(out.end(), programs.begin(), programs.end());
    return out;
}

// The bytes as one string literal cut into lines. An octal escape takes all
// three digits when an octal digit follows, so the two never join; '?' is
// escaped so no trigraph can form.
bool WriteCpp(const std::string& path, const std::vector<std::uint8_t>& image, const std::string& source) {
    std::ofstream f(path, std::ios::binary);
    if (!f) return false;
    f << "// Generated by tools/mkvecfont from " << source << "; do not edit.\n"
      << "// Regenerate with: cmake --build <build dir> --target regen_default_font\n"
      << "// (DejaVu Sans, Debian fonts-dejavu-core; its licence allows redistribution.)\n\n"
      << "#include \"engine/ui/defaultfont.h\"\n\n"
      << "namespace ZB50 {\n\n"
      << "const std::size_t kDefaultFontSize = " << image.size() << ";\n\n"
      << "// One extra byte for the literal's terminating zero.\n"
      << "const char kDefaultFontImage[" << image.size() + 1 << "] =\n";
    std::string line;
    for (std::size_t i = 0; i < image.size(); ++i) {
        unsigned char c = image[i];
        bool nextIsOctalDigit = i + 1 < image.size() && image[i + 1] >= '0' && image[i + 1] <= '7';
        if (c == '\\' || c == '"') {
            line += '\\';
            line += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F && c != '?') {
            line += static_cast<char>(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, nextIsOctalDigit ? "\\%03o" : "\\%o", c);
            line += esc;
        }
        if (line.size() >= 100 || i + 1 == image.size()) {
            f << "    \"" << line << "\"\n";
            line.clear();
        }
    }
    f << "    ;\n\n} // namespace ZB50\n";
    return static_cast<bool>(f);
}

std::string BaseName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv) {
    std::string input, output, cppOut;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--cpp" && i + 1 < argc) {
            cppOut = argv[++i];
        } else if (input.empty()) {
            input = a;
        } else if (output.empty()) {
            output = a;
        } else {
            input.clear();
            break;
        }
    }
    if (input.empty() || output.empty()) {
        std::fprintf(stderr, "usage: mkvecfont INPUT.ttf OUTPUT.mvec [--cpp OUTPUT.cpp]\n");
        return 2;
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "mkvecfont: FreeType did not start\n");
        return 1;
    }
    if (FT_New_Face(library, input.c_str(), 0, &face) != 0 || !FT_IS_SCALABLE(face)) {
        std::fprintf(stderr, "mkvecfont: %s is not a scalable font\n", input.c_str());
        FT_Done_FreeType(library);
        return 1;
    }

    const double scale = kStoredUnitsPerEm / face->units_per_EM;
    FT_Outline_Funcs funcs{};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;

    std::vector<Glyph> glyphs;
    bool overflow = false;
    int failed = 0;
    for (auto [first, last] : kRanges) {
        for (std::uint32_t code = first; code <= last; ++code) {
            FT_UInt index = FT_Get_Char_Index(face, code);
            if (index == 0) continue;
            if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
                face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
                ++failed;
                continue;
            }
            Glyph g;
            g.code = code;
            FT_Outline& outline = face->glyph->outline;
            g.advance = ToI16(static_cast<double>(face->glyph->metrics.horiAdvance), scale, overflow);
            Builder b;
            b.scale = scale;
            if (outline.n_points > 0) {
                FT_BBox box;
                FT_Outline_Get_BBox(&outline, &box);
                g.minX = ToI16(static_cast<double>(box.xMin), scale, overflow);
                g.maxX = ToI16(static_cast<double>(box.xMax), scale, overflow);
                g.minY = ToI16(-static_cast<double>(box.yMax), scale, overflow);
                g.maxY = ToI16(-static_cast<double>(box.yMin), scale, overflow);
                b.program = {kOpLeftStyle, 1};
                if (FT_Outline_Decompose(&outline, &funcs, &b) != 0) {
                    ++failed;
                    continue;
                }
            }
            b.program.push_back(kOpEnd);
            overflow = overflow || b.overflow;
            g.program = std::move(b.program);
            glyphs.push_back(std::move(g));
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    if (overflow) {
        std::fprintf(stderr, "mkvecfont: coordinates out of the 16-bit range\n");
        return 1;
    }
    if (glyphs.empty() || glyphs.size() > 0xFFFF) {
        std::fprintf(stderr, "mkvecfont: %zu glyphs; nothing written\n", glyphs.size());
        return 1;
    }
    std::vector<std::uint8_t> image = BuildFile(glyphs);
    std::ofstream f(output, std::ios::binary);
    f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!f) {
        std::fprintf(stderr, "mkvecfont: cannot write %s\n", output.c_str());
        return 1;
    }
    f.close();
    if (!cppOut.empty() && !WriteCpp(cppOut, image, BaseName(input))) {
        std::fprintf(stderr, "mkvecfont: cannot write %s\n", cppOut.c_str());
        return 1;
    }
    std::printf("mkvecfont: %zu glyphs, %zu bytes%s\n", glyphs.size(), image.size(),
                failed ? " (some glyphs could not be loaded)" : "");
    return 0;
}
