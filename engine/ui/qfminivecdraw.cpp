/*
 * Draws small vector programs as anti-aliased horizontal spans. DrawOutline decodes a program into
 * edges filed by their first sub-scanline, sweeps them from top to bottom, adds up coverage for
 * each pixel row and turns equal coverage into spans. The spans are recorded for later replay and
 * batched as vertex pairs, which go to the locked target if there is one, otherwise to the span
 * renderer. Begin sets the origin and destination before outlines are drawn, and End flushes
 * before it releases the target. Colour ramps are applied as spans are batched, so recorded shapes
 * hold coverage only.
 */
#include "engine/ui/qfminivecdraw.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZB50 {

namespace {

// Program opcodes.
constexpr std::uint8_t kOpNewSlot = 1;
constexpr std::uint8_t kOpLeftStyle = 2;
constexpr std::uint8_t kOpRightStyle = 3;
// Move and line carry one point as two 16-bit numbers, 5 bytes with the opcode; a curve carries
// its control point and its end, 9 bytes.
constexpr std::uint8_t kOpMove = 4;
constexpr std::uint8_t kOpLine = 5;
constexpr std::uint8_t kOpCurve = 6;
constexpr std::uint8_t kOpColour = 7;
constexpr std::uint8_t kOpEnd = 8;

constexpr float kUnitsPerValue = 1.0f / 128.0f;
constexpr float kItalicShear = 1.0f / 3.0f;
// Slots 0 and 1 belong to the two strokes, and fills start here; the sweep treats the two groups
// by different rules.
constexpr int kFirstPathSlot = 2;
// Edges store their style in one byte, so style numbers are capped here.
constexpr int kMaxStyle = 255;

constexpr std::size_t kFirstEdgeCapacity = 512;
constexpr int kFirstBucketCount = 4096;
constexpr int kBucketsPerScale = 1024;
// Keeps the bucket array and the span rows (16-bit) in range at any scale.
constexpr int kMaxBucketCount = 1 << 17;

constexpr int kRowOriginPixels = 1600; // column 0 of a row is this far left of the glyph
constexpr int kRowOriginQuarters = kRowOriginPixels * 4;
// Four sub-scanlines of four quarter columns give each pixel 16 samples, hence the 16 ramp entries
// up to full coverage.
constexpr int kSubScanlines = 4;
constexpr int kFullCoverageEntries = 16;
// Weight of ramp entries past 16 samples. These are reached when two spans of one layer meet,
// because both count the quarter column they share.
constexpr int kOverlapWeight = 255;

constexpr float kVertexZ = 0.1f;
constexpr float kVertexRhw = 0.5f;

constexpr int kCacheChains = 2039;
constexpr int kBlockRecords = 8192;
// Marks the end of a recorded shape. Stored levels stop at 254, so no real span can be taken for
// the end.
constexpr std::uint8_t kTerminatorLevel = 255;
constexpr int kMaxStoredLevel = 254;

// Keeps float-to-int conversions defined whatever a program holds.
constexpr float kCoordinateLimit = 1.0e7f;

// Cap templates of a stroke polygon, by width: half the points go around the
// segment's start, half around its end.
constexpr float kCap6[][2] = {{0, 1}, {-1, 0}, {0, -1}, {0, -1}, {1, 0}, {0, 1}};
constexpr float kCap10[][2] = {{0, 1},  {-0.7071f, 0.7071f}, {-1, 0}, {-0.7071f, -0.7071f}, {0, -1},
                               {0, -1}, {0.7071f, -0.7071f}, {1, 0},  {0.7071f, 0.7071f},   {0, 1}};
constexpr float kCap14[][2] = {
    {0, 1},  {-0.5f, 0.866f}, {-0.866f, 0.5f}, {-1, 0}, {-0.866f, -0.5f}, {-0.5f, -0.866f}, {0, -1},
    {0, -1}, {0.5f, -0.866f}, {0.866f, -0.5f}, {1, 0},  {0.866f, 0.5f},   {0.5f, 0.866f},   {0, 1}};
constexpr float kWideCapWidth = 4.0f;
constexpr float kMediumCapWidth = 2.0f;

// Style 0 and styles 2 to 253 all fall on layer 2, so they share one coverage row and one colour
// ramp.
int LayerOf(int style) {
    switch (style) {
    case 255:
        return 0;
    case 254:
        return 1;
    case 1:
        return 3;
    default:
        return 2;
    }
}

// Rounds toward minus infinity, where plain division rounds toward zero. Sub-scanline -1 must land
// in pixel row -1: -((1 + 3) / 4) = -1, while -1 / 4 is 0.
int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Only a NaN differs from itself; it becomes 0, since std::clamp would let it through.
float Clamp(float v) {
    if (!(v == v)) return 0.0f;
    return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

// Reads the low byte first and byte by byte, so operands need no alignment inside the program.
std::int16_t ReadI16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// Holding the object through a pointer lets DeleteInstance drop it and a later GetInstance build a
// fresh one.
std::unique_ptr<TQfMiniVecDraw>& Instance() {
    static std::unique_ptr<TQfMiniVecDraw> instance;
    return instance;
}

} // namespace

// A straight piece with its upper end first, in quarter pixels relative to the glyph. The y values
// already include the vertical phase, while the horizontal phase is added only when the sweep
// computes x.
struct TQfMiniVecDraw::TEdge {
    float x0, y0, x1, y1;
    // An index into mEdges, or -1 at the end of the chain.
    int nextInBucket;
    // The crossing at the current sub-scanline, and how far it moves per sub-scanline.
    float x, step;
    // In stroke slots style holds the edge's direction, 1 or 0, instead of a fill style.
    std::uint8_t style, slot;
};

// Columns and rows are relative to the glyph's pixel, which lets one recording be replayed at any
// origin; end is exclusive. Level is the sample count minus one, so 0 means one sample of 16 and
// 15 means full coverage.
struct TQfMiniVecDraw::TSpanRecord {
    std::int16_t start;
    std::int16_t end;
    std::int16_t row;
    std::uint8_t level;
    std::uint8_t layer;
};
static_assert(sizeof(std::int16_t[3]) + sizeof(std::uint8_t[2]) == 8, "span records are 8 bytes");

// Every field that shapes a glyph's spans, compared one by one. The source id
// keeps a freed image's address from ever matching a later one's.
struct TQfMiniVecDraw::TCacheKey {
    std::uint64_t sourceId = 0;
    const std::uint8_t* program = nullptr;
    std::uint32_t size = 0;
    int phaseX = 0;
    int phaseY = 0;
    float xScale = 0.0f;
    float yScale = 0.0f;
    float stroke0 = 0.0f;
    float stroke1 = 0.0f;
    bool italic = false;
    float cosAngle = 0.0f;
    float sinAngle = 0.0f;

