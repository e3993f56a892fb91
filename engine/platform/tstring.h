#pragma once

// The engine's text type: UTF-8 behind one pointer to a shared,
// reference-counted body, copied on write. Positions and lengths count
// characters (UTF-8 sequences); each body caches its last character position
// so that walking a text costs constant time per step.

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace ZB50 {

using TFindOptions = uint32_t;
constexpr TFindOptions kFindIgnoreCase = 1;
constexpr TFindOptions kFindAll = 2;
constexpr TFindOptions kFindReverse = 4;
constexpr TFindOptions kFindIndexAfter = 8;
constexpr TFindOptions kFindAnchored = 16;

// A search start that stands for "no start given".
constexpr int32_t kDefaultStart = -100000000;

struct TStringBody {
    char* data;                        // owned, always terminated
    std::atomic<int32_t> refCount;     // handles on this body
    std::atomic<int32_t> charCount;    // -1 until counted; any reader may fill it
    std::atomic<int32_t> byteLength;   // -1 until measured; any reader may fill it
    uint32_t capacity;                 // bytes allocated for data, terminator included
    uint32_t cursorChar;               // cached character index ...
    uint32_t cursorByte;               // ... and its byte offset; only the owner moves it
    int32_t ownerThread;               // engine thread number of the creator

    // A sized body: capacity max(c, 16), empty text, both counts unknown.
    static TStringBody* Init(uint32_t capacity);
    static TStringBody* FromCString(const char* text);
    static void Release(TStringBody* body);

    int32_t ByteLength();
    int32_t CharCount();
    // Byte offset of character index i, moving the cursor.
    uint32_t ByteOffset(uint32_t i);
};

class TString {
public:
    TString() = default;
    TString(const char* text);
    TString(const char* bytes, int32_t byteCount);
    explicit TString(int codePoint);
    TString(const TString& other);
    TString(TString&& other) noexcept : mBody(other.mBody) { other.mBody = nullptr; }
    ~TString();

    TString& operator=(const TString& other);
    TString& operator=(TString&& other) noexcept;
    TString& operator=(const char* text);
    void Assign(const char* bytes, int32_t byteCount);

    const char* c_str() const;
    int32_t ByteLength() const;
    int32_t Length() const;
    int CharAt(int32_t index) const;
    bool IsAscii() const;
    bool IsEmpty() const;

    TString Mid(int32_t start, int32_t count) const;

    TString& operator+=(const TString& other);
    TString& operator+=(int codePoint);
    void Append(const char* bytes, int32_t byteCount);
    void Insert(int32_t index, TString text);
    void Erase(int32_t start, int32_t count);
    void Replace(TString find, TString replacement, TFindOptions options = 0, int32_t start = kDefaultStart);
    void ToLower();
    void Reserve(uint32_t capacity);

    int ToInt(int32_t index = 0) const;
    uint32_t ToUInt(int32_t index = 0, int base = 10) const;
    float ToFloat(int32_t index = 0) const;

    int32_t FindChar(int codePoint, TFindOptions options = 0, int32_t start = kDefaultStart) const;
    int32_t Find(TString needle, TFindOptions options = 0, int32_t start = kDefaultStart) const;
    int32_t FindFirstOf(TString set, int32_t start = kDefaultStart) const;

    int Compare(const TString& other, TFindOptions options = 0) const;

    // printf formatting; the caller matches conversions to arguments.
    static TString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static TString FormatV(const char* format, va_list args);

    // Read-only view of the body, for tests and diagnostics.
    const TStringBody* Body() const { return mBody; }

private:
    void Unshare();                 // private body, made as from a C string
    void PrepareCursorRead() const; // owner rule before a read that moves the cursor
    int32_t ResolveIndex(int32_t index) const;
    int32_t SearchStart(int32_t start, TFindOptions options) const;

    mutable TStringBody* mBody = nullptr;

    friend TString operator+(const TString& a, const TString& b);
};

TString operator+(const TString& a, const TString& b);
TString operator+(const TString& a, int codePoint);
bool operator==(const TString& a, const TString& b);
bool operator!=(const TString& a, const TString& b);
bool operator<(const TString& a, const TString& b);

// What every malformed piece of UTF-8 reads as.
constexpr int kUtf8Replacement = 0xFFFD;

// UTF-8 as its standard has it. A well-formed sequence is one character; any
// other byte run (a stray continuation byte, C0, C1, F5 to FF, an overlong
// form, a surrogate, a value above U+10FFFF, a sequence cut short) is one
// U+FFFD character per longest well-formed start, at least one byte each,
// so no malformed byte ever reads as ASCII. Stepping, counting, decoding,
// searching and case folding all read these same characters.
// Surrogates and U+FEFF, U+FFFE, U+FFFF encode to nothing (0 bytes).
int EncodeUtf8(uint32_t codePoint, char* out);
// The code point at bytes: 0 at the terminator, U+FFFD for a malformed piece.
int DecodeUtf8(const char* bytes);
// The code point of the character at p (DecodeUtf8's value), moving p past it
// as counting does, never past the terminator; malformed, when given, tells
// a malformed piece from a written U+FFFD. Every reader of UTF-8 text steps
// with this.
int NextUtf8Char(const char*& p, bool* malformed = nullptr);
int32_t CountUtf8Chars(const char* text);
int32_t Utf8BytesOfChars(const char* text, int32_t n);
int AsciiToLower(int codePoint);
bool AsciiIsDigit(int codePoint);
int CollateCompare(const char* a, const char* b, bool ignoreCase);

} // namespace ZB50
