/*
 * Turns marked-up text into lines of styled runs and draws them as vector outlines. Layout walks
 * mChars, applies tags to mState and fills mLines through a TLayoutPass; runs hold indices into
 * mChars, so text and lines must change together. The constructor lays nothing out: Create does
 * it, and the setters do it again when a value changes. Layout measures in quarter pixels at scale
 * 1, while scale, alpha and rotation enter at drawing time. Bounds, scroll range and link lookup
 * read the finished lines.
 */
#include "engine/ui/textgraphic.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/ui/qfminivecdraw.h"
#include "engine/ui/vecfont.h"
#include "engine/ui/windowmanager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZB50 {

namespace {

constexpr const char* kDefaultFaceName = "__DEFAULT";
// Quarter pixels per pixel. Pen positions, baselines and tab stops use this unit; line heights and
// the ends of runs are in whole pixels.
constexpr float kQuarter = 4.0f;
// Quarter pixels of room before the first glyph, so ink left of its origin shows.
constexpr float kLeadIn = 4.0f;
// The italic shear moves x by y / 3.
constexpr float kItalicShear = 3.0f;
// Stroke width per unit of font size: size 40 at scale 1 gets a stroke of 0.5.
constexpr float kBoldWidthFactor = 0.0125f;
constexpr float kRotationSnap = 0.0001f;
constexpr float kPi = 3.14159265358979f;
// Cursor bar: width in quarter pixels, and how far past ascent and descent it reaches.
constexpr float kCursorWidth = 3.0f;
constexpr float kCursorOverhang = 0.5f;
// Underline: quarter pixels below the baseline.
constexpr float kUnderlineTop = 8.0f;
constexpr float kUnderlineBottom = 11.0f;
// Rectangles are programs in font units of this many quarter pixels, so one
// 16-bit coordinate reaches 1024 pixels.
constexpr float kShapeScale = 16.0f;
// PutCoord multiplies by 128, and 255 * 128 = 32640 still fits a signed 16-bit value, while 256 *
// 128 would not.
constexpr float kShapeLimit = 255.0f;
constexpr long long kTotalLimit = 1000000000;

// Float to int without leaving the int range (absurd sizes and NaN included).
constexpr float kIntLimit = 1.0e9f;

int SafeInt(float v) {
    // NaN is the one value that differs from itself. Other values are cut toward zero, where
    // RoundQuarter goes to the nearest: 2.7 gives 2 here and 3 there.
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -kIntLimit, kIntLimit));
}

int RoundQuarter(float x) {
    if (!(x == x)) return 0;
    return static_cast<int>(std::lround(std::clamp(x, -kIntLimit, kIntLimit)));
}

TString FaceOf(const TFontEntry& entry) {
    return entry.face.IsEmpty() ? TString(kDefaultFaceName) : entry.face;
}

void PutCoord(std::vector<uint8_t>& out, float v) {
    v = std::clamp(v, -kShapeLimit, kShapeLimit);
    // Fixed point with 128 steps to the unit, low byte first: 1.5 becomes 192 and is stored as C0
    // 00.
    auto raw = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 128.0f)));
    out.push_back(static_cast<uint8_t>(raw & 0xFF));
    out.push_back(static_cast<uint8_t>(raw >> 8));
}

bool Escapes(const std::vector<uint32_t>& chars, size_t i) {
    // A backslash that ends the text escapes nothing and counts as an ordinary character. Layout
    // and DrawRun both ask here, so they agree on which characters are skipped.
    return chars[i] == '\\' && i + 1 < chars.size();
}

} // namespace

TTextGraphic::TTextGraphic(const TString& text, int width, int height, int flags, const TString& fontName,
                           int size, const TColor& colour)
    : mText(text), mChars(DecodeText(text)), mWidth(width), mHeight(height), mFlags(flags),
      mFontName(fontName.IsEmpty() ? TString(kDefaultFaceName) : fontName),
      mSize(std::clamp(size, 0, kMaxTagFontSize)), mColour(colour) {}

TTextGraphic::~TTextGraphic() = default;

std::unique_ptr<TTextGraphic> TTextGraphic::Create(const TString& text, int width, int height, int flags,
                                                   const TString& fontName, int size, const TColor& colour) {
    auto graphic = std::make_unique<TTextGraphic>(text, width, height, flags, fontName, size, colour);
    graphic->Layout();
    return graphic;
}