    // Colour is not part of the key: a replay takes its colours from the ramps in force at that
    // time.
    bool operator==(const TCacheKey&) const = default;
};

// The block and index locate the shape's first record, and next leads to the entry added to the
// same chain before it.
struct TQfMiniVecDraw::TCacheEntry {
    TCacheKey key;
    int next = -1;
    int block = 0;
    int index = 0;
};

// Pitch counts pixels, not bytes, as the comparison with width shows.
bool TPixelBufferTarget::LockPixels(TLockedPixels& locked) {
    if (!mPixels.pixels || mPixels.width <= 0 || mPixels.height <= 0 || mPixels.pitch < mPixels.width)
        return false;
    locked = mPixels;
    return true;
}

TQfMiniVecDraw& TQfMiniVecDraw::GetInstance() {
    auto& instance = Instance();
    if (!instance) instance = std::make_unique<TQfMiniVecDraw>();
    return *instance;
}

void TQfMiniVecDraw::DeleteInstance() {
    Instance().reset();
}

TQfMiniVecDraw::TQfMiniVecDraw() : mEdgeCapacity(kFirstEdgeCapacity) {
    mEdges.reserve(mEdgeCapacity);
    // A bucket holds the index of its first edge, -1 when empty. Sub-scanline 0 sits in the middle
    // of the array, leaving room for parts of a glyph above the origin.
    mBuckets.assign(kFirstBucketCount, -1);
    mBucketOffset = kFirstBucketCount / 2;
    // One cell past the row takes the zero-weight tail of a span ending on its last pixel.
    for (auto& row : mRows)
        row.assign(kRowPixels + 1, 0);
    mChains.assign(kCacheChains, -1);
}

TQfMiniVecDraw::~TQfMiniVecDraw() = default;

std::size_t TQfMiniVecDraw::GetCachedShapeCount() const {
    return mCacheEntries.size();
}

// Splits the position into whole pixels and quarters: 10.75 gives 10 and 3. Both parts round
// toward zero, so -1.25 gives -1 and -1, which still add up; DrawOutline later brings the quarters
// into 0 to 3.
bool TQfMiniVecDraw::Begin(float x, float y, TVecDrawTarget* target) {
    x = Clamp(x);
    y = Clamp(y);
    mOriginX = static_cast<int>(x);
    mOriginY = static_cast<int>(y);
    mFracX = static_cast<int>(x * 4.0f) % 4;
    mFracY = static_cast<int>(y * 4.0f) % 4;
    if (target != mTarget) {
        // Spans batched for the old destination go there, not to the new one.
        Flush();
        if (mTarget) End();
        mTarget = target;
        mLocked = TLockedPixels{};
        // A failed lock leaves the pixel pointer null, which makes FlushBatch discard the spans.
        if (mTarget && !mTarget->LockPixels(mLocked)) mLocked = TLockedPixels{};
    }
    if (!target && mRenderer) mRenderer->PrepareUntextured();
    return true;
}

// The flush must precede the unlock, because it writes to the locked pixels.
void TQfMiniVecDraw::End() {
    Flush();
    if (mTarget && mLocked.pixels) mTarget->UnlockPixels();
    mTarget = nullptr;
    mLocked = TLockedPixels{};
}

// Entry i is the colour for i + 1 covered samples. With a base alpha of 255, entry 0 gets 255 * 16
// / 256 = 15, entry 7 gets 127 and entry 15 gets 255; the entries beyond it get 254.
void TQfMiniVecDraw::MakeColourRamp(int style, const TColor& colour, float alphaScale) {
    style = std::clamp(style, 0, kMaxStyle);
    float a = std::clamp(colour.a * alphaScale, 0.0f, 1.0f);
    int baseAlpha = static_cast<int>(a * 255.0f);
    TPackedColor c(colour);
    auto& ramp = mRamps[LayerOf(style)];
    for (int i = 0; i < kRampEntries; ++i) {
        int weight = i < kFullCoverageEntries ? 16 * (i + 1) : kOverlapWeight;
        ramp[i] = TPackedColor(c.Red(), c.Green(), c.Blue(), baseAlpha * weight / 256).value;
    }
}

// Takes the position in quarter pixels relative to the origin given to Begin. A shape already
// recorded under the same key is replayed; otherwise it is converted, drawn and, if its source has
// an id, recorded on the way.
void TQfMiniVecDraw::DrawOutline(const TVecOutline& program, int x, int y) {
    if (!program) return;
    // A NaN would also make the cache key unequal to itself, so each draw would add another entry.
    const float state[] = {xScale, yScale, strokeWidth[0], strokeWidth[1], cosAngle, sinAngle};
    for (float v : state)
        if (!std::isfinite(v)) return;
    // A collapsed scale leaves nothing to draw (and strokes would divide by it).
    if (xScale == 0.0f || yScale == 0.0f) return;

    // The shift and mask split negative positions correctly too: -3 becomes pixel -1 with phase 1,
    // since -4 + 1 = -3.
    x += mFracX;
    y += mFracY;
    mGlyphX = x >> 2;
    mPhaseX = x & 3;
    mGlyphRow = y >> 2;
    mPhaseY = y & 3;

    TCacheKey key{program.sourceId, program.bytes,  program.size,   mPhaseX, mPhaseY,  xScale,
                  yScale,           strokeWidth[0], strokeWidth[1], italic,  cosAngle, sinAngle};
    const bool cacheable = program.sourceId != 0;
    // The address only picks the chain; the full key comparison decides whether an entry fits.
    int chain = static_cast<int>(reinterpret_cast<std::uintptr_t>(program.bytes) % kCacheChains);
    if (cacheable) {
        for (int i = mChains[chain]; i >= 0; i = mCacheEntries[i].next) {
            if (mCacheEntries[i].key == key) {
                ++mReplays;
                Replay(mCacheEntries[i]);
                return;
            }
        }
    }

    ++mConversions;
    mRecording = cacheable;
    if (mRecording) {
        // A full block is replaced first, so that the index stored in the entry points at a slot
        // that exists.
        if (mBlocks.empty() || mBlockFill == kBlockRecords) {
            mBlocks.push_back(std::make_unique<TSpanRecord[]>(kBlockRecords));
            mBlockFill = 0;
        }
        TCacheEntry entry;
        entry.key = key;
        entry.next = mChains[chain];
        entry.block = static_cast<int>(mBlocks.size()) - 1;
        entry.index = mBlockFill;
        mCacheEntries.push_back(entry);
        mChains[chain] = static_cast<int>(mCacheEntries.size()) - 1;
    }

    // The bucket array must have its size before the program runs, because AddEdge cuts edges at
    // its borders.
    EnsureBuckets();
    // Interpret emits no spans, so repeating it draws and records nothing twice. The chains are
    // cleared because they refer to edges of the abandoned pass.
    while (!Interpret(program)) {
        // Out of edges: start over with twice the room.
        ClearBuckets();
        mEdgeCapacity *= 2;
        mEdges.reserve(mEdgeCapacity);
    }
    if (mOverBudget) {
        // Recorded as a shape without spans: drawn again, it costs nothing and logs nothing.
        ClearBuckets();
        LogLine(FormatTyped(
            TString("Vector outline of %s left blank: its edges would span more than %d rows"),
            TString(program.sourceName ? program.sourceName : "a shape"), static_cast<int>(kMaxEdgeRows)));
    } else {
        ScanConvert();
    }
    // Replay has no other way to know where the shape stops, so the terminator is written even for
    // a shape without spans.
    if (mRecording) Record(TSpanRecord{0, 0, 0, kTerminatorLevel, 0});
    mRecording = false;
}

void TQfMiniVecDraw::EnsureBuckets() {
    // The scale is limited while still a float, before the conversion to an integer. A scale of 2
    // needs 3 * 1024 = 3072 and keeps 4096 buckets; a scale of 7.5 needs 8192 and doubles them
    // once.
    long need =
        static_cast<long>(std::min(yScale + 1.0f, static_cast<float>(kMaxBucketCount))) * kBucketsPerScale;
    need = std::min<long>(need, kMaxBucketCount);
    std::size_t size = mBuckets.size();
    while (static_cast<long>(size) < need)
        size *= 2;
    // No chains are lost here, because the buckets are empty between shapes.
    if (size != mBuckets.size()) mBuckets.assign(size, -1);
    mBucketOffset = static_cast<int>(mBuckets.size() / 2);
}

// Touches only the range that received edges, then sets low above high, which means an empty
// range.
void TQfMiniVecDraw::ClearBuckets() {
    for (int b = mLowBucket; b <= mHighBucket; ++b)
        mBuckets[b] = -1;
    mLowBucket = 0;
    mHighBucket = -1;
}

// Runs the program, collecting edges. False when the edge array overflowed.
// An unknown opcode or a program cut short ends it like the end opcode.
bool TQfMiniVecDraw::Interpret(const TVecOutline& program) {
    const std::uint8_t* p = program.bytes;
    const std::uint32_t size = program.size;
    mEdges.clear();
    mEdgeOverflow = false;
    mEdgeRows = 0;
    mOverBudget = false;
    mLowBucket = 0;
    mHighBucket = -1;
    mColourCount = 0;
    // Makes the ramp of layer 2 transparent until a colour opcode with a number on that layer
    // fills it.
    MakeColourRamp(0, TColor(0, 0, 0, 0), 1.0f);
    int slot = kFirstPathSlot;
    int styleBase = 0;
    int leftStyle = 0;
    int rightStyle = 0;
    TPoint2 pen;

    // Reads four bytes; the opcode cases check the remaining length before calling it.
    auto point = [&](std::uint32_t at) {
        return TPoint2{ReadI16(p + at) * kUnitsPerValue, ReadI16(p + at + 2) * kUnitsPerValue};
    };
    // Style numbers count from the colours defined before the current slot: with a base of 3,
    // style 2 becomes 5. Zero stays zero and means no fill.
    auto style = [&](std::uint8_t s) { return s == 0 ? 0 : std::min(s + styleBase, kMaxStyle); };

    std::uint32_t pos = 0;
    bool running = true;
    while (running && pos < size && !mEdgeOverflow && !mOverBudget) {
        const std::uint8_t op = p[pos];
        const std::uint32_t left = size - pos;
        switch (op) {
        case kOpNewSlot:
            // The slot table has room for two path slots; further ones share the last.
            slot = std::min(slot + 1, kSlots - 1);
            styleBase = mColourCount;
            leftStyle = rightStyle = 0;
            pos += 1;
            break;
        case kOpLeftStyle:
        case kOpRightStyle:
            if (left < 2) {
                running = false;
                break;
            }
            (op == kOpLeftStyle ? leftStyle : rightStyle) = style(p[pos + 1]);
            pos += 2;
            break;
        case kOpMove:
            if (left < 5) {
                running = false;
                break;
            }
            pen = point(pos + 1);
            pos += 5;
            break;
        case kOpLine: {
            if (left < 5) {
                running = false;
                break;
            }
            TPoint2 to = point(pos + 1);
            Segment(pen, to, leftStyle, rightStyle, slot);
            pen = to;
            pos += 5;
            break;
        }
        case kOpCurve: {
            if (left < 9) {
                running = false;
                break;
            }
            TPoint2 c = point(pos + 1);
            TPoint2 to = point(pos + 5);
            // Three straight pieces at t = 1/3, 2/3 and 1.
            TPoint2 from = pen;
            for (int k = 1; k <= 3; ++k) {
                float t = k / 3.0f;
                // The quadratic curve in expanded form. For one axis with pen 0, control 3 and end
                // 6, t = 1/3 gives 2.
                TPoint2 b{pen.x + 2 * t * (c.x - pen.x) + t * t * (pen.x - 2 * c.x + to.x),
                          pen.y + 2 * t * (c.y - pen.y) + t * t * (pen.y - 2 * c.y + to.y)};
                // Takes the end point exactly, so the next piece starts where this one stops,
                // without a rounding gap.
                if (k == 3) b = to;
                Segment(from, b, leftStyle, rightStyle, slot);
                from = b;
            }
            pen = to;
            pos += 9;
            break;
        }
        case kOpColour:
            if (left < 4) {
                running = false;
                break;
            }
            // The first colour becomes number 1, since 0 stands for no fill.
            mColourCount = std::min(mColourCount + 1, kMaxStyle);
            MakeColourRamp(mColourCount,
                           TColor(p[pos + 1] / 255.0f, p[pos + 2] / 255.0f, p[pos + 3] / 255.0f, 1.0f), 1.0f);
            pos += 4;
            break;
        case kOpEnd:
        default:
            running = false;
            break;
        }
    }
    // Going over the row budget still returns true, as more edge room would not help; the caller
    // checks mOverBudget itself.
    return !mEdgeOverflow;
}

// Stroke k goes to slot k. The loop stops at the first zero width, so a zero first width also
// turns the second stroke off.
void TQfMiniVecDraw::Segment(const TPoint2& a, const TPoint2& b, int leftStyle, int rightStyle, int slot) {
    for (int k = 0; k < 2 && strokeWidth[k] != 0.0f; ++k)
        StrokePolygon(a, b, strokeWidth[k], k);
    AddEdge(a, b, leftStyle, rightStyle, slot);
}

// Surrounds one segment with a closed polygon. AddEdge multiplies by the scale later, so the
// offsets are divided by it here: at width 1 and both scales 100, the offset is 0.04 units, which
// becomes 4 quarters, or one pixel on either side. Polygons of neighbouring segments overlap at
// the joint, where winding counts merge them.
void TQfMiniVecDraw::StrokePolygon(const TPoint2& a, const TPoint2& b, float width, int slot) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A segment without length has no direction, and the divisions below would be by zero.
    if (length == 0.0f) return;
    const float t = (4.0f * width / xScale) * dx / length;
    const float u = (4.0f * width / yScale) * dy / length;

