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

int LeadLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead < 0xC0) return 1;
    return 2;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// One character forward. A lead byte takes in only the continuation bytes
// that follow it, up to its length: a sequence cut short (by the terminator
// or by any other byte) ends there, and what cut it starts the next
// character. So every byte that is not a continuation starts a character,
// and where a character starts is told by at most the three bytes before it.
const char* StepForward(const char* p) {
    const int len = LeadLength(static_cast<unsigned char>(*p));
    ++p;
    for (int k = 1; k < len && IsContinuation(*p); ++k) ++p;
    return p;
}

// One character back from p, a position the forward walk stops at, to where
// the forward walk starts that character; never before start. A continuation
// byte belongs to the nearest byte before it that is no continuation when
// that lead's length reaches it; otherwise it is a stray character of its own.
const char* StepBack(const char* p, const char* start) {
    const char* const last = p - 1;
    if (!IsContinuation(*last)) return last;
    const std::ptrdiff_t reach = std::min<std::ptrdiff_t>(last - start, 3);
    for (std::ptrdiff_t back = 1; back <= reach; ++back) {
        const char* const lead = last - back;
        if (IsContinuation(*lead)) continue;
        return LeadLength(static_cast<unsigned char>(*lead)) > back ? lead : last;
    }
    return last;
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
    if (n < 0) {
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
    if (cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF || cp > 0x10FFFF) return 0;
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

int DecodeUtf8(const char* bytes) {
    auto* p = reinterpret_cast<const unsigned char*>(bytes);
    unsigned char lead = p[0];
    if (lead == 0) return 0;
    int len = LeadLength(lead);
    if (len == 1) return lead < 0x80 ? lead : 0;
    int value = lead & (len == 2 ? 0x1F : (len == 3 ? 0x0F : 0x07));
    for (int k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0; // cut short, also by the terminator
        value = (value << 6) | (p[k] & 0x3F);
    }
    return value;
}

int NextUtf8Char(const char*& p) {
    if (*p == 0) return 0;
    const int code = DecodeUtf8(p);
    p = StepForward(p);
    return code;
}

int32_t CountUtf8Chars(const char* text) {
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
    return DecodeUtf8(mBody->data + mBody->ByteOffset(static_cast<uint32_t>(index)));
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
    r.mBody->charCount = (ca >= 0 && cb >= 0) ? ca + cb : -1;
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
    uint32_t need = static_cast<uint32_t>(la + lb + 1);
    if (mBody->capacity < need) Reserve(need);
    memcpy(mBody->data + la, keep.c_str(), lb + 1);
    int32_t ca = mBody->charCount.load(std::memory_order_relaxed);
    int32_t cb = keep.mBody->charCount.load(std::memory_order_relaxed);
    mBody->charCount = (ca >= 0 && cb >= 0) ? ca + cb : -1;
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
    if (mBody->capacity < static_cast<uint32_t>(len + 5)) Reserve(static_cast<uint32_t>(len + 5));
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
    uint32_t need = static_cast<uint32_t>(la + lb + 1);
    if (mBody->capacity < need) Reserve(need);
    uint32_t at = mBody->ByteOffset(static_cast<uint32_t>(index));
    memmove(mBody->data + at + lb, mBody->data + at, la - at + 1);
    memcpy(mBody->data + at, text.c_str(), lb);
    mBody->byteLength = la + lb;
    int32_t ca = mBody->charCount.load(std::memory_order_relaxed);
    int32_t cb = text.mBody->charCount.load(std::memory_order_relaxed);
    mBody->charCount = (ca >= 0 && cb >= 0) ? ca + cb : -1;
    if (mBody->cursorChar > static_cast<uint32_t>(index)) mBody->cursorChar = mBody->cursorByte = 0;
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
        mBody->charCount = len - count;
    }
    if (mBody->cursorChar > static_cast<uint32_t>(start)) mBody->cursorChar = mBody->cursorByte = 0;
}

void TString::Replace(TString find, TString replacement, TFindOptions options, int32_t start) {
    Unshare();
    if (mBody->data[0] == 0 || find.IsEmpty()) return;
    options &= ~kFindIndexAfter; // a hit must be where the found text starts
    int32_t findBytes = find.ByteLength(), replBytes = replacement.ByteLength();
    int32_t byteDiff = replBytes - findBytes;
    int32_t charDiff = replacement.Length() - find.Length();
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
            start = hit + replacement.Length();
        }
        int32_t bl = mBody->ByteLength();
        if (byteDiff > 0 && mBody->capacity < static_cast<uint32_t>(bl + byteDiff + 1)) {
            uint32_t cursorChar = mBody->cursorChar, cursorByte = mBody->cursorByte;
            Reserve(static_cast<uint32_t>(bl + byteDiff + 1));
            mBody->cursorChar = cursorChar;
            mBody->cursorByte = cursorByte;
        }
        if (byteDiff != 0)
            memmove(mBody->data + at + replBytes, mBody->data + at + findBytes, bl - at - findBytes + 1);
        memcpy(mBody->data + at, replacement.c_str(), replBytes);
        if (static_cast<uint32_t>(hit) < mBody->cursorChar) mBody->cursorChar = mBody->cursorByte = 0;
        int32_t c = mBody->charCount.load(std::memory_order_relaxed);
        if (c >= 0) mBody->charCount = c + charDiff;
        mBody->byteLength = bl + byteDiff;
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
    if (fold) needle.ToLower();
    int32_t needleBytes = needle.ByteLength();
    int32_t textBytes = mBody->ByteLength();

    auto matches = [&](int32_t p) {
        if (fold) {
            for (int32_t i = 0; i < needleLen; ++i) {
                int ch = CharAt(p + i);
                if (ch < 128) ch = AsciiToLower(ch);
                if (needle.CharAt(i) != ch) return false;
            }
            return true;
        }
        uint32_t at = mBody->ByteOffset(static_cast<uint32_t>(p));
        return textBytes - static_cast<int32_t>(at) >= needleBytes &&
               memcmp(mBody->data + at, needle.c_str(), needleBytes) == 0;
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
