#pragma once

// The engine's software scan converter for vector shapes: glyph outlines and
// the small shapes the text layout builds (cursor bar, underline). Shapes
// become horizontal pixel spans with 16 levels of coverage (4x4 samples per
// pixel), handed either to a span renderer as a line list (the screen) or
// blended into the locked pixels of a target. Every font glyph converted is
// kept as its list of spans, keyed by all that shapes it, and replayed when
// drawn again; colours are not part of the key.
//
// A conversion walks every edge on every quarter-pixel row it spans; a shape
// whose edges span more than kMaxEdgeRows rows in all is left blank, with a
// log line, so one glyph's cost stays bounded at any size.

#include "engine/platform/color.h"
#include "engine/ui/vecfont.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZB50 {

// One end of a span line: vertex kind 3 (screen position with reciprocal w,
// packed colour, texture coordinate).
struct TSpanVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float rhw = 0.0f;
    std::uint32_t colour = 0;
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(TSpanVertex) == 28, "span vertices are vertex kind 3");

// Added to a span's start x, end x and y when its vertices are made.
struct TSpanOffsets {
    float startX = 0.25f;
    float endX = 0.25f;
    float y = 0.25f;
};

// Where spans go when no target is locked: the renderer's line-list path.
class TSpanRenderer {
public:
    virtual ~TSpanRenderer() = default;
    // Begin without a target: the 2D effect draws without a texture from now on.
    virtual void PrepareUntextured() = 0;
    // count vertices, two per span (a line list). A span covers the pixels
    // from (start x - offsets.startX) up to but not including (end x -
    // offsets.endX) on row (y - offsets.y).
    virtual void DrawSpanLines(const TSpanVertex* vertices, int count, const TSpanOffsets& offsets) = 0;
    // The drawer's spans so far must be on their way to the device: a
    // renderer that holds spans back to join them draws them now.
    virtual void FinishSpans() {}
};

// Pixels handed out by a lock: 32-bit engine pixels (bytes B, G, R, A), rows
// top to bottom, pitch counted in pixels.
struct TLockedPixels {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// A texture drawn into in memory.
class TVecDrawTarget {
public:
    virtual ~TVecDrawTarget() = default;
    virtual bool LockPixels(TLockedPixels& locked) = 0;
    // Also asks for the screen to be redrawn.
    virtual void UnlockPixels() = 0;
};

// A target over a caller's pixel buffer (the CPU path, and tests).
class TPixelBufferTarget : public TVecDrawTarget {
public:
    TPixelBufferTarget(std::uint32_t* pixels, int width, int height, int pitch)
        : mPixels{pixels, width, height, pitch} {}
    bool LockPixels(TLockedPixels& locked) override;
    void UnlockPixels() override { ++mUnlocks; }
    int GetUnlockCount() const { return mUnlocks; }

private:
    TLockedPixels mPixels;
    int mUnlocks = 0;
};

class TQfMiniVecDraw {
public:
    // Fill styles 255 and 254 are the strokes; 1 is the text fill.
    static constexpr int kStyleStroke0 = 255;
    static constexpr int kStyleStroke1 = 254;
    static constexpr int kStyleFill = 1;
    static constexpr int kBatchVertices = 256;
    // Edge rows one conversion may walk: the shipped fonts' costliest glyph
    // needs about 35,000 with two wide strokes at a 48-pixel size.
    static constexpr long kMaxEdgeRows = 1L << 17;

    // The one drawer, made on first use.
    static TQfMiniVecDraw& GetInstance();
    static void DeleteInstance();

    TQfMiniVecDraw();
    ~TQfMiniVecDraw();
    TQfMiniVecDraw(const TQfMiniVecDraw&) = delete;
    TQfMiniVecDraw& operator=(const TQfMiniVecDraw&) = delete;

    // Drawing state, set by callers between Begin and the draws.
    float xScale = 1.0f; // quarter pixels per font unit
    float yScale = 1.0f;
    // Half-widths in pixels; strokes are drawn for the entries before the first 0.
    std::array<float, 2> strokeWidth{0.0f, 0.0f};
    bool italic = false; // x := x - y / 3 in font units
    float cosAngle = 1.0f;
    float sinAngle = 0.0f;
    bool replace = false;    // a locked target's pixel takes the span colour
    bool accumulate = false; // a locked target's alpha accumulates