    const float(*cap)[2] = kCap6;
    int count = 6;
    if (width > kWideCapWidth) {
        cap = kCap14;
        count = 14;
    } else if (width > kMediumCapWidth) {
        cap = kCap10;
        count = 10;
    }
    TPoint2 points[14];
    for (int i = 0; i < count; ++i) {
        const TPoint2& centre = i < count / 2 ? a : b;
        float p = cap[i][0];
        float q = cap[i][1];
        points[i] = TPoint2{centre.x + t * p + u * q, centre.y - t * q + u * p};
    }
    // The modulo closes the polygon by joining its last point to the first.
    for (int i = 0; i < count; ++i)
        AddEdge(points[i], points[(i + 1) % count], 1, 0, slot);
}

// Slants, scales and rotates the two ends, orders them by y and files the edge under its first
// sub-scanline. Edges outside the bucket range or crossing no sub-scanline are dropped before they
// can use up capacity.
void TQfMiniVecDraw::AddEdge(TPoint2 a, TPoint2 b, int leftStyle, int rightStyle, int slot) {
    if (mEdgeOverflow || mOverBudget) return;
    TPoint2 ends[2] = {a, b};
    for (TPoint2& e : ends) {
        // The slant comes before scaling, in program units; points with negative y, which lie
        // higher, move right.
        if (italic) e.x -= e.y * kItalicShear;
        e.x *= xScale;
        e.y *= yScale;
        if (sinAngle != 0.0f) e = TPoint2{e.x * cosAngle - e.y * sinAngle, e.x * sinAngle + e.y * cosAngle};
        e.x = Clamp(e.x);
        e.y = Clamp(e.y + static_cast<float>(mPhaseY));
    }
    bool swapped = ends[0].y > ends[1].y;
    if (swapped) std::swap(ends[0], ends[1]);
    int style = leftStyle != 0 ? leftStyle : rightStyle;
    // Ordering the ends loses the drawing direction, so stroke edges keep it in the style for the
    // winding count.
    if (slot < kFirstPathSlot) style = swapped ? 1 : 0;

    // Only the sub-scanlines the bucket array reaches are converted; an edge
    // reaching past them is cut at its border.
    const float top = static_cast<float>(-mBucketOffset);
    const float bottom = static_cast<float>(static_cast<int>(mBuckets.size()) - 1 - mBucketOffset);
    float x0 = ends[0].x, y0 = ends[0].y, x1 = ends[1].x, y1 = ends[1].y;
    if (y1 < top || y0 > bottom) return;
    if (y0 < top) {
        // Moves x along the edge to where it meets the border. The divisor is positive, as y0 lies
        // above the border and y1 does not.
        x0 += (x1 - x0) * (top - y0) / (y1 - y0);
        y0 = top;
    }
    if (y1 > bottom) {
        x1 = x0 + (x1 - x0) * (bottom - y0) / (y1 - y0);
        y1 = bottom;
    }
    const int first = static_cast<int>(std::floor(y0));
    // An edge from 2.2 to 2.9 meets no whole sub-scanline. Horizontal edges leave here too, which
    // keeps the sweep from dividing by a zero height when it computes the step.
    if (first == static_cast<int>(std::floor(y1))) return;

    if (mEdges.size() >= mEdgeCapacity) {
        mEdgeOverflow = true;
        return;
    }
    const int bucket = first + mBucketOffset;
    const int last = static_cast<int>(std::floor(y1)) + mBucketOffset;
    // Sums the sub-scanlines touched by all edges, a measure of the work in the sweep. An edge
    // from 2.2 to 5.1 counts 4.
    mEdgeRows += last - bucket + 1;
    if (mEdgeRows > kMaxEdgeRows) {
        mOverBudget = true;
        return;
    }
    TEdge edge{x0,
               y0,
               x1,
               y1,
               mBuckets[bucket],
               0.0f,
               0.0f,
               static_cast<std::uint8_t>(style),
               static_cast<std::uint8_t>(slot)};
    mEdges.push_back(edge);
    // The new edge heads the chain and links to the former head, so a chain runs from newest to
    // oldest.
    mBuckets[bucket] = static_cast<int>(mEdges.size()) - 1;
    if (mHighBucket < mLowBucket) {
        mLowBucket = bucket;
        mHighBucket = last;
    } else {
        mLowBucket = std::min(mLowBucket, bucket);
        mHighBucket = std::max(mHighBucket, last);
    }
}