void TTextGraphic::SetText(const TString& text) {
    // Equal text keeps the finished lines, so setting the same text repeatedly costs no new
    // layout.
    if (std::strcmp(text.c_str(), mText.c_str()) == 0) return;
    mText = text;
    mChars = DecodeText(text);
    Layout();
}

void TTextGraphic::SetColor(const TColor& colour) {
    if (colour.r == mColour.r && colour.g == mColour.g && colour.b == mColour.b && colour.a == mColour.a)
        return;
    mColour = colour;
    Layout();
}

void TTextGraphic::SetRotation(float degrees, float centreX, float centreY) {
    float c = std::cos(degrees * kPi / 180.0f);
    float s = std::sin(degrees * kPi / 180.0f);
    // A full turn computed in floats misses 1 and 0 by a hair. Draw compares with exactly those
    // values to leave out the rotation, so near misses are snapped here.
    if (std::fabs(c - 1.0f) < kRotationSnap && std::fabs(s) < kRotationSnap) {
        c = 1.0f;
        s = 0.0f;
    }
    if (c == mCos && s == mSin && centreX == mCentreX && centreY == mCentreY) return;
    mCos = c;
    mSin = s;
    mCentreX = centreX;
    mCentreY = centreY;
    Layout();
}

bool TTextGraphic::HasGlyph(uint32_t code, bool allowFallback) const {
    TVecFont* font = GetVectorFont(mFontName);
    // When the named font itself is missing, the fallback is asked whatever allowFallback says;
    // the flag matters only if that font exists but lacks the character.
    if (font != nullptr && font->FindGlyph(code) >= 0) return true;
    if (font != nullptr && !allowFallback) return false;
    TVecFont* fallback = GetVectorFont(kTextFallbackFont);
    return fallback != nullptr && fallback->FindGlyph(code) >= 0;
}

// ---- layout ------------------------------------------------------------------------

// Everything a line's break point needs to take the line back to it.
struct TTextGraphic::TLayoutPass {
    // A closed run, held back until FinishLine has decided whether the line keeps it.
    struct TPending {
        TTextRun run;
        bool counts = false; // gives the line its size and baseline
    };
    struct TBreak {
        bool valid = false;
        size_t at = 0;     // the space or soft hyphen
        size_t resume = 0; // where the next line starts
        size_t runCount = 0;
        TTextRun open;
        float x = 0.0f;
        float width = 0.0f; // soft hyphen
        TMarkupState state;
    };

    TTextGraphic& g;
    TVecFont* fallback;
    std::vector<TPending> runs;
    TTextRun cur;
    // The pen, in quarter pixels from the start of the line.
    float x = 0.0f;
    // What the last glyph still owes the pen when its ink reached past its advance. The next glyph
    // pays it, so a line's end is measured by ink.
    float correction = 0.0f;
    float leadIn = 0.0f;
    bool firstGlyph = true;
    int glyphs = 0;
    int pad = 0;
    bool useFallback = false;
    bool prevItalic = false;
    TBreak space;
    TBreak hyphen;
    size_t runsKept = 0; // in finished lines

    TLayoutPass(TTextGraphic& graphic, TVecFont* fallbackFont) : g(graphic), fallback(fallbackFont) {}

    bool Full() const {
        // Runs of the open line count too, so the limit can be met in the middle of a line.
        return g.mLines.size() >= static_cast<size_t>(kTextMaxLines) ||
               runsKept + runs.size() >= static_cast<size_t>(kTextMaxRuns);
    }

    void StartLine() {
        runs.clear();
        x = correction = leadIn = 0.0f;
        firstGlyph = true;
        glyphs = 0;
        pad = 0;
        useFallback = false;
        prevItalic = false;
        space = TBreak();
        hyphen = TBreak();
    }

