#include "engine/platform/tstring.h"

#include "engine/platform/collate.h"
#include "engine/platform/threadnumber.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ZB50 {

namespace {

constexpr uint32_t kMinCapacity = 16;

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

struct TUtf8Char {
    int code;
    int length;
    bool wellFormed;
};

bool IsContinuationByte(unsigned b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed sequences that lead starts when next follows
// it; 1 when lead starts none (an ASCII byte is one of its own) or next is
// out of lead's range: E0 takes A0 to BF after it (below is overlong), ED 80
// to 9F (above are surrogates), F0 90 to BF (below is overlong), F4 80 to 8F
// (above is past U+10FFFF), every other lead 80 to BF.
int SequenceLength(unsigned lead, unsigned next) {
    if (lead < 0xC2 || !IsContinuationByte(next)) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return (lead == 0xE0 && next < 0xA0) || (lead == 0xED && next >= 0xA0) ? 1 : 3;
    if (lead > 0xF4 || (lead == 0xF0 && next < 0x90) || (lead == 0xF4 && next >= 0x90)) return 1;
    return 4;
}

// A sequence whose lead and second byte are right but which is cut short
// later: one U+FFFD over the bytes that still fit it. Out of line, so that
// valid text is stepped without it.
[[gnu::noinline]] TUtf8Char ReadCutShortChar(const unsigned char* p) {
    const int full = SequenceLength(p[0], p[1]);
    int length = 2;
    while (length < full && IsContinuationByte(p[length])) ++length;
    return {kUtf8Replacement, length, false};
}

// One character at p, never reading past a 0 byte. A well-formed sequence
// gives its code point; anything else (a stray continuation byte, C0, C1, F5
// to FF, an overlong form, a surrogate, a value above U+10FFFF, a sequence
// cut short) is one U+FFFD over its longest well-formed start, at least one
// byte: the standard's "maximal subpart". So a byte that is no continuation
// always starts a character, and no malformed byte ever reads as ASCII.
// An ASCII byte or a whole sequence is decided inline in a few tests; every
// byte read after the first follows a byte that is not 0.
inline TUtf8Char ReadChar(const char* at) {
    const auto* p = reinterpret_cast<const unsigned char*>(at);
    const unsigned lead = p[0];
    if (lead < 0x80) [[likely]]
        return {static_cast<int>(lead), 1, true};
    const unsigned b1 = p[1];
    if (lead < 0xE0) {
        if (lead >= 0xC2 && IsContinuationByte(b1)) [[likely]]
            return {static_cast<int>(((lead & 0x1F) << 6) | (b1 & 0x3F)), 2, true};
        return {kUtf8Replacement, 1, false}; // a stray continuation, C0, C1, or a lead cut short
    }
    if (SequenceLength(lead, b1) == 1) [[unlikely]]
        return {kUtf8Replacement, 1, false};
    const unsigned b2 = p[2];
    if (!IsContinuationByte(b2)) [[unlikely]]
        return ReadCutShortChar(p);
    if (lead < 0xF0) return {static_cast<int>(((lead & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F)), 3, true};
    const unsigned b3 = p[3];
    if (!IsContinuationByte(b3)) [[unlikely]]
        return ReadCutShortChar(p);
    return {static_cast<int>(((lead & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F)), 4,
            true};
}

inline const char* StepForward(const char* p) { return p + ReadChar(p).length; }

// One character back from p, a position the forward walk stops at (or the
// end of a piece of text, read as if it ended there), to where the forward
// walk starts that character; never before start. Only the three bytes
// before p decide: a continuation byte belongs to the nearest byte before it
// that is no continuation when that byte's character reaches p; otherwise it
// is a stray character of its own. Between that byte and p lie continuation
// bytes only, so its character reaches p when the sequences it starts with
// the byte after it are long enough.
inline const char* StepBack(const char* p, const char* start) {
    const char* const last = p - 1;
    if (!IsContinuation(*last)) [[likely]]
        return last;
    const std::ptrdiff_t reach = std::min<std::ptrdiff_t>(3, last - start);
    for (std::ptrdiff_t back = 1; back <= reach; ++back) {
        const char* const lead = last - back;
        if (IsContinuation(*lead)) continue;
        const int full = SequenceLength(static_cast<unsigned char>(*lead), static_cast<unsigned char>(lead[1]));
        return full > back ? lead : last;
    }
    return last;
}

// The character count of data after a splice: bytes [0, seamA) are the
// prefix of an earlier text that held prefixChars characters there, bytes
// [seamA, seamB) are new, and what follows seamB is the rest of that earlier
// text, which held restChars characters from a character start. A character
// cut short at a seam may take in continuation bytes from across it (each of
// which stood alone before), so only the characters around the seams are
// walked again.
int32_t SplicedCount(const char* data, uint32_t seamA, uint32_t seamB, int32_t prefixChars, int32_t restChars) {
    const char* p = data;
    int32_t n = 0;
    if (seamA > 0) {
        p = StepBack(data + seamA, data);
        n = prefixChars - 1;
    }
    const char* const b = data + seamB;
    while (p < b) {
        p = StepForward(p);
        ++n;
    }
    return n + restChars - static_cast<int32_t>(p - b);
}

// The character count of data made of a text of aBytes bytes and aChars
// characters (-1 unknown) followed by bBytes more holding bChars (-1
// unknown): the sum, unless the second piece starts with continuation bytes
// that a character cut short at the end of the first takes in.
int32_t JoinedCount(const char* data, uint32_t aBytes, uint32_t bBytes, int32_t aChars, int32_t bChars) {
    if (aChars < 0) return -1;
    if (bBytes == 0) return aChars;
    if (bChars >= 0 && (aBytes == 0 || !IsContinuation(data[aBytes]))) return aChars + bChars;
    return SplicedCount(data, aBytes, aBytes + bBytes, aChars, 0);
}

TStringBody* NewBody(uint32_t capacity) {
    auto* b = new TStringBody{};
    b->data = new char[capacity];
    b->data[0] = 0;
    b->refCount.store(1, std::memory_order_relaxed);
    b->charCount.store(-1, std::memory_order_relaxed);
    b->byteLength.store(-1, std::memory_order_relaxed);
    b->capacity = capacity;
    b->cursorChar = 0;
    b->cursorByte = 0;
    b->ownerThread = GetCurrentThreadNumber();
    return b;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Room for need bytes in a private body, growing it geometrically so that a
// run of appends costs each its own bytes, as the standard string does. The
// text, its counts and the cursor stay; the body now belongs to the caller.
void Grow(TStringBody* b, uint32_t need) {
    if (b->capacity >= need) return;
    constexpr uint32_t kMaxCapacity = 0x80000000u; // byte lengths are 31-bit
    uint32_t capacity = b->capacity < kMaxCapacity / 2 ? b->capacity * 2 : kMaxCapacity;
    capacity = std::max({capacity, need, kMinCapacity});
    char* data = new char[capacity];
    const int32_t length = b->ByteLength();
    memcpy(data, b->data, static_cast<size_t>(length) + 1);
    delete[] b->data;
    b->data = data;
    b->capacity = capacity;
    b->ownerThread = GetCurrentThreadNumber();
}

} // namespace

// ---- body ------------------------------------------------------------------

TStringBody* TStringBody::Init(uint32_t capacity) { return NewBody(std::max(capacity, kMinCapacity)); }

TStringBody* TStringBody::FromCString(const char* text) {
    if (!text) {
        TStringBody* b = NewBody(kMinCapacity);
        b->charCount = 0;
        b->byteLength = 0;
        return b;
    }
    size_t n = strlen(text);
    TStringBody* b = NewBody(static_cast<uint32_t>(n + 1));
    memcpy(b->data, text, n + 1);
    b->byteLength = static_cast<int32_t>(n);
    b->charCount = n == 0 ? 0 : (n == 1 ? 1 : -1);
    return b;
}

void TStringBody::Release(TStringBody* body) {
    if (body && body->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete[] body->data;
        delete body;
    }
}

int32_t TStringBody::ByteLength() {
    int32_t n = byteLength.load(std::memory_order_relaxed);
    if (n < 0) {
        n = static_cast<int32_t>(strlen(data));
        byteLength.store(n, std::memory_order_relaxed);
    }
    return n;
}

int32_t TStringBody::CharCount() {
    int32_t n = charCount.load(std::memory_order_relaxed);
    if (n < 0) [[unlikely]] {
        n = CountUtf8Chars(data);
        charCount.store(n, std::memory_order_relaxed);
    }
    return n;
}

uint32_t TStringBody::ByteOffset(uint32_t i) {
    if (i == 0) return 0;
    const char* p;
    if (i >= cursorChar) {
        p = data + cursorByte;
        for (uint32_t k = cursorChar; k < i && *p; ++k) p = StepForward(p);
    } else if (i > cursorChar / 2) {
        p = data + cursorByte;
        for (uint32_t k = cursorChar; k > i && p > data; --k) p = StepBack(p, data);
    } else {
        p = data;
        for (uint32_t k = 0; k < i && *p; ++k) p = StepForward(p);
    }
    cursorChar = i;
    cursorByte = static_cast<uint32_t>(p - data);
    return cursorByte;
}

// ---- free helpers ----------------------------------------------------------

int EncodeUtf8(uint32_t cp, char* out) {
    // Surrogates are no characters: written out they would read back as
    // three replacement characters.
    if (cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp <= 0xFFFF) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

int DecodeUtf8(const char* bytes) { return ReadChar(bytes).code; }

int NextUtf8Char(const char*& p, bool* malformed) {
    const TUtf8Char c = ReadChar(p);
    if (malformed) *malformed = !c.wellFormed;
    if (c.code == 0) return 0;
    p += c.length;
    return c.code;
}

// Out of line, so that the known count stays a load where it is asked for.
[[gnu::noinline]] int32_t CountUtf8Chars(const char* text) {
    int32_t n = 0;
    for (const char* p = text; *p; p = StepForward(p)) ++n;
    return n;
}

int32_t Utf8BytesOfChars(const char* text, int32_t n) {
    const char* p = text;
    for (int32_t k = 0; k < n && *p; ++k) p = StepForward(p);
    return static_cast<int32_t>(p - text);
}

int AsciiToLower(int cp) {
    if (cp >= 'A' && cp <= 'Z') return cp + ('a' - 'A');
    return (cp >= 0 && cp < 128) ? cp : 0;
}

bool AsciiIsDigit(int cp) { return cp >= '0' && cp <= '9'; }

int CollateCompare(const char* a, const char* b, bool ignoreCase) {
    if (TDllCollateHandler* handler = TDllCollateHandler::Get()) return handler->Compare(a, b);
    auto* x = reinterpret_cast<const unsigned char*>(a);
    auto* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        int cx = *x, cy = *y;
        if (ignoreCase) {
            if (cx >= 'A' && cx <= 'Z') cx += 'a' - 'A';
            if (cy >= 'A' && cy <= 'Z') cy += 'a' - 'A';
        }
        if (cx != cy) return cx < cy ? -1 : 1;
        if (cx == 0) return 0;
    }
}

// ---- construction ----------------------------------------------------------

TString::TString(const char* text) : mBody(TStringBody::FromCString(text)) {}

TString::TString(const char* bytes, int32_t byteCount) {
    uint32_t n = byteCount > 0 ? static_cast<uint32_t>(byteCount) : 0;
    mBody = TStringBody::Init(n + 1);
    if (n) memcpy(mBody->data, bytes, n);
    mBody->data[n] = 0;
    mBody->byteLength = static_cast<int32_t>(n);
}

TString::TString(int codePoint) {
    char enc[4];
    int n = codePoint == 0 ? 0 : EncodeUtf8(static_cast<uint32_t>(codePoint), enc);
    if (n == 0) return;
    mBody = TStringBody::Init(kMinCapacity);
    memcpy(mBody->data, enc, n);
    mBody->data[n] = 0;
    mBody->charCount = 1;
    mBody->byteLength = n;
}

TString::TString(const TString& other) : mBody(other.mBody) {
    if (mBody) mBody->refCount.fetch_add(1, std::memory_order_relaxed);
}

TString::~TString() { TStringBody::Release(mBody); }

TString& TString::operator=(const TString& other) {
    if (this == &other) return *this;
    TStringBody* old = mBody;
    mBody = other.mBody;
    if (mBody) mBody->refCount.fetch_add(1, std::memory_order_relaxed);
    TStringBody::Release(old);
    return *this;
}

TString& TString::operator=(TString&& other) noexcept {
    if (this != &other) {
        TStringBody::Release(mBody);
        mBody = other.mBody;
        other.mBody = nullptr;
    }
    return *this;
}

TString& TString::operator=(const char* text) {
    TStringBody* fresh = TStringBody::FromCString(text);
    TStringBody::Release(mBody);
    mBody = fresh;
    return *this;
}

void TString::Assign(const char* bytes, int32_t byteCount) { *this = TString(bytes, byteCount); }

// ---- reading ---------------------------------------------------------------

const char* TString::c_str() const { return mBody ? mBody->data : ""; }

int32_t TString::ByteLength() const { return mBody ? mBody->ByteLength() : 0; }

int32_t TString::Length() const { return mBody ? mBody->CharCount() : 0; }

void TString::PrepareCursorRead() const {
    if (!mBody) return;
    if (mBody->refCount.load(std::memory_order_acquire) > 1 && mBody->ownerThread != GetCurrentThreadNumber()) {
        TStringBody* copy = TStringBody::FromCString(mBody->data);
        TStringBody::Release(mBody);
        mBody = copy;
    }
}

void TString::Unshare() {
    if (!mBody) {
        mBody = TStringBody::FromCString(nullptr);
    } else if (mBody->refCount.load(std::memory_order_acquire) > 1) {
        TStringBody* copy = TStringBody::FromCString(mBody->data);
        const int32_t count = mBody->charCount.load(std::memory_order_relaxed);
        if (count >= 0) copy->charCount = count;
        TStringBody::Release(mBody);
        mBody = copy;
    }
}

int32_t TString::ResolveIndex(int32_t index) const {
    if (index < 0) {
        index += Length();
        if (index < 0) index = 0;
    }
    return index;
}

int TString::CharAt(int32_t index) const {
    if (!mBody) return 0;
    index = ResolveIndex(index);
    if (index >= Length()) return 0;
    if (index == 0) return DecodeUtf8(mBody->data);
    PrepareCursorRead();
    TStringBody* const b = mBody;
    const auto i = static_cast<uint32_t>(index);
    if (i == b->cursorChar + 1) {
        // The next character, as a walk asks for it: one step, inline.
        const char* p = b->data + b->cursorByte;
        if (*p) p = StepForward(p);
        b->cursorChar = i;
        b->cursorByte = static_cast<uint32_t>(p - b->data);
        return ReadChar(p).code;
    }
    return DecodeUtf8(b->data + b->ByteOffset(i));
}

bool TString::IsAscii() const {
    for (const char* p = c_str(); *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

bool TString::IsEmpty() const { return !mBody || mBody->data[0] == 0; }

// ---- new strings from old --------------------------------------------------

TString operator+(const TString& a, const TString& b) {
    int32_t la = a.ByteLength(), lb = b.ByteLength();
    TString r;
    r.mBody = TStringBody::Init(static_cast<uint32_t>(la + lb + 1));
    memcpy(r.mBody->data, a.c_str(), la);
    memcpy(r.mBody->data + la, b.c_str(), lb);
    r.mBody->data[la + lb] = 0;
    int32_t ca = a.mBody ? a.mBody->charCount.load(std::memory_order_relaxed) : 0;
    int32_t cb = b.mBody ? b.mBody->charCount.load(std::memory_order_relaxed) : 0;
    r.mBody->charCount = JoinedCount(r.mBody->data, static_cast<uint32_t>(la), static_cast<uint32_t>(lb), ca, cb);
    r.mBody->byteLength = la + lb;
    return r;
}

TString operator+(const TString& a, int codePoint) {
    TString r(a);
    r += codePoint;
    return r;
}

TString TString::Mid(int32_t start, int32_t count) const {
    if (!mBody) return TString();
    start = ResolveIndex(start);
    int32_t len = Length();
    if (start >= len) return TString();
    if (count == -1 || count > len - start) count = len - start;
    if (count <= 0) return TString();
    PrepareCursorRead();
    uint32_t from = mBody->ByteOffset(static_cast<uint32_t>(start));
    uint32_t to = static_cast<uint32_t>(start + count) >= static_cast<uint32_t>(len)
                      ? static_cast<uint32_t>(mBody->ByteLength())
                      : mBody->ByteOffset(static_cast<uint32_t>(start + count));
    TString r(mBody->data + from, static_cast<int32_t>(to - from));
    r.mBody->charCount = count;
    return r;
}

// ---- changing the text -----------------------------------------------------

void TString::Reserve(uint32_t capacity) {
    // Never below what the text needs, whatever the caller asked.
    uint32_t need = static_cast<uint32_t>(ByteLength()) + 1;
    TStringBody* fresh = TStringBody::Init(std::max(capacity, need));
    memcpy(fresh->data, c_str(), need);
    fresh->charCount = mBody ? mBody->charCount.load(std::memory_order_relaxed) : 0;
    fresh->byteLength = static_cast<int32_t>(need - 1);
    TStringBody::Release(mBody);
    mBody = fresh;
}

TString& TString::operator+=(const TString& other) {
    if (!other.mBody) return *this;
    TString keep(other); // survives a reallocation when other is *this
    Unshare();
    int32_t la = mBody->ByteLength(), lb = keep.ByteLength();
    Grow(mBody, static_cast<uint32_t>(la + lb + 1));
    memcpy(mBody->data + la, keep.c_str(), lb + 1);
    int32_t ca = mBody->charCount.load(std::memory_order_relaxed);
    int32_t cb = keep.mBody->charCount.load(std::memory_order_relaxed);
    mBody->charCount = JoinedCount(mBody->data, static_cast<uint32_t>(la), static_cast<uint32_t>(lb), ca, cb);
    mBody->byteLength = la + lb;
    return *this;
}

TString& TString::operator+=(int codePoint) {
    if (codePoint == 0) return *this;
    char enc[4];
    int n = EncodeUtf8(static_cast<uint32_t>(codePoint), enc);
    if (n == 0) return *this;
    Unshare();
    int32_t len = mBody->ByteLength();
    Grow(mBody, static_cast<uint32_t>(len + 5));
    memcpy(mBody->data + len, enc, n);
    mBody->data[len + n] = 0;
    mBody->byteLength = len + n;
    int32_t c = mBody->charCount.load(std::memory_order_relaxed);
    if (c >= 0) mBody->charCount = c + 1;
    return *this;
}

void TString::Append(const char* bytes, int32_t byteCount) { *this += TString(bytes, byteCount); }

void TString::Insert(int32_t index, TString text) {
    if (text.IsEmpty()) return;
    index = ResolveIndex(index);
    if (index == 0) {
        *this = text + *this;
        return;
    }
    if (!mBody || index >= Length()) {
        *this += text;
        return;
    }
    Unshare();
    int32_t la = mBody->ByteLength(), lb = text.ByteLength();
    Grow(mBody, static_cast<uint32_t>(la + lb + 1));
    int32_t ca = Length(); // known: index was checked against it
    uint32_t at = mBody->ByteOffset(static_cast<uint32_t>(index));
    memmove(mBody->data + at + lb, mBody->data + at, la - at + 1);
    memcpy(mBody->data + at, text.c_str(), lb);
    mBody->byteLength = la + lb;
    mBody->charCount = SplicedCount(mBody->data, at, at + static_cast<uint32_t>(lb), index, ca - index);
    if (mBody->cursorChar >= static_cast<uint32_t>(index)) mBody->cursorChar = mBody->cursorByte = 0;
}

void TString::Erase(int32_t start, int32_t count) {
    if (IsEmpty()) return;
    Unshare();
    int32_t len = Length();
    if (start < 0) start = std::max(start + len, 0);
    if (start >= len) return;
    if (count < 0 || count >= len - start) {
        uint32_t at = mBody->ByteOffset(static_cast<uint32_t>(start));
        mBody->data[at] = 0;
        mBody->charCount = start;
        mBody->byteLength = static_cast<int32_t>(at);
    } else {
        int32_t bl = mBody->ByteLength();
        uint32_t from = mBody->ByteOffset(static_cast<uint32_t>(start));
        uint32_t to = from + static_cast<uint32_t>(Utf8BytesOfChars(mBody->data + from, count));
        memmove(mBody->data + from, mBody->data + to, bl - to + 1);
        mBody->byteLength = bl - static_cast<int32_t>(to - from);
        mBody->charCount = SplicedCount(mBody->data, from, from, start, len - start - count);
    }
    if (mBody->cursorChar >= static_cast<uint32_t>(start)) mBody->cursorChar = mBody->cursorByte = 0;
}

void TString::Replace(TString find, TString replacement, TFindOptions options, int32_t start) {
    Unshare();
    if (mBody->data[0] == 0 || find.IsEmpty()) return;
    options &= ~kFindIndexAfter; // a hit must be where the found text starts
    const int32_t findBytes = find.ByteLength(), replBytes = replacement.ByteLength();
    const int32_t findChars = find.Length(), replChars = replacement.Length();
    if ((options & kFindAll) && !(options & kFindReverse)) {
        // Every hit going forward: the text is built anew in one pass, so
        // that many hits cost the text once, not once each. Searching the old
        // text from after each hit is searching the new one from after its
        // replacement. A text without a hit (the usual case for a format's
        // literal) stays as it is, with no new body.
        int32_t hit = Find(find, options, start);
        if (hit < 0) return;
        const int32_t bl = mBody->ByteLength();
        TStringBody* out = TStringBody::Init(static_cast<uint32_t>(bl) + 1);
        out->byteLength = 0;
        auto put = [out](const char* bytes, uint32_t n) {
            const auto have = static_cast<uint32_t>(out->byteLength.load(std::memory_order_relaxed));
            Grow(out, have + n + 1);
            memcpy(out->data + have, bytes, n);
            out->data[have + n] = 0;
            out->byteLength = static_cast<int32_t>(have + n);
        };
        uint32_t copied = 0;
        while (hit >= 0) {
            const uint32_t at = mBody->ByteOffset(static_cast<uint32_t>(hit));
            put(mBody->data + copied, at - copied);
            put(replacement.c_str(), static_cast<uint32_t>(replBytes));
            copied = at + static_cast<uint32_t>(findBytes);
            const int32_t next = hit + findChars;
            if (next >= Length()) break;
            hit = Find(find, options, next);
        }
        put(mBody->data + copied, static_cast<uint32_t>(bl) - copied);
        out->charCount = -1; // replacements may join characters at their ends
        TStringBody::Release(mBody);
        mBody = out;
        return;
    }
    const int32_t byteDiff = replBytes - findBytes;
    for (;;) {
        int32_t hit = Find(find, options, start);
        if (hit < 0) break;
        uint32_t at = mBody->ByteOffset(static_cast<uint32_t>(hit));
        bool last = false;
        if (options & kFindReverse) {
            // Going back from index 0 would wrap to the end and find the
            // replacement again.
            if (hit == 0) last = true;
            start = hit - 1;
        } else {
            start = hit + replChars;
        }
        // A hit holds the find text's bytes (a search matches whole
        // characters, byte for byte but for ASCII case).
        const int32_t bl = mBody->ByteLength();
        const int32_t chars = Length();
        Grow(mBody, static_cast<uint32_t>(bl + std::max(byteDiff, 0) + 1));
        if (byteDiff != 0)
            memmove(mBody->data + at + replBytes, mBody->data + at + findBytes, bl - at - findBytes + 1);
        memcpy(mBody->data + at, replacement.c_str(), replBytes);
        if (static_cast<uint32_t>(hit) <= mBody->cursorChar) mBody->cursorChar = mBody->cursorByte = 0;
        mBody->byteLength = bl + byteDiff;
        mBody->charCount = SplicedCount(mBody->data, at, at + static_cast<uint32_t>(replBytes), hit,
                                        chars - hit - findChars);
        if (!(options & kFindAll) || last) break;
    }
}

void TString::ToLower() {
    if (!mBody) return;
    Unshare();
    for (char* p = mBody->data; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + ('a' - 'A'));
}

// ---- numbers ---------------------------------------------------------------

namespace {
// The text a number conversion reads from, or null when there is none.
const char* NumberText(const TString& s, int32_t index, TStringBody* body) {
    if (s.IsEmpty()) return nullptr;
    if (index == 0) return body->data;
    if (index >= s.Length()) return nullptr;
    return body->data + body->ByteOffset(static_cast<uint32_t>(index));
}
} // namespace

int TString::ToInt(int32_t index) const {
    index = ResolveIndex(index);
    if (index != 0) PrepareCursorRead();
    const char* p = NumberText(*this, index, mBody);
    if (!p) return 0;
    long v = strtol(p, nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

uint32_t TString::ToUInt(int32_t index, int base) const {
    index = ResolveIndex(index);
    if (index != 0) PrepareCursorRead();
    const char* p = NumberText(*this, index, mBody);
    if (!p) return 0;
    if (base != 0 && (base < 2 || base > 36)) return 0;
    // strtoul on a 32-bit unsigned long: out of range saturates, a minus
    // sign negates the magnitude modulo 2^32.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p == '-' || *p == '+') return 0;
    unsigned long long m = strtoull(p, nullptr, base);
    if (m > UINT32_MAX) return UINT32_MAX;
    uint32_t v = static_cast<uint32_t>(m);
    return negative ? 0u - v : v;
}

float TString::ToFloat(int32_t index) const {
    index = ResolveIndex(index);
    if (index != 0) PrepareCursorRead();
    const char* p = NumberText(*this, index, mBody);
    return p ? static_cast<float>(strtod(p, nullptr)) : 0.0f;
}

// ---- searching -------------------------------------------------------------

int32_t TString::SearchStart(int32_t start, TFindOptions options) const {
    int32_t len = Length();
    if (start == kDefaultStart) return (options & kFindReverse) ? len - 1 : 0;
    start = ResolveIndex(start);
    return std::min(start, len);
}

int32_t TString::FindChar(int codePoint, TFindOptions options, int32_t start) const {
    if (IsEmpty()) return -1;
    int32_t len = Length();
    int32_t pos = SearchStart(start, options);
    bool reverse = options & kFindReverse;
    if (pos >= len) {
        if (!reverse) return -1;
        pos = len - 1;
    }
    bool fold = options & kFindIgnoreCase;
    if (fold && codePoint >= 0 && codePoint < 128) codePoint = AsciiToLower(codePoint);
    for (;;) {
        int ch = CharAt(pos);
        if (ch == codePoint || (fold && ch < 128 && AsciiToLower(ch) == codePoint))
            return (options & kFindIndexAfter) ? pos + 1 : pos;
        if (options & kFindAnchored) return -1;
        pos += reverse ? -1 : 1;
        if (pos < 0 || pos >= len) return -1;
    }
}

int32_t TString::Find(TString needle, TFindOptions options, int32_t start) const {
    if (IsEmpty()) return -1;
    PrepareCursorRead();
    int32_t len = Length();
    int32_t pos = SearchStart(start, options);
    bool reverse = options & kFindReverse;
    if (pos >= len) {
        if (!reverse) return -1;
        pos = len - 1;
    }
    int32_t needleLen = needle.Length();
    int32_t last = len - needleLen;
    bool fold = options & kFindIgnoreCase;
    int32_t needleBytes = needle.ByteLength();
    int32_t textBytes = mBody->ByteLength();

    // Where the needle's last character starts: a hit must end where the
    // text's character there ends, so that it holds whole characters.
    const int32_t needleLastStart =
        needleBytes > 0 ? static_cast<int32_t>(StepBack(needle.c_str() + needleBytes, needle.c_str()) - needle.c_str())
                        : 0;

    // Byte for byte, ASCII letters folded with kFindIgnoreCase: a malformed
    // character matches only the same bytes, so a hit always spans the
    // needle's bytes.
    auto matches = [&](int32_t p) {
        uint32_t at = mBody->ByteOffset(static_cast<uint32_t>(p));
        if (textBytes - static_cast<int32_t>(at) < needleBytes) return false;
        const char* t = mBody->data + at;
        const char* n = needle.c_str();
        if (fold) {
            // Both sides folded here, so that the needle needs no copy.
            const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
            for (int32_t i = 0; i < needleBytes; ++i)
                if (lower(t[i]) != lower(n[i])) return false;
        } else if (memcmp(t, n, static_cast<size_t>(needleBytes)) != 0) {
            return false;
        }
        return needleBytes == 0 || ReadChar(t + needleLastStart).length == needleBytes - needleLastStart;
    };

    for (;;) {
        if (reverse || pos <= last) {
            if (matches(pos)) return (options & kFindIndexAfter) ? pos + needleLen : pos;
        }
        if (options & kFindAnchored) return -1;
        pos += reverse ? -1 : 1;
        if (pos < 0 || (!reverse && pos > last)) return -1;
    }
}

int32_t TString::FindFirstOf(TString set, int32_t start) const {
    if (IsEmpty() || set.IsEmpty()) return -1;
    int32_t len = Length();
    int32_t pos = SearchStart(start, 0);
    if (pos >= len) return -1;
    std::vector<int> codes;
    for (const char* p = set.c_str(); *p;) codes.push_back(NextUtf8Char(p));
    std::sort(codes.begin(), codes.end());
    for (; pos < len; ++pos)
        if (std::binary_search(codes.begin(), codes.end(), CharAt(pos))) return pos;
    return -1;
}

// ---- comparing -------------------------------------------------------------

int TString::Compare(const TString& other, TFindOptions options) const {
    if (mBody == other.mBody) return 0;
    if (!mBody) return other.IsEmpty() ? 0 : -1;
    if (!other.mBody) return IsEmpty() ? 0 : 1;
    return Sign(CollateCompare(mBody->data, other.mBody->data, options & kFindIgnoreCase));
}

bool operator==(const TString& a, const TString& b) {
    return a.ByteLength() == b.ByteLength() && a.Compare(b) == 0;
}

// The negation of ==, so that a collation library that calls texts of
// different byte lengths equal cannot make both answer false.
bool operator!=(const TString& a, const TString& b) { return !(a == b); }

bool operator<(const TString& a, const TString& b) { return a.Compare(b) < 0; }

// ---- printf formatting -----------------------------------------------------

TString TString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    TString r = FormatV(format, args);
    va_end(args);
    return r;
}

TString TString::FormatV(const char* format, va_list args) {
    char buf[4096];
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(buf, sizeof buf, format, args);
    TString r;
    if (n >= 0 && n < static_cast<int>(sizeof buf)) {
        r = TString(buf);
    } else if (n > 0) {
        r.Reserve(static_cast<uint32_t>(n) + 1);
        vsnprintf(r.mBody->data, static_cast<size_t>(n) + 1, format, again);
        r.mBody->charCount = -1;
        r.mBody->byteLength = -1;
    }
    va_end(again);
    return r;
}

} // namespace ZB50