// Crossings are kept inside the coordinate limit (never not a number), so the
// order is always a strict one.
bool TQfMiniVecDraw::XLess(int a, int b) const {
    return mEdges[a].x < mEdges[b].x;
}

// Orders the active edges by crossing, keeping equal crossings in their order.
// Stepping one row seldom moves an edge past more than a neighbour or two, so
// neighbour swaps do it; many crossings at once go to a sort instead, which
// gives the same order (swaps never pass an equal crossing).
void TQfMiniVecDraw::SortActive() {
    // Four swaps per active edge are allowed before the sort takes over.
    std::size_t swaps = 4 * mActive.size();
    for (std::size_t i = 1; i < mActive.size(); ++i) {
        for (std::size_t j = i; j > 0 && XLess(mActive[j], mActive[j - 1]); --j) {
            if (swaps-- == 0) {
                std::stable_sort(mActive.begin(), mActive.end(), [&](int p, int q) { return XLess(p, q); });
                return;
            }
            std::swap(mActive[j - 1], mActive[j]);
        }
    }
}

// Sweeps the buckets from top to bottom with a list of active edges sorted by crossing. Each
// sub-scanline adds its spans to the coverage rows, and a pixel row is emitted after its fourth
// sub-scanline.
void TQfMiniVecDraw::ScanConvert() {
    mActive.clear();
    const float phaseX = static_cast<float>(mPhaseX);
    int lastRow = 0;
    bool any = false;
    for (int b = mLowBucket; b <= mHighBucket; ++b) {
        const int yi = b - mBucketOffset;
        const float y = static_cast<float>(yi);

        // Retire finished edges, step the others.
        std::size_t kept = 0;
        for (int e : mActive) {
            TEdge& edge = mEdges[e];
            // An edge counts on lines above y0 up to and including y1. Together with the test on
            // y0 below, this makes two edges joined end to end count once on a line through their
            // joint.
            if (edge.y1 < y) continue;
            edge.x = Clamp(edge.x + edge.step);
            mActive[kept++] = e;
        }
        mActive.resize(kept);
        SortActive();
        // New edges go after the active ones they tie with, in bucket order
        // among themselves: a stable merge.
        mIncoming.clear();
        for (int e = mBuckets[b]; e >= 0; e = mEdges[e].nextInBucket) {
            TEdge& edge = mEdges[e];
            edge.step = (edge.x1 - edge.x0) / (edge.y1 - edge.y0);
            edge.x = Clamp(edge.x0 + edge.step * (y - edge.y0) + phaseX);
            mIncoming.push_back(e);
        }
        // Emptying each bucket as it is consumed leaves the array ready for the next shape.
        mBuckets[b] = -1;
        if (!mIncoming.empty()) {
            std::stable_sort(mIncoming.begin(), mIncoming.end(), [&](int p, int q) { return XLess(p, q); });
            mMerged.clear();
            std::merge(mActive.begin(), mActive.end(), mIncoming.begin(), mIncoming.end(),
                       std::back_inserter(mMerged), [&](int p, int q) { return XLess(p, q); });
            mActive.swap(mMerged);
        }

        // Walk the crossings: path slots toggle (even-odd), stroke slots count
        // windings (non-zero); the highest slot with a style wins.
        int states[kSlots] = {};
        // One count for each stroke slot.
        int windings[2] = {};
        int spanLayer = -1;
        int spanStart = 0;
        int spanEnd = 0;
        for (int e : mActive) {
            const TEdge& edge = mEdges[e];
            // The edge sits in the bucket above its start and does not count there yet.
            if (!(y > edge.y0)) continue;
            // The states still describe the stretch to the left of this crossing; they change only
            // after that stretch has been handled.
            int winner = 0;
            for (int s = kSlots - 1; s >= 0; --s) {
                if (states[s] != 0) {
                    winner = states[s];
                    break;
                }
            }
            const int crossing = static_cast<int>(std::lround(edge.x));
            if (winner != 0) {
                const int layer = LayerOf(winner);
                // A change of layer starts the new span where the old one ended, so no gap opens
                // between two colours. Styles on the same layer continue one span.
                if (layer != spanLayer) {
                    if (spanLayer >= 0 && spanEnd > spanStart) AddSpan(spanLayer, spanStart, spanEnd);
                    spanStart = spanEnd;
                    spanLayer = layer;
                }
                spanEnd = crossing;
            } else {
                if (spanLayer >= 0 && spanEnd > spanStart) AddSpan(spanLayer, spanStart, spanEnd);
                // Nothing covers this stretch, so the next span can start no earlier than this
                // crossing.
                spanStart = spanEnd = crossing;
            }
            if (edge.slot >= kFirstPathSlot) {
                states[edge.slot] = states[edge.slot] != 0 ? 0 : edge.style;
            } else {
                // Overlapping stroke polygons raise the count beyond one, and the stroke ends only
                // where it returns to zero.
                windings[edge.slot] += edge.style != 0 ? 1 : -1;
                states[edge.slot] =
                    windings[edge.slot] == 0 ? 0 : (edge.slot == 0 ? kStyleStroke0 : kStyleStroke1);
            }
        }
        // The last span has no later crossing to close it.
        if (spanLayer >= 0 && spanEnd > spanStart) AddSpan(spanLayer, spanStart, spanEnd);

        lastRow = FloorDiv(yi, kSubScanlines);
        any = true;
        if (yi - lastRow * kSubScanlines == kSubScanlines - 1) EmitRows(lastRow);
    }
    // Emits a last row that stopped before its fourth sub-scanline. If the row is already out, its
    // layers are no longer dirty and nothing happens.
    if (any) EmitRows(lastRow);
}