    void StartRun(size_t first) {
        const TMarkupState& s = g.mState;
        cur = TTextRun();
        TString face = FaceOf(s.Font());
        if (useFallback) {
            cur.font = fallback;
            // A non-empty homeFont marks the run as borrowed and tells Layout which font to go
            // back to.
            cur.homeFont = face;
        } else {
            cur.font = GetVectorFont(face);
        }
        cur.size = s.Font().size;
        cur.colour = s.Font().colour;
        cur.bold = s.bold;
        cur.italic = s.italic;
        cur.underline = s.underline;
        cur.linkId = s.linkId;
        cur.linkColour = s.linkColour;
        cur.outlineSize = s.outlineSize;
        cur.outlineColour = s.outlineColour;
        cur.track = s.track;
        cur.fontIndex = s.fontTop;
        if (cur.font != nullptr) {
            float box = cur.font->GetAscent() + cur.font->GetDescent();
            // Quarter pixels per font unit. Size 20 with a box of 40 units gives 20 * 4 / 40 = 2,
            // times kGlyphBoxFraction. An empty box gives 0 instead of a division by zero.
            cur.scale = box > 0.0f ? kGlyphBoxFraction * static_cast<float>(cur.size) * kQuarter / box : 0.0f;
            cur.baseline = SafeInt((cur.font->GetAscent() + cur.font->GetMargin(true)) * cur.scale);
        }
        cur.first = static_cast<int>(first);
        cur.startX = RoundQuarter(x) / 4;
        // Slanted glyphs lean left below the baseline and right above it, so entering italics
        // needs room for the descent and leaving them room for the ascent. A descent of 6 units at
        // scale 1 moves the pen by 2. Draw repeats this step and must stay in line with it.
        if (cur.italic != prevItalic && cur.font != nullptr) {
            x += (prevItalic ? cur.font->GetAscent() : cur.font->GetDescent()) * cur.scale / kItalicShear;
        }
        prevItalic = cur.italic;
    }

    // Ends the open run after `last` (it took nothing when last < first).
    void CloseRun(long last, bool counts) {
        cur.last = static_cast<int>(last);
        cur.endX = RoundQuarter(x) / 4;
        bool took = cur.last >= cur.first;
        // An empty run gives the line no size unless the caller asks for it. The newline case
        // does, so a blank line takes the height of the current font.
        runs.push_back(TPending{cur, took || counts});
    }

    TBreak Snapshot(size_t at, size_t resume) const {
        TBreak b;
        b.valid = true;
        b.at = at;
        b.resume = resume;
        b.runCount = runs.size();
        b.open = cur;
        b.x = x;
        // Tags between the break and the overflow are read again on the next line, so the markup
        // state must go back with the position.
        b.state = g.mState;
        return b;
    }

    void Restore(const TBreak& b) {
        // Drops the runs closed after the break point. The open run comes back as it was, and
        // closing it is left to the caller.
        runs.resize(b.runCount);
        cur = b.open;
        x = b.x;
        g.mState = b.state;
    }

    void FinishLine(int alignment) {
        auto line = std::make_shared<TTextLine>();
        int size = 0;
        for (const TPending& p : runs) {
            // Wide tracking makes room for the outline above and below: size 20, pad 4 and outline
            // 1.5 give a height of 27.
            if (p.run.track == kTrackWide) line->outlineSize = std::max(line->outlineSize, p.run.outlineSize);
            if (!p.counts) continue;
            size = std::max(size, p.run.size);
            line->baseline = std::max(line->baseline, p.run.baseline);
        }
        line->height = size + pad + SafeInt(2.0f * line->outlineSize);
        for (const TPending& p : runs) {
            // An empty run is kept only if it carries a cursor or a tab stop, which DrawRun
            // handles after the glyphs.
            if (p.run.last >= p.run.first || p.run.cursor || p.run.tabPos != 0) line->runs.push_back(p.run);
        }
        runsKept += line->runs.size();
        if (alignment == kAlignFromFlags) {
            alignment = (g.mFlags & kTextCenter)  ? kAlignCenter
                        : (g.mFlags & kTextRight) ? kAlignRight
                                                  : kAlignLeft;
        }
        const float lineWidth = static_cast<float>(RoundQuarter(x)) / kQuarter;
        if (alignment == kAlignCenter) {
            line->anchorX = g.mWidth / 2;
            line->shiftX = -lineWidth / 2.0f;
        } else if (alignment == kAlignRight) {
            line->anchorX = g.mWidth - 1;
            line->shiftX = -lineWidth;
        }
        // Draw starts its pen at 0, so the lead-in that layout added to the pen has to be carried
        // by the shift, turned into pixels.
        line->shiftX += leadIn * 0.25f + 0.5f;
        g.mLines.push_back(line);
        float anchor = static_cast<float>(line->anchorX);
        if (g.mLines.size() == 1) {
            g.mLeftEdge = anchor;
            g.mRightEdge = anchor + lineWidth;
        } else {
            g.mLeftEdge = std::min(g.mLeftEdge, anchor);
            g.mRightEdge = std::max(g.mRightEdge, anchor + lineWidth);
        }
        // Added in 64 bits and then clamped, since absurd font sizes could overflow an int.
        const long long total = static_cast<long long>(g.mTotalHeight) + line->height;
        g.mTotalHeight = static_cast<int>(std::clamp<long long>(total, -kTotalLimit, kTotalLimit));
    }
};

