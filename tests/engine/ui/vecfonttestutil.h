#pragma once

// Builders of small vector fonts and outline programs for the font and glyph
// renderer tests.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ZB50::test {

// An outline program written opcode by opcode; coordinates in font units.
class ProgramBuilder {
public:
    ProgramBuilder& Fill(std::uint8_t style = 1) { return Op(2).Byte(style); }
    ProgramBuilder& NewSlot() { return Op(1); }
    ProgramBuilder& Move(float x, float y) { return Op(4).Coord(x).Coord(y); }
    ProgramBuilder& Line(float x, float y) { return Op(5).Coord(x).Coord(y); }
    ProgramBuilder& Curve(float cx, float cy, float x, float y) {
        return Op(6).Coord(cx).Coord(cy).Coord(x).Coord(y);
    }
    ProgramBuilder& Colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return Op(7).Byte(r).Byte(g).Byte(b);
    }
    ProgramBuilder& End() { return Op(8); }
    // A closed axis-aligned rectangle.
    ProgramBuilder& Rect(float x0, float y0, float x1, float y1) {
        return Move(x0, y0).Line(x1, y0).Line(x1, y1).Line(x0, y1).Line(x0, y0);
    }
    ProgramBuilder& Byte(std::uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    ProgramBuilder& Op(std::uint8_t op) { return Byte(op); }
    ProgramBuilder& Coord(float v) {
        auto raw = static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 128.0f));
        bytes.push_back(static_cast<std::uint8_t>(raw & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(raw >> 8));
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};

struct GlyphSpec {
    std::uint32_t code = 0;
    float minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    std::vector<std::uint8_t> program{8};
};

inline void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

inline void PutValue(std::vector<std::uint8_t>& out, float v) {
    PutU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 128.0f)));
}

// A complete "MVC4" image: header, records in the given order, programs.
inline std::vector<std::uint8_t> BuildFont(const std::vector<GlyphSpec>& glyphs) {
    std::vector<std::uint8_t> out{'M', 'V', 'C', '4'};
    PutU16(out, static_cast<std::uint32_t>(glyphs.size()));
// g++ 12 takes the vector's first allocation for its size after growing
// (-Wstringop-overflow), a false positive of its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
    out.resize(12, 0);
#pragma GCC diagnostic pop
    std::uint32_t at = static_cast<std::uint32_t>(12 + 18 * glyphs.size());
    std::vector<std::uint8_t> programs;
    for (const GlyphSpec& g : glyphs) {
        PutU32(out, g.code);
        for (float v : {g.minX, g.maxX, g.minY, g.maxY, g.advance})
            PutValue(out, v);
        PutU32(out, at + static_cast<std::uint32_t>(programs.size()));
        programs.insert(programs.end(), g.program.begin(), g.program.end());
    }
    out.insert(out.end(), programs.begin(), programs.end());
    return out;
}

} // namespace ZB50::test