// Adds coverage for quarter columns a to b (inclusive) of the current row.
void TQfMiniVecDraw::AddSpan(int layer, int a, int b) {
    constexpr int kRowQuarters = kRowPixels * 4;
    constexpr int kLastEnd = (kRowPixels - 1) * 4 - 1; // (end + 1) / 4 stays on the row's last pixel
    // Shifts to row positions that start at zero; spans wholly outside the row are dropped and
    // others are cut to it.
    a += kRowOriginQuarters;
    b += kRowOriginQuarters;
    if (b < 0 || a >= kRowQuarters) return;
    a = std::max(a, 0);
    b = std::min(b, kLastEnd);
    if (a > b) return;
    auto& row = mRows[layer];
    const int pa = a / 4;
    const int pb = (b + 1) / 4;
    // Cells hold changes of coverage, not coverage, so a long span costs four additions. For
    // quarters 5 to 10, cell 1 gets +3, cell 2 gets +1 and -1, and cell 3 gets -3; the running sum
    // is 3, 3, 0, matching quarters 5 to 7 and 8 to 10.
    row[pa] = static_cast<std::int16_t>(row[pa] + (4 - a % 4));
    row[pa + 1] = static_cast<std::int16_t>(row[pa + 1] + a % 4);
    row[pb] = static_cast<std::int16_t>(row[pb] - (4 - (b + 1) % 4));
    row[pb + 1] = static_cast<std::int16_t>(row[pb + 1] - (b + 1) % 4);
    mDirty[layer] = true;
    // The range is shared by all layers and reaches the cell where the span's sum returns to zero.
    mLowColumn = std::min(mLowColumn, pa);
    mHighColumn = std::max(mHighColumn, pb + 1);
}