// Rebuilds all lines from mChars. The outer loop makes one line per turn; the inner one reads
// characters until a tag, a newline, the width, a limit or the end of the text closes the line. At
// a width break, pos may go back to an earlier break point, and what follows is read again.
void TTextGraphic::Layout() {
    ++mLayouts;
    mLines.clear();
    mLeftEdge = mRightEdge = 0.0f;
    mTotalHeight = 0;
    mState.Reset(mFontName, mSize, mColour);
    TLayoutPass pass(*this, GetVectorFont(kTextFallbackFont));
    const bool wrap = (mFlags & kTextNoWrap) == 0;
    const size_t n = mChars.size();
    // No tag starts past the text's last '>': a run of '<' or of tags never
    // closed is laid out as characters without a look for one.
    const auto lastClose = std::find(mChars.rbegin(), mChars.rend(), static_cast<uint32_t>('>'));
    // One past the last '>': 2 for "x>y", and 0 if there is none, which turns tag reading off.
    const size_t tagsBefore = static_cast<size_t>(mChars.rend() - lastClose);
    size_t pos = 0;

    while (pos < n) {
        if (pass.Full()) {
            LogLine(
                FormatTyped("Text cut at %d lines and %d runs: the last %d of its %d characters are left out "
                            "(\"%s...\")",
                            static_cast<int>(mLines.size()), static_cast<int>(pass.runsKept),
                            static_cast<int>(n - pos), static_cast<int>(n), mText.Mid(0, 40)));
            break;
        }
        // Read before the line's own characters, so a tag that changes the alignment in mid-line
        // takes effect with the next line.
        const int alignment = mState.Align();
        pass.StartLine();
        pass.StartRun(pos);
        for (;;) {
            if (pos >= n) {
                pass.CloseRun(static_cast<long>(n) - 1, false);
                break;
            }
            // The line is cut here but still finished below; the outer loop then logs what is left
            // out.
            if (pass.Full()) {
                pass.CloseRun(static_cast<long>(pos) - 1, false);
                break;
            }
            const size_t at = pos;
            uint32_t c = mChars[pos];
            TTag tag;
            if (c == '<' && pos < tagsBefore && ReadTag(mChars, pos, tag)) {
                // The run must be closed before the tag is applied, as its style belongs to the
                // text in front of the tag.
                pass.CloseRun(static_cast<long>(at) - 1, false);
                TTagEffect effect = ApplyTag(tag, mState);
                pos = tag.end;
                TLayoutPass::TPending& closed = pass.runs.back();
                if (effect.cursor) {
                    closed.run.cursor = true;
                    // A cursor with no text around it still gives its line a height and a
                    // baseline.
                    closed.counts = true;
                }
                if (effect.lineBreak) {
                    closed.counts = true;
                    pass.pad += effect.pad;
                }
                if (effect.tab) {
                    // Pixels become quarter pixels: a stop at 50 is stored as 200. The pen jumps
                    // there from wherever it is, so the amount owed by the glyph before is
                    // dropped.
                    closed.run.tabPos = effect.tabPos * static_cast<int>(kQuarter);
                    pass.x = static_cast<float>(effect.tabPos) * kQuarter;
                    pass.correction = 0.0f;
                }
                if (effect.endsLine) break;
                pass.StartRun(pos);
                continue;
            }
            if (c == '\n') {
                pass.CloseRun(static_cast<long>(at) - 1, true);
                ++pos;
                break;
            }
            // Comes after the tag and newline tests, so an escaped '<' is laid out as a character.
            // at stays on the backslash, so a run that starts here includes it and DrawRun finds
            // the same escape.
            if (Escapes(mChars, pos)) c = mChars[++pos];
            const size_t next = pos + 1;

            // Taken before the space is measured and before a font change, so a line broken here
            // ends without the space's width. A space that itself overflows is already its own
            // break point.
            if (c == ' ') pass.space = pass.Snapshot(at, next);

            // A borrowed fallback font is given back as soon as the home font can show the character.
            if (!pass.cur.homeFont.IsEmpty()) {
                TVecFont* home = GetVectorFont(pass.cur.homeFont);
                if (home != nullptr && home->FindGlyph(c) >= 0) {
                    pass.CloseRun(static_cast<long>(at) - 1, false);
                    pass.useFallback = false;
                    pass.StartRun(at);
                }
            } else if (pass.cur.font != nullptr && pass.cur.font->FindGlyph(c) < 0 &&
                       pass.fallback != nullptr && pass.fallback != pass.cur.font &&
                       pass.fallback->FindGlyph(c) >= 0) {
                // Reached only if the fallback has the character. One that neither font has leaves
                // the run as it is and is skipped below without taking width.
                pass.CloseRun(static_cast<long>(at) - 1, false);
                pass.useFallback = true;
                pass.StartRun(at);
            }
            TVecFont* font = pass.cur.font;
            if (font == nullptr) {
                LogLine(
                    FormatTyped("ERROR: FONT missing in text when attempting to render string %s.", mText));
                pos = next;
                continue;
            }
            const int glyph = font->FindGlyph(c);
            if (glyph < 0) {
                pos = next;
                continue;
            }
            const float scale = pass.cur.scale;
            const float maxX = font->GetMaxX(glyph);

            if (c == kSoftHyphen) {
                // Invisible unless the line breaks at it.
                const float width = std::max(font->GetAdvance(glyph), maxX) * scale;
                // The run ends before the soft hyphen and the next starts after it, so the
                // character lies in no run unless the line breaks there.
                pass.CloseRun(static_cast<long>(at) - 1, false);
                // Remembered only if the visible hyphen would still fit: at width 100, pen, hyphen
                // and lead-in may reach 400 quarter pixels.
                if (wrap && RoundQuarter(pass.x + pass.correction + width + kLeadIn) <= mWidth * 4) {
                    pass.hyphen = pass.Snapshot(at, next);
                    pass.hyphen.x = pass.x + pass.correction;
                    pass.hyphen.width = width;
                }
                pos = next;
                pass.StartRun(pos);
                continue;
            }

            // Pen and run as they stood before this character, for a break right in front of it.
            const float before = pass.x;
            const TTextRun openBefore = pass.cur;
            pass.x += pass.correction;
            pass.correction = 0.0f;
            float advance = font->GetAdvance(glyph);
            // Room for the outline on both sides. It is divided by scale because advance is in
            // font units and is multiplied again below: an outline of 2 pixels adds 16 quarter
            // pixels.
            if (pass.cur.track == kTrackWide && scale > 0.0f)
                advance += 2.0f * pass.cur.outlineSize * kQuarter / scale;
            if (pass.firstGlyph) {
                // Puts the first glyph's ink exactly one pixel in. With a left edge of -2 at scale
                // 1 the lead-in is 6, and the ink starts at 4.
                pass.leadIn = kLeadIn - font->GetMinX(glyph) * scale;
                pass.x += pass.leadIn;
                pass.firstGlyph = false;
            }
            // With advance 10, ink to 12 and scale 1, the pen goes to 12 and owes -2. The next
            // glyph then starts from 10, but a line that ends here measures 12.
            if (advance < maxX) {
                pass.x += maxX * scale;
                pass.correction = (advance - maxX) * scale;
            } else {
                pass.x += advance * scale;
            }
            ++pass.glyphs;
            pos = next;

            // At width 100 the limit is 400, so a pen at 397 is already too far, since 397 + 4 =
            // 401.
            if (!wrap || RoundQuarter(pass.x + kLeadIn) <= mWidth * 4) continue;
            // The later of the two break points wins; at the same place the hyphen is preferred.
            if (pass.hyphen.valid && !(pass.space.valid && pass.space.at > pass.hyphen.at)) {
                // The hyphen shows at the end of the line.
                pass.Restore(pass.hyphen);
                TTextRun dash = pass.cur;
                // A run of one character, the soft hyphen itself. DrawRun passes over soft hyphens
                // except in a run with this flag.
                dash.first = dash.last = static_cast<int>(pass.hyphen.at);
                dash.hyphen = true;
                dash.startX = RoundQuarter(pass.x) / 4;
                pass.x += pass.hyphen.width;
                dash.endX = RoundQuarter(pass.x) / 4;
                pass.runs.push_back(TLayoutPass::TPending{dash, true});
                pos = pass.hyphen.resume;
                break;
            }
            if (pass.space.valid) {
                pass.Restore(pass.space);
                pass.CloseRun(static_cast<long>(pass.space.at) - 1, false);
                // The space at the break is swallowed: it belongs to neither line.
                pos = pass.space.resume;
                break;
            }
            // Reached only if the line has no space or soft hyphen to break at. A lone glyph wider
            // than the line is kept, so every line moves pos forward and the loop ends.
            if (pass.glyphs > 1) {
                // Before this character: a line always keeps at least one.
                pass.x = before;
                pass.cur = openBefore;
                pass.CloseRun(static_cast<long>(at) - 1, false);
                pos = at;
                break;
            }
        }
        pass.FinishLine(alignment);
    }

    mVAnchor = 0.0f;
    mVOffset = 0.0f;
    if (mFlags & kTextVCenter) {
        // Anchor and offset are kept apart for the same reason as anchorX and shiftX: only the
        // offset is scaled. Height 100 with 40 of text gives 50 and -20, so the text starts at 30.
        mVAnchor = static_cast<float>(mHeight) / 2.0f;
        mVOffset = -static_cast<float>(mTotalHeight) / 2.0f;
    } else if (mFlags & kTextBottom) {
        mVAnchor = static_cast<float>(mHeight);
        mVOffset = -static_cast<float>(mTotalHeight);
    }
}

