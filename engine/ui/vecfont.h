#pragma once

// Vector fonts: ".mvec" files with the magic "MVC4" holding, for every
// character, its metrics and its outline as a short drawing program (run by
// TQfMiniVecDraw). Metrics and coordinates are font units of 1/128, y down.
// Fonts come from one process-wide cache (GetVectorFont) and live until the
// program ends.

#include "engine/platform/tstring.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ZB50 {

// The glyph box (ascent plus descent) fills this much of a line box; the rest
// is the margin above and below it.
constexpr float kGlyphBoxFraction = 0.8f;
constexpr float kLineTopMargin = 0.15f;
constexpr float kLineBottomMargin = 0.05f;

// 1 - top margin - bottom margin; the layout sizes runs with it.
float GetGlyphBoxFraction();

// One outline program with its bounds. A program is only read inside its
// bytes. sourceId names the image the bytes live in for as long as the
// program runs: a font's serial, never reused, so the glyph renderer may cache
// the shape under it; 0 marks a shape built in memory, which is never cached.
struct TVecOutline {
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    std::uint64_t sourceId = 0;
    const char* sourceName = nullptr; // the font's name, for log lines

    explicit operator bool() const { return bytes != nullptr && size > 0; }
};

// Lines and curves one glyph's outline may hold: the shipped fonts need under
// a hundred; a font with a longer outline is refused, which bounds the edges
// one glyph gives the scan converter.
constexpr int kMaxOutlineSegments = 2048;

class TVecFont {
public:
    // Builds the font over a file image, which the font keeps. A wrong magic
    // gives an empty font silently; a damaged file (glyph table, an outline
    // offset or an outline program outside the file, an unknown opcode)
    // gives an empty font and a log line naming it, as does an outline of
    // more than kMaxOutlineSegments lines and curves.
    explicit TVecFont(std::vector<std::uint8_t> fileImage, const TString& name = TString());
    TVecFont(const TVecFont&) = delete;
    TVecFont& operator=(const TVecFont&) = delete;

    int GetCount() const { return mCount; }
    // Glyph index of a code, or -1.
    int FindGlyph(std::uint32_t code) const;

    float GetAscent() const { return mAscent; }
    float GetDescent() const { return mDescent; }
    // Record values in font units; 0 for an index outside the font.
    float GetMinX(int index) const;
    float GetMaxX(int index) const;
    float GetAdvance(int index) const;
    // The vertical squeeze that keeps a tall glyph inside the line box; 1.0 for
    // an index outside the font.
    float GetGlyphScale(int index) const;
    // The glyph's program, running to the end of the file; empty for an index
    // outside the font.
    TVecOutline GetOutline(int index) const;
    // The margin above (top) or below the glyph box of a line, in font units.
    float GetMargin(bool top) const;

    // What building the font held, priced by its check from the file's size
    // and glyph count: the image, the check's answer per byte and its walk
    // (an offset per opcode, grown as a list), the codes and scales per
    // glyph. The fuzz target checks the load against it.
    std::uint64_t GetPricedBytes() const;

private:
    bool Validate(const TString& name);
    std::int16_t RecordI16(int index, int field) const;
    std::uint32_t RecordU32(int index, int field) const;

    std::vector<std::uint8_t> mImage;
    int mCount = 0;
    std::vector<std::uint32_t> mCodes;
    std::vector<float> mFitScales;
    float mAscent = 0.0f;
    float mDescent = 0.0f;
    std::uint64_t mSerial = 0;
    TString mName;
};

// The largest font file read. The glyph table alone can take 1.2 MB (65,535
// records); outlines of a few hundred bytes a glyph keep even a full font far
// below this, and the shipped fonts are under 100 KB. A larger file is refused
// before anything is allocated for it.
constexpr std::uint32_t kMaxFontFileBytes = 16u << 20;
// Font names the cache remembers, and font files it reads, at most.
constexpr std::size_t kMaxFontNames = 1024;
constexpr std::size_t kMaxFontFiles = 256;

// The font for a virtual file name (or "__DEFAULT"), loaded on first request
// and cached under that name for good, failures included; may be null (out of
// memory). Names that lead to one file share its font, and the file is read
// once; every name that leads to no font file shares the fallback font
// ("fonts/default.mvec", else the built-in image), with one log line a name
// (saying why, for a file that is refused: a folder, device or pipe, a file
// larger than kMaxFontFileBytes). Past kMaxFontNames names a new name is
// looked up on every request and logs nothing; past kMaxFontFiles files a
// name leading to a file not yet read gets the fallback font.
TVecFont* GetVectorFont(const TString& name);

// How the cache reaches font files: the reader reads a name's file whole,
// false when it cannot be opened or is refused; the locator names the file a
// name leads to, empty for none. The defaults go through the virtual file
// system and take regular files only; the default locator names a file by
// what it is (a disk file's device and inode), so every spelling of one file
// (letter case, "assets/" prefixes, "::" paths through links or /proc) leads
// to one font. The default reader reads a file without the font magic no
// further than its header.
// Tests serve files through a reader of their own (null puts the defaults
// back); without a locator of its own each name is then a file of its own.
using TFontFileReader = std::function<bool(const TString& name, std::vector<std::uint8_t>& bytes)>;
using TFontFileLocator = std::function<std::string(const TString& name)>;
void SetFontFileReader(TFontFileReader reader, TFontFileLocator locator = nullptr);
bool ReadFontFile(const TString& name, std::vector<std::uint8_t>& bytes);

// Empties the cache (shutdown and tests). Outline pointers handed out before
// become invalid.
void FreeVectorFonts();

} // namespace ZB50