// Turns the accumulated rows into spans of equal coverage.
void TQfMiniVecDraw::EmitRows(int row) {
    for (int layer = 0; layer < kLayers; ++layer) {
        if (!mDirty[layer]) continue;
        mDirty[layer] = false;
        auto& cells = mRows[layer];
        // Starting at -1 makes the running value the sample count minus one: negative means
        // uncovered, and 15 means all 16 samples.
        int value = -1;
        int runStart = mLowColumn;
        for (int column = mLowColumn; column <= mHighColumn; ++column) {
            int next = value + cells[column];
            // Cells are zeroed as they are read, so the row is ready for the next pixel row.
            cells[column] = 0;
            if (next != value) {
                if (value >= 0) EmitSpan(layer, runStart, column, value, row);
                runStart = column;
                value = next;
            }
        }
        if (value >= 0) EmitSpan(layer, runStart, mHighColumn + 1, value, row);
    }
    // An empty range again: the next AddSpan sets both ends through min and max.
    mLowColumn = kRowPixels;
    mHighColumn = -1;
}

void TQfMiniVecDraw::EmitSpan(int layer, int startColumn, int endColumn, int level, int row) {
    const int start = startColumn - kRowOriginPixels;
    const int end = endColumn - kRowOriginPixels;
    // Limits the level before it is recorded, keeping the terminator value free.
    const int stored = std::min(level, kMaxStoredLevel);
    if (mRecording) {
        Record(TSpanRecord{static_cast<std::int16_t>(start), static_cast<std::int16_t>(end),
                           static_cast<std::int16_t>(row), static_cast<std::uint8_t>(stored),
                           static_cast<std::uint8_t>(layer)});
    }
    PushSpan(start, end, row, stored, layer);
}