// ---- measuring -----------------------------------------------------------------------

size_t TTextGraphic::FirstLineIndex() const {
    // Scroll positions come from scripts; anything not a line number shows the top.
    if (!(mFirstLine >= 0.0f)) return 0;
    return static_cast<size_t>(std::min(mFirstLine, static_cast<float>(mLines.size())));
}

// The smallest first line from which the rest of the text fits. Lines are added from the last one
// up: five lines of 20 in a height of 50, without spacing, exceed it at index 2, so the answer is
// 3. If everything fits it is 0.
int TTextGraphic::GetScrollRange(float scale) const {
    float sum = 0.0f;
    for (size_t i = mLines.size(); i-- > 0;) {
        sum += scale * static_cast<float>(mLines[i]->height + mSpacing);
        if (sum > static_cast<float>(mHeight)) return static_cast<int>(i) + 1;
    }
    return 0;
}

TRect TTextGraphic::GetBounds(float scale) const {
    bool any = false;
    float left = 0.0f;
    float right = 0.0f;
    for (size_t i = FirstLineIndex(); i < mLines.size(); ++i) {
        const TTextLine& line = *mLines[i];
        // A line without runs has no horizontal extent. If none of the lines has runs, left and
        // right stay 0.
        if (line.runs.empty()) continue;
        float anchor = static_cast<float>(line.anchorX);
        float l = anchor + scale * (static_cast<float>(line.runs.front().startX) + line.shiftX);
        float r = anchor + scale * (static_cast<float>(line.runs.back().endX) + line.shiftX);
        left = any ? std::min(left, l) : l;
        right = any ? std::max(right, r) : r;
        any = true;
    }
    // The vertical extent covers the height of the whole text, including lines scrolled past,
    // while the sides come from the lines at and after the scroll position.
    int top = SafeInt(mVAnchor) + SafeInt(scale * mVOffset);
    int bottom = SafeInt(scale * static_cast<float>(mTotalHeight) + static_cast<float>(top));
    return TRect(SafeInt(left), top, SafeInt(right), bottom);
}

