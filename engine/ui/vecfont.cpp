#include "engine/ui/vecfont.h"

#include "engine/platform/file.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/ui/defaultfont.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <variant>

namespace ZB50 {

namespace {

constexpr char kMagic[4] = {'M', 'V', 'C', '4'};
constexpr std::size_t kCountOffset = 4;
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kRecordSize = 18;
// Field offsets inside a glyph record.
constexpr int kFieldCode = 0;
constexpr int kFieldMinX = 4;
constexpr int kFieldMaxX = 6;
constexpr int kFieldMinY = 8;
constexpr int kFieldMaxY = 10;
constexpr int kFieldAdvance = 12;
constexpr int kFieldOutline = 14;

constexpr float kUnitsPerValue = 0.0078125f; // stored values are 1/128 font units
constexpr std::uint32_t kCodeW = 87;         // the glyph whose top is the ascent
constexpr std::uint32_t kCodeUnderscore = 95;
constexpr std::uint32_t kAsciiEnd = 128;

const char kDefaultFontName[] = "__DEFAULT";
const char kFallbackFontFile[] = "fonts/default.mvec";

std::atomic<std::uint64_t> gNextSerial{1};

// Bytes taken by each opcode of an outline program, 0 for an unknown one.
constexpr std::uint32_t kOpcodeLength[] = {0, 1, 2, 2, 5, 5, 9, 4, 1};
constexpr std::uint8_t kOpEnd = 8;

constexpr std::uint8_t kOpLine = 5;
constexpr std::uint8_t kOpCurve = 6;

// What is known of the program starting at each byte: its lines and curves up
// to the end opcode, or one of these.
constexpr std::uint16_t kProgramUnknown = 0xFFFF;
constexpr std::uint16_t kProgramDamaged = 0xFFFE;
static_assert(kMaxOutlineSegments < kProgramDamaged);

// Lines and curves of the program at offset (kMaxOutlineSegments + 1 for any
// more), or kProgramDamaged when it leaves the image or meets an unknown
// opcode before its end. Every byte walked through keeps its answer, so
// programs shared or overlapping between glyphs are walked once in all.
std::uint16_t ProgramSegments(const std::vector<std::uint8_t>& image, std::size_t offset,
                              std::vector<std::uint16_t>& known, std::vector<std::uint32_t>& path) {
    path.clear();
    std::uint16_t result = kProgramDamaged;
    while (offset < image.size()) {
        if (known[offset] != kProgramUnknown) {
            result = known[offset];
            break;
        }
        const std::uint8_t op = image[offset];
        if (op >= std::size(kOpcodeLength) || kOpcodeLength[op] == 0) break;
        if (op == kOpEnd) {
            result = 0;
            known[offset] = result;
            break;
        }
        path.push_back(static_cast<std::uint32_t>(offset));
        offset += kOpcodeLength[op];
    }
    for (auto at = path.rbegin(); at != path.rend(); ++at) {
        const std::uint8_t op = image[*at];
        if (result != kProgramDamaged && (op == kOpLine || op == kOpCurve))
            result = std::min<std::uint16_t>(result + 1, kMaxOutlineSegments + 1);
        known[*at] = result;
    }
    return result;
}

std::uint16_t ReadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(ReadU16(p)) | (static_cast<std::uint32_t>(ReadU16(p + 2)) << 16);
}

// Why the default locator or reader found no font file, for the one log line
// the name gets; empty when the name simply leads nowhere.
thread_local std::string tRefusal;

// Through the virtual file system, a regular file only, sized by the open
// file. A file without the magic is read no further than its header: it
// makes an empty font whatever its length.
bool DefaultReader(const TString& name, std::vector<std::uint8_t>& bytes) {
    TFile file;
    if (!file.Open(name, kFileRead)) {
        tRefusal = DescribeOpenRefusal(file.GetOpenRefusal());
        return false;
    }
    const std::int32_t size = std::max<std::int32_t>(file.GetSize(), 0);
    const std::int32_t head = std::min<std::int32_t>(size, static_cast<std::int32_t>(kHeaderSize));
    bytes.resize(static_cast<std::size_t>(head));
    std::int32_t got = head > 0 ? file.Read(bytes.data(), head) : 0;
    if (got < static_cast<std::int32_t>(sizeof kMagic) || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        bytes.resize(static_cast<std::size_t>(std::max(got, 0)));
        return true;
    }
    if (static_cast<std::uint32_t>(size) > kMaxFontFileBytes) {
        tRefusal = FormatTyped("it is larger than the largest font (%u bytes)", kMaxFontFileBytes).c_str();
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    if (size > got) got += file.Read(bytes.data() + got, size - got);
    // A file that shrank meanwhile is what it holds now; the check reads it so.
    bytes.resize(static_cast<std::size_t>(std::max(got, 0)));
    return true;
}

// The file a name leads to, whatever spelling led there: the open file's
// identity (a disk file's device and inode, a pack entry's or memory range's
// bytes), so that no spelling reads a file twice.
std::string DefaultLocator(const TString& name) {
    TFile file;
    if (!file.Open(name, kFileRead)) {
        if (file.GetOpenRefusal() != TOpenRefusal::kMissing)
            tRefusal = DescribeOpenRefusal(file.GetOpenRefusal());
        return std::string();
    }
    return file.GetIdentity();
}

TFontFileReader& Reader() {
    static TFontFileReader reader = DefaultReader;
    return reader;
}

TFontFileLocator& Locator() {
    static TFontFileLocator locator = DefaultLocator;
    return locator;
}

// Two tables, so that what a file's text can name costs an entry a name and
// never a font a name: every name asked for leads to a font held once for
// the file (or the built-in image) it was read from, the file known by what
// it is rather than how it was spelled. Both are bounded: past
// kMaxFontNames names are looked up afresh each time (the files they lead to
// still read once), past kMaxFontFiles no other file is read. Keyed by the
// bytes in order: TString ordering goes through the collation library, which
// has no say in file names, and an ordered map has no hash to collide.
struct TFontCache {
    std::map<std::string, TVecFont*> byName;
    std::map<std::string, std::unique_ptr<TVecFont>> bySource;
    bool namesFullLogged = false;
};

TFontCache& Cache() {
    static TFontCache cache;
    return cache;
}

std::vector<std::uint8_t> BuiltInImage() {
    const auto* p = reinterpret_cast<const std::uint8_t*>(kDefaultFontImage);
    return std::vector<std::uint8_t>(p, p + kDefaultFontSize);
}

} // namespace

float GetGlyphBoxFraction() {
    return 1.0f - kLineTopMargin - kLineBottomMargin;
}

TVecFont::TVecFont(std::vector<std::uint8_t> fileImage, const TString& name)
    : mImage(std::move(fileImage)), mSerial(gNextSerial.fetch_add(1)), mName(name) {
    if (mImage.size() < sizeof kMagic || std::memcmp(mImage.data(), kMagic, sizeof kMagic) != 0) return;
    if (!Validate(name)) return;

    mCodes.resize(static_cast<std::size_t>(mCount));
    for (int i = 0; i < mCount; ++i)
        mCodes[i] = RecordU32(i, kFieldCode);

    int w = FindGlyph(kCodeW);
    if (w >= 0) {
        mAscent = -RecordI16(w, kFieldMinY) * kUnitsPerValue;
    } else {
        // Without a 'W' the tallest ASCII glyph stands in for the cap height.
        for (int i = 0; i < mCount && mCodes[i] < kAsciiEnd; ++i)
            mAscent = std::max(mAscent, -RecordI16(i, kFieldMinY) * kUnitsPerValue);
    }
    for (int i = 0; i < mCount && mCodes[i] < kAsciiEnd; ++i) {
        if (mCodes[i] == kCodeUnderscore) continue;
        mDescent = std::max(mDescent, RecordI16(i, kFieldMaxY) * kUnitsPerValue);
    }

    // A zero-height box would divide by zero: such a font squeezes nothing.
    const float topRoom = mAscent + GetMargin(true);
    const float bottomRoom = mDescent + GetMargin(false);
    mFitScales.assign(static_cast<std::size_t>(mCount), 1.0f);
    for (int i = 0; i < mCount; ++i) {
        float topRatio = topRoom > 0.0f ? (-RecordI16(i, kFieldMinY) * kUnitsPerValue) / topRoom : 0.0f;
        float bottomRatio =
            bottomRoom > 0.0f ? (RecordI16(i, kFieldMaxY) * kUnitsPerValue) / bottomRoom : 0.0f;
        float larger = std::max(topRatio, bottomRatio);
        if (larger > 1.0f) mFitScales[i] = 1.0f / larger;
    }
}

// The table, every outline offset and every outline program must lie inside
// the file; a font that lies about any of them is refused whole rather than
// read out of bounds later.
bool TVecFont::Validate(const TString& name) {
    const std::size_t size = mImage.size();
    if (size < kHeaderSize) {
        LogLine(FormatTyped("ERROR: Vector font %s is truncated (%d bytes)", name, static_cast<int>(size)));
        return false;
    }
    const int count = ReadU16(mImage.data() + kCountOffset);
    const std::size_t tableEnd = kHeaderSize + kRecordSize * static_cast<std::size_t>(count);
    if (tableEnd > size) {
        LogLine(FormatTyped("ERROR: Vector font %s has %d glyphs but only %d bytes", name, count,
                            static_cast<int>(size)));
        return false;
    }
    mCount = count;
    std::vector<std::uint16_t> known(size, kProgramUnknown);
    std::vector<std::uint32_t> path;
    for (int i = 0; i < count; ++i) {
        std::uint32_t offset = RecordU32(i, kFieldOutline);
        if (offset < tableEnd || offset >= size) {
            LogLine(FormatTyped("ERROR: Vector font %s: glyph %d has its outline at %u, outside %d..%d", name,
                                i, offset, static_cast<int>(tableEnd), static_cast<int>(size)));
            mCount = 0;
            return false;
        }
        const std::uint16_t segments = ProgramSegments(mImage, offset, known, path);
        if (segments == kProgramDamaged) {
            LogLine(FormatTyped("ERROR: Vector font %s: the outline of glyph %d is damaged", name, i));
            mCount = 0;
            return false;
        }
        if (segments > kMaxOutlineSegments) {
            LogLine(FormatTyped(
                "ERROR: Vector font %s: the outline of glyph %d has more than %d lines and curves", name, i,
                kMaxOutlineSegments));
            mCount = 0;
            return false;
        }
    }
    return true;
}

std::int16_t TVecFont::RecordI16(int index, int field) const {
    const std::uint8_t* p =
        mImage.data() + kHeaderSize + kRecordSize * static_cast<std::size_t>(index) + field;
    return static_cast<std::int16_t>(ReadU16(p));
}

std::uint32_t TVecFont::RecordU32(int index, int field) const {
    return ReadU32(mImage.data() + kHeaderSize + kRecordSize * static_cast<std::size_t>(index) + field);
}

int TVecFont::FindGlyph(std::uint32_t code) const {
    int low = 0;
    int high = mCount - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        std::uint32_t c = mCodes[middle];
        if (c == code) return middle;
        if (c < code)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

float TVecFont::GetMinX(int index) const {
    return index >= 0 && index < mCount ? RecordI16(index, kFieldMinX) * kUnitsPerValue : 0.0f;
}

float TVecFont::GetMaxX(int index) const {
    return index >= 0 && index < mCount ? RecordI16(index, kFieldMaxX) * kUnitsPerValue : 0.0f;
}

float TVecFont::GetAdvance(int index) const {
    return index >= 0 && index < mCount ? RecordI16(index, kFieldAdvance) * kUnitsPerValue : 0.0f;
}

float TVecFont::GetGlyphScale(int index) const {
    return index >= 0 && index < mCount ? mFitScales[index] : 1.0f;
}

TVecOutline TVecFont::GetOutline(int index) const {
    if (index < 0 || index >= mCount) return {};
    std::uint32_t offset = RecordU32(index, kFieldOutline);
    return TVecOutline{mImage.data() + offset, static_cast<std::uint32_t>(mImage.size() - offset), mSerial,
                       mName.c_str()};
}

std::uint64_t TVecFont::GetPricedBytes() const {
    constexpr std::uint64_t kGrowth = 3; // a list moving to twice its room holds both arrays
    const std::uint64_t perByte = 1 + sizeof(std::uint16_t) + kGrowth * sizeof(std::uint32_t);
    const std::uint64_t perGlyph = sizeof(std::uint32_t) + sizeof(float);
    return perByte * mImage.size() + perGlyph * static_cast<std::uint64_t>(mCount) + sizeof(TVecFont);
}

float TVecFont::GetMargin(bool top) const {
    const float lineBox = (mAscent + mDescent) / kGlyphBoxFraction;
    return (top ? kLineTopMargin : kLineBottomMargin) * lineBox;
}

void SetFontFileReader(TFontFileReader reader, TFontFileLocator locator) {
    if (!locator)
        locator = reader ? [](const TString& name) { return std::string(name.c_str()); } : DefaultLocator;
    Reader() = reader ? std::move(reader) : TFontFileReader(DefaultReader);
    Locator() = std::move(locator);
}

bool ReadFontFile(const TString& name, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    return Reader()(name, bytes);
}

namespace {

// The font held for a source, built by make on first use; null when building
// it ran out of memory (nothing is kept: a later request tries again), when
// make gives none (nothing is kept either: refusals cost no read), or when the
// table is full.
template <typename Make> TVecFont* SourceFont(const std::string& source, Make make) {
    auto& held = Cache().bySource;
    const auto found = held.find(source);
    if (found != held.end()) return found->second.get();
    if (held.size() >= kMaxFontFiles) return nullptr;
    try {
        std::unique_ptr<TVecFont> font = make();
        TVecFont* result = font.get();
        if (font) held.emplace(source, std::move(font));
        return result;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

constexpr char kBuiltInSource[] = "built-in";
constexpr char kFileSourcePrefix[] = "file ";

TVecFont* BuiltInFont() {
    return SourceFont(kBuiltInSource,
                      [] { return std::make_unique<TVecFont>(BuiltInImage(), TString(kDefaultFontName)); });
}

// What a name that leads to no font gets told: nothing when it leads nowhere,
// else why its file was refused.
struct TNoFont {
    std::string refusal;
};

// The font of the file a name leads to (null when building it ran out of
// memory), or why there is none: the name leads to no file, or its file is
// refused or cannot be read.
std::variant<TVecFont*, TNoFont> FileFont(const TString& name) {
    tRefusal.clear();
    const std::string file = kFileSourcePrefix + Locator()(name);
    if (file == kFileSourcePrefix) return TNoFont{tRefusal};
    auto& held = Cache().bySource;
    if (held.size() >= kMaxFontFiles && held.count(file) == 0)
        return TNoFont{FormatTyped("%d font files are read already", static_cast<int>(kMaxFontFiles)).c_str()};
    bool read = true;
    TVecFont* font = SourceFont(file, [&]() -> std::unique_ptr<TVecFont> {
        std::vector<std::uint8_t> bytes;
        read = ReadFontFile(name, bytes);
        return read ? std::make_unique<TVecFont>(std::move(bytes), name) : nullptr;
    });
    if (!read) return TNoFont{tRefusal};
    return font;
}

// The font for a name not in the table; quiet when the name is not going to
// be remembered (its line would come again on every request).
TVecFont* FindVectorFont(const TString& name, bool quiet) {
    const std::string key = name.c_str();
    if (key == kDefaultFontName) return BuiltInFont();
    const auto file = FileFont(name);
    if (const auto* font = std::get_if<TVecFont*>(&file)) {
        if (*font == nullptr && !quiet) LogLine(FormatTyped("Font not found: %s", name));
        return *font;
    }
    // Every name that is no font file shares one font: the asset tree's
    // default, itself served by the built-in image when missing (which
    // needs no line: the image is that font).
    const bool isDefault = key == kFallbackFontFile;
    TVecFont* font = isDefault ? BuiltInFont() : GetVectorFont(kFallbackFontFile);
    if (quiet) return font;
    const std::string& refusal = std::get<TNoFont>(file).refusal;
    if (font == nullptr)
        LogLine(FormatTyped("Font not found: %s", name));
    else if (!refusal.empty())
        LogLine(FormatTyped("Font %s refused: %s; drawn with the default font", name, refusal.c_str()));
    else if (!isDefault)
        LogLine(FormatTyped("Font %s not found: drawn with the default font", name));
    return font;
}

} // namespace

TVecFont* GetVectorFont(const TString& name) {
    auto& cache = Cache();
    std::string key = name.c_str();
    const auto found = cache.byName.find(key);
    if (found != cache.byName.end()) return found->second;

    const bool remember = cache.byName.size() < kMaxFontNames;
    if (!remember && !cache.namesFullLogged) {
        cache.namesFullLogged = true;
        LogLine(FormatTyped("Fonts: more than %d font names; later ones are looked up each time, without a line",
                            static_cast<int>(kMaxFontNames)));
    }
    TVecFont* font = FindVectorFont(name, !remember);
    // The fallback's own request may have filled the table meanwhile.
    if (remember && cache.byName.size() < kMaxFontNames) cache.byName.emplace(std::move(key), font);
    return font;
}

void FreeVectorFonts() {
    Cache().byName.clear();
    Cache().bySource.clear();
    Cache().namesFullLogged = false;
}

} // namespace ZB50