// Adds a span as two vertices at the current origin, in the colour its layer's ramp gives for the
// level. Levels past the ramp take its last entry.
void TQfMiniVecDraw::PushSpan(int startColumn, int endColumn, int row, int level, int layer) {
    const std::uint32_t colour = mRamps[layer][std::min(level, kRampEntries - 1)];
    const float y = static_cast<float>(mOriginY + mGlyphRow + row) + mOffsets.y;
    const float baseX = static_cast<float>(mOriginX + mGlyphX);
    mBatch[mBatchCount++] = TSpanVertex{
        baseX + static_cast<float>(startColumn) + mOffsets.startX, y, kVertexZ, kVertexRhw, colour, 0, 0};
    mBatch[mBatchCount++] = TSpanVertex{
        baseX + static_cast<float>(endColumn) + mOffsets.endX, y, kVertexZ, kVertexRhw, colour, 0, 0};
    // Sends the batch as soon as another pair would not fit, so the writes above need no check.
    if (mBatchCount + 2 > mBatchLimit) FlushBatch();
}

// A shape may run over into a new block. Blocks are appended in order, so Replay continues in the
// next one.
void TQfMiniVecDraw::Record(const TSpanRecord& record) {
    if (mBlockFill == kBlockRecords) {
        mBlocks.push_back(std::make_unique<TSpanRecord[]>(kBlockRecords));
        mBlockFill = 0;
    }
    mBlocks.back()[mBlockFill++] = record;
}