TString TTextGraphic::GetLinkAt(const TPoint& point) const {
    float y = mVAnchor + mVOffset;
    const auto px = static_cast<float>(point.x);
    const auto py = static_cast<float>(point.y);
    for (size_t i = FirstLineIndex(); i < mLines.size(); ++i) {
        const TTextLine& line = *mLines[i];
        // The spacing above a line counts as part of it, so with positive spacing there is no dead
        // strip between lines. Coordinates are those of the layout at scale 1.
        if (py >= y - static_cast<float>(mSpacing) && py < y + static_cast<float>(line.height)) {
            const float origin = static_cast<float>(line.anchorX) + line.shiftX;
            for (const TTextRun& run : line.runs) {
                if (px >= origin + static_cast<float>(run.startX) &&
                    px < origin + static_cast<float>(run.endX))
                    return run.linkId;
            }
        }
        y += static_cast<float>(mSpacing + line.height);
    }
    return TString();
}

bool TTextGraphic::SetHoverPoint(const TPoint* point) {
    TString link = point != nullptr ? GetLinkAt(*point) : TString();
    // True means the hovered link changed and the text looks different. No new layout is needed,
    // because DrawRun picks the link colour by comparing with mHovered. A null point clears the
    // hover.
    if (std::strcmp(link.c_str(), mHovered.c_str()) == 0) return false;
    mHovered = link;
    return true;
}

// ---- drawing -------------------------------------------------------------------------

