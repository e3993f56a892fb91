#pragma once

// Laid-out rich text: a markup string with a default font, size, colour, box
// and alignment, broken into lines of styled runs, measured in quarter
// pixels, hit-tested for links and drawn glyph by glyph with the vector
// fonts through the glyph renderer. Layout happens on every effective
// change, never while drawing.

#include "engine/platform/color.h"
#include "engine/platform/rect.h"
#include "engine/platform/tstring.h"
#include "engine/ui/markup.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZB50 {

class TQfMiniVecDraw;
class TVecDrawTarget;
class TVecFont;

// Text flags.
constexpr int kTextCenter = 1;
constexpr int kTextRight = 2;
constexpr int kTextVCenter = 4;
constexpr int kTextBottom = 8;
constexpr int kTextNoWrap = 16;

// What one text's layout keeps at most: lines, and styled runs over all its
// lines. A text that would need more is laid out up to there and the rest
// left out, with a log line; at a width of one pixel every character is a
// line, and each line and run costs a few hundred bytes.
constexpr int kTextMaxLines = 16384;
constexpr int kTextMaxRuns = 65536;

// The font a text falls back to for characters its own font lacks.
constexpr const char* kTextFallbackFont = "fonts/default.mvec";

struct TTextRun {
    TVecFont* font = nullptr;
    TString homeFont;   // the run's own face while it borrows the fallback font
    float scale = 0.0f; // quarter pixels per font unit
    int size = 0;
    int baseline = 0; // quarter pixels
    TColor colour;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool cursor = false;
    // A soft hyphen drawn because the line broke at it.
    bool hyphen = false;
    int first = 0;
    int last = -2;  // inclusive; -2 while open
    int startX = 0; // pixels from the line's origin
    int endX = 0;
    TString linkId;
    TColor linkColour;
    float outlineSize = 0.0f;
    TColor outlineColour;
    int track = kTrackNarrow;
    int tabPos = 0; // quarter pixels, 0 for none
    int fontIndex = 0;
};

struct TTextLine {
    int height = 0;
    float outlineSize = 0.0f; // largest of its wide-track runs
    int baseline = 0;         // quarter pixels
    int anchorX = 0;
    float shiftX = 0.0f;
    std::vector<TTextRun> runs;
};

class TTextGraphic {
public:
    TTextGraphic(const TString& text, int width, int height, int flags, const TString& fontName, int size,
                 const TColor& colour);
    TTextGraphic(const TTextGraphic&) = delete;
    TTextGraphic& operator=(const TTextGraphic&) = delete;
    virtual ~TTextGraphic();

    // A new graphic, laid out at once.
    static std::unique_ptr<TTextGraphic> Create(const TString& text, int width, int height, int flags,
                                                const TString& fontName, int size, const TColor& colour);

    // Position is the top left in pixels; the target (a texture drawn into
    // in memory) or none for the screen.
    virtual void Draw(float x, float y, float heightLimit, float scale, float alpha, TVecDrawTarget* target);

    // Each lays out again only when the value changes.
    void SetText(const TString& text);
    void SetColor(const TColor& colour);
    void SetRotation(float degrees, float centreX, float centreY);
    void SetLineSpacing(int pixels) { mSpacing = pixels; }
    void SetDrawFlags(bool replace, bool accumulate) {
        mReplace = replace;
        mAccumulate = accumulate;
    }

    void Layout();
    // How many times the lines were laid out, so a caller can tell a skipped
    // change from one that laid out again.
    std::uint64_t GetLayoutCount() const { return mLayouts; }

    const TString& GetText() const { return mText; }
    const TColor& GetColor() const { return mColour; }
    int GetLineCount() const { return static_cast<int>(mLines.size()); }
    const TTextLine& GetLine(int index) const { return *mLines[static_cast<size_t>(index)]; }
    int GetLineSpacing() const { return mSpacing; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    int GetSize() const { return mSize; }
    int GetTotalHeight() const { return mTotalHeight; }
    float GetLeftEdge() const { return mLeftEdge; }
    float GetRightEdge() const { return mRightEdge; }

    bool HasGlyph(uint32_t code, bool allowFallback) const;
    // The largest useful first visible line.
    int GetScrollRange(float scale) const;
    TRect GetBounds(float scale) const;
    float GetFirstVisibleLine() const { return mFirstLine; }
    void SetFirstVisibleLine(float line) { mFirstLine = line; }

    // Points are relative to the box's top left, unscaled and unrotated.
    TString GetLinkAt(const TPoint& point) const;
    // None (null) clears the hovered link; true when it changed.
    bool SetHoverPoint(const TPoint* point);
    const TString& GetHoveredLink() const { return mHovered; }

private:
    struct TLayoutPass;

    // The integer part of the first visible line, within the lines.
    size_t FirstLineIndex() const;

    // One pass of a run (0 outline, 1 fill); pen is quarter pixels along the line.
    void DrawRun(TQfMiniVecDraw& draw, const TTextRun& run, int pass, float scale, float alpha, float& pen);
    // A filled rectangle in quarter pixels from the line origin, before rotation.
    void DrawShape(TQfMiniVecDraw& draw, float x0, float y0, float x1, float y1);

    TString mText;
    std::vector<uint32_t> mChars;
    int mWidth;
    int mHeight;
    int mFlags;
    TString mFontName;
    int mSize;
    TColor mColour;
    float mCos = 1.0f;
    float mSin = 0.0f;
    float mCentreX = 0.0f;
    float mCentreY = 0.0f;
    int mSpacing = 0;
    bool mReplace = false;
    bool mAccumulate = false;
    std::vector<std::shared_ptr<TTextLine>> mLines;
    std::uint64_t mLayouts = 0;
    float mFirstLine = 0.0f;
    TString mHovered;
    float mLeftEdge = 0.0f;
    float mRightEdge = 0.0f;
    int mTotalHeight = 0;
    float mVAnchor = 0.0f;
    float mVOffset = 0.0f;
    TMarkupState mState;
    // Rectangles (cursor bar, underline) are programs built here.
    std::vector<uint8_t> mShape;
};

} // namespace ZB50