void TQfMiniVecDraw::Replay(const TCacheEntry& entry) {
    int block = entry.block;
    int index = entry.index;
    for (;;) {
        // Checked before reading, since even the terminator can be the first record of the next
        // block.
        if (index == kBlockRecords) {
            ++block;
            index = 0;
        }
        const TSpanRecord& r = mBlocks[block][index++];
        if (r.level == kTerminatorLevel) return;
        PushSpan(r.start, r.end, r.row, r.level, r.layer);
    }
}

void TQfMiniVecDraw::SetSpanRenderer(TSpanRenderer* renderer) {
    if (renderer == mRenderer) return;
    // Batched spans go to the old renderer before it is replaced.
    Flush();
    mRenderer = renderer;
}

// The renderer is told to finish even when the batch is empty; a flush forced by a full batch does
// not do this.
void TQfMiniVecDraw::Flush() {
    FlushBatch();
    if (!mTarget && mRenderer) mRenderer->FinishSpans();
}

void TQfMiniVecDraw::FlushBatch() {
    if (mBatchCount == 0) return;
    // A target takes precedence over the renderer. With neither, the batch is discarded.
    if (mTarget) {
        // A target that could not be locked drops its spans.
        if (mLocked.pixels) FlushToTarget();
    } else if (mRenderer) {
        mRenderer->DrawSpanLines(mBatch.data(), mBatchCount, mOffsets);
    }
    mBatchCount = 0;
}

// Writes the batched spans into the locked pixels, cutting them to the buffer. The offsets added
// by PushSpan are subtracted again, so they affect only the renderer.
void TQfMiniVecDraw::FlushToTarget() {
    for (int i = 0; i + 1 < mBatchCount; i += 2) {
        const TSpanVertex& s = mBatch[i];
        const TSpanVertex& e = mBatch[i + 1];
        const int row = static_cast<int>(s.y - mOffsets.y);
        if (row < 0 || row >= mLocked.height) continue;
        const int first = std::max(static_cast<int>(s.x - mOffsets.startX), 0);
        // The end column is exclusive, hence the -1.
        const int last = std::min(static_cast<int>(e.x - mOffsets.endX) - 1, mLocked.width - 1);
        const TPackedColor c(s.colour);
        const unsigned sa = c.Alpha();
        std::uint32_t* pixels = mLocked.pixels + static_cast<std::size_t>(row) * mLocked.pitch;
        for (int column = first; column <= last; ++column) {
            std::uint32_t& pixel = pixels[column];
            if (replace) {
                // Overwrites colour and alpha without blending, even at partial coverage.
                pixel = s.colour;
                continue;
            }
            const TPackedColor old(pixel);
            const unsigned oa = old.Alpha();
            // Averages the colours by their alphas and adds the alphas up to 255. A red of 255 at
            // alpha 100 over a red of 0 at alpha 50 gives 170 at alpha 150. Requiring a source
            // alpha above zero keeps the divisor from being zero.
            if (accumulate && sa > 0) {
                const unsigned sum = sa + oa;
                auto mix = [&](unsigned sc, unsigned oc) {
                    return static_cast<int>((sc * sa + oc * oa) / sum);
                };
                pixel = TPackedColor(mix(c.Red(), old.Red()), mix(c.Green(), old.Green()),
                                     mix(c.Blue(), old.Blue()), static_cast<int>(std::min(255u, sum)))
                            .value;
            } else {
                // Blends over the old colour and keeps the old alpha. At alpha 51, a value of 200
                // over 100 gives (200 * 51 + 100 * 204) / 255 = 120; at alpha 0 the pixel stays as
                // it was.
                auto mix = [&](unsigned sc, unsigned oc) {
                    return static_cast<int>((sc * sa + oc * (255 - sa)) / 255);
                };
                pixel = TPackedColor(mix(c.Red(), old.Red()), mix(c.Green(), old.Green()),
                                     mix(c.Blue(), old.Blue()), static_cast<int>(oa))
                            .value;
            }
        }
    }
}

} // namespace ZB50