void TTextGraphic::Draw(float x, float y, float heightLimit, float scale, float alpha,
                        TVecDrawTarget* target) {
    // Also keeps the division by scale further down away from zero.
    if (scale <= 0.0f) return;
    // Without a target of its own the text goes to the screen, so the position is moved by the
    // viewport and the half client size before the viewport scale applies to both. A given target
    // takes x, y and scale as they are.
    if (target == nullptr) {
        TWindowManager* manager = TWindowManager::GetInstance();
        TUiRenderer* renderer = manager != nullptr ? manager->GetRenderer() : nullptr;
        TUiPlatform* platform = manager != nullptr ? manager->GetPlatform() : nullptr;
        if (renderer != nullptr) {
            TRect viewport = renderer->GetViewport();
            x += static_cast<float>(viewport.left);
            y += static_cast<float>(viewport.top);
        }
        if (platform != nullptr) {
            if (renderer == nullptr || !renderer->IsInRenderTarget()) {
                TPoint half = platform->GetHalfClientSize();
                x += static_cast<float>(half.x);
                y += static_cast<float>(half.y);
            }
            float viewportScale = 1.0f;
            if (platform->GetViewportScale(viewportScale)) {
                scale *= viewportScale;
                x *= viewportScale;
                y *= viewportScale;
            }
        }
    }
    TQfMiniVecDraw& draw = TQfMiniVecDraw::GetInstance();
    // The drawing object is shared by all text, so these settings have to be written again for
    // each call.
    draw.replace = mReplace;
    draw.accumulate = mAccumulate;
    draw.cosAngle = mCos;
    draw.sinAngle = mSin;

    const size_t firstLine = FirstLineIndex();
    // lineY is multiplied by scale later, so the anchor is divided by it first and comes out
    // unscaled: 50 at scale 2 is held as 25.
    float lineY = mVOffset + mVAnchor / scale;
    const float fraction = firstLine < mLines.size() ? mFirstLine - static_cast<float>(firstLine) : 0.0f;
    // Scrolling between lines: a first line of 2.25 with font size 20 moves the text up by 5
    // pixels at scale 1.
    y -= scale * std::clamp(fraction, 0.0f, 1.0f) * static_cast<float>(mSize);
    for (size_t i = firstLine; i < mLines.size(); ++i) {
        const TTextLine& line = *mLines[i];
        const float reach = scale * (lineY + static_cast<float>(mSize));
        if (reach < 0.0f || reach > heightLimit) break;
        float pen = 0.0f;
        bool italic = false;
        for (const TTextRun& run : line.runs) {
            float baseY = static_cast<float>(line.baseline) * 0.25f;
            if (run.track == kTrackWide) baseY += line.outlineSize;
            float px = scale * line.shiftX + static_cast<float>(line.anchorX);
            float py = (baseY + lineY) * scale;
            if (mSin != 0.0f || mCos != 1.0f) {
                // Turns the start of the run about the point (-mCentreX, -mCentreY). DrawRun then
                // moves its pen along the turned baseline.
                float rx = px + mCentreX;
                float ry = py + mCentreY;
                px = rx * mCos - ry * mSin - mCentreX;
                py = rx * mSin + ry * mCos - mCentreY;
            }
            draw.Begin(x + px, y + py, target);
            // The same italic allowance as in StartRun, here with the drawing scale included.
            if (run.italic != italic && run.font != nullptr) {
                pen += (italic ? run.font->GetAscent() : run.font->GetDescent()) * run.scale * scale /
                       kItalicShear;
                italic = run.italic;
            }
            // The outline pass comes first so that the fill covers its inner half. Both have to
            // start from the same pen position.
            float start = pen;
            DrawRun(draw, run, 0, scale, alpha, pen);
            pen = start;
            DrawRun(draw, run, 1, scale, alpha, pen);
        }
        lineY += static_cast<float>(mSpacing + line.height);
    }
    draw.End();
}