    void SetSpanRenderer(TSpanRenderer* renderer);
    void SetPixelOffsets(const TSpanOffsets& offsets) { mOffsets = offsets; }
    const TSpanOffsets& GetPixelOffsets() const { return mOffsets; }

    // Sets the drawing origin (pixels, with quarter-pixel fractions) and the
    // target: none for the span renderer, or one to lock and blend into.
    bool Begin(float x, float y, TVecDrawTarget* target);
    // Draws a program at (x, y) quarter pixels from the origin.
    void DrawOutline(const TVecOutline& program, int x, int y);
    // Style colour; base alpha = colour alpha x alphaScale.
    void MakeColourRamp(int style, const TColor& colour, float alphaScale);
    // Draws the batched spans, and has the span renderer draw all it holds.
    void Flush();
    // Flushes and unlocks a locked target.
    void End();

    // Counters for tests and benchmarks.
    std::uint64_t GetConversionCount() const { return mConversions; }
    std::uint64_t GetReplayCount() const { return mReplays; }
    std::size_t GetCachedShapeCount() const;

private:
    struct TEdge;
    struct TSpanRecord;
    struct TCacheKey;
    struct TCacheEntry;
    struct TPoint2 {
        float x = 0.0f;
        float y = 0.0f;
    };

    static constexpr int kLayers = 4;
    static constexpr int kRampEntries = 32;
    static constexpr int kSlots = 4;
    static constexpr int kRowPixels = 3200;

    bool Interpret(const TVecOutline& program);
    void Segment(const TPoint2& a, const TPoint2& b, int leftStyle, int rightStyle, int slot);
    void StrokePolygon(const TPoint2& a, const TPoint2& b, float width, int slot);
    void AddEdge(TPoint2 a, TPoint2 b, int leftStyle, int rightStyle, int slot);
    void EnsureBuckets();
    void ClearBuckets();
    bool XLess(int a, int b) const;
    void SortActive();
    void ScanConvert();
    void AddSpan(int layer, int a, int b);
    void EmitRows(int row);
    void EmitSpan(int layer, int startColumn, int endColumn, int level, int row);
    void PushSpan(int startColumn, int endColumn, int row, int level, int layer);
    void Record(const TSpanRecord& record);
    void Replay(const TCacheEntry& entry);
    // Hands the batch on; a span renderer may still hold it back.
    void FlushBatch();
    void FlushToTarget();

    TSpanRenderer* mRenderer = nullptr;
    TSpanOffsets mOffsets;

    // Origin and target.
    int mOriginX = 0;
    int mOriginY = 0;
    int mFracX = 0;
    int mFracY = 0;
    TVecDrawTarget* mTarget = nullptr;
    TLockedPixels mLocked;

    // The glyph being drawn.
    int mGlyphX = 0;
    int mGlyphRow = 0;
    int mPhaseX = 0;
    int mPhaseY = 0;
    bool mRecording = false;

    // Interpretation.
    std::vector<TEdge> mEdges;
    std::size_t mEdgeCapacity;
    bool mEdgeOverflow = false;
    long mEdgeRows = 0;
    bool mOverBudget = false;
    std::vector<int> mBuckets;
    int mBucketOffset = 0;
    int mLowBucket = 0;
    int mHighBucket = -1;
    std::vector<int> mActive;
    std::vector<int> mIncoming;
    std::vector<int> mMerged;
    int mColourCount = 0;

    // Coverage rows and colour ramps.
    std::array<std::vector<std::int16_t>, kLayers> mRows;
    std::array<bool, kLayers> mDirty{};
    int mLowColumn = kRowPixels;
    int mHighColumn = -1;
    std::array<std::array<std::uint32_t, kRampEntries>, kLayers> mRamps{};

    // Batch.
    std::array<TSpanVertex, kBatchVertices> mBatch{};
    int mBatchCount = 0;
    int mBatchLimit = kBatchVertices;

    // Span cache.
    std::vector<int> mChains;
    std::vector<TCacheEntry> mCacheEntries;
    std::vector<std::unique_ptr<TSpanRecord[]>> mBlocks;
    int mBlockFill = 0;

    std::uint64_t mConversions = 0;
    std::uint64_t mReplays = 0;
};

} // namespace ZB50