void TTextGraphic::DrawRun(TQfMiniVecDraw& draw, const TTextRun& run, int pass, float scale, float alpha,
                           float& pen) {
    // Runs without an outline have no outline pass; the caller puts the pen back.
    if (pass == 0 && run.outlineSize <= 0.0f) return;
    const TColor& colour = (!run.linkId.IsEmpty() && std::strcmp(run.linkId.c_str(), mHovered.c_str()) == 0)
                               ? run.linkColour
                               : run.colour;
    const float bold = run.bold ? static_cast<float>(run.size) * scale * kBoldWidthFactor : 0.0f;
    if (pass == 0) {
        // The outline is widened by the bold stroke, or the bold body drawn over it would eat it
        // up. In this pass only the first stroke has any opacity.
        draw.strokeWidth = {run.outlineSize * scale + bold, bold};
        draw.MakeColourRamp(TQfMiniVecDraw::kStyleStroke0, run.outlineColour, alpha);
        draw.MakeColourRamp(TQfMiniVecDraw::kStyleStroke1, colour, 0.0f);
        draw.MakeColourRamp(TQfMiniVecDraw::kStyleFill, colour, 0.0f);
    } else {
        draw.strokeWidth = {bold, 0.0f};
        draw.MakeColourRamp(TQfMiniVecDraw::kStyleStroke0, colour, alpha);
        draw.MakeColourRamp(TQfMiniVecDraw::kStyleFill, colour, alpha);
    }
    draw.italic = run.italic;
    const float start = pen;
    const float xScale = run.scale * scale;
    TVecFont* font = run.font;
    if (font != nullptr && run.first >= 0 && run.last >= run.first) {
        // Held inside mChars whatever the run says.
        const auto last = std::min(static_cast<size_t>(run.last), mChars.size() - 1);
        for (auto i = static_cast<size_t>(run.first); i <= last; ++i) {
            if (Escapes(mChars, i)) ++i;
            uint32_t c = mChars[i];
            if (c == kSoftHyphen && !run.hyphen) continue;
            int glyph = font->FindGlyph(c);
            if (glyph < 0) continue;
            draw.xScale = xScale;
            draw.yScale = font->GetGlyphScale(glyph) * xScale;
            // The pen is a distance along the baseline, so with rotation it splits into both axes.
            // Begin has already set the start of the run.
            draw.DrawOutline(font->GetOutline(glyph), RoundQuarter(pen * mCos), RoundQuarter(pen * mSin));
            pen += font->GetAdvance(glyph) * xScale;
            // Must match the widening in Layout, or the glyphs would drift away from the measured
            // width.
            if (run.track == kTrackWide) pen += 2.0f * run.outlineSize * kQuarter * scale;
        }
    }
    if (pass == 1) {
        // Underline and cursor share the drawing object with the glyphs, so bold and slant are
        // cleared before they are drawn.
        draw.strokeWidth = {0.0f, 0.0f};
        draw.italic = false;
        if (run.underline && pen > start)
            DrawShape(draw, start, kUnderlineTop * scale, pen, kUnderlineBottom * scale);
        if (run.cursor && font != nullptr) {
            const float yScale = xScale;
            // Up is negative here: an ascent of 30 at scale 2 puts the top at -(30 + 0.5) * 2 =
            // -61. The bar's width stays the same at any scale.
            DrawShape(draw, pen, -(font->GetAscent() + kCursorOverhang) * yScale, pen + kCursorWidth,
                      (font->GetDescent() + kCursorOverhang) * yScale);
        }
    }
    // A tab stop is measured from the start of the line, so it replaces the pen instead of adding
    // to it.
    if (run.tabPos != 0) pen = static_cast<float>(run.tabPos) * scale;
}

void TTextGraphic::DrawShape(TQfMiniVecDraw& draw, float x0, float y0, float x1, float y1) {
    // Drawn at its left edge's pen position; quarter pixels in, shape units out.
    const float at = x0;
    const float l = 0.0f;
    // The shape starts at 0, since its left edge is passed as the pen position. A width of 160
    // quarter pixels becomes 10 units, which xScale turns back into 160.
    const float r = (x1 - x0) / kShapeScale;
    const float t = y0 / kShapeScale;
    const float b = y1 / kShapeScale;
    // The program is built in a member, and DrawOutline gets a pointer into it, so the buffer must
    // not change until that call returns.
    mShape.clear();
    mShape.push_back(2);
    mShape.push_back(TQfMiniVecDraw::kStyleFill);
    // The fifth point repeats the first, which closes the rectangle.
    const float points[5][2] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
    for (int k = 0; k < 5; ++k) {
        mShape.push_back(k == 0 ? 4 : 5);
        PutCoord(mShape, points[k][0]);
        PutCoord(mShape, points[k][1]);
    }
    mShape.push_back(8);
    draw.xScale = kShapeScale;
    draw.yScale = kShapeScale;
    draw.DrawOutline(TVecOutline{mShape.data(), static_cast<uint32_t>(mShape.size()), 0},
                     RoundQuarter(at * mCos), RoundQuarter(at * mSin));
}

} // namespace ZB50
